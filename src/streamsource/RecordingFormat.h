// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The recording container: a RIFF AVI file with one H.264 stream per camera, one sound stream
// and the telemetry packets in JUNK chunks. docs/recording-format.md describes the layout.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vexa::rec {

constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

inline constexpr uint32_t kRiff = fourcc('R', 'I', 'F', 'F');
inline constexpr uint32_t kAvi = fourcc('A', 'V', 'I', ' ');
inline constexpr uint32_t kList = fourcc('L', 'I', 'S', 'T');
inline constexpr uint32_t kHdrl = fourcc('h', 'd', 'r', 'l');
inline constexpr uint32_t kAvih = fourcc('a', 'v', 'i', 'h');
inline constexpr uint32_t kStrl = fourcc('s', 't', 'r', 'l');
inline constexpr uint32_t kStrh = fourcc('s', 't', 'r', 'h');
inline constexpr uint32_t kStrf = fourcc('s', 't', 'r', 'f');
inline constexpr uint32_t kStrn = fourcc('s', 't', 'r', 'n');
inline constexpr uint32_t kMovi = fourcc('m', 'o', 'v', 'i');
inline constexpr uint32_t kRec = fourcc('r', 'e', 'c', ' ');
inline constexpr uint32_t kIdx1 = fourcc('i', 'd', 'x', '1');
inline constexpr uint32_t kJunk = fourcc('J', 'U', 'N', 'K');
inline constexpr uint32_t kVids = fourcc('v', 'i', 'd', 's');
inline constexpr uint32_t kAuds = fourcc('a', 'u', 'd', 's');
inline constexpr uint32_t kH264 = fourcc('H', '2', '6', '4');

// JUNK payloads that carry telemetry start with one of these, which zero padding never does.
inline constexpr uint32_t kTelemetryChunkTag = fourcc('V', 'X', 'T', 'M');
inline constexpr uint32_t kTelemetryTrailerTag = fourcc('V', 'X', 'T', 'X');
inline constexpr uint32_t kTrailerVersion = 1;
inline constexpr size_t kTrailerHeaderSize = 20;

inline constexpr uint16_t kWaveFormatPcm = 0x0001;
inline constexpr uint16_t kWaveFormatAac = 0x00FF;

inline constexpr uint32_t kAvifHasIndex = 0x10;
inline constexpr uint32_t kAvifIsInterleaved = 0x100;
inline constexpr uint32_t kAviifKeyframe = 0x10;

// The reader hands packets to a 1024-byte buffer and adds a terminator after them.
inline constexpr int kMaxPacketLength = 1023;
inline constexpr size_t kPacketRecordHeader = 6; // u32 time in ms, u16 length

struct TelemetryPacket
{
    uint32_t timeMs = 0;
    std::vector<uint8_t> data;
    bool operator==(const TelemetryPacket &) const = default;
};

inline uint16_t readLe16(const uint8_t *p)
{
    return uint16_t(p[0] | p[1] << 8);
}
inline uint32_t readLe32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void appendLe16(std::vector<uint8_t> &out, uint16_t v);
void appendLe32(std::vector<uint8_t> &out, uint32_t v);
void putLe32(uint8_t *p, uint32_t v);

uint32_t crc32(const uint8_t *data, size_t size);

// Payload of one JUNK chunk inside 'movi': tag, packet count, packet records.
std::vector<uint8_t> encodeTelemetryChunk(const std::vector<TelemetryPacket> &packets);
// Payload of the JUNK chunk after 'idx1': every packet of the file once more, for one read.
std::vector<uint8_t> encodeTelemetryTrailer(const std::vector<TelemetryPacket> &packets);

// Packet records (time, length, bytes), exactly count of them filling exactly size bytes.
// False on any inconsistency; out then holds nothing new.
bool decodePacketRecords(const uint8_t *data, size_t size, uint32_t count, std::vector<TelemetryPacket> &out);
// A movi JUNK payload: false when it is not telemetry or is damaged.
bool decodeTelemetryChunk(const uint8_t *data, size_t size, std::vector<TelemetryPacket> &out);

} // namespace vexa::rec
