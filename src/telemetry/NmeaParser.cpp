// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/NmeaParser.h"

#include "telemetry/TelemetryUnits.h"

#include <QDate>

#include <algorithm>
#include <limits>
#include <optional>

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

// A sentence is at most 82 bytes by the standard; loggers' own sentences run a little longer.
constexpr qsizetype kMaxSentence = 512;
constexpr int64_t kDayMs = 86'400'000;

// Where a line's sentence starts: the first '$' followed by a talker and type (five letters or
// digits) and a comma, whose checksum holds; -1 when there is none.
qsizetype sentenceStart(const QByteArray &line)
{
    for (qsizetype at = line.indexOf('$', std::max<qsizetype>(0, line.size() - kMaxSentence)); at >= 0;
         at = line.indexOf('$', at + 1)) {
        if (at + 7 > line.size() || line[at + 6] != ',')
            continue;
        bool word = true;
        for (qsizetype i = at + 1; i < at + 6; ++i)
            word = word && ((line[i] >= 'A' && line[i] <= 'Z') || (line[i] >= '0' && line[i] <= '9'));
        if (word && NmeaParser::checksumValid(line.mid(at)))
            return at;
    }
    return -1;
}

// The time of day `ms` on the day (before, of or after `nearMs`) that brings it nearest to it.
int64_t nearestOfDay(int64_t nearMs, int ms)
{
    const int64_t day = nearMs / kDayMs * kDayMs;
    int64_t best = day + ms;
    for (const int64_t candidate : {day - kDayMs + ms, day + kDayMs + ms}) {
        if (std::abs(candidate - nearMs) < std::abs(best - nearMs))
            best = candidate;
    }
    return best;
}

int64_t median(std::vector<int64_t> values)
{
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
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
    const qsizetype start = sentenceStart(line);
    if (start < 0) {
        ++m_track.skipped;
        return;
    }
    // The [ms] prefix: just before the sentence, else at the line's start.
    bool prefixTime = false;
    QByteArray before = line.left(start);
    const qsizetype open = before.endsWith(']') ? before.lastIndexOf('[') : -1;
    if (open > 0)
        before.remove(0, open);
    const int64_t prefix = takeTimePrefix(before);
    if (prefix >= 0) {
        atMs = prefix;
        prefixTime = true;
        m_prefixed = true;
    }
    const QByteArray sentence = line.mid(start);
    const QList<QByteArray> fields = sentence.mid(1, sentence.lastIndexOf('*') - 1).split(',');
    const QByteArray &type = fields.first();
    if (type.endsWith("RMC"))
        addRmc(fields, atMs, prefixTime);
    else if (type.endsWith("GGA"))
        addGga(fields, atMs, prefixTime);
}

void NmeaParser::addRmc(const QList<QByteArray> &f, int64_t atMs, bool prefixTime)
{
    Sentence s;
    s.order = int(m_sentences.size());
    s.rmc = true;
    s.atMs = atMs;
    s.prefixTime = prefixTime;
    s.msOfDay = f.size() > 9 ? msOfDay(f[1]) : -1;
    if (s.msOfDay < 0) {
        ++m_track.skipped; // damaged
        return;
    }
    s.dayMs = dayMs(f[9]);
    s.valid = f[2] == "A" && coordinate(f[3], f[4], 'S', 90, &s.latitude) &&
              coordinate(f[5], f[6], 'W', 180, &s.longitude);
    if (!s.valid) {
        ++m_track.skipped; // no fix (status V) or damaged; its date still dates the others
    } else {
        const double knots = optionalNumber(f[7], -1);
        s.speedKmh = knots >= 0 ? knots * kKmhPerKnot : -1;
        const double course = optionalNumber(f[8], -1);
        s.course = course >= 0 && course <= 360 ? course : -1;
    }
    m_sentences.push_back(s);
}

void NmeaParser::addGga(const QList<QByteArray> &f, int64_t atMs, bool prefixTime)
{
    Sentence s;
    s.order = int(m_sentences.size());
    s.atMs = atMs;
    s.prefixTime = prefixTime;
    s.msOfDay = f.size() > 9 ? msOfDay(f[1]) : -1;
    bool ok = false;
    s.quality = f.size() > 9 ? f[6].toInt(&ok) : 0;
    if (s.msOfDay < 0 || !ok || s.quality <= 0 || !coordinate(f[2], f[3], 'S', 90, &s.latitude) ||
        !coordinate(f[4], f[5], 'W', 180, &s.longitude)) {
        ++m_track.skipped; // fix quality 0 or damaged
        return;
    }
    s.valid = true;
    s.altitude = optionalNumber(f[9], qQNaN());
    m_sentences.push_back(s);
}

