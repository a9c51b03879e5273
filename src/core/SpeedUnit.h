// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vexa {

// The unit speeds are shown in; telemetry always holds km/h.
enum class SpeedUnit
{
    Kmh = 0,
    Mph = 1,
};

inline constexpr double kKilometresPerMile = 1.609344;

// A km/h value in the unit, rounded to the nearest whole number.
inline int speedInUnit(int kmh, SpeedUnit unit)
{
    if (unit == SpeedUnit::Kmh)
        return kmh;
    const double mph = kmh / kKilometresPerMile;
    return int(mph < 0 ? mph - 0.5 : mph + 0.5);
}

inline QString speedUnitLabel(SpeedUnit unit)
{
    return unit == SpeedUnit::Mph ? QStringLiteral("mph") : QStringLiteral("km/h");
}

} // namespace vexa

namespace vexa {

// The main window's statistics label: average and top speed, "%d/%d km/h " in the default unit.
inline QString speedStatisticsText(int averageKmh, int maximumKmh, SpeedUnit unit)
{
    return QString::asprintf("%d/%d ", speedInUnit(averageKmh, unit), speedInUnit(maximumKmh, unit)) +
           speedUnitLabel(unit) + QLatin1Char(' ');
}

} // namespace vexa
