// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/Route.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vexa::recorder {

using rec::TelemetryPacket;

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kStep = 0.1;          // simulation step, seconds
constexpr double kAccel = 1.6;         // m/s^2
constexpr double kDecel = 2.4;         // m/s^2
constexpr int kKoreaOffset = 9 * 3600; // recorder clock minus GPS time

struct Waypoint
{
    double lat;
    double lon;
    int limitKmh;    // on the leg that starts here
    int stopSeconds; // waiting at this point (a red light)
};

// Gwanghwamun down Sejong-daero, past Seoul Station, over the Hangang bridge, east along the
// Olympic expressway and off into Cheongdam.
const Waypoint kCity[] = {
    {37.57590, 126.97690, 50, 0},  {37.57000, 126.97720, 50, 20}, {37.56630, 126.97790, 50, 0},
    {37.56100, 126.97570, 50, 25}, {37.55600, 126.97230, 60, 0},  {37.54800, 126.97250, 60, 15},
    {37.53950, 126.97400, 60, 30}, {37.52900, 126.96800, 70, 0},  {37.51700, 126.95850, 70, 0},
    {37.51200, 126.95500, 80, 20}, {37.51500, 126.97000, 100, 0}, {37.51400, 126.98500, 100, 0},
    {37.51200, 127.00000, 100, 0}, {37.51800, 127.01500, 100, 0}, {37.52550, 127.03000, 90, 0},
    {37.52900, 127.04500, 40, 0},  {37.52500, 127.05000, 50, 20}, {37.52000, 127.05200, 50, 15},
    {37.51500, 127.05600, 0, 0},
};

// Route time windows without a fix: a cold start, two underpasses and a bridge.
const std::pair<double, double> kNoFix[] = {{0, 3}, {158, 163}, {402, 406}, {741, 745}};

struct Sample
{
    double lat = 0;
    double lon = 0;
    double speed = 0;  // m/s
    double course = 0; // degrees from north
    double along = 0;  // longitudinal acceleration, m/s^2
    double across = 0; // lateral acceleration, m/s^2
};

class City
{
public:
    static const City &instance()
    {
        static const City city;
        return city;
    }
    double length() const { return double(m_distance.size()) * kStep; }

    Sample at(double t) const
    {
        const auto n = std::ptrdiff_t(m_distance.size());
        const auto i = std::clamp<std::ptrdiff_t>(std::ptrdiff_t(std::floor(t / kStep)), 0, n - 1);
        const auto j = [&](std::ptrdiff_t k) { return std::clamp<std::ptrdiff_t>(k, 0, n - 1); };
        Sample s;
        const double d = m_distance[size_t(i)];
        s.speed = m_speed[size_t(i)];
        s.along = (m_speed[size_t(j(i + 5))] - m_speed[size_t(j(i - 5))]) / (10 * kStep);
        size_t leg = 0;
        while (leg + 2 < std::size(kCity) && m_cumulative[leg + 1] <= d)
            ++leg;
        const double legLength = m_cumulative[leg + 1] - m_cumulative[leg];
        const double f = legLength > 0 ? std::clamp((d - m_cumulative[leg]) / legLength, 0.0, 1.0) : 0;
        s.lat = kCity[leg].lat + f * (kCity[leg + 1].lat - kCity[leg].lat);
        s.lon = kCity[leg].lon + f * (kCity[leg + 1].lon - kCity[leg].lon);
        s.course = m_heading[leg];
        // A bend at a waypoint, driven over three seconds' way (30 m at least): the lateral
        // acceleration is v^2 times the change of heading over that way.
        const double bend = std::max(30.0, 3 * s.speed);
        for (size_t w = 1; w + 1 < std::size(kCity); ++w) {
            if (std::abs(d - m_cumulative[w]) < bend / 2) {
                double turn = std::abs(m_heading[w] - m_heading[w - 1]);
                turn = std::min(turn, 360 - turn) * kPi / 180;
                s.across = s.speed * s.speed * turn / bend;
            }
        }
        return s;
    }

private:
    City()
    {
        const size_t n = std::size(kCity);
        m_cumulative.push_back(0);
        for (size_t i = 0; i + 1 < n; ++i) {
            const double north = (kCity[i + 1].lat - kCity[i].lat) * 111320.0;
            const double east =
                (kCity[i + 1].lon - kCity[i].lon) * 111320.0 * std::cos(kCity[i].lat * kPi / 180);
            m_cumulative.push_back(m_cumulative.back() + std::hypot(north, east));
            double heading = std::atan2(east, north) * 180 / kPi;
            m_heading.push_back(heading < 0 ? heading + 360 : heading);
        }
        m_heading.push_back(m_heading.back());
        simulate();
    }

