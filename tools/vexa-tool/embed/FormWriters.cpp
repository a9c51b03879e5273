// SPDX-License-Identifier: GPL-3.0-or-later
#include "FormWriters.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vexa::embed {
namespace {

// Turns a FixtureRoute into the byte forms of several recorders: freeGPS blocks, a free box of
// prefixed NMEA and G records, gpmd and GLPI KLV metadata tracks, an NMEA text track, SEI NAL
// units carrying protobuf messages, and NMEA, GPX and G sidecar files. adaptRoute sets the rates a
// form needs before the route is made. embeddedAdditions then fills Additions with blocks, a
// top-level box, extra tracks or a per-frame callback, while sidecarBytes returns a file's bytes.
// A Damage value places one fault or reordering near the middle of the data.
constexpr int kGpsBlockSize = 0x100;
constexpr double kKnot = 1.852;

// Least significant byte first; leFloat and leDouble reuse it on the raw IEEE bits, the double as
// its low word then its high word.
QByteArray le32(uint32_t v)
{
    const char bytes[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
    return QByteArray(bytes, 4);
}

QByteArray leFloat(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return le32(bits);
}

QByteArray leDouble(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return le32(uint32_t(bits)) + le32(uint32_t(bits >> 32));
}

// Six little-endian 32-bit fields, all UTC: hour, minute, second, year minus 2000, month, day.
QByteArray timeFields(int64_t utcMs)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC);
    return le32(uint32_t(t.time().hour())) + le32(uint32_t(t.time().minute())) + le32(uint32_t(t.time().second())) +
           le32(uint32_t(t.date().year() - 2000)) + le32(uint32_t(t.date().month())) + le32(uint32_t(t.date().day()));
}

// A freeGPS atom: "free" + "GPS ", little-endian fields in the classic or the G layout.
QByteArray freeGpsBlock(const FixturePoint &p, int64_t utcMs, const FixtureG *g)
{
    // Both layouts zero-fill up to a fixed offset (0x10 with G, 0x30 without), then add time, four
    // status bytes and four floats; the end is zero-filled to 0x100.
    QByteArray b = u32(kGpsBlockSize) + "freeGPS ";
    // Status is A or V, then the N/S and E/W letters taken from the signs, then a NUL; the floats
    // hold only magnitudes in DDMM.MMMM, speed in knots and course in degrees.
    const QByteArray status = QByteArray(1, p.valid ? 'A' : 'V') + (p.latitude < 0 ? 'S' : 'N') +
                              (p.longitude < 0 ? 'W' : 'E') + '\0';
    const QByteArray floats = leFloat(float(ddmm(p.latitude))) + leFloat(float(ddmm(p.longitude))) +
                              leFloat(float(p.speedKmh / kKnot)) + leFloat(float(p.course));
    if (g) {
        b += QByteArray(0x10 - b.size(), '\0') + timeFields(utcMs) + status + floats;
        // G values become signed 32-bit counts of 1/256 g: -0.79 g is written as -202.
        for (const double v : {g->x, g->y, g->z})
            b += le32(uint32_t(int32_t(std::lround(v * 256))));
    } else {
        b += QByteArray(0x30 - b.size(), '\0') + timeFields(utcMs) + status + floats;
    }
    return b + QByteArray(kGpsBlockSize - b.size(), '\0');
}

// Returns the nearest G sample in time, keeping the earlier one on a tie because the comparison is
// strict. An empty G list gives null, and freeGpsBlock then writes the classic layout.
const FixtureG *gNear(const FixtureRoute &route, int64_t ms)
{
    const FixtureG *best = nullptr;
    for (const FixtureG &g : route.g) {
        if (!best || std::abs(g.ms - ms) < std::abs(best->ms - ms))
            best = &g;
    }
    return best;
}

// Each record is the sample's ms, then x, y and z as int16 counts of 1/128 g (1 g is 128); the
// list ends with an all-ones time and six zero bytes.
QByteArray gRecords(const FixtureRoute &route)
{
    QByteArray r;
    for (const FixtureG &g : route.g) {
        r += u32(uint32_t(g.ms));
        for (const double v : {g.x, g.y, g.z})
            r += u16(unsigned(uint16_t(int16_t(std::lround(v * 128)))));
    }
    return r + u32(0xffffffffu) + QByteArray(6, '\0');
}

