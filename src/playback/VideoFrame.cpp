// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/VideoFrame.h"

#include "playback/StreamTime.h"

#include <algorithm>

namespace vexa {

// Frames share one Data through shared_ptr, so copying a VideoFrame copies no pixels. The buffer
// reference it holds is released when the last frame that shares it goes.
struct VideoFrame::Data
{
    GstBuffer *buffer = nullptr;
    GstVideoInfo info{};
    qint64 position = -1;
    qint64 duration = 0;
    ~Data()
    {
        if (buffer)
            gst_buffer_unref(buffer);
    }
};

VideoFrame VideoFrame::fromSample(GstSample *sample)
{
    VideoFrame frame;
    GstCaps *caps = sample ? gst_sample_get_caps(sample) : nullptr;
    GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
    if (!caps || !buffer)
        return frame;
    auto data = std::make_shared<Data>();
    // The buffer reference is taken only after the caps parse as video, so a rejected sample
    // leaves buffer null and the destructor has nothing to release.
    if (!gst_video_info_from_caps(&data->info, caps))
        return frame;
    data->buffer = gst_buffer_ref(buffer);
    // The segment turns the buffer's time into the recording's own clock, whatever the rate or
    // the last seek.
    const GstSegment *segment = gst_sample_get_segment(sample);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    if (segment && segment->format == GST_FORMAT_TIME && GST_CLOCK_TIME_IS_VALID(pts)) {
        const guint64 streamTime = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, pts);
        if (GST_CLOCK_TIME_IS_VALID(streamTime))
            data->position = qint64(streamTime / StreamTime::kNanosecondsPerTick);
    }
    if (GST_BUFFER_DURATION_IS_VALID(buffer))
        data->duration = qint64(GST_BUFFER_DURATION(buffer) / StreamTime::kNanosecondsPerTick);
    frame.m_data = std::move(data);
    return frame;
}

QSize VideoFrame::size() const
{
    return m_data ? QSize(GST_VIDEO_INFO_WIDTH(&m_data->info), GST_VIDEO_INFO_HEIGHT(&m_data->info)) : QSize();
}

qint64 VideoFrame::position() const
{
    return m_data ? m_data->position : -1;
}

qint64 VideoFrame::duration() const
{
    return m_data ? m_data->duration : 0;
}

qint64 VideoFrame::byteSize() const
{
    return m_data ? qint64(gst_buffer_get_size(m_data->buffer)) : 0;
}

QImage VideoFrame::toImage(const QSize &size) const
{
    // Each call builds and frees a converter of its own; callers that convert often keep a
    // FrameConverter so the setup is done once.
    FrameConverter converter;
    return converter.convert(*this, size);
}

FrameConverter::~FrameConverter()
{
    reset();
}

void FrameConverter::reset()
{
    if (m_converter)
        gst_video_converter_free(m_converter);
    m_converter = nullptr;
}

QImage FrameConverter::convert(const VideoFrame &frame, const QSize &wanted, QImage reuse, const QRect &cropAsked)
{
    if (frame.isNull())
        return QImage();
    const GstVideoInfo &in = frame.m_data->info;
    // An empty wanted size means the frame's native size.
    const QSize out = wanted.isEmpty() ? frame.size() : wanted;
    // The converter writes straight into the image's pixels, so a reused image must match in size
    // and format and must not share its data with another QImage.
    const bool fits = reuse.size() == out && reuse.format() == QImage::Format_RGB32 && reuse.isDetached();
    QImage image = fits ? std::move(reuse) : QImage(out, QImage::Format_RGB32);
    if (image.isNull())
        return QImage();

    GstVideoInfo outInfo;
    // BGRx is the byte order in memory of QImage::Format_RGB32 on little-endian machines.
    gst_video_info_set_format(&outInfo, GST_VIDEO_FORMAT_BGRx, guint(out.width()), guint(out.height()));
    // The converter only changes format and size; timing and field order must match.
    GST_VIDEO_INFO_FPS_N(&outInfo) = GST_VIDEO_INFO_FPS_N(&in);
    GST_VIDEO_INFO_FPS_D(&outInfo) = GST_VIDEO_INFO_FPS_D(&in);
    GST_VIDEO_INFO_INTERLACE_MODE(&outInfo) = GST_VIDEO_INFO_INTERLACE_MODE(&in);
    // The image's own line length and byte count replace the computed ones, so rows land where
    // QImage expects them, padding included.
    outInfo.stride[0] = int(image.bytesPerLine());
    outInfo.size = gsize(image.sizeInBytes());

    // Even edges: chroma planes have half the luma's rows and columns.
    const QRect whole(QPoint(0, 0), frame.size());
    QRect crop = cropAsked.isEmpty() ? whole : cropAsked.intersected(whole);
    // Edges are rounded down to even numbers with a floor of 2: a crop of (3, 5, 7, 1) becomes (2,
    // 4, 6, 2). The second intersection clips a rect that the floor pushed past the frame.
    crop = QRect(crop.x() & ~1, crop.y() & ~1, std::max(2, crop.width() & ~1), std::max(2, crop.height() & ~1))
               .intersected(whole);
    // The converter is rebuilt only when the input format, the output size or the crop changes.
    // Frames of one shape at one size reuse it.
    if (!m_converter || !gst_video_info_is_equal(&in, &m_in) || out != m_out || crop != m_crop) {
        reset();
        GstStructure *options = gst_structure_new(
            "options", GST_VIDEO_CONVERTER_OPT_RESAMPLER_METHOD, GST_TYPE_VIDEO_RESAMPLER_METHOD,
            GST_VIDEO_RESAMPLER_METHOD_LINEAR, GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
            GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_SRC_X, G_TYPE_INT, crop.x(), GST_VIDEO_CONVERTER_OPT_SRC_Y,
            G_TYPE_INT, crop.y(), GST_VIDEO_CONVERTER_OPT_SRC_WIDTH, G_TYPE_INT, crop.width(),
            GST_VIDEO_CONVERTER_OPT_SRC_HEIGHT, G_TYPE_INT, crop.height(), nullptr);
        m_converter = gst_video_converter_new(const_cast<GstVideoInfo *>(&in), &outInfo, options);
        m_in = in;
        m_out = out;
        m_crop = crop;
        // The shape is stored before this test, so after a failed creation the next call tries
        // again, because m_converter stays null.
        if (!m_converter)
            return QImage();
    }

    GstVideoFrame source;
    if (!gst_video_frame_map(&source, const_cast<GstVideoInfo *>(&in), frame.m_data->buffer, GST_MAP_READ))
        return QImage();
    // The buffer borrows the image's memory with no free function, so the image keeps owning it
    // and unreffing the buffer frees nothing.
    GstBuffer *target = gst_buffer_new_wrapped_full(GstMemoryFlags(0), image.bits(), gsize(image.sizeInBytes()), 0,
                                                     gsize(image.sizeInBytes()), nullptr, nullptr);
    GstVideoFrame destination;
    const bool mapped = gst_video_frame_map(&destination, &outInfo, target, GST_MAP_WRITE);
    if (mapped) {
        gst_video_converter_frame(m_converter, &source, &destination);
        gst_video_frame_unmap(&destination);
    }
    gst_video_frame_unmap(&source);
    gst_buffer_unref(target);
    // When the destination cannot be mapped, a null image comes back even though the image was
    // allocated.
    return mapped ? image : QImage();
}

} // namespace vexa
