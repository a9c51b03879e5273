// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TelemetryUnits.h"

#include <QDateTime>

#include <cstring>

namespace vexa {
namespace {

// What a block is read for; real blocks are larger (0x1000 and up) but hold the fix up front.
constexpr int64_t kBlockHead = 0x60;
constexpr int kClassicTime = 0x30, kClassicStatus = 0x48, kClassicFloats = 0x4c;
constexpr int kVariantTime = 0x10, kVariantStatus = 0x28, kVariantFloats = 0x2c, kVariantG = 0x3c;
constexpr double kVariantGUnits = 256; // the variant's G integers: 256 to one g

uint32_t le32(const QByteArray &b, int at)
{
    const auto *p = reinterpret_cast<const uint8_t *>(b.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float leFloat(const QByteArray &b, int at)
{
    const uint32_t bits = le32(b, at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// h m s (year - 2000) month day as six u32 at `at`; -1 when they are no time.
int64_t blockTime(const QByteArray &b, int at)
{
    const uint32_t h = le32(b, at), m = le32(b, at + 4), s = le32(b, at + 8);
    const uint32_t y = le32(b, at + 12), mo = le32(b, at + 16), d = le32(b, at + 20);
    if (h > 23 || m > 59 || s > 60 || y > 99 || mo < 1 || mo > 12 || d < 1 || d > 31)
        return -1;
    const QDate date(2000 + int(y), int(mo), int(d));
    if (!date.isValid())
        return -1;
    return date.startOfDay(Qt::UTC).toMSecsSinceEpoch() + ((h * 60 + m) * 60 + s) * 1000LL;
}

bool isStatus(char c) { return c == 'A' || c == 'V'; }

} // namespace

TelemetryTrack FreeGpsReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::Utc;
    const std::optional<mp4::Box> index = mp4::findBox(file, {mp4::fourcc("moov"), mp4::fourcc("gps ")});
    if (!index || index->payloadSize() < 8)
        return track;
    const QByteArray head = file.read(index->payload(), 8);
    // The count in the header is capped by how many 8-byte entries the payload actually holds: a
    // payload of 88 bytes holds 10, so a header claiming 1000 reads 10.
    const int64_t listed = (index->payloadSize() - 8) / 8;
    const int64_t count = std::min<int64_t>(mp4::be32(head, 4), listed);
    const QByteArray entries = file.read(index->payload() + 8, count * 8);
    int64_t listedBytes = 0;
    for (int64_t i = 0; i < count; ++i) {
        const int64_t offset = mp4::be32(entries, qsizetype(i * 8));
        const int64_t size = mp4::be32(entries, qsizetype(i * 8 + 4));
        listedBytes += size;
        // listedBytes sums every listed size, so entries that repeat the same bytes beyond the
        // file's size also stop the read.
        if (offset + size > file.size() || offset + 8 > file.size() || listedBytes > file.size()) {
            // Past the end, or the same bytes listed again and again.
            track.problem = u"freeGPS block %1 points outside the file"_qs.arg(i + 1);
            // This entry and all later ones count as skipped.
            track.skipped += int(count - i);
            break;
        }
        if (size == 0)
            continue; // an unused slot of the index
        const QByteArray block = file.read(offset, std::min(size, kBlockHead));
        // Every field offset read below lies inside kBlockHead, so this size check covers all
        // reads of the block.
        if (block.size() < kBlockHead || block.mid(4, 8) != "freeGPS ") {
            ++track.skipped;
            continue;
        }
        // The layout is recognised by which status offset holds 'A' or 'V', and the classic one is
        // tried first.
        const bool classic = isStatus(block[kClassicStatus]);
        const bool variant = !classic && isStatus(block[kVariantStatus]);
        if (!classic && !variant) {
            ++track.skipped;
            continue;
        }
        const int timeAt = classic ? kClassicTime : kVariantTime;
        const int statusAt = classic ? kClassicStatus : kVariantStatus;
        const int floatsAt = classic ? kClassicFloats : kVariantFloats;
        const int64_t utc = blockTime(block, timeAt);
        // G samples are taken from the variant's blocks with a valid time even when the block has
        // no valid fix.
        if (variant && utc >= 0) {
            GForceSample g;
            g.atMs = utc;
            g.x = int32_t(le32(block, kVariantG)) / kVariantGUnits;
            g.y = int32_t(le32(block, kVariantG + 4)) / kVariantGUnits;
            g.z = int32_t(le32(block, kVariantG + 8)) / kVariantGUnits;
            track.gSamples.push_back(g);
        }
        const double lat = leFloat(block, floatsAt), lon = leFloat(block, floatsAt + 4);
        // The latitude and longitude must be non-negative here because the hemisphere comes from
        // the letters after the status.
        if (block[statusAt] != 'A' || utc < 0 || !std::isfinite(lat) || !std::isfinite(lon) || lat < 0 ||
            lon < 0 || nmeaDegrees(lat) > 90 || nmeaDegrees(lon) > 180) {
            ++track.skipped; // no fix, or damaged
            continue;
        }
        TelemetryFix fix;
        fix.utcMs = utc;
        // The byte after the status is the north/south letter and the next one is east/west; only
        // 'S' and 'W' negate.
        fix.latitude = block[statusAt + 1] == 'S' ? -nmeaDegrees(lat) : nmeaDegrees(lat);
        fix.longitude = block[statusAt + 2] == 'W' ? -nmeaDegrees(lon) : nmeaDegrees(lon);
        const double knots = leFloat(block, floatsAt + 8), course = leFloat(block, floatsAt + 12);
        // Speed and course are -1 when the float is unusable.
        fix.speedKmh = std::isfinite(knots) && knots >= 0 ? knots * kKmhPerKnot : -1;
        fix.course = std::isfinite(course) && course >= 0 && course <= 360 ? course : -1;
        track.fixes.push_back(fix);
    }
    return track;
}

} // namespace vexa