// NMEA lines of the route, a moment's GGA (when asked) before its RMC, as the common receivers
// send them; the damaged RMC loses its checksum. With `prefixed`, each line starts with the
// recorder's [ms] of its moment.
QList<QByteArray> nmeaLines(const FixtureRoute &route, Damage damage, bool gga, bool prefixed = false)
{
    // The damaged line is chosen by fix index before any reordering, so it is the middle moment in
    // time order.
    const size_t middle = route.fixes.size() / 2;
    std::vector<QList<QByteArray>> moments;
    for (size_t i = 0; i < route.fixes.size(); ++i) {
        const FixturePoint &p = route.fixes[i];
        // The prefix uses the recorder's local clock while the sentences carry UTC, so the two
        // differ by clockOffsetMinutes, 540 by default.
        const QByteArray prefix =
            prefixed ? '[' + QByteArray::number(route.startLocalMs() + p.ms) + ']' : QByteArray();
        QList<QByteArray> lines;
        if (gga)
            lines << prefix + ggaSentence(p, route.startUtcMs() + p.ms);
        QByteArray rmc = prefix + rmcSentence(p, route.startUtcMs() + p.ms);
        // Chopping three bytes removes the '*' and its two hex digits.
        if (damage == Damage::NoChecksum && i == middle)
            rmc.chop(3);
        if (damage == Damage::StrayBytes && i == 0) // the RMC that would date the first fixes
            rmc.prepend(QByteArray("\xff\xfe\x01GA,0530", 10)); // a line's remnant and noise
        lines << rmc;
        moments.push_back(lines);
    }
    // Reversal moves whole moments, so each GGA still precedes its own RMC.
    if (damage == Damage::NewestFirst)
        std::reverse(moments.begin(), moments.end());
    QList<QByteArray> out;
    for (size_t i = 0; i < moments.size(); ++i) {
        // A busy logger: every second pair of moments interleaved (both GGAs, then both RMCs),
        // every third pair in the wrong order.
        const size_t pair = i / 2;
        // Pairs are counted as i / 2. With GGA, odd pairs interleave and pairs 2, 5, 8 and so on
        // swap, except that an odd pair such as 5 interleaves. For 8 moments: pair 0 plain, 1
        // interleaved, 2 swapped, 3 interleaved. A trailing unpaired moment is written as is.
        if (damage == Damage::OutOfOrder && i % 2 == 0 && i + 1 < moments.size() && gga && pair % 2 == 1) {
            out << moments[i][0] << moments[i + 1][0] << moments[i][1] << moments[i + 1][1];
            // The extra increment skips the partner already written.
            ++i;
        } else if (damage == Damage::OutOfOrder && i % 2 == 0 && i + 1 < moments.size() && pair % 3 == 2) {
            out << moments[i + 1] << moments[i];
            ++i;
        } else {
            out << moments[i];
        }
    }
    return out;
}

// Each line ends in CRLF; by default only RMC lines are written.
QByteArray prefixedGps(const FixtureRoute &route, Damage damage, bool gga = false)
{
    QByteArray text;
    for (const QByteArray &line : nmeaLines(route, damage, gga, true))
        text += line + "\r\n";
    return text;
}

// KLV: fourcc, type, struct size, repeat, data padded to 4.
QByteArray klv(const char (&key)[5], char type, int structSize, int repeat, const QByteArray &data)
{
    // Type 0 with struct size 1 nests KLVs, and the STRM and DEVC callers pass the inner byte
    // length as the repeat. The zero padding to a multiple of four follows the data and is not
    // counted in the repeat.
    QByteArray k = QByteArray(key, 4) + type + char(structSize) + u16(unsigned(repeat)) + data;
    while (k.size() % 4)
        k += '\0';
    return k;
}

