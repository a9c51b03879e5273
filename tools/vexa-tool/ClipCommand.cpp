// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "SourceRecording.h"
#include "core/ProgramSettings.h"
#include "export/ClipExport.h"

#include <QCommandLineParser>
#include <QDateTime>
#include <QTextStream>

#include <cmath>

using namespace vexa;

namespace {

bool parseLayout(const QString &text, ClipLayout &layout)
{
    static const std::pair<const char16_t *, ClipLayout> kNames[] = {
        {u"front", ClipLayout::Front}, {u"rear", ClipLayout::Rear}, {u"pip", ClipLayout::Pip}, {u"side", ClipLayout::Side},
        {u"grid", ClipLayout::Grid}};
    for (const auto &[name, value] : kNames) {
        if (text == QStringView(name)) {
            layout = value;
            return true;
        }
    }
    return false;
}

bool parseSeconds(const QString &text, qint64 &ms)
{
    bool ok = false;
    const double seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e7)
        return false;
    ms = qint64(std::llround(seconds * 1000));
    return true;
}

} // namespace

int runClipCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption fromOption(u"from"_qs, u"start, seconds into the recording"_qs, u"S"_qs);
    QCommandLineOption toOption(u"to"_qs, u"end, seconds into the recording (may run into the trip)"_qs, u"S"_qs);
    QCommandLineOption layoutOption(u"layout"_qs, u"front, rear, pip, side or grid (every camera)"_qs, u"layout"_qs, u"pip"_qs);
    QCommandLineOption overlayOption(u"overlay"_qs, u"burn in time, speed, G, place and name"_qs);
    QCommandLineOption speedOption(u"speed"_qs, u"1, or a timelapse of 4, 8, 16 or 60"_qs, u"N"_qs, u"1"_qs);
    QCommandLineOption qualityOption(u"quality"_qs, u"standard or high"_qs, u"quality"_qs, u"standard"_qs);
    QCommandLineOption mphOption(u"mph"_qs, u"the overlay's speed in mph"_qs);
    QCommandLineOption gpxOption(u"gpx"_qs, u"write the range's track as GPX 1.1 too"_qs, u"file"_qs);
    QCommandLineOption clockOption(u"clock-offset"_qs, u"another recorder's clock against UTC, minutes"_qs, u"M"_qs);
    parser.addOptions(
        {fromOption, toOption, layoutOption, overlayOption, speedOption, qualityOption, mphOption, gpxOption, clockOption});
    parser.addPositionalArgument(u"SOURCE"_qs, u"card folder, card image folder or recordings folder"_qs);
    parser.addPositionalArgument(u"FILE-ID"_qs, u"file id or file name of the recording the range starts in"_qs);
    parser.addPositionalArgument(u"OUT"_qs, u"the clip (.mp4)"_qs);

    ClipRequest request;
    bool speedOk = false;
    const bool parsed = parser.parse(QStringList{u"vexa-tool clip"_qs} + args) &&
                        parser.positionalArguments().size() == 3 && parser.isSet(fromOption) &&
                        parser.isSet(toOption);
    if (parsed)
        request.options.speed = parser.value(speedOption).toInt(&speedOk);
    const QString quality = parser.value(qualityOption);
    if (!parsed || !parseSeconds(parser.value(fromOption), request.range.fromMs) ||
        !parseSeconds(parser.value(toOption), request.range.toMs) || request.range.toMs <= request.range.fromMs ||
        !parseLayout(parser.value(layoutOption), request.options.layout) || !speedOk ||
        !isClipSpeed(request.options.speed) || (quality != u"standard" && quality != u"high")) {
        err << "usage: vexa-tool clip SOURCE FILE-ID --from S --to S [--layout front|rear|pip|side|grid] [--overlay]\n"
               "       [--speed 1|4|8|16|60] [--quality standard|high] [--mph] [--gpx OUT.gpx] [--clock-offset M]\n"
               "       OUT.mp4\n";
        if (!parser.errorText().isEmpty())
            err << parser.errorText() << "\n";
        return 2;
    }
    request.options.overlay = parser.isSet(overlayOption);
    request.options.quality = quality == u"high" ? ClipQuality::High : ClipQuality::Standard;
    request.unit = parser.isSet(mphOption) ? SpeedUnit::Mph : SpeedUnit::Kmh;
    request.target = parser.positionalArguments().at(2);
    request.gpxTarget = parser.value(gpxOption);
    bool clockOk = true;
    request.recorderUtcOffsetMinutes = parser.isSet(clockOption) ? parser.value(clockOption).toInt(&clockOk)
                                                                 : settings::pcZoneOffsetMinutes();
    if (!clockOk || std::abs(request.recorderUtcOffsetMinutes) > 900) {
        err << "vexa-tool clip: --clock-offset takes minutes, -900 to 900\n";
        return 2;
    }

    SourceRecording opened;
    if (!opened.open(u"clip"_qs, parser.positionalArguments().at(0), parser.positionalArguments().at(1), err))
        return 1;
    request.range.index = opened.index;
    const TripResult result =
        exportClip(opened.catalogue, request, opened.source.sourcePath, opened.device.handle());
    if (!result.ok()) {
        err << "vexa-tool clip: " << request.target << ": " << result.error << "\n";
        return 1;
    }
    out << QString::number(result.durationMs / 1000.0, 'f', 3) << " s written to " << request.target << "\n";
    return 0;
}
