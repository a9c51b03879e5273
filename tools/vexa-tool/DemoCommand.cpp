#include "Commands.h"

#include <QTextStream>

int runDemoCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool demo: not available in this build\n";
    return 2;
}
