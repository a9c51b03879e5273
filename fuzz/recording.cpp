// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a recording: the header is read as Load reads it, then every telemetry packet
// as ReadPacket hands them out. Packets must stay within what the caller's buffer holds.

#include "streamsource/RecordingReader.h"

#include <cstdlib>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace vexa::rec;
    auto source = std::make_shared<MemoryByteSource>(data, size);
    RecordingInfo info;
    std::string error;
    if (readRecordingInfo(*source, info, &error)) {
        if (info.videoCount < 1 || info.videoCount > kMaxCameras || info.moviEnd > int64_t(size))
            std::abort();
        TelemetryReader reader(source, info);
        TelemetryPacket packet;
        while (reader.next(packet)) {
            if (packet.data.empty() || packet.data.size() > size_t(kMaxPacketLength))
                std::abort();
        }
    }
    std::vector<TelemetryPacket> packets;
    decodeTelemetryChunk(data, size, packets);
    return 0;
}
