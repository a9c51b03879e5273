// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

// A known drive for telemetry fixtures: away from the equator and the prime meridian, in the
// north-east (Seoul) or the south-west (Santiago), speeding up, cruising and braking hard once.
namespace vexa::embed {

struct FixturePoint
{
    int64_t ms = 0; // from the recording's start
    double latitude = 0, longitude = 0, speedKmh = 0, course = 0, altitude = 0;
    bool valid = true; // false: the receiver has no fix (status V, fix 0)
};

struct FixtureG
{
    int64_t ms = 0;
    double x = 0, y = 0, z = 0; // g
};

struct RouteOptions
{
    QString place = QStringLiteral("seoul"); // seoul, santiago
    double seconds = 10;
    double fixHz = 1;
    double gHz = 10;
    QDateTime startLocal;    // the recorder's clock at the start, as if UTC
    int clockOffsetMinutes = 540; // the recorder's clock minus UTC
    double brakeAt = -1;     // seconds; by default two thirds in
    double noFixAt = -1;     // a second without a fix; none by default
};

struct FixtureRoute
{
    RouteOptions options;
    std::vector<FixturePoint> fixes;
    std::vector<FixtureG> g;

    int64_t startLocalMs() const { return options.startLocal.toMSecsSinceEpoch(); }
    int64_t startUtcMs() const { return startLocalMs() - int64_t(options.clockOffsetMinutes) * 60000; }
};

QStringList placeNames();
bool makeRoute(const RouteOptions &options, FixtureRoute *route, QString *error);

// "$GPRMC..." / "$GPGGA..." with the checksum, for a fix at a UTC time.
QByteArray rmcSentence(const FixturePoint &p, int64_t utcMs);
QByteArray ggaSentence(const FixturePoint &p, int64_t utcMs);
// DDMM.MMMM of |degrees|.
double ddmm(double degrees);

} // namespace vexa::embed
