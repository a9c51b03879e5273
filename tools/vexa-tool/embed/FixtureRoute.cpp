// SPDX-License-Identifier: GPL-3.0-or-later
#include "FixtureRoute.h"

#include <cmath>

namespace vexa::embed {
namespace {

// Builds a synthetic drive at one of two fixed places and formats its fixes as NMEA RMC and GGA
// sentences. makeRoute checks the options and derives a speed profile: a ramp to cruise, one hard
// brake to a crawl, then recovery. It integrates the position in 10 ms steps along a slowly
// weaving course, then samples fixes at fixHz and G readings at gHz into the FixtureRoute. The two
// sentence builders take a FixturePoint and a UTC time and share ddmm, coordinate, hms and
// withChecksum.
constexpr double kPi = 3.141592653589793;
constexpr double kEarthRadius = 6371000;
constexpr double kCruiseKmh = 54;
constexpr double kBrakeToKmh = 12;
constexpr double kBrakeSeconds = 1.5;
constexpr double kAccelerateSeconds = 6;

struct Place
{
    const char *name;
    double latitude, longitude, course, altitude;
};
// Each entry is a route's start: latitude and longitude in degrees, base course in degrees and
// altitude in metres; makeRoute matches the name exactly.
constexpr Place kPlaces[] = {
    {"seoul", 37.5663, 126.9779, 60, 38},
    {"santiago", -33.4489, -70.6693, 225, 570},
};

// XORs every byte between '$' and '*', then writes two upper-case hex digits, zero-padded so a sum
// of 0x0a becomes "0A".
QByteArray withChecksum(const QByteArray &body)
{
    uint8_t sum = 0;
    for (const char c : body)
        sum ^= uint8_t(c);
    return "$" + body + "*" + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

QByteArray hms(int64_t utcMs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    return t.toString(u"HHmmss.zzz"_qs).toLatin1();
}

// ddmm takes the magnitude and the sign picks the letter; padding to the width gives longitude
// three degree digits, so -70.6693 becomes 07040.1580,W.
QByteArray coordinate(double degrees, int width, char positive, char negative)
{
    return QByteArray::number(ddmm(degrees), 'f', 4).rightJustified(width, '0') + ',' +
           (degrees < 0 ? negative : positive);
}

} // namespace

QStringList placeNames()
{
    QStringList names;
    for (const Place &p : kPlaces)
        names << QString::fromLatin1(p.name);
    return names;
}

// For 37.5663 the whole 37 becomes 3700 and the fraction 0.5663 gives 33.978 minutes, so 3733.978.
double ddmm(double degrees)
{
    const double a = std::abs(degrees);
    const double whole = std::floor(a);
    return whole * 100 + (a - whole) * 60;
}

QByteArray rmcSentence(const FixturePoint &p, int64_t utcMs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    QByteArray body = "GPRMC," + hms(utcMs) + ',';
    // A valid fix carries status A, both coordinates, speed in knots and the course; without a fix
    // the status is V and those six fields stay empty.
    if (p.valid)
        body += "A," + coordinate(p.latitude, 9, 'N', 'S') + ',' + coordinate(p.longitude, 10, 'E', 'W') + ',' +
                QByteArray::number(p.speedKmh / 1.852, 'f', 3) + ',' + QByteArray::number(p.course, 'f', 2) + ',';
    else
        body += "V,,,,,,,";
    // The date is the UTC day; the two magnetic-variation fields stay empty before the final A.
    body += t.toString(u"ddMMyy"_qs).toLatin1() + ",,,A";
    return withChecksum(body);
}

QByteArray ggaSentence(const FixturePoint &p, int64_t utcMs)
{
    QByteArray body = "GPGGA," + hms(utcMs) + ',';
    // A valid fix reports quality 1, nine satellites, HDOP 0.9, altitude in metres and a 25.0 m
    // geoid separation; without one, quality 0, no satellites and HDOP 99.9.
    if (p.valid)
        body += coordinate(p.latitude, 9, 'N', 'S') + ',' + coordinate(p.longitude, 10, 'E', 'W') + ",1,09,0.9," +
                QByteArray::number(p.altitude, 'f', 1) + ",M,25.0,M,,";
    else
        body += ",,,,0,00,99.9,,M,,M,,";
    return withChecksum(body);
}

bool makeRoute(const RouteOptions &options, FixtureRoute *route, QString *error)
{
    const Place *place = nullptr;
    for (const Place &p : kPlaces) {
        if (options.place == QLatin1String(p.name))
            place = &p;
    }
    if (!place) {
        *error = u"unknown place %1 (%2)"_qs.arg(options.place, placeNames().join(u", "_qs));
        return false;
    }
    // Failing here leaves route untouched, since its options are assigned only afterwards.
    if (options.seconds <= 0 || options.fixHz <= 0 || options.gHz <= 0 || !options.startLocal.isValid()) {
        *error = u"the route needs a length, rates and a start"_qs;
        return false;
    }
    route->options = options;
    // A negative brakeAt means two thirds of the length: a 10 s route brakes at 6.667 s.
    const double brakeAt = options.brakeAt >= 0 ? options.brakeAt : options.seconds * 2 / 3;
    // Speed in km/h at time t (s): up to cruise, hard down to a crawl at brakeAt, then up again.
    const auto before = [](double t) { return std::min(kCruiseKmh, 8 + (kCruiseKmh - 8) * t / kAccelerateSeconds); };
    // before ramps linearly from 8 km/h at 0 s to 54 km/h at 6 s (about 7.67 km/h per second), so
    // a default brake starts from 54.
    const double atBrake = before(brakeAt);
    // The crawl never exceeds the speed at the brake: a brake at 0 s gives atBrake 8 and crawl 8,
    // so nothing drops.
    const double crawl = std::min(kBrakeToKmh, atBrake);
    // Default 10 s route: 54 km/h falls linearly to 12 by 8.167 s, then climbs 4 km/h per second
    // to 19.3 at 10 s, capped at cruise.
    const auto speedAt = [&](double t) {
        if (t < brakeAt)
            return before(t);
        if (t < brakeAt + kBrakeSeconds)
            return atBrake - (atBrake - crawl) * (t - brakeAt) / kBrakeSeconds;
        return std::min(kCruiseKmh, crawl + 4 * (t - brakeAt - kBrakeSeconds));
    };
    // A central difference over 0.1 s in m/s²: the brake's 28 km/h per second gives about -7.78,
    // the ramp about 2.13.
    const auto accelerationAt = [&](double t) { return (speedAt(t + 0.05) - speedAt(t - 0.05)) / 3.6 / 0.1; };

    // The position integrates the speed along a gentle curve.
    double lat = place->latitude, lon = place->longitude, course = place->course;
    // t persists across advanceTo calls, so they must come with nondecreasing times, as the fix
    // loop does.
    const double step = 0.01;
    double t = 0;
    const auto advanceTo = [&](double until) {
        // The 1e-9 slack lets accumulated float error still take the step that lands on until.
        for (; t + step <= until + 1e-9; t += step) {
            const double metres = speedAt(t) / 3.6 * step;
            // The course weaves ±20° around the place's course with a period of about 94 s
            // (2π·15).
            course = std::fmod(place->course + 20 * std::sin(t / 15) + 360, 360);
            lat += metres * std::cos(course * kPi / 180) / kEarthRadius * 180 / kPi;
            // A degree of longitude shrinks with cos(latitude), hence the division.
            lon += metres * std::sin(course * kPi / 180) / (kEarthRadius * std::cos(lat * kPi / 180)) * 180 / kPi;
        }
    };
    // The slack stops exact products from flooring one short; fixes stop before seconds, so 10 s
    // at 1 Hz gives fixes at 0 to 9 s.
    const int fixCount = int(std::floor(options.seconds * options.fixHz + 1e-9));
    for (int i = 0; i < fixCount; ++i) {
        const double at = i / options.fixHz;
        advanceTo(at);
        FixturePoint p;
        p.ms = std::llround(at * 1000);
        p.latitude = lat;
        p.longitude = lon;
        p.speedKmh = speedAt(at);
        p.course = course;
        p.altitude = place->altitude + 2 * std::sin(at / 7);
        // The gap is half-open and one second long: noFixAt 4 at 5 Hz invalidates 4.0 to 4.8 s
        // while the position keeps moving.
        p.valid = !(options.noFixAt >= 0 && at >= options.noFixAt && at < options.noFixAt + 1);
        route->fixes.push_back(p);
    }
    const int gCount = int(std::floor(options.seconds * options.gHz + 1e-9));
    for (int i = 0; i < gCount; ++i) {
        const double at = i / options.gHz;
        FixtureG g;
        g.ms = std::llround(at * 1000);
        // x is the longitudinal acceleration in g, about -0.79 during the default brake; y and z
        // are small sines around 0 and 1 g.
        g.x = accelerationAt(at) / 9.80665;
        g.y = 0.05 * std::sin(at * 3);
        g.z = 1 + 0.02 * std::cos(at * 5);
        route->g.push_back(g);
    }
    return true;
}

} // namespace vexa::embed
