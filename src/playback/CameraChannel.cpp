// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/CameraChannel.h"

#include "graph/GraphKit.h"
#include "playback/StreamTime.h"

#include <gst/app/gstappsink.h>

namespace vexa {

// attach names the converter from m_index, and the output probe uses m_cache on every picture, so
// setUp must run before attach.
void CameraChannel::setUp(int index, StepCache *cache)
{
    m_index = index;
    m_cache = cache;
}

void CameraChannel::attach(GstElement *pipeline, GstElement *bin, const QString &sinkName, VideoCodec codec,
                           const FrameSinkLink &target)
{
    // Element names carry the camera number; camera 2 gets "Color Space Convertor 2".
    GstElement *convert = graph::make("videoconvert", QStringLiteral("Color Space Convertor %1").arg(m_index));
    GstElement *sink = graph::make("appsink", sinkName);
    // The renderer accepts only raw video and keeps at most one sample queued. Signals are off
    // because the callbacks set below do the delivering.
    GstCaps *caps = gst_caps_new_empty_simple("video/x-raw");
    // A camera that is not decoded gets no pictures: its renderer must not hold up prerolling.
    g_object_set(sink, "caps", caps, "max-buffers", 1, "emit-signals", FALSE, "qos", TRUE, "async", gboolean(decoded),
                 nullptr);
    gst_caps_unref(caps);
    // The decoder bin, converter and renderer all join the pipeline before linkChain links them as
    // bin, converter, renderer.
    gst_bin_add_many(GST_BIN(pipeline), bin, convert, sink, nullptr);
    graph::linkChain({bin, convert, sink});

    // The fast-play filter reads parsed access units right in front of the decoder; the step
    // cache takes the decoded pictures, picture settings applied, where they leave the bin.
    trick.setCodec(codec);
    GstPad *in = gst_element_get_static_pad(graph::decoderOf(bin), "sink");
    // This probe sits on the decoder element inside the bin and sees both buffers and buffer
    // lists. filterInput lets lists through unchanged once the camera is decoded.
    gst_pad_add_probe(in, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &CameraChannel::filterInput, this, nullptr);
    gst_object_unref(in);
    GstPad *out = gst_element_get_static_pad(bin, "src");
    gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, &CameraChannel::gatherOutput, this, nullptr);
    gst_object_unref(out);

    m_decoder = bin;
    m_sink = sink;
    m_target = target;
    // Both new samples and the preroll sample go through deliver, so the picture prerolled while
    // paused reaches the target too. Each callback returns GST_FLOW_OK even when nothing could be
    // pulled.
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer self) {
        if (GstSample *sample = gst_app_sink_pull_sample(s))
            static_cast<CameraChannel *>(self)->deliver(sample);
        return GST_FLOW_OK;
    };
    callbacks.new_preroll = [](GstAppSink *s, gpointer self) {
        if (GstSample *sample = gst_app_sink_pull_preroll(s))
            static_cast<CameraChannel *>(self)->deliver(sample);
        return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, this, nullptr);
}

void CameraChannel::deliver(GstSample *sample)
{
    // deliver owns the pulled sample and releases it as soon as the frame has been built from it.
    const VideoFrame frame = VideoFrame::fromSample(sample);
    gst_sample_unref(sample);
    if (frame.isNull())
        return;
    {
        std::lock_guard lock(m_frameMutex);
        m_frame = frame;
        m_rendered = frame.position();
    }
    if (m_target)
        m_target->deliver(frame);
}

// Unlike deliver, show leaves m_rendered alone, so renderedPosition keeps reporting the renderer's
// own newest picture rather than the step cache's.
void CameraChannel::show(const VideoFrame &frame)
{
    {
        std::lock_guard lock(m_frameMutex);
        m_frame = frame;
    }
    if (m_target)
        m_target->deliver(frame);
}

VideoFrame CameraChannel::frame() const
{
    std::lock_guard lock(m_frameMutex);
    return m_frame;
}

qint64 CameraChannel::renderedPosition() const
{
    std::lock_guard lock(m_frameMutex);
    return m_rendered;
}

