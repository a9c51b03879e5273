#include "Commands.h"

#include <QTextStream>

int runLoadCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool load: not available in this build\n";
    return 2;
}
