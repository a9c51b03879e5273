// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over what a camera file of another recorder is taken for: MP4/MOV boxes (the movie
// header, each track's handler and sample entry) or MPEG-TS program tables and picture times.
// Run: fuzz_cameraprobe -dict=fuzz/cameraprobe.dict CORPUS_DIR
#include "container/CameraFileProbe.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::unique_ptr<vexa::mp4::ByteReader> file =
        vexa::mp4::memoryBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const vexa::CameraFileProbe probe = vexa::probeCameraFile(*file);
    // A file is playable only with pictures this player decodes, and never reads past its end.
    if (probe.playable() && probe.video != vexa::CameraFileProbe::Video::H264 &&
        probe.video != vexa::CameraFileProbe::Video::H265) {
        std::fprintf(stderr, "playable without H.264 or H.265 pictures\n");
        std::abort();
    }
    if (probe.durationMs < 0) {
        std::fprintf(stderr, "negative duration\n");
        std::abort();
    }
    return 0;
}
