// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/DriveRoute.h"

#include <algorithm>
#include <cmath>

namespace vexa {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kEarthRadius = 6371008.8;

// A point in metres on a local plane around a reference fix.
struct Flat
{
    double x = 0; // metres east
    double y = 0; // metres north
};

// A small neighbourhood flattened around a reference latitude.
Flat flatten(double latitude, double longitude, double refLatitude, double refLongitude)
{
    // k is metres per degree along a meridian. Longitude is scaled by the cosine of the reference
    // latitude, so at 60 degrees a degree east is half of k. The further a point lies from the
    // reference, the more the flattening errs.
    const double k = kPi / 180 * kEarthRadius;
    return {(longitude - refLongitude) * k * std::cos(refLatitude * kPi / 180), (latitude - refLatitude) * k};
}

// Distance from p to the segment a-b and where along it (0..1) the closest point lies.
double segmentDistance(Flat p, Flat a, Flat b, double *along)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    // t is where p projects onto the line through a and b. A segment of zero length acts as the
    // point a.
    double t = length2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / length2 : 0;
    // Clamping measures to the segment's nearest end rather than to the endless line.
    t = std::clamp(t, 0.0, 1.0);
    if (along)
        *along = t;
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

// Finds the interior point farthest from the straight line first to last and keeps it if it lies
// beyond the tolerance, then recurses on both halves. Otherwise every interior point is dropped.
// Each call flattens around its own first point.
void simplifyRun(const std::vector<RoutePoint> &run, size_t first, size_t last, double tolerance,
                 std::vector<bool> &keep)
{
    if (last <= first + 1)
        return;
    const RoutePoint &ref = run[first];
    const Flat a = flatten(run[first].latitude, run[first].longitude, ref.latitude, ref.longitude);
    const Flat b = flatten(run[last].latitude, run[last].longitude, ref.latitude, ref.longitude);
    // Starting at -1 makes the first interior point the candidate even when it is exactly on the
    // line.
    double farthest = -1;
    size_t at = first;
    for (size_t i = first + 1; i < last; ++i) {
        const double d =
            segmentDistance(flatten(run[i].latitude, run[i].longitude, ref.latitude, ref.longitude), a, b, nullptr);
        if (d > farthest) {
            farthest = d;
            at = i;
        }
    }
    // This is strictly greater, so a point exactly at the tolerance is dropped.
    if (farthest > tolerance) {
        keep[at] = true;
        simplifyRun(run, first, at, tolerance, keep);
        simplifyRun(run, at, last, tolerance, keep);
    }
}

} // namespace

std::vector<RoutePiece> simplifyRoute(const TelemetryData &data, double toleranceMetres, int maxGapSeconds)
{
    std::vector<RoutePiece> pieces;
    RoutePiece run;
    // Simplifies the current run of valid fixes, adds it as one piece and empties it. An empty run
    // adds no piece.
    const auto flush = [&] {
        if (run.empty())
            return;
        std::vector<bool> keep(run.size(), false);
        // Both ends are always kept; a run of one fix keeps that fix.
        keep.front() = keep.back() = true;
        simplifyRun(run, 0, run.size() - 1, toleranceMetres, keep);
        RoutePiece kept;
        for (size_t i = 0; i < run.size(); ++i) {
            // A long straight keeps a point now and then: times are read between points.
            if (!keep[i] && !kept.empty() && run[i].second - kept.back().second >= maxGapSeconds)
                keep[i] = true;
            if (keep[i])
                kept.push_back(run[i]);
        }
        pieces.push_back(std::move(kept));
        run.clear();
    };
    for (size_t s = 0; s < data.positions.size(); ++s) {
        const GeoPosition &p = data.positions[s];
        // A second without a fix ends the piece, so pieces never bridge a gap in the fixes.
        if (!p.isValid()) {
            flush();
            continue;
        }
        run.push_back({p.latitude, p.longitude, int(s), data.speeds[s]});
    }
    flush();
    return pieces;
}

void RouteExtent::add(double latitude, double longitude)
{
    // The first point sets both the minimum and the maximum. A route with no points leaves the
    // extent empty.
    if (empty) {
        minLatitude = maxLatitude = latitude;
        minLongitude = maxLongitude = longitude;
        empty = false;
        return;
    }
    minLatitude = std::min(minLatitude, latitude);
    maxLatitude = std::max(maxLatitude, latitude);
    minLongitude = std::min(minLongitude, longitude);
    maxLongitude = std::max(maxLongitude, longitude);
}

RouteExtent routeExtent(const std::vector<RoutePiece> &route)
{
    RouteExtent extent;
    for (const RoutePiece &piece : route) {
        for (const RoutePoint &p : piece)
            extent.add(p.latitude, p.longitude);
    }
    return extent;
}

double groundDistance(double lat1, double lon1, double lat2, double lon2)
{
    const double p1 = lat1 * kPi / 180;
    const double p2 = lat2 * kPi / 180;
    const double dp = p2 - p1;
    const double dl = (lon2 - lon1) * kPi / 180;
    // h is the haversine term.
    const double h = std::sin(dp / 2) * std::sin(dp / 2) + std::cos(p1) * std::cos(p2) * std::sin(dl / 2) * std::sin(dl / 2);
    // Rounding can push sqrt(h) slightly above 1, which would make asin fail, so it is capped at
    // 1.
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(h)));
}

std::vector<RoutePass> passesNear(const std::vector<RoutePiece> &route, double latitude, double longitude,
                                  double radiusMetres)
{
    std::vector<RoutePass> passes;
    // Each segment is flattened around the place itself, so the place is the origin.
    const Flat place{0, 0};
    for (const RoutePiece &piece : route) {
        bool inside = false;
        RoutePass best;
        // Records the closest point of the approach in progress, if any, and ends it.
        const auto close = [&] {
            if (inside)
                passes.push_back(best);
            inside = false;
        };
        // Candidates within the radius extend the current approach and keep the closest one, with
        // ties going to the earlier candidate. A candidate outside the radius ends the approach.
        const auto consider = [&](const RoutePass &candidate) {
            if (candidate.distanceMetres > radiusMetres) {
                close();
                return;
            }
            if (!inside || candidate.distanceMetres < best.distanceMetres)
                best = candidate;
            inside = true;
        };
        // A piece of a single point has no segment, so the place is measured to it directly.
        if (piece.size() == 1) {
            const RoutePoint &p = piece.front();
            consider({p.second, groundDistance(latitude, longitude, p.latitude, p.longitude)});
        }
        for (size_t i = 0; i + 1 < piece.size(); ++i) {
            const RoutePoint &a = piece[i];
            const RoutePoint &b = piece[i + 1];
            double along = 0;
            const double d = segmentDistance(place, flatten(a.latitude, a.longitude, latitude, longitude),
                                             flatten(b.latitude, b.longitude, latitude, longitude), &along);
            // The second is interpolated along the segment: a at 10 s, b at 30 s and along 0.25
            // give 15.
            consider({int(std::lround(a.second + along * (b.second - a.second))), d});
        }
        // An approach never runs over into the next piece.
        close();
    }
    return passes;
}

} // namespace vexa
