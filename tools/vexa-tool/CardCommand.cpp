#include "Commands.h"

#include <QTextStream>

int runCardCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool card: not available in this build\n";
    return 2;
}
