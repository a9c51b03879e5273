// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/Mp4Tracks.h"
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TelemetryUnits.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa {
namespace {

constexpr int64_t kMaxSampleBytes = 1 << 20; // real samples are a few KiB
constexpr int kMaxDepth = 8;
constexpr int kGps9Size = 32; // lat lon alt speed2d speed3d (l) days secs (l) DOP fix (S)
constexpr qsizetype kMaxScales = 16;
constexpr double kSecondsPerDay = 86400;

struct Klv
{
    uint32_t key = 0;
    char type = 0;
    int structSize = 0;
    int repeat = 0;
    qsizetype data = 0; // where the values start
    qsizetype next = 0; // the next KLV, after the padding to 4
};

// Big-endian value of a GPMF type at `at`; 0 for types that hold no number.
double number(const QByteArray &b, qsizetype at, char type)
{
    switch (type) {
    case 'b':
        return int8_t(b[at]);
    case 'B':
        return uint8_t(b[at]);
    case 's':
        return int16_t(mp4::be16(b, at));
    case 'S':
        return mp4::be16(b, at);
    case 'l':
        return int32_t(mp4::be32(b, at));
    case 'L':
        return mp4::be32(b, at);
    case 'f': {
        const uint32_t bits = mp4::be32(b, at);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    case 'd': {
        const uint64_t bits = mp4::be64(b, at);
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 'j':
        return double(int64_t(mp4::be64(b, at)));
    case 'J':
        return double(mp4::be64(b, at));
    default:
        return 0;
    }
}

int typeSize(char type)
{
    switch (type) {
    case 'b':
    case 'B':
    case 'c':
        return 1;
    case 's':
    case 'S':
        return 2;
    case 'l':
    case 'L':
    case 'f':
        return 4;
    case 'd':
    case 'j':
    case 'J':
        return 8;
    default:
        return 0;
    }
}

// "yymmddhhmmss.sss" as ms since 1970; -1 when it is not that.
int64_t gpsuTime(const QByteArray &text)
{
    if (text.size() < 16 || text[12] != '.')
        return -1;
    int v[6];
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        v[i] = text.mid(i * 2, 2).toInt(&ok);
        if (!ok)
            return -1;
    }
    bool ok = false;
    const int ms = text.mid(13, 3).toInt(&ok);
    const QDate date(2000 + v[0], v[1], v[2]);
    const QTime time(v[3], v[4], v[5], ok ? ms : 0);
    if (!date.isValid() || !time.isValid())
        return -1;
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

constexpr int kGlpiSize = 28; // time (L), lat lon alt relative alt (l), vx vy vz (s), heading (S)
constexpr char kGlpiType[] = "LllllsssS";
constexpr size_t kMaxSystemTimes = 1 << 16;

// What the whole track's samples tell together: the drone's GLPI times are on the SYST clock,
// whose pairs (system time, UTC) may come later in the file.
struct TrackState
{
    std::vector<std::pair<double, double>> systemTimes; // seconds on the SYST clock, UTC seconds since 1970
    std::vector<std::pair<size_t, double>> glpiTimes;   // a fix and its SYST time in seconds
};

// A SYST time as UTC ms since 1970, as exiftool reads it: between the pairs (in order) around
// it, or along the first or last two; -1 when no pair was given.
int64_t systemToUtc(const std::vector<std::pair<double, double>> &pairs, double t)
{
    if (pairs.empty() || !std::isfinite(t))
        return -1;
    double utc = 0;
    if (pairs.size() == 1) {
        utc = pairs[0].second + (t - pairs[0].first);
    } else {
        size_t i = size_t(std::upper_bound(pairs.begin(), pairs.end(), std::pair(t, qInf())) - pairs.begin());
        i = std::clamp<size_t>(i, 1, pairs.size() - 1) - 1;
        const auto &[s0, u0] = pairs[i];
        const auto &[s1, u1] = pairs[i + 1];
        utc = s1 == s0 ? u0 : u0 + (u1 - u0) * (t - s0) / (s1 - s0);
    }
    const double ms = std::round(utc * 1000);
    return std::isfinite(ms) && ms >= 0 && ms < 7.3e12 ? int64_t(ms) : -1;
}

class SampleParser
{
public:
    SampleParser(TelemetryTrack &track, TrackState &state, const mp4::Sample &sample)
        : m_track(track), m_state(state), m_sample(sample)
    {
    }

    // False at damage, with the track's problem set.
    bool walk(const QByteArray &b, qsizetype from, qsizetype to, int depth)
    {
        if (depth > kMaxDepth)
            return fail(u"gpmd nests deeper than %1 levels"_qs.arg(kMaxDepth));
        qsizetype at = from;
        while (at + 8 <= to) {
            Klv k;
            k.key = mp4::be32(b, at);
            if (k.key == 0)
                break; // zero padding ends a sample
            k.type = b[at + 4];
            k.structSize = uint8_t(b[at + 5]);
            k.repeat = mp4::be16(b, at + 6);
            const qsizetype length = qsizetype(k.structSize) * k.repeat;
            k.data = at + 8;
            k.next = k.data + ((length + 3) & ~qsizetype(3));
            if (k.data + length > to)
                return fail(u"gpmd %1 runs past its sample"_qs.arg(mp4::fourccText(k.key)));
            if (k.type == 0) {
                if (k.key == mp4::fourcc("STRM")) {
                    // SCAL, GPSU and GPSF stand for their own stream only.
                    m_scale.clear();
                    m_structure.clear();
                    m_gpsu = -1;
                    m_fix = -1;
                }
                if (!walk(b, k.data, k.data + length, depth + 1))
                    return false;
            } else {
                take(b, k);
            }
            at = std::min(k.next, to);
        }
        return true;
    }

private:
    bool fail(const QString &why)
    {
        m_track.problem = why;
        return false;
    }

    // The first values of a KLV (a scale has one per field, nine at most).
    std::vector<double> values(const QByteArray &b, const Klv &k) const
    {
        std::vector<double> out;
        const int size = typeSize(k.type);
        if (size == 0)
            return out;
        const qsizetype n = std::min<qsizetype>(qsizetype(k.structSize) * k.repeat / size, kMaxScales);
        out.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i)
            out.push_back(number(b, k.data + i * size, k.type));
        return out;
    }

    double scale(size_t i) const
    {
        if (m_scale.empty())
            return 1;
        const double s = m_scale[std::min(i, m_scale.size() - 1)];
        return s == 0 ? 1 : s;
    }

    // Time of value i of n in this sample, spread over its duration.
    int64_t spread(int i, int n) const { return n > 0 ? int64_t(m_sample.durationMs) * i / n : 0; }

    void take(const QByteArray &b, const Klv &k)
    {
        if (k.key == mp4::fourcc("SCAL")) {
            m_scale = values(b, k);
        } else if (k.key == mp4::fourcc("TYPE") && k.type == 'c') {
            m_structure = b.mid(k.data, qsizetype(k.structSize) * k.repeat);
        } else if (k.key == mp4::fourcc("SYST") && k.structSize == 16 && (k.type == 'J' || k.type == 'j' || k.type == '?')) {
            // (system time, UTC) pairs, usually µs and ms by their SCAL.
            const char type = k.type == '?' ? 'J' : k.type;
            for (int i = 0; i < k.repeat && m_state.systemTimes.size() < kMaxSystemTimes; ++i) {
                const qsizetype at = k.data + qsizetype(i) * 16;
                const double system = number(b, at, type) / scale(0), utc = number(b, at + 8, type) / scale(1);
                if (std::isfinite(system) && std::isfinite(utc)) // a float SCAL may be anything
                    m_state.systemTimes.emplace_back(system, utc);
            }
        } else if (k.key == mp4::fourcc("GLPI") && k.structSize == kGlpiSize && k.type == '?') {
            if (!m_structure.isEmpty() && m_structure != kGlpiType) {
                m_track.skipped += k.repeat; // a layout of its own
                return;
            }
            for (int i = 0; i < k.repeat; ++i) {
                const qsizetype at = k.data + qsizetype(i) * kGlpiSize;
                TelemetryFix f;
                f.latitude = int32_t(mp4::be32(b, at + 4)) / scale(1);
                f.longitude = int32_t(mp4::be32(b, at + 8)) / scale(2);
                f.altitude = int32_t(mp4::be32(b, at + 12)) / scale(3);
                const double vx = int16_t(mp4::be16(b, at + 20)) / scale(5);
                const double vy = int16_t(mp4::be16(b, at + 22)) / scale(6);
                f.speedKmh = std::hypot(vx, vy) * kKmhPerMps;
                const double heading = mp4::be16(b, at + 26) / scale(8);
                f.course = heading >= 0 && heading <= 360 ? heading : -1;
                f.atMs = m_sample.timeMs + spread(i, k.repeat);
                if (add(f))
                    m_state.glpiTimes.emplace_back(m_track.fixes.size() - 1, mp4::be32(b, at) / scale(0));
            }
        } else if (k.key == mp4::fourcc("GPSU") && k.type == 'U') {
            m_gpsu = gpsuTime(b.mid(k.data, 16));
        } else if (k.key == mp4::fourcc("GPSF") && k.repeat > 0 && k.structSize >= typeSize(k.type)) {
            m_fix = number(b, k.data, k.type) == 0 ? 0 : 1; // 0 none, 2 and 3 a fix
        } else if (k.key == mp4::fourcc("GPS5") && k.structSize == 20 && k.type == 'l') {
            if (m_fix == 0) {
                m_track.skipped += k.repeat; // no fix
                return;
            }
            for (int i = 0; i < k.repeat; ++i) {
                const qsizetype at = k.data + qsizetype(i) * 20;
                TelemetryFix f;
                f.latitude = int32_t(mp4::be32(b, at)) / scale(0);
                f.longitude = int32_t(mp4::be32(b, at + 4)) / scale(1);
                f.altitude = int32_t(mp4::be32(b, at + 8)) / scale(2);
                f.speedKmh = int32_t(mp4::be32(b, at + 12)) / scale(3) * kKmhPerMps;
                f.atMs = m_sample.timeMs + spread(i, k.repeat);
                f.utcMs = m_gpsu >= 0 ? m_gpsu + spread(i, k.repeat) : -1;
                add(f);
            }
        } else if (k.key == mp4::fourcc("GPS9") && k.structSize == kGps9Size) {
            for (int i = 0; i < k.repeat; ++i) {
                const qsizetype at = k.data + qsizetype(i) * kGps9Size;
                if (mp4::be16(b, at + 30) == 0) {
                    ++m_track.skipped; // no fix
                    continue;
                }
                TelemetryFix f;
                f.latitude = int32_t(mp4::be32(b, at)) / scale(0);
                f.longitude = int32_t(mp4::be32(b, at + 4)) / scale(1);
                f.altitude = int32_t(mp4::be32(b, at + 8)) / scale(2);
                f.speedKmh = int32_t(mp4::be32(b, at + 12)) / scale(3) * kKmhPerMps;
                const int64_t days = int32_t(mp4::be32(b, at + 20));
                const double seconds = int32_t(mp4::be32(b, at + 24)) / scale(6);
                if (!(std::abs(seconds) < kSecondsPerDay * 2)) {
                    ++m_track.skipped; // a time of day that is none
                    continue;
                }
                f.utcMs = kEpoch2000Ms + days * 86400000LL + int64_t(std::llround(seconds * 1000));
                f.atMs = m_sample.timeMs + spread(i, k.repeat);
                add(f);
            }
        } else if (k.key == mp4::fourcc("ACCL") && typeSize(k.type) > 0 && k.structSize == 3 * typeSize(k.type)) {
            const int size = typeSize(k.type);
            for (int i = 0; i < k.repeat; ++i) {
                const qsizetype at = k.data + qsizetype(i) * k.structSize;
                GForceSample g;
                g.atMs = m_sample.timeMs + spread(i, k.repeat);
                g.x = number(b, at, k.type) / scale(0) / kStandardGravity;
                g.y = number(b, at + size, k.type) / scale(1) / kStandardGravity;
                g.z = number(b, at + 2 * size, k.type) / scale(2) / kStandardGravity;
                m_track.gSamples.push_back(g);
            }
        }
    }

    bool add(const TelemetryFix &f)
    {
        if (!std::isfinite(f.latitude) || !std::isfinite(f.longitude) || std::abs(f.latitude) > 90 ||
            std::abs(f.longitude) > 180 || (f.latitude == 0 && f.longitude == 0)) {
            ++m_track.skipped;
            return false;
        }
        m_track.fixes.push_back(f);
        return true;
    }

    static constexpr int64_t kEpoch2000Ms = 946684800000LL;

    TelemetryTrack &m_track;
    TrackState &m_state;
    const mp4::Sample &m_sample;
    std::vector<double> m_scale;
    QByteArray m_structure; // TYPE: the fields of a '?' value
    int64_t m_gpsu = -1;
    int m_fix = -1; // unknown until GPSF says, then 0 (none) or 1
};

} // namespace

TelemetryTrack GpmdReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::FileOffset;
    TrackState state;
    bool found = false;
    for (const mp4::Track &t : mp4::readTracks(file)) {
        if (t.handler != mp4::fourcc("meta") || t.sampleEntry != mp4::fourcc("gpmd"))
            continue;
        found = true;
        const mp4::SampleTable table = mp4::readSamples(file, t);
        for (size_t i = 0; i < table.samples.size(); ++i) {
            const mp4::Sample &sample = table.samples[i];
            if (sample.size > kMaxSampleBytes)
                track.problem = u"a gpmd sample of %1 bytes"_qs.arg(sample.size);
            SampleParser parser(track, state, sample);
            const QByteArray bytes = track.problem.isEmpty() ? file.read(sample.offset, sample.size) : QByteArray();
            if (!track.problem.isEmpty() || !parser.walk(bytes, 0, bytes.size(), 0)) {
                track.skipped += int(table.samples.size() - i); // this sample and the ones after it
                break;
            }
        }
        if (track.problem.isEmpty() && !table.problem.isEmpty())
            track.problem = table.problem;
        break; // one camera writes one such track
    }
    // The drone's positions: their UTC by the SYST pairs of the whole track.
    std::sort(state.systemTimes.begin(), state.systemTimes.end());
    for (const auto &[index, systemSeconds] : state.glpiTimes)
        track.fixes[index].utcMs = systemToUtc(state.systemTimes, systemSeconds);
    if (found && track.fixes.empty())
        track.notice = u"no position in this file"_qs;
    return track;
}

} // namespace vexa
