// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/NmeaParser.h"

#include "telemetry/TelemetryUnits.h"

#include <QDate>

#include <cmath>

namespace vexa {
namespace {

constexpr qint64 kLatestMs = 7'258'118'400'000; // 2200-01-01: a prefix past it is no time

// hhmmss[.sss] as ms of the day; -1 when it is not a time.
int msOfDay(const QByteArray &text)
{
    if (text.size() < 6)
        return -1;
    bool ok = false;
    const int hms = text.left(6).toInt(&ok);
    if (!ok || hms < 0)
        return -1;
    double fraction = 0;
    if (text.size() > 6) {
        fraction = ("0" + text.mid(6)).toDouble(&ok);
        if (!ok || !(fraction >= 0 && fraction < 1))
            return -1;
    }
    const int h = hms / 10000, m = hms / 100 % 100, s = hms % 100;
    if (h > 23 || m > 59 || s > 60)
        return -1;
    return ((h * 60 + m) * 60 + s) * 1000 + int(std::lround(fraction * 1000));
}

// ddmmyy as ms since 1970 at midnight UTC; -1 when it is not a date.
int64_t dayMs(const QByteArray &text)
{
    bool ok = false;
    const int dmy = text.toInt(&ok);
    if (!ok || text.size() != 6)
        return -1;
    const int yy = dmy % 100;
    const QDate date(yy < 80 ? 2000 + yy : 1900 + yy, dmy / 100 % 100, dmy / 10000);
    return date.isValid() ? date.startOfDay(Qt::UTC).toMSecsSinceEpoch() : -1;
}

// DDMM.MMMM (or DDDMM.MMMM) and its hemisphere letter as signed degrees.
bool coordinate(const QByteArray &value, const QByteArray &hemisphere, char negative, double limit, double *degrees)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0)
        return false;
    const double d = nmeaDegrees(v);
    if (d > limit)
        return false;
    *degrees = hemisphere == QByteArray(1, negative) ? -d : d;
    return true;
}

double optionalNumber(const QByteArray &text, double fallback)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    return ok && std::isfinite(v) ? v : fallback;
}

} // namespace

int64_t NmeaParser::takeTimePrefix(QByteArray &line)
{
    if (!line.startsWith('['))
        return -1;
    const qsizetype close = line.indexOf(']');
    if (close < 2 || close > 21)
        return -1;
    bool ok = false;
    const qint64 ms = line.mid(1, close - 1).toLongLong(&ok);
    if (!ok || ms < 0 || ms > kLatestMs)
        return -1;
    line.remove(0, close + 1);
    return ms;
}

bool NmeaParser::checksumValid(const QByteArray &sentence)
{
    const qsizetype star = sentence.lastIndexOf('*');
    if (!sentence.startsWith('$') || star < 1 || sentence.size() < star + 3)
        return false;
    uint8_t sum = 0;
    for (qsizetype i = 1; i < star; ++i)
        sum ^= uint8_t(sentence[i]);
    bool ok = false;
    const int given = sentence.mid(star + 1, 2).toInt(&ok, 16);
    return ok && given == sum;
}

void NmeaParser::addText(const QByteArray &text, int64_t atMs)
{
    for (const QByteArray &line : text.split('\n'))
        addLine(line, atMs);
}

void NmeaParser::addLine(QByteArray line, int64_t atMs)
{
    // Lines end in CR LF, and the free box pads its text with NULs.
    const qsizetype nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    line = line.trimmed();
    if (line.isEmpty())
        return;
    if (!line.startsWith('$') || !checksumValid(line)) {
        ++m_track.skipped;
        return;
    }
    const QList<QByteArray> fields = line.mid(1, line.lastIndexOf('*') - 1).split(',');
    const QByteArray &type = fields.first();
    if (type.size() == 5 && type.endsWith("RMC"))
        addRmc(fields, atMs);
    else if (type.size() == 5 && type.endsWith("GGA"))
        addGga(fields, atMs);
}

TelemetryFix &NmeaParser::fixAt(int ms, int64_t atMs)
{
    if (m_track.fixes.empty() || ms != m_lastMsOfDay) {
        m_track.fixes.push_back({});
        m_track.fixes.back().atMs = atMs;
        m_lastMsOfDay = ms;
    }
    return m_track.fixes.back();
}

void NmeaParser::addRmc(const QList<QByteArray> &f, int64_t atMs)
{
    double latitude = 0, longitude = 0;
    const int ms = f.size() > 9 ? msOfDay(f[1]) : -1;
    if (ms < 0 || f[2] != "A" || !coordinate(f[3], f[4], 'S', 90, &latitude) ||
        !coordinate(f[5], f[6], 'W', 180, &longitude)) {
        ++m_track.skipped; // no fix (status V) or damaged
        return;
    }
    const int64_t day = dayMs(f[9]);
    if (day >= 0)
        m_dayMs = day;
    TelemetryFix &fix = fixAt(ms, atMs);
    fix.latitude = latitude;
    fix.longitude = longitude;
    if (m_dayMs >= 0)
        fix.utcMs = m_dayMs + ms;
    const double knots = optionalNumber(f[7], -1);
    fix.speedKmh = knots >= 0 ? knots * kKmhPerKnot : -1;
    const double course = optionalNumber(f[8], -1);
    fix.course = course >= 0 && course <= 360 ? course : -1;
}

void NmeaParser::addGga(const QList<QByteArray> &f, int64_t atMs)
{
    double latitude = 0, longitude = 0;
    const int ms = f.size() > 9 ? msOfDay(f[1]) : -1;
    if (ms < 0 || f[6].isEmpty() || f[6] == "0" || !coordinate(f[2], f[3], 'S', 90, &latitude) ||
        !coordinate(f[4], f[5], 'W', 180, &longitude)) {
        ++m_track.skipped; // fix quality 0 or damaged
        return;
    }
    TelemetryFix &fix = fixAt(ms, atMs);
    fix.latitude = latitude;
    fix.longitude = longitude;
    if (fix.utcMs < 0 && m_dayMs >= 0)
        fix.utcMs = m_dayMs + ms;
    fix.altitude = optionalNumber(f[9], qQNaN());
}

} // namespace vexa
