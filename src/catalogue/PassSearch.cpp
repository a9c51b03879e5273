// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/PassSearch.h"

#include <algorithm>
#include <cmath>

namespace vexa {

// Finds every pass over all indexed routes with a non-empty extent. A cheap test comes first: the
// route's extent is grown by a margin of twice the radius in degrees of latitude, taking a degree
// as 111 km. In longitude that margin is divided by the cosine of the latitude, never below 0.1.
// For example, 50 m gives about 0.0009° of latitude, or about 0.0018° of longitude at 60°. Only
// routes that pass this test go to passesNear. The hits are then stable-sorted by their record's
// key, highest first, then by second, latest first. Every hit's record must index into `records`.
std::vector<PassHit> findPasses(const std::vector<IndexedRecording> &index, const std::vector<RecordingRecord> &records,
                                double latitude, double longitude, double radiusMetres)
{
    std::vector<PassHit> hits;
    for (const IndexedRecording &r : index) {
        if (r.extent.empty)
            continue;
        // Most routes are nowhere near: their extent, grown by the radius, says so at once.
        const double margin = radiusMetres / 111000.0 * 2;
        if (latitude < r.extent.minLatitude - margin || latitude > r.extent.maxLatitude + margin)
            continue;
        const double lonMargin = margin / std::max(0.1, std::cos(latitude * 3.141592653589793 / 180));
        if (longitude < r.extent.minLongitude - lonMargin || longitude > r.extent.maxLongitude + lonMargin)
            continue;
        for (const RoutePass &pass : passesNear(r.route, latitude, longitude, radiusMetres))
            hits.push_back({r.record, pass.second, pass.distanceMetres});
    }
    std::stable_sort(hits.begin(), hits.end(), [&](const PassHit &a, const PassHit &b) {
        const double ka = records[size_t(a.record)].key;
        const double kb = records[size_t(b.record)].key;
        if (ka != kb)
            return ka > kb;
        return a.second > b.second;
    });
    return hits;
}

} // namespace vexa
