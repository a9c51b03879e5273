// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/GSensorRecords.h"
#include "telemetry/TelemetryReaders.h"

namespace vexa {

GSensorRecords readGSensorRecords(const QByteArray &bytes)
{
    GSensorRecords out;
    // Reserves one slot per whole record: 25 bytes give 2 slots and leave 5 bytes over.
    out.samples.reserve(size_t(bytes.size() / kGRecordSize));
    qsizetype at = 0;
    // Only whole 10-byte records are read; when the loop stops, `at` points at the unread tail.
    for (; at + kGRecordSize <= bytes.size(); at += kGRecordSize) {
        const uint32_t ms = mp4::be32(bytes, at);
        // Returning at the end mark skips the tail check below, so any bytes after the mark never
        // count as skipped.
        if (ms == 0xffffffffu)
            return out;
        GForceSample g;
        g.atMs = ms;
        // Each axis is a signed big-endian i16 divided by 128: 0xFF80 is -128, which gives -1.0 g.
        g.x = int16_t(mp4::be16(bytes, at + 4)) / kGRecordUnits;
        g.y = int16_t(mp4::be16(bytes, at + 6)) / kGRecordUnits;
        g.z = int16_t(mp4::be16(bytes, at + 8)) / kGRecordUnits;
        out.samples.push_back(g);
    }
    // Padding after the end mark is zeros; a record cut short is not.
    const QByteArray rest = bytes.mid(at);
    // A tail that is all NUL bytes is padding. Any non-zero byte counts as one cut-short record.
    if (!rest.isEmpty() && rest.count('\0') != rest.size())
        ++out.skipped;
    return out;
}

TelemetryTrack GSensorFileReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::FileOffset;
    // Reads the whole file; its record times are ms from the recording's start, which is why the
    // clock is FileOffset.
    const GSensorRecords records = readGSensorRecords(file.read(0, file.size()));
    track.gSamples = records.samples;
    track.skipped = records.skipped;
    return track;
}

} // namespace vexa