void NmeaParser::finish()
{
    // The dates: an RMC's own; else the nearest dated RMC's (the day that brings the time nearest
    // to it, across midnight); else the [ms] prefix's.
    // A receiver without a fix may send its RMC with a default date: those date the others only
    // when no RMC with a fix has one.
    std::vector<const Sentence *> dated, datedWithoutFix;
    for (Sentence &s : m_sentences) {
        if (s.rmc && s.dayMs >= 0) {
            s.utcMs = s.dayMs + s.msOfDay;
            (s.valid ? dated : datedWithoutFix).push_back(&s);
        }
    }
    if (dated.empty())
        dated = std::move(datedWithoutFix);
    for (Sentence &s : m_sentences) {
        if (s.utcMs >= 0)
            continue;
        if (!dated.empty()) {
            const auto after = std::lower_bound(dated.begin(), dated.end(), s.order,
                                                [](const Sentence *d, int order) { return d->order < order; });
            const Sentence *nearest = after == dated.end() ? dated.back() : *after;
            if (after != dated.begin() && (after == dated.end() || s.order - (*(after - 1))->order < (*after)->order - s.order))
                nearest = *(after - 1);
            s.utcMs = nearestOfDay(nearest->utcMs, s.msOfDay);
        } else if (s.prefixTime) {
            s.utcMs = nearestOfDay(s.atMs, s.msOfDay);
        }
    }

    // The track's clock against UTC: learned from the RMCs, else from any dated sentence.
    std::vector<int64_t> offsets;
    for (const Sentence *s : dated) {
        if (s->atMs >= 0)
            offsets.push_back(s->atMs - s->utcMs);
    }
    if (offsets.empty()) {
        for (const Sentence &s : m_sentences) {
            if (s.utcMs >= 0 && s.atMs >= 0)
                offsets.push_back(s.atMs - s.utcMs);
        }
    }
    const std::optional<int64_t> offset = offsets.empty() ? std::nullopt : std::optional(median(offsets));

    // One fix per moment, in time order (undated ones by their time of day).
    std::vector<const Sentence *> fixes;
    for (const Sentence &s : m_sentences) {
        if (s.valid)
            fixes.push_back(&s);
    }
    const auto key = [](const Sentence *s) {
        return std::pair<bool, int64_t>(s->utcMs >= 0, s->utcMs >= 0 ? s->utcMs : s->msOfDay);
    };
    std::stable_sort(fixes.begin(), fixes.end(), [&](const Sentence *a, const Sentence *b) { return key(a) < key(b); });
    for (size_t i = 0; i < fixes.size();) {
        size_t end = i + 1;
        while (end < fixes.size() && key(fixes[end]) == key(fixes[i]))
            ++end;
        const Sentence *rmc = nullptr, *gga = nullptr;
        int64_t atMs = -1;
        int firstOrder = std::numeric_limits<int>::max();
        for (size_t j = i; j < end; ++j) {
            const Sentence *s = fixes[j];
            if (s->rmc && !rmc)
                rmc = s;
            if (!s->rmc && !gga)
                gga = s;
            if (s->atMs >= 0 && s->order < firstOrder) {
                firstOrder = s->order;
                atMs = s->atMs;
            }
        }
        const Sentence *position = rmc ? rmc : gga;
        TelemetryFix fix;
        fix.latitude = position->latitude;
        fix.longitude = position->longitude;
        fix.utcMs = position->utcMs;
        fix.atMs = offset && fix.utcMs >= 0 ? fix.utcMs + *offset : atMs;
        if (rmc) {
            fix.speedKmh = rmc->speedKmh;
            fix.course = rmc->course;
        }
        if (gga) {
            fix.altitude = gga->altitude;
            fix.quality = gga->quality;
        }
        m_track.fixes.push_back(fix);
        i = end;
    }
    m_sentences.clear();
}

} // namespace vexa
