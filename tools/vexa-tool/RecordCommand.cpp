#include "Commands.h"

#include <QTextStream>

int runRecordCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool record: not available in this build\n";
    return 2;
}