    // Drive the legs at their limits, braking in time for lights and slower legs.
    void simulate()
    {
        const double total = m_cumulative.back();
        double d = 0;
        double v = 0;
        double waiting = 0;
        size_t nextStop = 1;
        while (d < total) {
            m_distance.push_back(d);
            m_speed.push_back(v);
            if (waiting > 0) {
                waiting -= kStep;
                continue;
            }
            size_t leg = 0;
            while (leg + 2 < std::size(kCity) && m_cumulative[leg + 1] <= d)
                ++leg;
            double target = kCity[leg].limitKmh / 3.6;
            for (size_t w = leg + 1; w < std::size(kCity); ++w) {
                const double ahead = m_cumulative[w] - d;
                if (ahead > 400)
                    break;
                const bool stop = kCity[w].stopSeconds > 0 || w + 1 == std::size(kCity);
                const double enter = stop ? 0 : std::min(kCity[w].limitKmh, kCity[w - 1].limitKmh) / 3.6;
                target = std::min(target, std::sqrt(enter * enter + 2 * kDecel * std::max(0.0, ahead)));
            }
            v = v < target ? std::min(target, v + kAccel * kStep) : std::max(target, v - 2 * kDecel * kStep);
            d += v * kStep;
            while (nextStop < std::size(kCity) && kCity[nextStop].stopSeconds == 0 &&
                   nextStop + 1 < std::size(kCity))
                ++nextStop;
            if (nextStop < std::size(kCity) && m_cumulative[nextStop] - d < 0.05) {
                d = m_cumulative[nextStop];
                v = 0;
                waiting = kCity[nextStop].stopSeconds;
                ++nextStop;
            }
        }
        m_distance.push_back(total);
        m_speed.push_back(0);
    }

    std::vector<double> m_cumulative;
    std::vector<double> m_heading; // per leg
    std::vector<double> m_distance;
    std::vector<double> m_speed;
};

// Small deterministic noise in [0, 1) from a sample number.
double noise(uint64_t n, uint64_t salt)
{
    uint64_t x = n * 0x9E3779B97F4A7C15ull + salt * 0xBF58476D1CE4E5B9ull + 1;
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBull;
    x ^= x >> 31;
    return double(x >> 11) / double(1ull << 53);
}

int gValue(double v)
{
    return std::clamp(int(std::lround(v)), 0, 255);
}

Sample sampleAt(bool city, double routeTime)
{
    if (city)
        return City::instance().at(routeTime);
    Sample s;
    s.lat = kCity[std::size(kCity) - 1].lat;
    s.lon = kCity[std::size(kCity) - 1].lon;
    return s;
}

bool hasFix(bool city, double routeTime)
{
    for (const auto &[from, to] : kNoFix) {
        if (city && routeTime >= from && routeTime < to)
            return false;
    }
    return true;
}

} // namespace

QByteArray nmeaCoordinate(double degrees, int degreeDigits)
{
    const double whole = std::floor(degrees);
    const double minutes = (degrees - whole) * 60;
    return QByteArray::number(int(whole)).rightJustified(degreeDigits, '0') +
           QByteArray::number(minutes, 'f', 4).rightJustified(7, '0');
}

QDateTime utcOfRecorderClock(const QDateTime &clock)
{
    return QDateTime(clock.date(), clock.time(), Qt::UTC).addSecs(-kKoreaOffset);
}

