// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/Mp4Boxes.h"

#include <QString>
#include <QtNumeric>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// GPS fixes and G samples as other recorders' files hold them, before they become the
// per-second arrays: one reader per form, each giving a track on its own clock.
namespace vexa {

struct TelemetryFix
{
    int64_t utcMs = -1; // the fix's UTC time, ms since 1970; -1 when the form has none
    int64_t atMs = -1;  // the fix's time on the track's clock; -1 unknown
    double latitude = 0, longitude = 0; // degrees, south and west negative
    double speedKmh = -1, course = -1;  // -1 unknown
    double altitude = qQNaN();
    int quality = -1; // NMEA GGA's fix quality (1 GPS, 2 DGPS, ...); -1 unknown
};

struct GForceSample
{
    int64_t atMs = 0; // on the track's clock
    double x = 0, y = 0, z = 0; // in g
};

enum class TrackClock
{
    FileOffset,    // ms from the file's start
    RecorderEpoch, // ms since 1970 on the recorder's own (usually local) clock: sttm, [ms] prefixes
    Utc            // only the fixes' UTC times
};

struct TelemetryTrack
{
    QString form; // "freeGPS", "free box", "gpmd", "NMEA text track", "SEI", "NMEA", "GPX", "3gf"
    TrackClock clock = TrackClock::FileOffset;
    std::optional<int64_t> startMs; // the file's start on the track's clock, when the file says (sttm)
    std::vector<TelemetryFix> fixes;
    std::vector<GForceSample> gSamples;
    int skipped = 0; // records dropped: damaged, no fix (status V, fix 0), bad checksum
    QString problem; // why reading stopped early (damage), empty when it did not
    QString notice;  // what the file lacks, said though nothing is damaged ("no position in this file")

    bool isEmpty() const { return fixes.empty() && gSamples.empty(); }
    // The fixes by their UTC time (stable), when every fix has one.
    void sortFixesByTime();
};

class TelemetryReader
{
public:
    virtual ~TelemetryReader() = default;
    virtual QString form() const = 0;
    // An empty track when the file holds none of this form.
    virtual TelemetryTrack read(mp4::ByteReader &file) = 0;
};

// One reader of each form found inside MP4/MOV files, in the order they are tried. With
// `firstOfSecond` the per-frame form reads one frame a second (indexing from a cold disk).
std::vector<std::unique_ptr<TelemetryReader>> embeddedReaders(bool firstOfSecond = false);

// Every embedded reader over the file; the one with the most fixes wins (then the most G
// samples). `all` receives every track that holds something, the winner first.
TelemetryTrack readEmbeddedTelemetry(mp4::ByteReader &file, std::vector<TelemetryTrack> *all = nullptr,
                                     bool firstOfSecond = false);

// A sidecar by what it holds (NMEA with or without [ms] prefixes, GPX 1.0/1.1, 3gf), never by
// its name. An empty track with a problem when it is none of them.
TelemetryTrack readSidecarTelemetry(mp4::ByteReader &file);

} // namespace vexa
