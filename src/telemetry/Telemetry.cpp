// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace vexa {
namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kOneMinusF = 0.9966471893;
constexpr double kA2MinusB2 = 272331607433.1797;
constexpr double kB2 = 40408299983335.82;
constexpr double kB = 6356752.31414091;

// Consecutive "ask again" answers tolerated before the source counts as finished.
constexpr int kMaxRetries = 1000;

// Leading decimal number of the text (0 when there is none), as atof reads it.
double leadingNumber(const QByteArray &text)
{
    return std::strtod(text.constData(), nullptr);
}

// x truncated toward zero; values beyond int count as 0 instead of being undefined.
int truncated(double x)
{
    if (!std::isfinite(x) || x >= double(std::numeric_limits<int>::max()) + 1.0 ||
        x <= double(std::numeric_limits<int>::min()) - 1.0)
        return 0;
    return int(x);
}

// Index of the first comma at or after from; the text's end when there is none.
qsizetype commaFrom(const QByteArray &text, qsizetype from)
{
    if (from >= text.size())
        return text.size();
    const qsizetype at = text.indexOf(',', std::max<qsizetype>(from, 0));
    return at < 0 ? text.size() : at;
}

QByteArray field(const QByteArray &text, qsizetype from, qsizetype to)
{
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    return text.mid(from, to - from);
}

// A damaged sentence can read as a latitude past the pole, which no distance can be measured
// from (the formula gives thousands of kilometres, or a negative number).
bool onEarth(const GeoPosition &p)
{
    return p.latitude <= 90 && p.longitude <= 180;
}

double degreesOf(int q)
{
    if (q <= 10)
        return 0;
    return q / 1000000 + (q % 1000000) / 60.0 / 10000;
}

} // namespace

TelemetryBuilder::TelemetryBuilder(int length)
{
    m_data.length = length;
    if (length > 0) {
        const size_t n = size_t(length) + 1;
        m_data.gsensor.assign(n, {0, 0, 0});
        m_data.gMagnitude.assign(n, 0);
        m_data.positions.assign(n, GeoPosition{});
        m_data.speeds.assign(n, 0);
    }
}

void TelemetryBuilder::addPacket(const unsigned char *packet, int length, unsigned timestampMs)
{
    if (!m_data.hasArrays() || length < 1)
        return;
    const unsigned s = timestampMs / 1000;
    if (s > unsigned(m_data.length))
        return;
    if (packet[0] == 'M') {
        // Bytes past the packet's end read as the zeros of the caller's buffer.
        const auto byteAt = [&](int i) { return i < length ? int(packet[i]) : 0; };
        addSample(int(s), byteAt(4), byteAt(5), byteAt(6));
    } else if (packet[0] == 'G') {
        const char *chars = reinterpret_cast<const char *>(packet);
        addFix(int(s), QByteArray(chars, qsizetype(strnlen(chars, size_t(length)))));
    }
}

void TelemetryBuilder::addSample(int s, int x, int y, int z)
{
    if (s == m_lastM)
        return;
    m_lastM = s;
    m_data.gsensor[size_t(s)] = {x, y, z};
    m_data.gMagnitude[size_t(s)] = std::min(x + y + z, TelemetryData::kMaxMagnitude);
}

void TelemetryBuilder::addFix(int s, const QByteArray &text)
{
    if (s == m_lastG)
        return;
    m_lastG = s; // a rejected sentence still uses up its second
    if (text.size() <= 50 || !text.contains("$GPRMC"))
        return;
    const int b = text[18] == 'A' ? 1 : 0;
    if (!b && text[19] != 'A')
        return;

    const qsizetype c1 = commaFrom(text, 22);
    const qsizetype c2 = commaFrom(text, c1 + 4);
    const int q = truncated(leadingNumber(field(text, 21 - b, c1)) * 10000);
    const int r = truncated(leadingNumber(field(text, c1 + 3, c2)) * 10000);

    GeoPosition &here = m_data.positions[size_t(s)];
    here.latitude = degreesOf(q);
    here.longitude = degreesOf(r);
    if (m_previous.latitude > 10.0 && m_previous.longitude > 10.0 && q > 10 && r > 10 && onEarth(m_previous) &&
        onEarth(here)) {
        const double step =
            ellipsoidDistance(m_previous.latitude, m_previous.longitude, here.latitude, here.longitude);
        // The one-pass formula goes negative past a quarter of the globe; a glitch that far must
        // not take the trip's distance with it.
        if (std::isfinite(step) && step > 0)
            m_data.distanceMetres += step;
    }
    m_previous = here; // a second without a fix breaks the chain

    int v = 0;
    if (q > 0 && r > 0) {
        const qsizetype c3 = commaFrom(text, c2 + 4);
        v = truncated(leadingNumber(field(text, c2 + 3, c3)) * 1.852);
        m_data.speeds[size_t(s)] = v;
    }
    if (v > 0) {
        m_speedSum += v;
        ++m_speedCount;
    }
    if (v > m_data.maximumSpeed)
        m_data.maximumSpeed = v;
}

