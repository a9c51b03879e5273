// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/StreamDataSource.h"
#include "telemetry/PacketSource.h"

namespace vexa {

// Telemetry packets straight from a graph's stream source element.
class StreamPacketSource : public PacketSource
{
public:
    explicit StreamPacketSource(GstElement *streamSource) : m_element(streamSource) {}
    int readPacket(unsigned char *buffer, int *length, unsigned *timestamp) override
    {
        StreamDataSource data(m_element);
        if (!data)
            return kNoMorePackets;
        return data.ReadPacket(buffer, length, timestamp);
    }

private:
    GstElement *m_element;
};

} // namespace vexa
