// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/ByteSource.h"
#include "streamsource/RecordingFormat.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa::rec {

struct RecordingStream
{
    enum class Type
    {
        Video,
        Audio
    };
    Type type = Type::Video;
    uint32_t scale = 0;
    uint32_t rate = 0;
    uint32_t length = 0; // frames, or audio chunks / blocks
    uint32_t sampleSize = 0;
    // Video
    uint32_t compression = 0;
    int width = 0;
    int height = 0;
    // Sound
    uint16_t formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    uint32_t bytesPerSecond = 0; // as the header states it
    std::vector<uint8_t> codecData;

    bool isPcm() const { return type == Type::Audio && formatTag == kWaveFormatPcm; }
    uint64_t durationNs() const;
};

struct RecordingInfo
{
    int64_t fileSize = 0;
    std::vector<RecordingStream> streams; // in file order: the cameras first, then the sound
    int videoCount = 0;
    int audioStream = -1;       // index into streams, -1 without sound
    uint64_t durationNs = 0;    // of camera 1
    int64_t moviData = 0;       // first chunk inside 'movi'
    int64_t moviEnd = 0;        // end of 'movi', cut to the file's end
    bool truncated = false;     // the file ends before its chunks do
    int64_t indexOffset = -1;   // 'idx1' chunk header, -1 without
    int64_t trailerOffset = -1; // telemetry trailer payload, -1 without
    uint32_t trailerSize = 0;

    const RecordingStream &video(int camera) const { return streams[size_t(camera)]; }
    const RecordingStream *audio() const
    {
        return audioStream >= 0 ? &streams[size_t(audioStream)] : nullptr;
    }
};

inline constexpr int kMaxCameras = 4;

// Reads and checks the header of a recording. False, with a reason, for anything that is not
// a complete header of one to four H.264 cameras and at most one AAC or 16-bit PCM sound.
bool readRecordingInfo(ByteSource &source, RecordingInfo &info, std::string *error);

// Every telemetry packet of a recording in file order: from the trailer when it is intact,
// otherwise by walking 'movi' (a recording whose recorder lost power has no trailer) up to the
// first damage.
class TelemetryReader
{
public:
    enum class Origin
    {
        NotStarted,
        Trailer,
        Movi
    };

    TelemetryReader(std::shared_ptr<ByteSource> source, const RecordingInfo &info);
    bool next(TelemetryPacket &packet);
    Origin origin() const { return m_origin; }

private:
    bool loadTrailer();
    bool readMoreFromMovi();

    std::shared_ptr<ByteSource> m_source;
    int64_t m_moviEnd;
    int64_t m_trailerOffset;
    uint32_t m_trailerSize;
    Origin m_origin = Origin::NotStarted;
    std::vector<TelemetryPacket> m_pending;
    size_t m_nextPending = 0;
    int64_t m_walk = 0;
    bool m_walkDone = false;
};

} // namespace vexa::rec