qint64 CameraChannel::frameDuration() const
{
    // The frame rate, not a picture's duration: a picture a seek landed in is cut to the seek.
    qint64 duration = 0;
    // Reads the negotiated caps on the renderer's input. At 30000/1001 fps this gives 10,000,000 ×
    // 1001 / 30000, rounded down to 333,666 ticks.
    if (GstPad *pad = m_sink ? gst_element_get_static_pad(m_sink, "sink") : nullptr) {
        if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FPS_N(&info) > 0)
                duration = qint64(gst_util_uint64_scale_int(StreamTime::kTicksPerSecond, GST_VIDEO_INFO_FPS_D(&info),
                                                            GST_VIDEO_INFO_FPS_N(&info)));
            gst_caps_unref(caps);
        }
        gst_object_unref(pad);
    }
    // Falls back to the held picture's duration when there is no renderer, no caps yet, or a
    // frame-rate numerator of 0.
    return duration > 0 ? duration : frame().duration();
}

void CameraChannel::releaseFrame()
{
    std::lock_guard lock(m_frameMutex);
    m_frame = VideoFrame();
    // -1 marks that the renderer has no picture.
    m_rendered = -1;
}

void CameraChannel::detach()
{
    // A camera turned off while the graph prerolled is off for the next one.
    if (offWhenSettled)
        decoded = false;
    // offWhenSettled is cleared either way. Otherwise decoded keeps its value, so a camera
    // switched off earlier stays off in the next graph.
    offWhenSettled = false;
    // The pointers are dropped without unref: the pipeline held the elements, and it is gone by
    // now.
    m_decoder = nullptr;
    m_sink = nullptr;
    m_target.reset();
    // What the fast-play filter learnt belongs to the recording just closed.
    trick.reset();
    releaseFrame();
}

GstPadProbeReturn CameraChannel::filterInput(GstPad *, GstPadProbeInfo *info, gpointer self)
{
    auto *c = static_cast<CameraChannel *>(self);
    // An undecoded camera's access units are all dropped before the decoder. Without a trick mode,
    // units pass unchanged.
    if (!c->decoded)
        return GST_PAD_PROBE_DROP;
    if (c->trick.mode() == transport::TrickMode::None || !(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstMapInfo map;
    // A buffer that cannot be mapped is still judged, with null data and size 0. A unit counts as
    // a keyframe when its delta flag is clear, and an invalid PTS is passed as kNoTime.
    const bool mapped = gst_buffer_map(buffer, &map, GST_MAP_READ);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const TrickFilter::Decision d =
        c->trick.decide(!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT),
                        GST_CLOCK_TIME_IS_VALID(pts) ? pts : TrickFilter::kNoTime, mapped ? map.data : nullptr,
                        mapped ? map.size : 0);
    if (mapped)
        gst_buffer_unmap(buffer, &map);
    if (!d.pass)
        return GST_PAD_PROBE_DROP;
    if (d.stretchTo != TrickFilter::kNoTime) {
        // Making the buffer writable may replace it with a copy. The probe's data is therefore
        // pointed at the result so the new duration travels downstream.
        buffer = gst_buffer_make_writable(buffer);
        GST_BUFFER_DURATION(buffer) = d.stretchTo;
        GST_PAD_PROBE_INFO_DATA(info) = buffer;
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn CameraChannel::gatherOutput(GstPad *pad, GstPadProbeInfo *info, gpointer self)
{
    auto *c = static_cast<CameraChannel *>(self);
    // Pictures leaving the bin are copied for the cache only while it gathers for this camera.
    // Otherwise they pass untouched.
    if (!c->m_cache->gathering(c->m_index))
        return GST_PAD_PROBE_OK;
    // The current caps and the sticky segment are bundled with the buffer into a temporary sample,
    // so fromSample reads it like a renderer's sample. The segment stays null when no segment
    // event has passed yet.
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstEvent *segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    const GstSegment *segment = nullptr;
    if (segmentEvent)
        gst_event_parse_segment(segmentEvent, &segment);
    GstSample *sample = gst_sample_new(GST_PAD_PROBE_INFO_BUFFER(info), caps, segment, nullptr);
    const VideoFrame frame = VideoFrame::fromSample(sample);
    gst_sample_unref(sample);
    if (segmentEvent)
        gst_event_unref(segmentEvent);
    if (caps)
        gst_caps_unref(caps);
    // Hide drops the picture before the converter and renderer, so the renderer never shows what
    // the cache holds back.
    return c->m_cache->offer(c->m_index, frame) == StepCache::Offer::Hide ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

} // namespace vexa
