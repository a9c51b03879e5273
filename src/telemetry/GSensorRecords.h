// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/TelemetryTrack.h"

#include <QByteArray>

// The 10-byte G records of .3gf files and the free box's `3gf `: u32 BE ms from the start
// (0xFFFFFFFF ends the list), then three i16 BE axes, 128 to one g.
namespace vexa {

inline constexpr int kGRecordSize = 10;
inline constexpr double kGRecordUnits = 128;

struct GSensorRecords
{
    std::vector<GForceSample> samples; // atMs from the start
    int skipped = 0;                   // a last record cut short
};
GSensorRecords readGSensorRecords(const QByteArray &bytes);

} // namespace vexa
