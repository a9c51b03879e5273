// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClipArguments.h"

#include "core/ProgramSettings.h"
#include "export/PictureReader.h"
#include "export/tracking/BlurTracking.h"

#include <QFile>

#include <cmath>

using namespace vexa;

namespace {

// Defines, registers and reads the range, picture and --blur options that the clip commands share.
// The constructor builds each QCommandLineOption, and addTo registers them before the parser runs.
// read() then checks each value against its allowed set and fills the request and clock offset.
// readBlur() comes last, once a SourceRecording is open, because it follows the boxes through that
// recording's pictures. parseLayout and parseSeconds turn text into a layout and into
// milliseconds.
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

// Refuses NaN, infinity, negatives and more than 1e7 s, then rounds to the nearest millisecond:
// "12.3456" gives 12,346.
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

// Defaults: layout pip, speed 1, quality standard; overlay and mph take no value.
ClipArguments::ClipArguments()
    : from(u"from"_qs, u"start, seconds into the recording"_qs, u"S"_qs),
      to(u"to"_qs, u"end, seconds into the recording (may run into the trip)"_qs, u"S"_qs),
      layout(u"layout"_qs, u"front, rear, pip, side or grid (every camera)"_qs, u"layout"_qs, u"pip"_qs),
      overlay(u"overlay"_qs, u"burn in time, speed, G, place and name"_qs),
      speed(u"speed"_qs, u"1, or a timelapse of 4, 8, 16 or 60"_qs, u"N"_qs, u"1"_qs),
      quality(u"quality"_qs, u"standard or high"_qs, u"quality"_qs, u"standard"_qs),
      mph(u"mph"_qs, u"the overlay's speed in mph"_qs),
      clockOffset(u"clock-offset"_qs, u"another recorder's clock against UTC, minutes"_qs, u"M"_qs),
      blur(u"blur"_qs, u"boxes to pixelate, with their key pictures (JSON)"_qs, u"file"_qs)
{
}

void ClipArguments::addTo(QCommandLineParser &parser) const
{
    parser.addOptions({from, to, layout, overlay, speed, quality, mph, clockOffset, blur});
}

const char *ClipArguments::usage()
{
    return "--from S --to S [--layout front|rear|pip|side|grid] [--overlay]\n"
           "       [--speed 1|4|8|16|60] [--quality standard|high] [--mph] [--clock-offset M]\n"
           "       [--blur FILE.json]";
}

bool ClipArguments::read(const QCommandLineParser &parser, ClipRequest &request, int *clockMinutes,
                         QTextStream &err) const
{
    bool speedOk = false;
    // Parsed ahead of the combined check so speedOk can be part of it.
    request.options.speed = parser.value(speed).toInt(&speedOk);
    const QString q = parser.value(quality);
    // Both ends are required and to must come after from, so 10 and 10 fail; nothing is written to
    // err, and the caller prints usage.
    if (!parser.isSet(from) || !parser.isSet(to) || !parseSeconds(parser.value(from), request.range.fromMs) ||
        !parseSeconds(parser.value(to), request.range.toMs) || request.range.toMs <= request.range.fromMs ||
        !parseLayout(parser.value(layout), request.options.layout) || !speedOk ||
        !isClipSpeed(request.options.speed) || (q != u"standard" && q != u"high"))
        return false;
    request.options.overlay = parser.isSet(overlay);
    request.options.quality = q == u"high" ? ClipQuality::High : ClipQuality::Standard;
    request.unit = parser.isSet(mph) ? SpeedUnit::Mph : SpeedUnit::Kmh;
    bool clockOk = true;
    *clockMinutes = parser.isSet(clockOffset) ? parser.value(clockOffset).toInt(&clockOk)
                                              : settings::pcZoneOffsetMinutes();
    // The limit is 900 minutes, 15 hours, either way; the PC zone offset used without
    // --clock-offset is checked the same way.
    if (!clockOk || std::abs(*clockMinutes) > 900) {
        err << "--clock-offset takes minutes, -900 to 900\n";
        return false;
    }
    return true;
}

// Without --blur the request is left as it was and true is returned.
bool ClipArguments::readBlur(const QCommandLineParser &parser, const QString &command, const SourceRecording &opened,
                             ClipRequest &request, QTextStream &err) const
{
    if (!parser.isSet(blur))
        return true;
    const QString path = parser.value(blur);
    QFile file(path);
    BlurSet set;
    QString error;
    // Reads at most 16 << 20 bytes (16 MiB); the parser's message is shown if it set one,
    // otherwise the file's.
    if (!file.open(QIODevice::ReadOnly) || !parseBlurSet(file.read(16 << 20), &set, &error)) {
        err << "vexa-tool " << command << ": " << path << ": " << (error.isEmpty() ? file.errorString() : error)
            << "\n";
        return false;
    }
    // The boxes belong to the recording the range starts in: followed over its part of the range.
    const Recording recording = opened.recording();
    const qint64 lengthMs = recording.durationMs();
    // The end is clipped to the recording's length when that is known, since to may run past this
    // recording.
    const qint64 toMs = lengthMs > 0 ? std::min(request.range.toMs, lengthMs) : request.range.toMs;
    // Milliseconds become nanoseconds here: 5,000 ms is 5,000,000,000 ns.
    if (needsTracking(set, request.range.fromMs * 1'000'000, toMs * 1'000'000) &&
        !trackBlurSet(set, request.range.fromMs * 1'000'000, toMs * 1'000'000, recording, {}, {}, nullptr, &error)) {
        err << "vexa-tool " << command << ": " << path << ": the boxes cannot be followed: " << error << "\n";
        return false;
    }
    request.blur[opened.index] = std::move(set);
    return true;
}
