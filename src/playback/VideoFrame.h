// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <memory>

#include <gst/video/video.h>

namespace vexa {

// One decoded picture as the decoder left it (usually I420), shared without copying. It is
// turned into 32-bit RGB only when somebody looks at it, and then straight at the size shown,
// so pictures nobody sees cost nothing.
class VideoFrame
{
public:
    VideoFrame() = default;
    // Takes its own reference to the sample's buffer; the sample itself is not kept.
    static VideoFrame fromSample(GstSample *sample);

    bool isNull() const { return !m_data; }
    QSize size() const;
    // Where in the recording the picture belongs (stream time, 100-ns units), -1 when unknown.
    qint64 position() const;
    // How long the picture stands (100-ns units), 0 when unknown.
    qint64 duration() const;
    // The memory the picture holds.
    qint64 byteSize() const;
    // 32-bit RGB (QImage::Format_RGB32), top row first, at the given size (native when empty).
    QImage toImage(const QSize &size = QSize()) const;

private:
    friend class FrameConverter;
    struct Data;
    std::shared_ptr<const Data> m_data;
};

// Converts frames of one shape to one output size, keeping its converter between calls.
class FrameConverter
{
public:
    FrameConverter() = default;
    ~FrameConverter();
    FrameConverter(const FrameConverter &) = delete;
    FrameConverter &operator=(const FrameConverter &) = delete;

    // Into `reuse` when it already has the size and nobody else holds it, else into a new image.
    // A crop (in the frame's pixels) is cut out before scaling, so a zoomed picture costs no
    // more than a whole one.
    QImage convert(const VideoFrame &frame, const QSize &size, QImage reuse = QImage(), const QRect &crop = QRect());

private:
    void reset();

    GstVideoConverter *m_converter = nullptr;
    GstVideoInfo m_in{};
    QSize m_out;
    QRect m_crop;
};

} // namespace vexa
