// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/TrickFilter.h"

namespace vexa {

bool isReferencePicture(const std::uint8_t *data, std::size_t size, VideoCodec codec)
{
    for (std::size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const std::uint8_t header = data[i + 3];
        if (codec == VideoCodec::H264) {
            const int type = header & 0x1f;
            if (type >= 1 && type <= 5)
                return (header >> 5) != 0;
        } else {
            const int type = (header >> 1) & 0x3f;
            if (type <= 21) // a slice: TRAIL_N 0, TSA_N 2, STSA_N 4, RADL_N 6, RASL_N 8, RSV_VCL_N 10..14
                return !(type <= 14 && type % 2 == 0);
        }
        i += 2;
    }
    return true;
}

TrickFilter::Decision TrickFilter::decide(bool keyFrame, std::uint64_t pts, const std::uint8_t *data,
                                          std::size_t size)
{
    using transport::TrickMode;
    const TrickMode mode = m_mode;
    Decision d;
    if (mode == TrickMode::None)
        return d;
    if (keyFrame) {
        m_skippingToKey = false;
        if (pts != kNoTime && m_lastKey != kNoTime && pts > m_lastKey && pts - m_lastKey <= kLongestKeyInterval)
            m_keyInterval = pts - m_lastKey;
        m_lastKey = pts;
        // The renderer's position never passes the end of its last picture: a key frame that
        // stands until the next one lets it move on at the rate meanwhile.
        if (mode == TrickMode::KeyFramesOnly || !m_seenNonReference)
            d.stretchTo = m_keyInterval;
        return d;
    }
    if (mode == TrickMode::KeyFramesOnly) {
        d.pass = false;
        return d;
    }
    if (!isReferencePicture(data, size, m_codec)) {
        m_seenNonReference = true;
        d.pass = false;
        return d;
    }
    // A stream whose every picture is referred to (as recorders write them) has nothing to
    // leave out but whole groups: key frames only, from the next key frame on.
    if (!m_seenNonReference || m_skippingToKey) {
        m_skippingToKey = true;
        d.pass = false;
    }
    return d;
}

void TrickFilter::reset()
{
    m_mode = transport::TrickMode::None;
    m_seenNonReference = false;
    m_skippingToKey = false;
    m_lastKey = kNoTime;
    m_keyInterval = kNoTime;
}

} // namespace vexa
