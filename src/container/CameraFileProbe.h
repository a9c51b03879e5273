// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/Mp4Boxes.h"

#include <QString>

#include <cstdint>

namespace vexa {

// What one camera file of another recorder holds, read from its index (MP4/MOV) or its program
// tables (MPEG-TS) without decoding anything: enough to build its playback chain and to know
// its length.
struct CameraFileProbe
{
    enum class Container { Unknown, Mp4, Ts };
    enum class Video { None, H264, H265, Other };
    enum class Audio { None, Aac, Pcm, Other };

    Container container = Container::Unknown;
    Video video = Video::None;
    Audio audio = Audio::None;
    int64_t durationMs = 0; // 0 when unknown
    int width = 0;          // of the pictures, from the index; 0 when unknown (MPEG-TS)
    int height = 0;
    double fps = 0;         // from the first sample's duration; 0 when unknown
    QString problem;        // why it cannot be played; empty when it can

    bool playable() const { return problem.isEmpty(); }
};

CameraFileProbe probeCameraFile(const QString &path);
CameraFileProbe probeCameraFile(mp4::ByteReader &file);

} // namespace vexa