QByteArray rmcSentence(const QDateTime &utc, int decimals, bool valid, double latitude, double longitude,
                       double knots, double course)
{
    const QTime t = utc.time();
    QByteArray time = utc.toString(QStringLiteral("HHmmss")).toLatin1() + '.';
    time += QByteArray::number(t.msec()).rightJustified(3, '0').left(decimals);
    const QByteArray date = utc.toString(QStringLiteral("ddMMyy")).toLatin1();
    QByteArray body = "GPRMC," + time + ',';
    if (valid) {
        body += "A," + nmeaCoordinate(latitude, 2) + ",N," + nmeaCoordinate(longitude, 3) + ",E," +
                QByteArray::number(knots, 'f', 1) + ',' + QByteArray::number(course, 'f', 1) + ',' + date +
                ",,,A";
    } else {
        body += "V,,,,,,," + date + ",,,N";
    }
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

QStringList routeNames()
{
    return {QStringLiteral("city"), QStringLiteral("parked")};
}

double routeLength(const QString &route)
{
    return route == QLatin1String("city") ? City::instance().length() : 0;
}

bool routeTelemetry(const RouteOptions &options, std::vector<TelemetryPacket> &packets, QString *error)
{
    const bool city = options.route == QLatin1String("city");
    if (!city && options.route != QLatin1String("parked")) {
        if (error)
            *error = QStringLiteral("unknown route %1 (known: %2)")
                         .arg(options.route, routeNames().join(QStringLiteral(", ")));
        return false;
    }
    const QDateTime utc = utcOfRecorderClock(options.start);
    const auto samples = uint32_t(std::ceil(options.seconds * 10));
    for (uint32_t k = 0; k < samples; ++k) {
        const uint32_t ms = k * 100;
        const double t = ms / 1000.0;
        const double routeTime = options.offsetSeconds + t;
        const auto n = uint64_t(std::llround(routeTime * 10));
        const Sample s = sampleAt(city, routeTime);
        double x = std::abs(s.along) * 1.5 + noise(n, 1) * 1.2;
        double y = std::abs(s.across) * 1.5 + noise(n, 2) * 1.2;
        double z = 0.5 + noise(n, 3) * (s.speed > 0.5 ? 2.5 : 0.8);
        if (options.eventAt >= 0 && t >= options.eventAt && t < options.eventAt + 1.5) {
            const double fade = std::exp(-(t - options.eventAt) * 4);
            x += 190 * fade;
            y += 45 * fade;
            z += 30 * fade;
        }
        packets.push_back({ms, {'M', 0, 0, 0, uint8_t(gValue(x)), uint8_t(gValue(y)), uint8_t(gValue(z))}});

        if (k % 10 != 2)
            continue;
        // The receiver reports once a second, a little after the second's first sample.
        const bool valid = hasFix(city, routeTime);
        const int decimals = (int(routeTime) / 20) % 2 == 0 ? 3 : 2;
        const QDateTime when = utc.addMSecs(qint64(ms));
        const QByteArray sentence =
            rmcSentence(when, decimals, valid, s.lat, s.lon, s.speed * 3.6 / 1.852, s.course);
        std::vector<uint8_t> data{'G'};
        data.insert(data.end(), sentence.begin(), sentence.end());
        packets.push_back({ms, std::move(data)});
    }
    return true;
}

} // namespace vexa::recorder

namespace vexa::recorder {

bool routePoints(const QString &route, double offsetSeconds, double seconds, std::vector<RoutePoint> &points,
                 QString *error)
{
    const bool city = route == QLatin1String("city");
    if (!city && route != QLatin1String("parked")) {
        if (error)
            *error = QStringLiteral("unknown route %1 (known: %2)").arg(route, routeNames().join(QStringLiteral(", ")));
        return false;
    }
    const auto samples = uint32_t(std::ceil(seconds * 10));
    for (uint32_t k = 0; k < samples; ++k) {
        const uint32_t ms = k * 100;
        const double routeTime = offsetSeconds + ms / 1000.0;
        const Sample s = sampleAt(city, routeTime);
        points.push_back({ms, s.lat, s.lon, s.speed, s.course, s.along, s.across, hasFix(city, routeTime)});
    }
    return true;
}

} // namespace vexa::recorder