// Gathers the fixes and G samples whose ms falls within this whole second, so each sample covers
// [second, second + 1) of the route.
QByteArray gpmdSample(const FixtureRoute &route, int second, Damage damage, bool damaged)
{
    std::vector<const FixturePoint *> points;
    for (const FixturePoint &p : route.fixes) {
        if (p.ms / 1000 == second)
            points.push_back(&p);
    }
    std::vector<const FixtureG *> samples;
    for (const FixtureG &g : route.g) {
        if (g.ms / 1000 == second)
            samples.push_back(&g);
    }
    // STMP is the second's start in microseconds.
    const int64_t stmp = int64_t(second) * 1000000;
    constexpr int kAcclScale = 418;
    QByteArray accl;
    // ACCL holds m/s² times 418, matching its SCAL: 1 g gives round(9.80665 × 418) = 4099.
    for (const FixtureG *g : samples) {
        for (const double v : {g->x, g->y, g->z})
            accl += u16(unsigned(uint16_t(int16_t(std::lround(v * 9.80665 * kAcclScale)))));
    }
    const QByteArray acclStream = klv("STMP", 'J', 8, 1, u64(uint64_t(stmp))) +
                                  klv("SCAL", 's', 2, 1, u16(kAcclScale)) +
                                  klv("ACCL", 's', 6, int(samples.size()), accl);
    QByteArray gps5;
    bool fix = true;
    // GPSF reports 3 only if every point of the second is valid, and an empty second keeps 3. GPS5
    // packs latitude and longitude in 1e-7 degrees, altitude in mm and speed twice, in mm/s and
    // cm/s, matching the five SCAL values.
    for (const FixturePoint *p : points) {
        fix = fix && p->valid;
        gps5 += u32(uint32_t(int32_t(std::lround(p->latitude * 1e7)))) +
                u32(uint32_t(int32_t(std::lround(p->longitude * 1e7)))) +
                u32(uint32_t(int32_t(std::lround(p->altitude * 1000)))) +
                u32(uint32_t(int32_t(std::lround(p->speedKmh / 3.6 * 1000)))) +
                u32(uint32_t(int32_t(std::lround(p->speedKmh / 3.6 * 100))));
    }
    // GPSU is the UTC time of the second's first point, or of the second's start when it has none.
    const int64_t firstUtc = route.startUtcMs() + (points.empty() ? int64_t(second) * 1000 : points.front()->ms);
    const QByteArray gpsu =
        QDateTime::fromMSecsSinceEpoch(firstUtc, Qt::UTC).toString(u"yyMMddHHmmss.zzz"_qs).toLatin1();
    QByteArray gps5Klv = klv("GPS5", 'l', 20, int(points.size()), gps5);
    // Only the sample flagged damaged changes; bytes 6 and 7 follow the key, type and struct size
    // and hold the repeat, and adding 40 wraps modulo 256.
    if (damaged && damage == Damage::KlvPastSample)
        gps5Klv[7] = char(uint8_t(gps5Klv[7]) + 40); // 40 more points than the sample holds
    if (damaged && damage == Damage::Repeat65535) {
        gps5Klv[6] = char(0xff);
        gps5Klv[7] = char(0xff);
    }
    const QByteArray scal = u32(10000000) + u32(10000000) + u32(1000) + u32(1000) + u32(100);
    const QByteArray gpsStream = klv("STMP", 'J', 8, 1, u64(uint64_t(stmp))) +
                                 klv("GPSF", 'L', 4, 1, u32(fix ? 3 : 0)) + klv("GPSU", 'U', 16, 1, gpsu) +
                                 klv("GPSP", 'S', 2, 1, u16(250)) + klv("SCAL", 'l', 4, 5, scal) + gps5Klv;
    QByteArray devc = klv("DVID", 'L', 4, 1, u32(1)) + klv("DVNM", 'c', 6, 1, "Camera") +
                      klv("STRM", 0, 1, acclStream.size(), acclStream);
    // NoPosition drops the GPS stream from every sample, not only the damaged one.
    if (damage != Damage::NoPosition)
        devc += klv("STRM", 0, 1, gpsStream.size(), gpsStream);
    return klv("DEVC", 0, 1, devc.size(), devc);
}

