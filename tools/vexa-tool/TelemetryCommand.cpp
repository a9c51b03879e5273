#include "Commands.h"

#include <QTextStream>

int runTelemetryCommand(const QStringList &)
{
    QTextStream(stderr) << "vexa-tool telemetry: not available in this build\n";
    return 2;
}
