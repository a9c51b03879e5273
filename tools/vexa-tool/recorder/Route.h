// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Synthetic telemetry along built-in routes: 10 G-sensor samples and one $GPRMC sentence per
// second, as the recorder stores them.

#include "streamsource/RecordingFormat.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace vexa::recorder {

struct RouteOptions
{
    QString route = QStringLiteral("city");
    QDateTime start;          // the recorder's clock at the first frame (Korean time)
    double offsetSeconds = 0; // where on the route the recording starts
    double seconds = 0;       // length of the recording
    double eventAt = -1;      // a G spike this many seconds in; negative for none
};

// "city": a drive through Seoul with lights, a bridge and an expressway, both $GPRMC time
// layouts and a few seconds without a fix; the car parks at the end. "parked": standing.
QStringList routeNames();
double routeLength(const QString &route); // seconds until the car parks

bool routeTelemetry(const RouteOptions &options, std::vector<rec::TelemetryPacket> &packets, QString *error);

// The route itself every 0.1 s from offsetSeconds on, for telemetry written in other forms.
struct RoutePoint
{
    uint32_t ms = 0; // from the start
    double latitude = 0;
    double longitude = 0;
    double speed = 0;  // m/s
    double course = 0; // degrees from north
    double along = 0;  // longitudinal acceleration, m/s^2
    double across = 0; // lateral acceleration, m/s^2
    bool fix = true;   // the receiver has a fix here
};
bool routePoints(const QString &route, double offsetSeconds, double seconds, std::vector<RoutePoint> &points,
                 QString *error);

// GPS time of the recorder's clock (Korean time).
QDateTime utcOfRecorderClock(const QDateTime &clock);

// DDMM.MMMM (degreeDigits 2) or DDDMM.MMMM (3).
QByteArray nmeaCoordinate(double degrees, int degreeDigits);

// A $GPRMC sentence with its checksum; the time with two or three decimals. Without a fix
// (valid false) the position fields stay empty.
QByteArray rmcSentence(const QDateTime &utc, int decimals, bool valid, double latitude, double longitude,
                       double knots, double course);

} // namespace vexa::recorder