// A drone's action camera: its positions in GLPI (TYPE LllllsssS: time in ms on the SYST clock,
// latitude, longitude, altitude, relative altitude, vx vy vz, heading), and a SYST pair (system
// time in us, UTC in ms) in each sample. Each stream's SCAL before its last KLV, which is where
// exiftool 12.57 applies it. The SYST clock runs 5 s ahead of the recording and UTC 40 ms after
// its start (exiftool 12.57 drops a GPSDateTime that falls on a whole second).
QByteArray glpiSample(const FixtureRoute &route, int second)
{
    constexpr int64_t kSystemAheadMs = 5000;
    constexpr int64_t kUtcAfterStartMs = 40;
    QByteArray glpi;
    int count = 0;
    for (const FixturePoint &p : route.fixes) {
        if (p.ms / 1000 != second)
            continue;
        // vx and vy split the ground speed by course into east (sin) and north (cos) parts in
        // cm/s; vz is a fixed 0.3 m/s, and heading is unsigned hundredths of a degree.
        const double mps = p.speedKmh / 3.6, course = p.course * 3.141592653589793 / 180;
        // The time field is on the SYST clock, 5000 ms plus the fix's ms; relative altitude is
        // taken from the first fix's altitude plus 30 m, in mm.
        glpi += u32(uint32_t(kSystemAheadMs + p.ms)) + u32(uint32_t(int32_t(std::lround(p.latitude * 1e7)))) +
                u32(uint32_t(int32_t(std::lround(p.longitude * 1e7)))) +
                u32(uint32_t(int32_t(std::lround(p.altitude * 1000)))) +
                u32(uint32_t(int32_t(std::lround((p.altitude - route.fixes.front().altitude + 30) * 1000)))) +
                u16(unsigned(uint16_t(int16_t(std::lround(mps * std::sin(course) * 100))))) +
                u16(unsigned(uint16_t(int16_t(std::lround(mps * std::cos(course) * 100))))) +
                u16(unsigned(uint16_t(int16_t(std::lround(0.3 * 100))))) +
                u16(unsigned(std::lround(p.course * 100)));
        ++count;
    }
    QByteArray scal;
    // There are nine scales, one for each TYPE field in order: time in ms, coordinates in 1e-7
    // degrees, both altitudes in mm, velocities and heading in hundredths.
    for (const uint32_t v : {1000u, 10000000u, 10000000u, 1000u, 1000u, 100u, 100u, 100u, 100u})
        scal += u32(v);
    const QByteArray position = klv("STMP", 'J', 8, 1, u64(uint64_t(second) * 1000000)) +
                                klv("TYPE", 'c', 9, 1, "LllllsssS") + klv("SCAL", 'l', 4, 9, scal) +
                                klv("GLPI", '?', 28, count, glpi);
    // For second 3, SYST pairs 8,000,000 µs with start + 3040 ms, so a GLPI time of 8000 ms maps
    // to UTC 40 ms after the route's 3 s.
    const int64_t systemUs = (kSystemAheadMs + int64_t(second) * 1000) * 1000;
    const int64_t utcMs = route.startUtcMs() + kUtcAfterStartMs + int64_t(second) * 1000;
    const QByteArray clock = klv("SCAL", 'l', 4, 2, u32(1000000) + u32(1000)) +
                             klv("SYST", 'J', 16, 1, u64(uint64_t(systemUs)) + u64(uint64_t(utcMs)));
    const QByteArray devc = klv("DVID", 'L', 4, 1, u32(1)) + klv("DVNM", 'c', 5, 1, "Drone") +
                            klv("STRM", 0, 1, clock.size(), clock) + klv("STRM", 0, 1, position.size(), position);
    return klv("DEVC", 0, 1, devc.size(), devc);
}

// The key is a varint of field << 3 | 1 (the 64-bit wire type), seven bits per byte, low bits
// first. Field 14 gives 113 in one byte, and field 16 gives 129, written 0x81 0x01. A
// little-endian double follows.
QByteArray protobufDouble(int field, double v)
{
    QByteArray key;
    unsigned k = unsigned(field) << 3 | 1;
    while (k >= 0x80) {
        key += char((k & 0x7f) | 0x80);
        k >>= 7;
    }
    return key + char(k) + leDouble(v);
}

