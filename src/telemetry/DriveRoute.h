// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/Telemetry.h"

#include <vector>

// A recording's route reduced to what a city map needs, and where it came near a place.
namespace vexa {

struct RoutePoint
{
    double latitude = 0;
    double longitude = 0;
    int second = 0;
    int speed = 0; // km/h

    bool operator==(const RoutePoint &) const = default;
};

// Consecutive valid fixes form one piece of route; a second without a fix ends the piece.
using RoutePiece = std::vector<RoutePoint>;

// Keeps the fixes a line through the kept ones passes within toleranceMetres of, but at least
// one point every maxGapSeconds, so that a time can be read off any part of the route.
inline constexpr double kRouteToleranceMetres = 10;
inline constexpr int kRouteMaxGapSeconds = 20;
std::vector<RoutePiece> simplifyRoute(const TelemetryData &data, double toleranceMetres = kRouteToleranceMetres,
                                      int maxGapSeconds = kRouteMaxGapSeconds);

struct RouteExtent
{
    double minLatitude = 0, minLongitude = 0, maxLatitude = 0, maxLongitude = 0;
    bool empty = true;
    void add(double latitude, double longitude);
};
RouteExtent routeExtent(const std::vector<RoutePiece> &route);

// Metres between two places, on a sphere: plenty for "within 50 m".
double groundDistance(double lat1, double lon1, double lat2, double lon2);

struct RoutePass
{
    int second = 0;
    double distanceMetres = 0;
};

// Every time the route came within radiusMetres of the place: one pass per approach, at its
// closest point, the second read off the route between its points.
std::vector<RoutePass> passesNear(const std::vector<RoutePiece> &route, double latitude, double longitude,
                                  double radiusMetres);

} // namespace vexa