TelemetryData TelemetryBuilder::finish()
{
    if (m_speedCount > 0)
        m_data.averageSpeed = int(m_speedSum / m_speedCount);
    return std::move(m_data);
}

TelemetryData loadTelemetry(PacketSource &source, int length)
{
    TelemetryBuilder builder(length);
    drainPackets(source, length,
                 [&builder](const unsigned char *packet, int n, unsigned ms) { builder.addPacket(packet, n, ms); });
    return builder.finish();
}

void drainPackets(PacketSource &source, int length,
                  const std::function<void(const unsigned char *packet, int length, unsigned timestampMs)> &take)
{
    if (length <= 0)
        return;

    // A well-behaved source gives about 11 packets a second; this only stops one that never ends.
    const long long packetLimit = std::max<long long>(1000000, (static_cast<long long>(length) + 1) * 1000);
    unsigned char buffer[PacketSource::kBufferSize + 1];
    int packetLength = PacketSource::kBufferSize;
    int retries = 0;
    for (long long packets = 0; packets < packetLimit;) {
        std::memset(buffer, 0, sizeof buffer);
        unsigned timestamp = 0;
        const int result = source.readPacket(buffer, &packetLength, &timestamp);
        if (result == PacketSource::kNoMorePackets)
            break;
        if (result != PacketSource::kMorePackets) {
            if (++retries > kMaxRetries)
                break;
            continue;
        }
        retries = 0;
        ++packets;
        const int n = std::clamp(packetLength, 0, PacketSource::kBufferSize - 1);
        buffer[n] = 0;
        take(buffer, n, timestamp);
    }
}

double ellipsoidDistance(double lat1, double lon1, double lat2, double lon2)
{
    if (lat2 < 1 && lon2 < 1)
        return 0;
    return ellipsoidDistanceAnyHemisphere(lat1, lon1, lat2, lon2);
}

double ellipsoidDistanceAnyHemisphere(double lat1, double lon1, double lat2, double lon2)
{
    if (lat1 == lat2 && lon1 == lon2)
        return 0;
    const double u1 = std::atan(kOneMinusF * std::tan(lat1 * kPi / 180));
    const double u2 = std::atan(kOneMinusF * std::tan(lat2 * kPi / 180));
    const double lambda = lon2 * kPi / 180 - lon1 * kPi / 180;
    const double sinU1 = std::sin(u1), cosU1 = std::cos(u1), sinU2 = std::sin(u2), cosU2 = std::cos(u2);
    const double sinLambda = std::sin(lambda), cosLambda = std::cos(lambda);

    const double t1 = cosU2 * sinLambda;
    const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
    const double sinSigma = std::sqrt(t1 * t1 + t2 * t2);
    const double cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
    const double sigma = std::atan(sinSigma / cosSigma);
    const double sinAlpha = sinSigma * sinSigma == 0 ? 0 : cosU1 * cosU2 * sinLambda / sinSigma;
    const double cosAlpha = std::cos(std::asin(sinAlpha));
    const double cos2Alpha = cosAlpha * cosAlpha;
    const double cos2SigmaM = cos2Alpha == 0 ? 0 : cosSigma - 2 * sinU1 * sinU2 / cos2Alpha;
    const double u2sq = cos2Alpha * kA2MinusB2 / kB2;
    const double a = 1 + u2sq / 16384 * (4096 + u2sq * (-768 + u2sq * (320 - 175 * u2sq)));
    const double b = u2sq / 1024 * (256 + u2sq * (-128 + u2sq * (74 - 47 * u2sq)));
    const double deltaSigma =
        b * sinSigma *
        (cos2SigmaM + b / 4 *
                          (cosSigma * (2 * cos2SigmaM * cos2SigmaM - 1) -
                           b / 6 * cos2SigmaM * (4 * sinSigma * sinSigma - 3) * (4 * cos2SigmaM * cos2SigmaM - 3)));
    return kB * a * (sigma - deltaSigma);
}

SeekBarTable buildSeekBarTable(int length, int width)
{
    SeekBarTable t;
    t.length = std::max(length, 0);
    const int count = length >= 1 ? length : 100; // without a length the bar counts percent
    t.step = float(double(width) / count);
    t.entries.resize(size_t(count) + 1);
    for (int i = 0; i < count; ++i)
        t.entries[size_t(i)] = int(t.step * float(i));
    t.entries[size_t(count)] = width;
    return t;
}

} // namespace vexa