// The frame number keeps its low seven bits so it fits one varint byte, so frame 130 is written as
// 2. An invalid fix omits latitude, longitude and heading, and acceleration is converted from g to
// m/s².
QByteArray seiProtobuf(const FixturePoint &p, const FixtureG &g, int frame, bool damaged)
{
    // The car maker's published message: 1 version, 2 gear, 3 frame number, 4 speed (m/s),
    // 5 accelerator pedal, 7 blinker; 11-13 latitude, longitude, heading; 14-16 acceleration.
    QByteArray m;
    m += QByteArray("\x08\x01", 2);
    m += QByteArray("\x10\x01", 2);
    m += QByteArray(1, char(0x18)) + char(frame & 0x7f);
    m += QByteArray(1, char(0x25)) + leFloat(float(p.speedKmh / 3.6));
    m += QByteArray(1, char(0x2d)) + leFloat(0.25f);
    m += QByteArray("\x38\x01", 2);
    m += QByteArray("\xa2\x01\x03", 3) + "abc"; // 20: a field the description does not know
    if (damaged)
        m += QByteArray("\xaa\x01\xff\xff\xff\xff\x0f", 7); // 21: a length of 4 GiB
    if (p.valid)
        m += protobufDouble(11, p.latitude) + protobufDouble(12, p.longitude) + protobufDouble(13, p.course);
    m += protobufDouble(14, g.x * 9.80665) + protobufDouble(15, g.y * 9.80665) + protobufDouble(16, g.z * 9.80665);
    return m;
}

// Inserts 0x03 wherever two zero bytes precede a byte of at most 3, so 00 00 01 becomes 00 00 03
// 01; the zero count restarts after each insertion.
QByteArray withEmulationPrevention(const QByteArray &rbsp)
{
    QByteArray out;
    int zeros = 0;
    for (const char c : rbsp) {
        if (zeros >= 2 && uint8_t(c) <= 3) {
            out += char(3);
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out += c;
    }
    return out;
}

QByteArray seiNal(const QByteArray &message, bool hevc, int lengthSize)
{
    const QByteArray payload = QByteArray(3, char(0x42)) + char(0x69) + message;
    // The body is payload type 5, then the size as 0xff runs of 255 plus the remainder (300 bytes
    // gives 0xff then 45), then the payload, then 0x80 as the stop bit.
    QByteArray rbsp(1, char(5));
    qsizetype size = payload.size();
    for (; size >= 255; size -= 255)
        rbsp += char(0xff);
    rbsp += char(size);
    rbsp += payload;
    rbsp += char(0x80);
    // The header is one byte for H.264 or two for HEVC, and emulation prevention covers only the
    // body after it.
    const QByteArray nal = (hevc ? QByteArray("\x4e\x01", 2) : QByteArray(1, char(0x06))) +
                           withEmulationPrevention(rbsp);
    QByteArray length;
    // A big-endian length of lengthSize bytes comes first: 4 bytes and a 300-byte NAL give 00 00
    // 01 2c.
    for (int i = lengthSize - 1; i >= 0; --i)
        length += char(nal.size() >> (8 * i) & 0xff);
    return length + nal;
}

QByteArray textSampleEntry()
{
    // QuickTime text description: display flags, justification, colours, box, font, name.
    const QByteArray body = QByteArray(6, '\0') + u16(1) + u32(0) + u32(0) + QByteArray(6, '\0') +
                            QByteArray(8, '\0') + QByteArray(8, '\0') + u16(0) + u16(0) + QByteArray(1, '\0') +
                            u16(0) + QByteArray(6, '\0') + QByteArray(1, '\0');
    return box("text", body);
}

QByteArray gpmdSampleEntry()
{
    // Six reserved bytes and data reference index 1 form the generic sample-entry header; the GLPI
    // track reuses this entry.
    return box("gpmd", QByteArray(6, '\0') + u16(1) + u32(0));
}

} // namespace

QStringList damageNames()
{
    return {u"block-outside"_qs, u"klv-past-sample"_qs, u"repeat-65535"_qs, u"no-checksum"_qs,
            u"protobuf-length"_qs, u"stray-bytes"_qs, u"out-of-order"_qs, u"newest-first"_qs, u"no-position"_qs};
}

