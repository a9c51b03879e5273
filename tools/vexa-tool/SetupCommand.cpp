#include "Commands.h"

#include <QTextStream>

int runSetupCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool setup: not available in this build\n";
    return 2;
}
