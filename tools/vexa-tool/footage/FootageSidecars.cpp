// SPDX-License-Identifier: GPL-3.0-or-later
#include "footage/FootageSidecars.h"

#include <QtEndian>

#include <algorithm>
#include <cmath>

namespace vexa::footage {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kMetresPerDegree = 111320.0;
constexpr double kGravity = 9.80665;
constexpr double kKnotsPerMs = 3600.0 / 1852.0;
constexpr int kTimeDecimals = 2;

QByteArray withChecksum(const QByteArray &body)
{
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    return '$' + body + '*' + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

// The points on whole seconds: the receiver's fixes.
template<typename Each>
void eachFix(const std::vector<RoutePoint> &points, const QDateTime &utcStart, Each each)
{
    for (const RoutePoint &p : points) {
        if (p.ms % 1000 == 0)
            each(p, utcStart.addMSecs(p.ms));
    }
}

// GGA before RMC, as many receivers send them: gpsbabel joins an RMC to the fix before it
// otherwise, and it is the reader these files are checked against.
QByteArray sentences(const RoutePoint &p, const QDateTime &utc)
{
    return ggaSentence(utc, p.fix, p.latitude, p.longitude) + "\n" +
           recorder::rmcSentence(utc, kTimeDecimals, p.fix, p.latitude, p.longitude, p.speed * kKnotsPerMs, p.course) +
           "\n";
}

int16_t gValue(double acceleration)
{
    return int16_t(std::clamp<long>(std::lround(acceleration / kGravity * kGUnit), -32768, 32767));
}

} // namespace

bool drivePoints(const QString &route, double routeOffset, double from, double seconds, double brakeAt,
                 std::vector<RoutePoint> &points, QString *error)
{
    if (!recorder::routePoints(route, routeOffset + from, seconds, points, error))
        return false;
    if (brakeAt < 0 || brakeAt >= from + seconds)
        return true;
    std::vector<RoutePoint> atBrake;
    if (!recorder::routePoints(route, routeOffset + brakeAt, 0.1, atBrake, error))
        return false;
    const RoutePoint start = atBrake.front();
    const double stopAfter = start.speed / kHardStop;
    const double heading = start.course * kPi / 180;
    for (RoutePoint &p : points) {
        const double t = from + p.ms / 1000.0 - brakeAt;
        if (t < 0)
            continue;
        const double braking = std::min(t, stopAfter);
        const double way = start.speed * braking - kHardStop * braking * braking / 2;
        p.speed = t < stopAfter ? start.speed - kHardStop * t : 0;
        p.along = t < stopAfter ? -kHardStop : 0;
        p.across = 0;
        p.course = start.course;
        p.latitude = start.latitude + way * std::cos(heading) / kMetresPerDegree;
        p.longitude = start.longitude + way * std::sin(heading) / (kMetresPerDegree * std::cos(start.latitude * kPi / 180));
    }
    return true;
}

QByteArray ggaSentence(const QDateTime &utc, bool fix, double latitude, double longitude)
{
    const QByteArray time = utc.toString(QStringLiteral("HHmmss")).toLatin1() + '.' +
                            QByteArray::number(utc.time().msec()).rightJustified(3, '0').left(kTimeDecimals);
    QByteArray body = "GPGGA," + time + ',';
    if (fix)
        body += recorder::nmeaCoordinate(latitude, 2) + ",N," + recorder::nmeaCoordinate(longitude, 3) +
                ",E,1,08,0.9,35.0,M,18.0,M,,";
    else
        body += ",,,,0,00,,,M,,M,,";
    return withChecksum(body);
}

QByteArray gpsSidecar(const std::vector<RoutePoint> &points, const QDateTime &utcStart)
{
    QByteArray out;
    eachFix(points, utcStart, [&out](const RoutePoint &p, const QDateTime &utc) {
        const QByteArray prefix = '[' + QByteArray::number(utc.toMSecsSinceEpoch()) + ']';
        for (const QByteArray &line : sentences(p, utc).split('\n')) {
            if (!line.isEmpty())
                out += prefix + line + '\n';
        }
    });
    return out;
}

QByteArray nmeaSidecar(const std::vector<RoutePoint> &points, const QDateTime &utcStart)
{
    QByteArray out;
    eachFix(points, utcStart, [&out](const RoutePoint &p, const QDateTime &utc) { out += sentences(p, utc); });
    return out;
}

QByteArray gpxSidecar(const std::vector<RoutePoint> &points, const QDateTime &utcStart, const QString &name)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<gpx version=\"1.1\" creator=\"vexa-tool\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
                     "xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\">\n"
                     "<trk><name>" +
                     name.toHtmlEscaped().toUtf8() + "</name><trkseg>\n";
    eachFix(points, utcStart, [&out](const RoutePoint &p, const QDateTime &utc) {
        if (!p.fix)
            return;
        out += "<trkpt lat=\"" + QByteArray::number(p.latitude, 'f', 7) + "\" lon=\"" +
               QByteArray::number(p.longitude, 'f', 7) + "\"><ele>35.0</ele><time>" +
               utc.toString(Qt::ISODate).toLatin1() + "</time><extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>" +
               QByteArray::number(p.speed, 'f', 3) + "</gpxtpx:speed><gpxtpx:course>" +
               QByteArray::number(p.course, 'f', 1) + "</gpxtpx:course></gpxtpx:TrackPointExtension></extensions></trkpt>\n";
    });
    out += "</trkseg></trk>\n</gpx>\n";
    return out;
}

QByteArray gSensorSidecar(const std::vector<RoutePoint> &points)
{
    QByteArray out(qsizetype(points.size()) * 10, '\0');
    char *at = out.data();
    for (const RoutePoint &p : points) {
        qToBigEndian<quint32>(p.ms, at);
        qToBigEndian<qint16>(gValue(p.along), at + 4);
        qToBigEndian<qint16>(gValue(p.across), at + 6);
        qToBigEndian<qint16>(int16_t(kGUnit), at + 8);
        at += 10;
    }
    return out;
}

} // namespace vexa::footage