// The list leaves out None, so position i maps to enum value i + 1, and both orders must stay in
// step. An unknown name returns false and leaves *damage unchanged.
bool damageFromName(const QString &name, Damage *damage)
{
    const QStringList names = damageNames();
    const qsizetype i = names.indexOf(name);
    if (i < 0)
        return false;
    *damage = Damage(i + 1);
    return true;
}

QStringList embeddedFormNames()
{
    return {u"freegps"_qs,    u"freegps-g"_qs, u"freebox"_qs, u"gpmd"_qs,
            u"glpi"_qs,       u"nmea-track"_qs, u"sei"_qs,    u"none"_qs};
}

QStringList sidecarFormNames()
{
    return {u"nmea"_qs, u"gps"_qs, u"gps-gga"_qs, u"gpx10"_qs, u"gpx11"_qs, u"3gf"_qs};
}

// gpmd takes 18 fixes and 200 G readings per second and glpi 5 fixes, while sei puts one of each
// on every frame. Other forms keep the options as they are. Call this before makeRoute, which
// reads the rates.
void adaptRoute(const QString &form, double fps, RouteOptions *o)
{
    if (form == u"gpmd") {
        o->fixHz = 18;
        o->gHz = 200;
    } else if (form == u"glpi") {
        o->fixHz = 5;
    } else if (form == u"sei") {
        o->fixHz = fps;
        o->gHz = fps;
    }
}

bool embeddedAdditions(const QString &form, const FixtureRoute &route, Damage damage, double fps, bool hevc,
                       Additions *out, QString *error)
{
    out->hevc = hevc;
    const size_t middle = route.fixes.size() / 2;
    if (form == u"none")
        return true;
    if (form == u"freegps" || form == u"freegps-g") {
        for (const FixturePoint &p : route.fixes)
            out->gpsBlocks.push_back(
                freeGpsBlock(p, route.startUtcMs() + p.ms, form == u"freegps-g" ? gNear(route, p.ms) : nullptr));
        if (damage == Damage::BlockOutside)
            out->gpsBlocks[middle] = QByteArray(); // the assembler points an empty block past the end
        return true;
    }
    if (form == u"freebox") {
        QByteArray gps = prefixedGps(route, damage);
        // Zero-pads the text to a multiple of 256: 700 bytes gain 68, and an exact multiple gains
        // nothing.
        gps += QByteArray((256 - gps.size() % 256) % 256, '\0');
        // sttm carries the recorder's local start in ms; gps holds the [ms]-prefixed RMC lines and
        // 3gf the G records.
        out->topLevel = box("free", box("sttm", u64(uint64_t(route.startLocalMs()))) + box("gps ", gps) +
                                        box("3gf ", gRecords(route)));
        return true;
    }
    if (form == u"gpmd") {
        ExtraTrack t;
        t.handler = "meta";
        t.sampleEntry = gpmdSampleEntry();
        t.mediaHeader = box("nmhd", u32(0));
        // One sample per started second, each lasting 1000; a 10.5 s route gives 11 samples, and
        // sample 5 (seconds / 2) is the damaged one.
        const int seconds = int(std::ceil(route.options.seconds));
        for (int s = 0; s < seconds; ++s) {
            t.samples.push_back(gpmdSample(route, s, damage, s == seconds / 2));
            t.durations.push_back(1000);
        }
        out->tracks.push_back(t);
        return true;
    }
    if (form == u"glpi") {
        ExtraTrack t;
        t.handler = "meta";
        // GLPI reuses the gpmd sample entry and null media header and gets no damage.
        t.sampleEntry = gpmdSampleEntry();
        t.mediaHeader = box("nmhd", u32(0));
        const int seconds = int(std::ceil(route.options.seconds));
        for (int s = 0; s < seconds; ++s) {
            t.samples.push_back(glpiSample(route, s));
            t.durations.push_back(1000);
        }
        out->tracks.push_back(t);
        return true;
    }
    if (form == u"nmea-track") {
        ExtraTrack t;
        t.handler = "text";
        t.sampleEntry = textSampleEntry();
        t.mediaHeader = box("nmhd", u32(0));
        const QList<QByteArray> lines = nmeaLines(route, damage, true);
        // With GGA on, every moment adds two lines, so each pair of lines forms one sample. Under
        // OutOfOrder an interleaved pair puts both GGAs in one sample and both RMCs in the next.
        // Each sample is a 16-bit length followed by the text.
        for (qsizetype i = 0; i + 1 < lines.size(); i += 2) {
            const QByteArray text = lines[i] + "\r\n" + lines[i + 1] + "\r\n";
            t.samples.push_back(u16(unsigned(text.size())) + text);
            t.durations.push_back(1000);
        }
        out->tracks.push_back(t);
        return true;
    }
    if (form == u"sei") {
        const FixtureRoute *r = &route;
        // The callback keeps only the route's address, so the route must outlive out->frame.
        // Frames past the route reuse the last fix and G sample, and only the frame whose clamped
        // index is the middle fix gets the oversized field. The SEI NAL is placed before the
        // frame's own bytes.
        out->frame = [r, damage, hevc, fps](const QByteArray &frame, int index, int lengthSize) {
            const size_t i = std::min(size_t(index), r->fixes.size() - 1);
            const FixtureG &g = r->g[std::min(size_t(index), r->g.size() - 1)];
            const bool damaged = damage == Damage::ProtobufLength && i == r->fixes.size() / 2;
            Q_UNUSED(fps);
            return seiNal(seiProtobuf(r->fixes[i], g, index, damaged), hevc, lengthSize) + frame;
        };
        return true;
    }
    *error = u"unknown form %1"_qs.arg(form);
    return false;
}

