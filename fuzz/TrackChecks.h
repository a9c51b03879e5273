// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What every telemetry reader's fuzz target checks of its track, and the per-second builder run
// over it. Input: the file's bytes; its first byte also picks the recording's length and clock.
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TrackSeconds.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

#define check(ok) ((ok) ? void() : fuzzcheck::fail(#ok))
[[noreturn]] inline void fail(const char *rule)
{
    std::fprintf(stderr, "telemetry reader rule broken: %s\n", rule);
    std::abort();
}

inline void checkTrack(const vexa::TelemetryTrack &t, const vexa::mp4::ByteReader &file, uint8_t control)
{
    check(t.skipped >= 0);
    for (const vexa::TelemetryFix &f : t.fixes) {
        check(std::isfinite(f.latitude) && std::isfinite(f.longitude));
        check(std::abs(f.latitude) <= 90 && std::abs(f.longitude) <= 180);
    }
    // A reader reads what it needs, never the file many times over.
    check(file.bytesRead() <= 8 * file.size() + 4096);

    const int length = control % 64 - 1;
    const vexa::TrackTiming timing{int64_t(control) * 1000, int(control % 5) * 60 - 120};
    QString problem;
    const vexa::DriveTelemetry d = vexa::driveTelemetryFromTracks({t}, timing, length, &problem);
    const size_t n = length > 0 ? size_t(length) + 1 : 0;
    check(d.perSecond.speeds.size() == n && d.perSecond.positions.size() == n);
    for (size_t s = 0; s < n; ++s)
        check(d.perSecond.gMagnitude[s] >= 0 && d.perSecond.gMagnitude[s] <= vexa::TelemetryData::kMaxMagnitude);
    check(d.perSecond.averageSpeed >= 0 && d.perSecond.averageSpeed <= d.perSecond.maximumSpeed);
    check(std::isfinite(d.perSecond.distanceMetres) && d.perSecond.distanceMetres >= 0);
    for (const vexa::GSample &g : d.samples)
        check(g.ms < (unsigned(length) + 1) * 1000);
}

// Runs one reader over the input.
template <typename Reader> int run(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    std::unique_ptr<vexa::mp4::ByteReader> file =
        vexa::mp4::memoryBytes(QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)));
    Reader reader;
    const vexa::TelemetryTrack t = reader.read(*file);
    checkTrack(t, *file, data[0]);
    return 0;
}

} // namespace fuzzcheck
