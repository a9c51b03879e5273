#include "playback/DecoderParams.h"

#include <algorithm>

namespace vexa {

DecoderParams::DecoderParams(GstElement *decoder)
{
    if (!decoder || !GST_IS_BIN(decoder))
        return;
    m_balance = gst_bin_get_by_name(GST_BIN(decoder), "balance");
    m_flip = gst_bin_get_by_name(GST_BIN(decoder), "flip");
    // The bin keeps its children alive; the adapter only borrows them.
    if (m_balance) {
        gst_object_unref(m_balance);
        gdouble brightness = 0;
        g_object_get(m_balance, "brightness", &brightness, nullptr);
        m_offset = int(brightness * 255.0 + (brightness >= 0 ? 0.5 : -0.5));
    }
    if (m_flip) {
        gst_object_unref(m_flip);
        gint method = 0;
        g_object_get(m_flip, "video-direction", &method, nullptr);
        m_mirrored = method == 4; // GST_VIDEO_ORIENTATION_HORIZ
    }
}

bool DecoderParams::setParam(int number, int value)
{
    if (!*this)
        return false;
    switch (number) {
    case kAdjustEnable:
    case kMirrorEnable:
        return true; // both stages are always in place
    case kLuminanceOffset:
        m_offset = std::clamp(value, -150, 150);
        g_object_set(m_balance, "brightness", m_offset / 255.0, nullptr);
        return true;
    case kMirror:
        m_mirrored = value != 0;
        g_object_set(m_flip, "video-direction", m_mirrored ? 4 : 0, nullptr);
        return true;
    default:
        return false;
    }
}

} // namespace vexa
