// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CardIndexReading.h"

#include <vector>

namespace vexa {

// One time the car passed a place, newest first when listed.
struct PassHit
{
    int record = -1;
    int second = 0;
    double distanceMetres = 0;
};
inline constexpr double kDefaultPassRadiusMetres = 50;

// Every time an indexed route came within the radius of a place, newest recording first.
std::vector<PassHit> findPasses(const std::vector<IndexedRecording> &index, const std::vector<RecordingRecord> &records,
                                double latitude, double longitude, double radiusMetres = kDefaultPassRadiusMetres);

} // namespace vexa
