// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace vexa {

// Where telemetry packets come from: the stream source of the opened recording, or a test.
class PacketSource
{
public:
    static constexpr int kBufferSize = 1024;
    static constexpr int kMorePackets = 0;
    static constexpr int kNoMorePackets = 38;

    virtual ~PacketSource() = default;
    // One packet into buffer (kBufferSize bytes, zeroed by the caller); *length carries the
    // previous packet's length in and this packet's length out; *timestamp in milliseconds.
    virtual int readPacket(unsigned char *buffer, int *length, unsigned *timestamp) = 0;
};

} // namespace vexa
