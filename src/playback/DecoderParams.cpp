// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/DecoderParams.h"

#include <algorithm>

namespace vexa {
namespace {

GstElement *child(GstElement *bin, const char *name)
{
    GstElement *e = gst_bin_get_by_name(GST_BIN(bin), name);
    if (e)
        gst_object_unref(e); // the bin keeps it alive
    return e;
}

struct Insertion
{
    GstElement *bin;
    GstElement *decode;
    GstElement *balance;
    GstElement *flip;
};

// Runs when no picture is passing the decoder's output: puts the stage between the decoder
// and the bin's output. The decoder's caps and segment go on to the new elements with the
// next picture, as they do to any newly linked pad.
GstPadProbeReturn insertStage(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *in = static_cast<Insertion *>(data);
    GstPad *ghost = gst_element_get_static_pad(in->bin, "src");
    gst_element_sync_state_with_parent(in->balance);
    gst_element_sync_state_with_parent(in->flip);
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), nullptr);
    gst_element_link_many(in->decode, in->balance, in->flip, nullptr);
    GstPad *out = gst_element_get_static_pad(in->flip, "src");
    gst_ghost_pad_set_target(GST_GHOST_PAD(ghost), out);
    gst_object_unref(out);
    gst_object_unref(ghost);
    return GST_PAD_PROBE_REMOVE;
}

// The stage of this decoder bin, made and scheduled for insertion when it is not there yet.
void ensureStage(GstElement *bin, GstElement **balance, GstElement **flip)
{
    *balance = child(bin, "balance");
    *flip = child(bin, "flip");
    if (*balance && *flip)
        return;
    GstElement *decode = child(bin, "decode");
    GstElement *b = gst_element_factory_make("videobalance", "balance");
    GstElement *f = gst_element_factory_make("videoflip", "flip");
    if (!decode || !b || !f) {
        if (b)
            gst_object_unref(b);
        if (f)
            gst_object_unref(f);
        *balance = *flip = nullptr;
        return;
    }
    gst_bin_add_many(GST_BIN(bin), b, f, nullptr);
    GstPad *decoded = gst_element_get_static_pad(decode, "src");
    gst_pad_add_probe(decoded, GST_PAD_PROBE_TYPE_IDLE, insertStage, new Insertion{bin, decode, b, f},
                      [](gpointer data) { delete static_cast<Insertion *>(data); });
    gst_object_unref(decoded);
    *balance = b;
    *flip = f;
}

} // namespace

bool DecoderParams::hasStage(GstElement *decoder)
{
    return decoder && GST_IS_BIN(decoder) && child(decoder, "balance");
}

DecoderParams::DecoderParams(GstElement *decoder)
{
    if (!decoder || !GST_IS_BIN(decoder))
        return;
    ensureStage(decoder, &m_balance, &m_flip);
    if (!m_balance || !m_flip)
        return;
    gdouble brightness = 0;
    g_object_get(m_balance, "brightness", &brightness, nullptr);
    m_offset = int(brightness * 255.0 + (brightness >= 0 ? 0.5 : -0.5));
    gint direction = 0;
    g_object_get(m_flip, "video-direction", &direction, nullptr);
    m_mirrored = direction == 4; // GST_VIDEO_ORIENTATION_HORIZ
}

bool DecoderParams::setParam(int number, int value)
{
    if (!*this)
        return false;
    switch (number) {
    case kAdjustEnable:
    case kMirrorEnable:
        return true; // the stage does both once it is there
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
