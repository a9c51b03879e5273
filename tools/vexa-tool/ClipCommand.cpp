// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "ClipArguments.h"
#include "SourceRecording.h"
#include "export/ClipExport.h"

#include <QCommandLineParser>
#include <QTextStream>

using namespace vexa;

// Runs vexa-tool clip. Arguments are checked through ClipArguments::read, with usage and exit 2 on
// any error, and the source and file id are then opened through SourceRecording. --blur boxes are
// then read and followed, the clip and optional GPX are written by exportClip, and the written
// duration is printed. Failures after parsing exit with 1.
int runClipCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    const ClipArguments clip;
    clip.addTo(parser);
    QCommandLineOption gpxOption(u"gpx"_qs, u"write the range's track as GPX 1.1 too"_qs, u"file"_qs);
    parser.addOption(gpxOption);
    parser.addPositionalArgument(u"SOURCE"_qs, u"card folder, card image folder or recordings folder"_qs);
    parser.addPositionalArgument(u"FILE-ID"_qs, u"file id or file name of the recording the range starts in"_qs);
    parser.addPositionalArgument(u"OUT"_qs, u"the clip (.mp4)"_qs);

    ClipRequest request;
    SourceRecording opened;
    // QCommandLineParser treats the first element as the program name, so one is put in front of
    // args.
    if (!parser.parse(QStringList{u"vexa-tool clip"_qs} + args) || parser.positionalArguments().size() != 3 ||
        !clip.read(parser, request, &opened.clockMinutes, err)) {
        err << "usage: vexa-tool clip SOURCE FILE-ID " << ClipArguments::usage() << " [--gpx OUT.gpx]\n"
            << "       OUT.mp4\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    request.target = parser.positionalArguments().at(2);
    request.gpxTarget = parser.value(gpxOption);

    if (!opened.open(u"clip"_qs, parser.positionalArguments().at(0), parser.positionalArguments().at(1), err))
        return 1;
    request.range.index = opened.index;
    if (!clip.readBlur(parser, u"clip"_qs, opened, request, err))
        return 1;
    const TripResult result =
        exportClip(opened.catalogue, request, opened.access());
    if (!result.ok()) {
        err << "vexa-tool clip: " << request.target << ": " << result.error << "\n";
        return 1;
    }
    // Milliseconds printed as seconds to three places: 12,345 ms prints as 12.345.
    out << QString::number(result.durationMs / 1000.0, 'f', 3) << " s written to " << request.target << "\n";
    return 0;
}
