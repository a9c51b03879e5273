// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/DriveEvents.h"
#include "telemetry/TelemetryTrack.h"

// Other recorders' tracks into what the whole program reads: the per-second arrays, meaning what
// the Vexa ones mean, and every G sample in the recorder's raw units.
namespace vexa {

struct TrackTiming
{
    int64_t startRecorderMs = 0;      // the recording's start on the recorder's clock (its name's time as if UTC)
    int recorderUtcOffsetMinutes = 0; // the recorder's clock minus UTC
};

// A G value in g as the Vexa recorder's raw byte: |g| * kRawUnitsPerG rounded, 0..255.
int rawGUnits(double g);

// The time of a fix or sample from the recording's start, in ms, by its track's clock; nullopt
// when the track's clock gives it none.
std::optional<int64_t> fixOffsetMs(const TelemetryTrack &track, const TelemetryFix &fix, const TrackTiming &timing);
std::optional<int64_t> sampleOffsetMs(const TelemetryTrack &track, const GForceSample &sample,
                                      const TrackTiming &timing);

// Which of several tracks of one recording gives the fixes (the most fixes) and which the G
// samples (the most samples); the first on a tie; null when none has any.
const TelemetryTrack *trackForFixes(const std::vector<TelemetryTrack> &tracks);
const TelemetryTrack *trackForG(const std::vector<TelemetryTrack> &tracks);

// Several tracks of one recording (a .gps and a .3gf, or the embedded forms): the fixes come from
// the track with the most fixes, the G samples from the one with the most samples. Second s holds
// the first fix whose time from the start falls in [s, s + 1); a second without one, the point at
// its start on the line between the fixes around it when they are at most 10 s apart. The
// distance is the length of the fixes' own line inside the recording. When a track's clock places
// none of its fixes (or samples) inside the recording, its first one is taken as second 0 and
// `problem` says so.
DriveTelemetry driveTelemetryFromTracks(const std::vector<TelemetryTrack> &tracks, const TrackTiming &timing,
                                        int lengthSeconds, QString *problem = nullptr);

} // namespace vexa
