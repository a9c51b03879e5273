// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/GSensorRecords.h"
#include "telemetry/NmeaParser.h"
#include "telemetry/TelemetryReaders.h"

#include <QList>

namespace vexa {
namespace {

constexpr uint64_t kLatestStartMs = 7'258'118'400'000; // 2200-01-01

// These are the three sub-box types the reader takes from the holder.
bool isTelemetryBox(uint32_t type)
{
    return type == mp4::fourcc("sttm") || type == mp4::fourcc("gps ") || type == mp4::fourcc("3gf ");
}

} // namespace

TelemetryTrack FreeBoxReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::RecorderEpoch;
    // `free` is also plain padding: only one whose first sub-box is ours holds telemetry.
    std::optional<mp4::Box> holder;
    for (const mp4::Box &box : mp4::topLevelBoxes(file)) {
        if (box.type == mp4::fourcc("free") && box.payloadSize() >= 8 &&
            isTelemetryBox(mp4::be32(file.read(box.payload() + 4, 4), 0))) {
            holder = box;
            break;
        }
    }
    if (!holder)
        return track;

    QByteArray gps, records;
    for (const mp4::Box &sub : mp4::childBoxes(file, *holder)) {
        if (sub.type == mp4::fourcc("sttm") && sub.payloadSize() >= 8) {
            const uint64_t start = mp4::be64(file.read(sub.payload(), 8), 0);
            // Zero, or a start at or beyond kLatestStartMs, is taken as no start time.
            if (start > 0 && start < kLatestStartMs)
                track.startMs = int64_t(start);
            else
                ++track.skipped; // no time: the G records then count from the first fix
        }
        else if (sub.type == mp4::fourcc("gps "))
            gps = file.read(sub.payload(), sub.payloadSize());
        else if (sub.type == mp4::fourcc("3gf "))
            records = file.read(sub.payload(), sub.payloadSize());
        if (sub.truncated)
            track.problem = u"the free box's %1 is cut short"_qs.arg(mp4::fourccText(sub.type));
    }

    NmeaParser parser(track);
    for (const QByteArray &line : gps.split('\n'))
        parser.addLine(line, -1);
    parser.finish();
    // Without sttm the G records' offsets count from the first fix's time.
    int64_t origin = track.startMs.value_or(-1);
    if (origin < 0 && !track.fixes.empty())
        origin = track.fixes.front().atMs;
    if (origin >= 0) {
        const GSensorRecords g = readGSensorRecords(records);
        for (GForceSample sample : g.samples) {
            // The records' times are offsets, so shifting them by the origin puts them on the same
            // clock as the fixes.
            sample.atMs += origin;
            track.gSamples.push_back(sample);
        }
        track.skipped += g.skipped;
    }
    return track;
}

} // namespace vexa
