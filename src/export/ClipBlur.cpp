// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ClipBlur.h"

#include "export/Pixelate.h"

#include <gst/video/video.h>

#include <algorithm>

namespace vexa {

namespace {

// Planar and semi-planar YUV, grey and packed RGB: each plane's pixels are whole bytes (or
// 16-bit samples) whose channels can be averaged on their own.
bool canEdit(const GstVideoFormatInfo *f)
{
    // Tiled, paletted and complex layouts, and formats with fewer than 8 bits per component, are
    // refused because their samples cannot be averaged one byte at a time.
    if (GST_VIDEO_FORMAT_INFO_IS_TILED(f) || GST_VIDEO_FORMAT_INFO_HAS_PALETTE(f) ||
        GST_VIDEO_FORMAT_INFO_IS_COMPLEX(f) || GST_VIDEO_FORMAT_INFO_BITS(f) < 8)
        return false;
    // Component 0's depth sets the sample size for the whole frame. Up to 8 bits is one byte. From
    // 9 to 16 bits, only little-endian layouts pass, and they are edited as two-byte samples; a
    // 10-bit big-endian format is refused.
    const int depth = GST_VIDEO_FORMAT_INFO_DEPTH(f, 0);
    if (depth > 8 && (depth > 16 || !GST_VIDEO_FORMAT_INFO_IS_LE(f)))
        return false;
    // RGB and grey pass at 8 bits with any number of channels. Deeper ones pass only with a single
    // component, such as 16-bit grey.
    if (GST_VIDEO_FORMAT_INFO_IS_RGB(f) || GST_VIDEO_FORMAT_INFO_IS_GRAY(f))
        return depth == 8 || GST_VIDEO_FORMAT_INFO_N_COMPONENTS(f) == 1;
    // YUV: every component of a plane shares its subsampling (I420, NV12, Y444 ...; not YUY2).
    for (guint c = 0; c < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(f); ++c) {
        // A later component may not share component 0's plane, so the first plane holds one
        // component alone. NV12 passes because U and V share plane 1; YUY2 fails because all three
        // sit in plane 0.
        const guint plane = GST_VIDEO_FORMAT_INFO_PLANE(f, c);
        if (plane == GST_VIDEO_FORMAT_INFO_PLANE(f, 0) && c > 0)
            return false;
        // Each component's pixel stride must be a whole number of samples: 2 in NV12's chroma
        // plane counts as two one-byte samples.
        const int bytes = depth > 8 ? 2 : 1;
        const int pixel = GST_VIDEO_FORMAT_INFO_PSTRIDE(f, c);
        if (pixel <= 0 || pixel % bytes != 0)
            return false;
    }
    return true;
}

} // namespace

// Returns false before touching any pixel when the format is refused. Otherwise each box is edited
// plane by plane, and boxes whose area is empty are skipped.
bool pixelateVideoFrame(GstVideoFrame *frame, const std::vector<QRect> &boxes)
{
    const GstVideoFormatInfo *f = frame->info.finfo;
    if (!canEdit(f))
        return false;
    const QSize size(GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame));
    const bool wide = GST_VIDEO_FORMAT_INFO_DEPTH(f, 0) > 8;
    for (const QRect &box : boxes) {
        const QRect area = pixelArea(box, size);
        if (area.isEmpty())
            continue;
        // The block comes from the box's full size, so every plane is pixelated with the same
        // coarseness before subsampling is applied.
        const int block = pixelBlock(box.size());
        for (guint plane = 0; plane < GST_VIDEO_FRAME_N_PLANES(frame); ++plane) {
            // The plane's first component tells its subsampling and its pixel's size.
            guint comp = 0;
            while (comp < GST_VIDEO_FORMAT_INFO_N_COMPONENTS(f) && GST_VIDEO_FORMAT_INFO_PLANE(f, comp) != plane)
                ++comp;
            if (comp == GST_VIDEO_FORMAT_INFO_N_COMPONENTS(f))
                continue;
            const int wSub = GST_VIDEO_FORMAT_INFO_W_SUB(f, comp);
            const int hSub = GST_VIDEO_FORMAT_INFO_H_SUB(f, comp);
            // The area is shifted into the plane's subsampled grid. Columns 5 to 10 with wSub 1
            // become (5>>1)=2 to ((10+1)>>1)-1=4.
            const QRect part(QPoint(area.left() >> wSub, area.top() >> hSub),
                             QPoint(((area.right() + 1) >> wSub) - 1, ((area.bottom() + 1) >> hSub) - 1));
            // The block shrinks with the larger subsampling, but never below 1: a 16-pixel block
            // becomes 8 in 4:2:0 chroma.
            const int partBlock = std::max(1, block >> std::max(wSub, hSub));
            auto *data = static_cast<uchar *>(GST_VIDEO_FRAME_PLANE_DATA(frame, plane));
            const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(frame, plane);
            const int pixel = GST_VIDEO_FORMAT_INFO_PSTRIDE(f, comp);
            // Deep formats pass the pixel stride in two-byte samples, so a stride of 4 bytes
            // becomes 2.
            if (wide)
                pixelatePlane16(data, stride, pixel / 2, part, partBlock);
            else
                pixelatePlane8(data, stride, pixel, part, partBlock);
        }
    }
    return true;
}