bool sidecarBytes(const QString &form, const FixtureRoute &route, Damage damage, QByteArray *out, QString *error)
{
    // Plain NMEA: GGA before each RMC, with no [ms] prefix.
    if (form == u"nmea") {
        for (const QByteArray &line : nmeaLines(route, damage, true))
            *out += line + "\r\n";
        return true;
    }
    if (form == u"gps" || form == u"gps-gga") {
        *out = prefixedGps(route, damage, form == u"gps-gga");
        return true;
    }
    if (form == u"gpx10" || form == u"gpx11") {
        const bool v10 = form == u"gpx10";
        QByteArray x = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        x += v10 ? "<gpx version=\"1.0\" creator=\"vexa-tool embed\" xmlns=\"http://www.topografix.com/GPX/1/0\">\n"
                 : "<gpx version=\"1.1\" creator=\"vexa-tool embed\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
        x += "<trk><name>fixture</name><trkseg>\n";
        // A copy is reversed for NewestFirst, and other damage leaves GPX unchanged; fixes without
        // a position are skipped.
        std::vector<FixturePoint> points = route.fixes;
        if (damage == Damage::NewestFirst)
            std::reverse(points.begin(), points.end());
        for (const FixturePoint &p : points) {
            if (!p.valid)
                continue;
            x += "<trkpt lat=\"" + QByteArray::number(p.latitude, 'f', 8) + "\" lon=\"" +
                 QByteArray::number(p.longitude, 'f', 8) + "\"><ele>" + QByteArray::number(p.altitude, 'f', 2) +
                 "</ele><time>" +
                 QDateTime::fromMSecsSinceEpoch(route.startUtcMs() + p.ms, Qt::UTC)
                     .toString(Qt::ISODateWithMs)
                     .toLatin1() +
                 "</time>";
            // GPX 1.0 puts course and speed in the point itself; GPX 1.1 carries speed in m/s
            // inside extensions and drops the course.
            if (v10)
                x += "<course>" + QByteArray::number(p.course, 'f', 2) + "</course><speed>" +
                     QByteArray::number(p.speedKmh / 3.6, 'f', 4) + "</speed>";
            else
                x += "<extensions><speed>" + QByteArray::number(p.speedKmh / 3.6, 'f', 4) +
                     "</speed></extensions>";
            x += "</trkpt>\n";
        }
        x += "</trkseg></trk>\n</gpx>\n";
        *out = x;
        return true;
    }
    // The 3gf sidecar holds the same G records as the free box's 3gf box.
    if (form == u"3gf") {
        *out = gRecords(route);
        return true;
    }
    *error = u"unknown sidecar form %1"_qs.arg(form);
    return false;
}

} // namespace vexa::embed
