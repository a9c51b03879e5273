// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "graph/VideoCodec.h"
#include "playback/TransportRules.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexa {

// Whether an access unit (byte stream, start codes) is a picture that later pictures may refer
// to. H.264 says so in its first slice's nal_ref_idc; H.265 in the slice's NAL type (the _N
// types below 16 are not referred to). Unknown counts as referred to.
bool isReferencePicture(const std::uint8_t *data, std::size_t size, VideoCodec codec);

// What fast play leaves out of one camera's stream in front of its decoder. The mode is set
// from the user-interface thread; everything else is the streaming thread's own.
class TrickFilter
{
public:
    static constexpr std::uint64_t kNoTime = ~std::uint64_t(0);
    // Key frames further apart than this are not taken for the stream's rhythm (ns).
    static constexpr std::uint64_t kLongestKeyInterval = 10'000'000'000ull;

    struct Decision
    {
        bool pass = true;
        // A key frame shown alone stands until the next one: its duration is stretched to this (ns).
        std::uint64_t stretchTo = kNoTime;
    };

    void setCodec(VideoCodec codec) { m_codec = codec; }
    void setMode(transport::TrickMode mode) { m_mode = mode; }
    transport::TrickMode mode() const { return m_mode; }

    // One access unit: whether it is a key frame, its time (ns, kNoTime when unknown) and bytes.
    Decision decide(bool keyFrame, std::uint64_t pts, const std::uint8_t *data, std::size_t size);
    // What was learnt of the stream belongs to one recording.
    void reset();

private:
    std::atomic<transport::TrickMode> m_mode{transport::TrickMode::None};
    VideoCodec m_codec = VideoCodec::H264;
    bool m_seenNonReference = false;
    bool m_skippingToKey = false;
    std::uint64_t m_lastKey = kNoTime;
    std::uint64_t m_keyInterval = kNoTime;
};

} // namespace vexa
