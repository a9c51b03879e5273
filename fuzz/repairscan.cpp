// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the scan of a cut-off recording's media data: length-prefixed NAL units and AAC
// raw frames told apart by their structure. The first byte sets up the scan as a reference would
// (bit 0: H.265, bits 1-2: NAL length size less one, bit 3: AAC sound); the rest is media data.
// Run: fuzz_repairscan CORPUS_DIR
#include "container/MediaScan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

} // namespace

// A few pictures and sound frames of a small recording fit in this; longer inputs add time, not paths.
constexpr std::size_t kLongestInput = 4096;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    size = std::min(size, kLongestInput);
    vexa::mp4::ScanSetup setup;
    setup.codec = (data[0] & 1) ? vexa::mp4::VideoCodec::H265 : vexa::mp4::VideoCodec::H264;
    setup.nalLengthSize = ((data[0] >> 1) & 3) + 1;
    setup.maxNalBytes = 1 << 20;
    setup.ppsIds = {0};
    setup.sound = (data[0] & 8) != 0;
    // What an ffmpeg AAC encoder's stereo frames start with: a channel pair, or fill first.
    for (const int first : {0x20, 0x21, 0xde})
        setup.soundFirstBytes[first] = true;
    setup.soundMinBytes = 4;
    setup.soundMaxBytes = 600;
    setup.soundTypicalBytes = 250;
    setup.aacChannels = 2;
    setup.aacMaxLongBands = 49;

    std::unique_ptr<vexa::mp4::ByteReader> file =
        vexa::mp4::memoryBytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const int64_t from = 1, to = int64_t(size);
    const vexa::mp4::MediaScan scan = vexa::mp4::scanMedia(*file, from, to, setup);

    // Every sample lies whole in the media data, and no two share a byte.
    std::vector<vexa::mp4::FoundSample> all = scan.pictures;
    all.insert(all.end(), scan.sounds.begin(), scan.sounds.end());
    std::sort(all.begin(), all.end(), [](const auto &a, const auto &b) { return a.offset < b.offset; });
    int64_t last = from;
    for (const vexa::mp4::FoundSample &s : all) {
        if (s.size == 0 || s.offset < last || s.offset + int64_t(s.size) > to)
            fail("a sample outside the media data or over another");
        last = s.offset + s.size;
    }
    if (scan.end < from || scan.end > to || scan.end < last)
        fail("the end kept is not after the last sample");
    for (size_t i = 1; i < scan.pictures.size(); ++i) {
        if (scan.pictures[i].offset <= scan.pictures[i - 1].offset)
            fail("pictures out of order");
    }
    if (!setup.sound && !scan.sounds.empty())
        fail("sound found where the reference has none");
    return 0;
}