// Nothing is hooked when no track belongs to this camera. The deque keeps each Camera's address
// fixed, because the probe holds it as user data; the probe also watches downstream events to
// catch segments.
void ClipBlur::attach(GstElement *decoder, int camera)
{
    if (!decoder || std::none_of(m_set.tracks.begin(), m_set.tracks.end(),
                                 [camera](const BlurTrack &t) { return t.camera == camera; }))
        return;
    m_cameras.push_back({this, camera, {}, false});
    GstPad *pad = gst_element_get_static_pad(decoder, "src");
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), onPicture,
                      &m_cameras.back(), nullptr);
    gst_object_unref(pad);
}

GstPadProbeReturn ClipBlur::onPicture(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    auto *cam = static_cast<Camera *>(data);
    if (info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
        GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
        // The segment is copied so that later buffer times can be mapped through it; only a TIME
        // segment is used.
        if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
            const GstSegment *segment = nullptr;
            gst_event_parse_segment(event, &segment);
            gst_segment_copy_into(segment, &cam->segment);
            cam->haveSegment = segment->format == GST_FORMAT_TIME;
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    // The recording's own clock, as the boxes were drawn on it.
    guint64 time = GST_BUFFER_PTS(buffer);
    // Mapping the PTS to stream time lands on the recording's own clock even after the seek to the
    // range's start, which is where the keys were set. When the mapping gives NONE, the raw PTS is
    // kept.
    if (cam->haveSegment) {
        const guint64 stream = gst_segment_to_stream_time(&cam->segment, GST_FORMAT_TIME, time);
        if (stream != GST_CLOCK_TIME_NONE)
            time = stream;
    }
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo vinfo;
    const bool known = caps && gst_video_info_from_caps(&vinfo, caps);
    if (caps)
        gst_caps_unref(caps);
    // Without caps the frame layout is unknown, so the picture passes unedited.
    if (!known)
        return GST_PAD_PROBE_OK;
    std::vector<QRect> boxes;
    const QSize size(GST_VIDEO_INFO_WIDTH(&vinfo), GST_VIDEO_INFO_HEIGHT(&vinfo));
    for (const BlurTrack &track : cam->owner->m_set.tracks) {
        if (track.camera != cam->camera)
            continue;
        const std::optional<QRect> box = blurBoxAt(track, qint64(time));
        if (!box)
            continue;
        // Boxes are measured in the picture they were drawn on; a different decoded size scales
        // them. For a track drawn at 1920×1080 and decoded at 1280×720, (300,150,90,60) becomes
        // (200,100,60,40).
        if (track.picture.isEmpty() || track.picture == size) {
            boxes.push_back(*box);
        } else {
            const double sx = double(size.width()) / track.picture.width();
            const double sy = double(size.height()) / track.picture.height();
            boxes.push_back(QRectF(box->x() * sx, box->y() * sy, box->width() * sx, box->height() * sy)
                                .toAlignedRect());
        }
    }
    if (boxes.empty())
        return GST_PAD_PROBE_OK;
    // Making the buffer writable may give a different buffer, so the probe's data is replaced and
    // downstream receives the edited one.
    buffer = gst_buffer_make_writable(buffer);
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstVideoFrame frame;
    bool edited = false;
    if (gst_video_frame_map(&frame, &vinfo, buffer, GST_MAP_READWRITE)) {
        edited = pixelateVideoFrame(&frame, boxes);
        gst_video_frame_unmap(&frame);
    }
    // On failure an error goes on the bus to stop the clip, and the picture is dropped so that an
    // unblurred picture never reaches the encoder.
    if (edited)
        return GST_PAD_PROBE_OK;
    GstElement *decoder = gst_pad_get_parent_element(pad);
    if (decoder) {
        GError *error = g_error_new(GST_STREAM_ERROR, GST_STREAM_ERROR_FORMAT, "the pictures (%s) cannot be blurred",
                                    gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&vinfo)));
        gst_element_post_message(decoder, gst_message_new_error(GST_OBJECT(decoder), error, nullptr));
        g_error_free(error);
        gst_object_unref(decoder);
    }
    return GST_PAD_PROBE_DROP;
}

} // namespace vexa
