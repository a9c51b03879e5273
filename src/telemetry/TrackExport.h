// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SpeedUnit.h"
#include "core/WholeFile.h"
#include "telemetry/Telemetry.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vexa {

// What a track file says about the recording besides its telemetry.
struct TrackHeader
{
    QString name;      // the recording's (or trip's) name
    QDateTime startUtc; // second 0 in UTC; invalid when unknown (points then carry no time)
};

// GPX 1.1: one track, one segment, a point per second with a fix; the speed goes into the
// Garmin TrackPointExtension (m/s), which GPX readers know.
QByteArray gpxBytes(const TelemetryData &telemetry, const TrackHeader &header);

// One row per second: second, UTC time, latitude, longitude, speed (in the unit), G X/Y/Z and
// the magnitude. A second without a fix leaves position and speed empty.
QByteArray csvBytes(const TelemetryData &telemetry, const TrackHeader &header, SpeedUnit unit = SpeedUnit::Kmh);


} // namespace vexa
