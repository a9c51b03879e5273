// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Telemetry files beside the video, as other recorders write them, from a drive along a route.

#include "recorder/Route.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace vexa::footage {

using recorder::RoutePoint;

inline constexpr double kHardStop = 8.0; // m/s^2 of a hard stop, about 0.8 g

// The drive of one recording: `seconds` from `from` seconds into the footage, which starts
// `routeOffset` seconds into the route. From `brakeAt` seconds into the footage on (when not
// negative) the car stops as hard as it can and stays stopped.
bool drivePoints(const QString &route, double routeOffset, double from, double seconds, double brakeAt,
                 std::vector<RoutePoint> &points, QString *error);

// A $GPGGA sentence with its checksum; without a fix the position fields stay empty.
QByteArray ggaSentence(const QDateTime &utc, bool fix, double latitude, double longitude);

// One fix a second (the points on whole seconds), `utcStart` being the GPS time of point 0.
// .gps: "[<epoch ms>]$GPGGA..." and "[<epoch ms>]$GPRMC..." lines.
QByteArray gpsSidecar(const std::vector<RoutePoint> &points, const QDateTime &utcStart);
// .nmea: the same sentences without the time prefix.
QByteArray nmeaSidecar(const std::vector<RoutePoint> &points, const QDateTime &utcStart);
// .gpx: GPX 1.1, one track point per fix with time, speed and course (Garmin's track point
// extension); seconds without a fix are left out.
QByteArray gpxSidecar(const std::vector<RoutePoint> &points, const QDateTime &utcStart, const QString &name);
// .3gf: every point as a 10-byte big-endian record: u32 ms, i16 x (along), y (across), z (up),
// 1 g = 128.
QByteArray gSensorSidecar(const std::vector<RoutePoint> &points);

inline constexpr int kGUnit = 128;

} // namespace vexa::footage
