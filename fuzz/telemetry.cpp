// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry packets cut from arbitrary bytes, drained by loadTelemetry into per-second arrays.
// Input: two bytes for the length L (seconds, -1 to 3998), then packets separated by '\n', each
// a control byte (how the source answers and which length it reports), a three-byte time in
// milliseconds, and the packet's bytes ('M' samples, 'G' sentences or anything else).
// Run: fuzz_telemetry -dict=fuzz/telemetry.dict CORPUS_DIR
#include "telemetry/Telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Names the broken rule before aborting, so that a crash file explains itself.
#define check(ok) ((ok) ? void() : fail(#ok))
[[noreturn]] void fail(const char *rule)
{
    std::fprintf(stderr, "telemetry rule broken: %s\n", rule);
    std::abort();
}

class FuzzPacketSource : public vexa::PacketSource
{
public:
    FuzzPacketSource(const std::uint8_t *data, std::size_t size) : m_at(data), m_end(data + size) {}

    int readPacket(unsigned char *buffer, int *length, unsigned *timestamp) override
    {
        // The caller zeroes the buffer before every call.
        static const unsigned char zeros[kBufferSize] = {};
        check(std::memcmp(buffer, zeros, kBufferSize) == 0);
        if (m_at >= m_end)
            return kNoMorePackets;
        const std::uint8_t *line = m_at;
        const auto *newline = static_cast<const std::uint8_t *>(std::memchr(line, '\n', std::size_t(m_end - line)));
        const std::uint8_t *lineEnd = newline ? newline : m_end;
        m_at = newline ? newline + 1 : m_end;

        const std::size_t size = std::size_t(lineEnd - line);
        const std::uint8_t control = size > 0 ? line[0] : 0;
        switch (control % 16) {
        case 14:
            return kNoMorePackets; // ends early, the rest unread
        case 15:
            return 1 + control / 16; // "ask again", any other answer
        default:
            break;
        }
        unsigned ms = 0;
        for (std::size_t i = 1; i < 4 && i < size; ++i)
            ms |= unsigned(line[i]) << (8 * (i - 1));
        const std::size_t body = size > 4 ? std::min<std::size_t>(size - 4, kBufferSize) : 0;
        if (body > 0)
            std::memcpy(buffer, line + 4, body);
        *timestamp = ms;
        // Mostly the true length; sometimes one past it (the zeros behind), or nonsense.
        switch (control % 8) {
        case 5:
            *length = int(body) + 3;
            break;
        case 6:
            *length = control & 0x80 ? -int(body) - 1 : 1 << 20;
            break;
        default:
            *length = int(body);
            break;
        }
        return kMorePackets;
    }

private:
    const std::uint8_t *m_at;
    const std::uint8_t *m_end;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int length = int((data[0] | data[1] << 8) % 4000) - 1;
    FuzzPacketSource source(data + 2, size - 2);
    const vexa::TelemetryData t = vexa::loadTelemetry(source, length);

    check(t.length == length);
    const std::size_t n = length > 0 ? std::size_t(length) + 1 : 0;
    check(t.gsensor.size() == n && t.gMagnitude.size() == n && t.positions.size() == n && t.speeds.size() == n);
    check(t.hasArrays() == (n > 0));
    for (std::size_t s = 0; s < n; ++s) {
        check(t.gMagnitude[s] <= vexa::TelemetryData::kMaxMagnitude);
        check(std::isfinite(t.positions[s].latitude) && std::isfinite(t.positions[s].longitude));
    }
    check(t.averageSpeed >= 0 && t.averageSpeed <= t.maximumSpeed);
    check(std::isfinite(t.distanceMetres) && t.distanceMetres >= 0);
    return 0;
}
