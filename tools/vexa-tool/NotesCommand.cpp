#include "Commands.h"

#include <QTextStream>

int runNotesCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool notes: not available in this build\n";
    return 2;
}
