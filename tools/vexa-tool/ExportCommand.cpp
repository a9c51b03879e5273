// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "SourceRecording.h"
#include "core/ProgramSettings.h"

#include <QCommandLineParser>
#include <QTextStream>

#include <cstdlib>

using namespace vexa;

// Writes one recording's track as GPX or CSV to the named file. Exits 2 on usage or clock-offset
// errors and 1 when opening or writing fails.
int runExportCommand(const QStringList &args)
{
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption gpxOption(u"gpx"_qs, u"write the track as GPX 1.1"_qs, u"file"_qs);
    QCommandLineOption csvOption(u"csv"_qs, u"write the per-second telemetry as CSV"_qs, u"file"_qs);
    QCommandLineOption mphOption(u"mph"_qs, u"CSV speeds in mph instead of km/h"_qs);
    QCommandLineOption clockOption(u"clock-offset"_qs, u"another recorder's clock against UTC, minutes"_qs, u"M"_qs);
    parser.addOptions({gpxOption, csvOption, mphOption, clockOption});
    parser.addPositionalArgument(u"SOURCE"_qs, u"card folder, card image folder or recordings folder"_qs);
    parser.addPositionalArgument(u"FILE-ID"_qs, u"the recording's file id or file name"_qs);
    // Equal `isSet` results mean both or neither of `--gpx` and `--csv` was given; exactly one is
    // required.
    if (!parser.parse(QStringList{u"vexa-tool export"_qs} + args) || parser.positionalArguments().size() != 2 ||
        parser.isSet(gpxOption) == parser.isSet(csvOption)) {
        err << "usage: vexa-tool export SOURCE FILE-ID --gpx OUT | --csv OUT [--mph] [--clock-offset M]\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    bool clockOk = true;
    // Defaults to the PC's zone offset. "-600" is accepted; "1000" fails the ±900 bound below, and
    // "abc" fails because `toInt` clears `clockOk`.
    const int clockOffset = parser.isSet(clockOption) ? parser.value(clockOption).toInt(&clockOk)
                                                      : settings::pcZoneOffsetMinutes();
    if (!clockOk || std::abs(clockOffset) > 900) {
        err << "vexa-tool export: --clock-offset takes minutes, -900 to 900\n";
        return 2;
    }
    SourceRecording opened;
    if (!opened.open(u"export"_qs, parser.positionalArguments().at(0), parser.positionalArguments().at(1), err))
        return 1;
    // Set after `open`, so this offset, and not one chosen while opening, governs the exported
    // times.
    opened.clockMinutes = clockOffset;
    const bool gpx = parser.isSet(gpxOption);
    const QString target = parser.value(gpx ? gpxOption : csvOption);
    QString error;
    // The speed unit is passed for both formats; `--mph` picks miles per hour, otherwise km/h.
    if (!exportRecordingTrack(opened.recording(), gpx ? TrackFormat::Gpx : TrackFormat::Csv, target,
                              parser.isSet(mphOption) ? SpeedUnit::Mph : SpeedUnit::Kmh, &error)) {
        err << "vexa-tool export: " << target << ": " << error << "\n";
        return 1;
    }
    return 0;
}
