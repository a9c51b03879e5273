// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gst/gst.h>

namespace vexa {

// The picture stage of one camera's decoder, set through the decoder's parameter numbers:
// 205 switches brightness adjustment on, 202 sets the luminance offset (-150..+150),
// 1101 switches the mirror stage on, 1113 mirrors (1) or not (0). The stage is a
// videobalance and a videoflip behind the decoder; they join the decoder's bin the first time
// anybody asks for them and take over from the next picture the decoder hands on.
class DecoderParams
{
public:
    static constexpr int kAdjustEnable = 205;
    static constexpr int kLuminanceOffset = 202;
    static constexpr int kMirrorEnable = 1101;
    static constexpr int kMirror = 1113;

    // decoder: the camera's decoder bin (its decoder element is named "decode").
    explicit DecoderParams(GstElement *decoder);
    explicit operator bool() const { return m_balance && m_flip; }

    // Whether the stage is there (or on its way); without it the picture is as decoded.
    static bool hasStage(GstElement *decoder);

    // False for an unknown parameter or a decoder without the picture stage.
    bool setParam(int number, int value);

    int luminanceOffset() const { return m_offset; }
    bool mirrored() const { return m_mirrored; }

private:
    GstElement *m_balance = nullptr;
    GstElement *m_flip = nullptr;
    int m_offset = 0;
    bool m_mirrored = false;
};

} // namespace vexa
