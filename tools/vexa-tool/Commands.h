// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

class QTextStream;

// One function per subcommand; args excludes the program and subcommand names.
// Each returns the process exit code and prints its own usage on bad arguments.
int runCardCommand(const QStringList &args);
int runRecordCommand(const QStringList &args);
// Other recorders' footage folders, for tests and benchmarks.
int runFootageCommand(const QStringList &args);
int runDemoCommand(const QStringList &args);
int runNotesCommand(const QStringList &args);
int runSetupCommand(const QStringList &args);
int runLoadCommand(const QStringList &args);
int runTelemetryCommand(const QStringList &args);
int runExportCommand(const QStringList &args);
int runTripCommand(const QStringList &args);
// Evidence clips
int runClipCommand(const QStringList &args);
int runEvidenceCommand(const QStringList &args);
int runVerifyCommand(const QStringList &args);
// Drive events and passes over the card index.
int runEventsCommand(const QStringList &args);
int runPassesCommand(const QStringList &args);
// Cut-off recordings of other recorders.
int runRepairCommand(const QStringList &args);

// The part of vexa-tool(1) about a command, as man prints it; empty for an unknown one.
QString manualSection(const QString &manual, const QString &command);
// `help` alone lists the commands through listCommands, which returns the exit code.
int runHelpCommand(const QStringList &args, int (*listCommands)(QTextStream &));
