// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/SeiMessage.h"

#include <cstring>

namespace vexa {
namespace {

constexpr int kUserDataUnregistered = 5;
constexpr uint8_t kPad = 0x42, kMark = 0x69, kTrailing = 0x80;

// Protobuf wire types. Types 3 and 4 (groups), and any others, reach the default case and make the
// message Damaged.
enum Wire
{
    kVarint = 0,
    kFixed64 = 1,
    kLengthDelimited = 2,
    kFixed32 = 5
};

// Seven bits per byte, lowest first, while the high bit is set. For example, 0x96 0x01 gives 0x16
// | 1 << 7 = 150. Returns false when the bytes run out, or when the tenth byte still asks for
// more; `at` has moved past every byte read either way.
bool varint(const QByteArray &b, qsizetype &at, uint64_t *value)
{
    uint64_t v = 0;
    for (int shift = 0; shift < 64 && at < b.size(); shift += 7) {
        const uint8_t byte = uint8_t(b[at++]);
        v |= uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// The caller must have checked that sizeof(T) bytes remain at `at`. memcpy also keeps an unaligned
// read well defined.
template <typename T> T little(const QByteArray &b, qsizetype at)
{
    T v;
    std::memcpy(&v, b.constData() + at, sizeof v); // protobuf is little-endian, as this machine
    return v;
}

// A payload size or type: 0xFF bytes add up, the first other byte ends it.
bool seiNumber(const QByteArray &b, qsizetype &at, int64_t *value)
{
    // For example, FF FF 05 gives 255 + 255 + 5 = 515.
    int64_t v = 0;
    while (at < b.size() && uint8_t(b[at]) == 0xff) {
        v += 255;
        ++at;
    }
    if (at >= b.size())
        return false;
    *value = v + uint8_t(b[at++]);
    return true;
}

} // namespace

// Walks key/value pairs to the message's end, with field = key >> 3 and wire type = key & 7. For
// example, key 0x59 = 89 gives field 11 and wire type 1, a double stored as latitude. Fields not
// listed are skipped by their size. A repeated field overwrites the earlier value. On Damaged,
// `out` may already hold fields read before the fault. An empty message is Found with nothing set.
SeiResult parseSeiProtobuf(const QByteArray &m, SeiTelemetry *out, QString *why)
{
    qsizetype at = 0;
    while (at < m.size()) {
        uint64_t key = 0;
        if (!varint(m, at, &key)) {
            *why = u"a protobuf key runs past the message"_qs;
            return SeiResult::Damaged;
        }
        const uint64_t field = key >> 3;
        switch (key & 7) {
        case kVarint: {
            uint64_t ignored = 0;
            if (!varint(m, at, &ignored)) {
                *why = u"a protobuf number runs past the message"_qs;
                return SeiResult::Damaged;
            }
            break;
        }
        case kFixed64: {
            if (m.size() - at < 8) {
                *why = u"protobuf field %1 runs past the message"_qs.arg(field);
                return SeiResult::Damaged;
            }
            const double v = little<double>(m, at);
            at += 8;
            switch (field) {
            case 11: out->latitude = v; break;
            case 12: out->longitude = v; break;
            case 13: out->heading = v; break;
            case 14: out->accelX = v; break;
            case 15: out->accelY = v; break;
            case 16: out->accelZ = v; break;
            default: break;
            }
            break;
        }
        case kLengthDelimited: {
            uint64_t length = 0;
            // The length is compared as unsigned against what is left, so a huge varint cannot
            // make `at` wrap or overrun.
            if (!varint(m, at, &length) || length > uint64_t(m.size() - at)) {
                *why = u"protobuf field %1 says %2 bytes, more than its message holds"_qs.arg(field).arg(length);
                return SeiResult::Damaged;
            }
            at += qsizetype(length);
            break;
        }
        case kFixed32: {
            if (m.size() - at < 4) {
                *why = u"protobuf field %1 runs past the message"_qs.arg(field);
                return SeiResult::Damaged;
            }
            if (field == 4)
                out->speedMps = little<float>(m, at);
            at += 4;
            break;
        }
        default:
            *why = u"protobuf field %1 has wire type %2"_qs.arg(field).arg(key & 7);
            return SeiResult::Damaged;
        }
    }
    return SeiResult::Found;
}

SeiResult parseSeiNal(const QByteArray &nal, SeiTelemetry *out, QString *why)
{
    // Emulation bytes are removed first, so SEI sizes count real payload bytes.
    const QByteArray rbsp = removeEmulationPrevention(nal);
    qsizetype at = 0;
    // Messages follow one another until the trailing bits.
    while (at < rbsp.size() && !(at == rbsp.size() - 1 && uint8_t(rbsp[at]) == kTrailing)) {
        int64_t type = 0, size = 0;
        if (!seiNumber(rbsp, at, &type) || !seiNumber(rbsp, at, &size) || size > rbsp.size() - at) {
            *why = u"an SEI message runs past its NAL"_qs;
            return SeiResult::Damaged;
        }
        QByteArray payload = rbsp.mid(at, qsizetype(size));
        at += qsizetype(size);
        if (type != kUserDataUnregistered)
            continue;
        qsizetype p = 0;
        // At least one pad byte, then the mark, must open the payload; both are then stripped.
        while (p < payload.size() && uint8_t(payload[p]) == kPad)
            ++p;
        if (p == 0 || p >= payload.size() || uint8_t(payload[p]) != kMark)
            continue; // user data of another writer (an encoder's version string, say)
        payload.remove(0, p + 1);
        SeiTelemetry parsed;
        SeiResult result = parseSeiProtobuf(payload, &parsed, why);
        // Some writers count the trailing bits into the payload.
        if (result == SeiResult::Damaged && payload.endsWith(char(kTrailing))) {
            parsed = {};
            QString again;
            result = parseSeiProtobuf(payload.chopped(1), &parsed, &again);
        }
        // `out` is written only on Found, so on Damaged the caller's message stays untouched.
        if (result == SeiResult::Found)
            *out = parsed;
        // Stops at the first telemetry message; any later messages in the NAL are not read.
        return result;
    }
    return SeiResult::None;
}

} // namespace vexa
