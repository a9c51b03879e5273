// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"
#include "embed/EmbedCommand.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <gst/gst.h>

#include <memory>

namespace {

struct Command
{
    const char *name;
    int (*run)(const QStringList &);
    const char *summary;
};

const Command kCommands[] = {
    {"card", runCardCommand, "create, fill, list, read and check Vexa card images"},
    {"record", runRecordCommand, "write recordings as the recorder does, and describe them"},
    {"footage", runFootageCommand, "write a folder of another recorder's footage, as its family lays it out"},
    {"demo", runDemoCommand, "make a demo source folder with a card image and a configuration"},
    {"notes", runNotesCommand, "print the memos and bookmarks of a source"},
    {"setup", runSetupCommand, "read, write and check the recorder's setup.xml and Time.cfg"},
    {"load", runLoadCommand, "list a source as the program's catalogue load does"},
    {"telemetry", runTelemetryCommand, "print the per-second telemetry of a recording"},
    {"export", runExportCommand, "write a recording's track as GPX or its telemetry as CSV"},
    {"trip", runTripCommand, "join the recordings of a trip into one recording"},
    // Evidence clips
    {"clip", runClipCommand, "cut a range as an MP4 with time, speed and place burnt in"},
    {"evidence", runEvidenceCommand, "write a range as an evidence package: clip, track, summary, manifest"},
    {"verify", runVerifyCommand, "check an evidence package (and its sources) against its manifest"},
    // Drive events and passes over the card index.
    {"events", runEventsCommand, "list the harsh moments found on a source's recordings"},
    {"passes", runPassesCommand, "list every recording and second that passed a place"},
    // Cut-off recordings of other recorders.
    {"repair", runRepairCommand, "write a repaired copy of a recording cut off before its index"},
    // Telemetry fixtures of other recorders' forms.
    {"embed", runEmbedCommand, "write an MP4 or sidecar with a telemetry form of other recorders"},
};

int listCommands(QTextStream &stream)
{
    stream << "usage: vexa-tool COMMAND [ARGS]\n\ncommands:\n";
    for (const Command &c : kCommands)
        stream << "  " << QString::fromLatin1(c.name).leftJustified(10) << c.summary << "\n";
    stream << "  " << QStringLiteral("help").leftJustified(10) << "what a command does, its options and exit codes\n"
           << "\nvexa-tool help COMMAND and man vexa-tool tell more.\n";
    return 0;
}

int usage()
{
    QTextStream err(stderr);
    listCommands(err);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    // The evidence summary is painted: fonts need a GUI application, which needs no screen.
    const bool paints = argc > 1 && qstrcmp(argv[1], "evidence") == 0;
    if (paints && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QCoreApplication> app =
        paints ? std::make_unique<QGuiApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    QStringList args = app->arguments();
    args.removeFirst();
    if (args.isEmpty())
        return usage();
    const QString name = args.takeFirst();
    if (name == u"help" || name == u"--help" || name == u"-h")
        return runHelpCommand(args, listCommands);
    for (const Command &c : kCommands) {
        if (name == QLatin1String(c.name))
            return c.run(args);
    }
    return usage();
}
