// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cmath>

// The units the telemetry forms write in, converted once here.
namespace vexa {

inline constexpr double kKmhPerKnot = 1.852;
inline constexpr double kKmhPerMps = 3.6;
inline constexpr double kStandardGravity = 9.80665; // m/s^2 in one g

// The Vexa recorder's G sensor writes each axis as a raw byte, about 15 units to one g (its
// simulator's scale, which the impact thresholds are set for).
inline constexpr double kRawUnitsPerG = 15;

// DDMM.MMMM (NMEA and freeGPS) as degrees.
inline double nmeaDegrees(double ddmm)
{
    const double whole = std::trunc(ddmm / 100);
    return whole + (ddmm - whole * 100) / 60;
}

} // namespace vexa
