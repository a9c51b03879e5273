// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamsource/RecordingFormat.h"

#include <array>

namespace vexa::rec {

void appendLe16(std::vector<uint8_t> &out, uint16_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void appendLe32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// Overwrites four existing bytes, used to patch a size field that has already been emitted.
void putLe32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// The common reflected CRC-32 (polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF), as in
// zlib. The table is built once on the first call, and static initialisation makes that
// thread-safe.
uint32_t crc32(const uint8_t *data, size_t size)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

namespace {

// Each record is a u32 time, a u16 length, then the bytes; the cast keeps only 16 bits of the
// size, so lengths must be checked before this point.
void appendRecords(std::vector<uint8_t> &out, const std::vector<TelemetryPacket> &packets)
{
    for (const TelemetryPacket &p : packets) {
        appendLe32(out, p.timeMs);
        appendLe16(out, uint16_t(p.data.size()));
        out.insert(out.end(), p.data.begin(), p.data.end());
    }
}

} // namespace

std::vector<uint8_t> encodeTelemetryChunk(const std::vector<TelemetryPacket> &packets)
{
    std::vector<uint8_t> out;
    appendLe32(out, kTelemetryChunkTag);
    appendLe32(out, uint32_t(packets.size()));
    appendRecords(out, packets);
    return out;
}

std::vector<uint8_t> encodeTelemetryTrailer(const std::vector<TelemetryPacket> &packets)
{
    // The records are built first because the header needs their byte count and CRC. The header is
    // five u32 fields, 20 bytes, matching kTrailerHeaderSize.
    std::vector<uint8_t> records;
    appendRecords(records, packets);
    std::vector<uint8_t> out;
    appendLe32(out, kTelemetryTrailerTag);
    appendLe32(out, kTrailerVersion);
    appendLe32(out, uint32_t(packets.size()));
    appendLe32(out, uint32_t(records.size()));
    appendLe32(out, crc32(records.data(), records.size()));
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

bool decodePacketRecords(const uint8_t *data, size_t size, uint32_t count, std::vector<TelemetryPacket> &out)
{
    // Every record takes at least its header and one byte: a count beyond that is damage.
    if (count > size / (kPacketRecordHeader + 1) + 1)
        return false;
    // first marks where this call's packets begin, so a failure removes only them and keeps the
    // caller's earlier packets.
    const size_t first = out.size();
    size_t pos = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A truncated header, or a length that is zero, oversized or runs past the end, stops the
        // loop; the check below turns that into failure.
        if (size - pos < kPacketRecordHeader)
            break;
        const uint32_t time = readLe32(data + pos);
        const uint16_t length = readLe16(data + pos + 4);
        pos += kPacketRecordHeader;
        if (length == 0 || length > kMaxPacketLength || size - pos < length)
            break;
        out.push_back({time, std::vector<uint8_t>(data + pos, data + pos + length)});
        pos += length;
    }
    // Both the count and the byte total must match exactly, so bytes left after the last record
    // also fail. Example: count 2 with records of 7 and 9 bytes requires size 16.
    if (out.size() - first != count || pos != size) {
        out.resize(first);
        return false;
    }
    return true;
}

bool decodeTelemetryChunk(const uint8_t *data, size_t size, std::vector<TelemetryPacket> &out)
{
    // Eight bytes hold the tag and the count; a payload that does not start with the telemetry
    // tag, such as zero padding, is rejected before any decoding.
    if (size < 8 || readLe32(data) != kTelemetryChunkTag)
        return false;
    return decodePacketRecords(data + 8, size - 8, readLe32(data + 4), out);
}

} // namespace vexa::rec
