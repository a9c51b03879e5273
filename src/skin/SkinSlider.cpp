// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinSlider.h"

#include "skin/SkinArt.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// Magenta marks the see-through pixels of thumb pictures drawn without alpha.
QImage magentaToAlpha(QImage image)
{
    // The image is converted to ARGB32 so each scanline can be read as QRgb values. Only fully
    // opaque pure magenta pixels become 0 (fully transparent); all other pixels are left as they
    // are.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == 0xFF00FF && qAlpha(line[x]) == 255)
                line[x] = 0;
        }
    }
    return image;
}

} // namespace

SkinSlider::SkinSlider(QWidget *parent, int id) : QWidget(parent), m_id(id)
{
    // Mouse tracking lets mouseMoveEvent run with no button down, which is what emits hovered().
    setMouseTracking(true);
}

void SkinSlider::loadSliderBitmaps(vexa::SkinBitmap channel, int width, int height, int thumbWidth,
                                   int thumbHeight)
{
    // A null strip leaves thumbs null, and setSliderPixmaps then leaves all three thumb images
    // empty. The converted pixmap gets the strip's ratio back so its logical size matches the
    // strip.
    const QPixmap strip = vexa::SkinArt::bitmap(vexa::SkinBitmap::SliderThumbs);
    QPixmap thumbs;
    if (!strip.isNull()) {
        thumbs = QPixmap::fromImage(magentaToAlpha(strip.toImage()));
        thumbs.setDevicePixelRatio(strip.devicePixelRatio());
    }
    setSliderPixmaps(vexa::SkinArt::bitmap(channel), thumbs, width, height, thumbWidth, thumbHeight);
}

void SkinSlider::setSliderPixmaps(const QPixmap &channel, const QPixmap &thumbs, int width, int height,
                                     int thumbWidth, int thumbHeight)
{
    m_channel = channel;
    // The old thumb images are cleared first, so a null strip or a zero thumb size leaves none
    // behind.
    for (QPixmap &thumb : m_thumbs)
        thumb = QPixmap();
    if (!thumbs.isNull() && thumbWidth > 0 && thumbHeight > 0) {
        const qreal ratio = thumbs.devicePixelRatio();
        // The strip is cut into three equal images side by side, measured in logical pixels.
        // Example: a 30 x 10 strip at ratio 2 gives 10-wide images, copied from device x 0, 20 and
        // 40, each 20 x 20 device pixels. An image is scaled only when its size differs from the
        // thumb size.
        const int stripWidth = int(thumbs.width() / ratio);
        const int stripHeight = int(thumbs.height() / ratio);
        const int imageWidth = std::max(1, stripWidth / 3);
        for (int i = 0; i < 3; ++i) {
            QPixmap image = thumbs.copy(QRect(int(i * imageWidth * ratio), 0, int(imageWidth * ratio),
                                              int(stripHeight * ratio)));
            if (imageWidth != thumbWidth || stripHeight != thumbHeight)
                image = image.scaled(QSize(thumbWidth, thumbHeight) * ratio, Qt::IgnoreAspectRatio,
                                     Qt::SmoothTransformation);
            image.setDevicePixelRatio(ratio);
            m_thumbs[i] = image;
        }
    }
    m_width = width;
    m_height = height;
    m_thumbWidth = thumbWidth;
    m_thumbHeight = thumbHeight;
    // The channel length is how far the thumb's left edge can travel. The source width is the part
    // of each channel row that compose stretches across the widget.
    m_channelLength = width - thumbWidth;
    const int channelWidth = channel.isNull() ? 0 : int(channel.width() / channel.devicePixelRatio());
    m_sourceWidth = channelWidth - thumbWidth;
    updatePixels();
    update();
}

// range() is never 0, because setSliderRange turns 0 into 0..1 and the default range is 0..1.
// Example: range 0..10, channel length 100 and thumb width 12 put position 5 at 50 + 6 + 1 = 57.
int SkinSlider::pixelOfPosition(int position) const
{
    return (position - m_rangeMin) * m_channelLength / range() + m_thumbWidth / 2 + 1;
}

// Example: range 0..10 and channel length 100 put position 5 at pixel 50. Integer division
// truncates.
int SkinSlider::thumbPixel() const { return m_channelLength * (m_thumbPosition - m_rangeMin) / range(); }

// The position is cut to the range first, then to the selection, but only once setSliderSelection
// has turned the limit on.
int SkinSlider::clampToSelection(int position) const
{
    position = std::clamp(position, m_rangeMin, m_rangeMax);
    return m_limit ? std::clamp(position, m_selMin, m_selMax) : position;
}

void SkinSlider::updatePixels()
{
    m_selStartPixel = pixelOfPosition(m_selMin);
    m_selEndPixel = pixelOfPosition(m_selMax);
    // A fill pixel of 0 stays 0, so compose keeps drawing the no-fill rows until setFillPosition
    // is called.
    if (m_fillPixel != 0)
        m_fillPixel = pixelOfPosition(m_fillPosition);
}

void SkinSlider::setSliderRange(int n)
{
    // Examples: -5 gives -5..0, 0 gives 0..1 and 7 gives 0..7.
    m_rangeMin = n < 0 ? n : 0;
    m_rangeMax = n < 0 ? 0 : (n == 0 ? 1 : n);
    m_selMin = std::clamp(m_selMin, m_rangeMin, m_rangeMax);
    m_selMax = std::clamp(m_selMax, m_rangeMin, m_rangeMax);
    updatePixels();
    // A disabled slider keeps its thumb where it is; the thumb is pulled into range once a later
    // call runs while the slider is enabled.
    if (isEnabled())
        m_thumbPosition = clampToSelection(m_thumbPosition);
    update();
}

void SkinSlider::setSliderSelection(int n)
{
    // Examples: -3 gives a selection of -3..0 and 4 gives 0..4, each cut to the range.
    m_selMin = std::clamp(n < 0 ? n : 0, m_rangeMin, m_rangeMax);
    m_selMax = std::clamp(n < 0 ? 0 : n, m_rangeMin, m_rangeMax);
    m_limit = true;
    updatePixels();
    if (isEnabled())
        m_thumbPosition = clampToSelection(m_thumbPosition);
    update();
}

void SkinSlider::setFillPosition(int position)
{
    m_fillPosition = position;
    m_fillPixel = pixelOfPosition(position);
}

void SkinSlider::setThumbPosition(int position, bool respectPress)
{
    if (position == m_thumbPosition || !isEnabled() || (respectPress && m_buttonDown))
        return;
    m_thumbPosition = clampToSelection(position);
    update();
}

// Each channel row is m_thumbHeight tall in the picture, and its first m_sourceWidth logical
// pixels are stretched over [x0, x1) at full height. When enabled with a non-empty selection, row
// 2 runs up to the fill pixel and row 3 after it. With no fill, row 2 covers everything and row 1
// is drawn over it from the selection end. When enabled with no selection, row 1 is used alone.
// When disabled, row 0 runs to the fill pixel and row 1 after it.
QImage SkinSlider::compose(qreal dpr) const
{
    // Before the widget has a size, the width and height given to setSliderPixmaps are used.
    const QSize size(width() > 0 ? width() : m_width, height() > 0 ? height() : m_height);
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    if (m_channel.isNull() || size.isEmpty())
        return image;

    QPainter p(&image);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal ratio = m_channel.devicePixelRatio();
    auto row = [&](int r, int x0, int x1) {
        if (x1 <= x0)
            return;
        // The source width is kept at least one pixel when the channel picture is narrower than
        // the thumb.
        const QRectF source(0, r * m_thumbHeight * ratio, std::max(1, m_sourceWidth) * ratio, m_thumbHeight * ratio);
        p.drawPixmap(QRectF(x0, 0, x1 - x0, size.height()), m_channel, source);
    };
    const int right = size.width();
    if (isEnabled()) {
        if (m_selStartPixel < m_selEndPixel) {
            if (m_fillPixel != 0) {
                row(2, 0, m_fillPixel);
                row(3, m_fillPixel, right);
            } else {
                row(2, 0, right);
                row(1, m_selEndPixel, right);
            }
        } else {
            row(1, 0, right);
        }
    } else {
        row(0, 0, m_fillPixel);
        row(1, m_fillPixel, right);
    }
    // Thumb image 0 is for disabled, 2 while dragging and 1 otherwise. It is drawn at thumbPixel()
    // on the top edge.
    const int look = !isEnabled() ? 0 : m_dragging ? 2 : 1;
    if (!m_thumbs[look].isNull())
        p.drawPixmap(QPoint(thumbPixel(), 0), m_thumbs[look]);
    return image;
}

void SkinSlider::paintEvent(QPaintEvent *)
{
    // Composed off-screen and copied in one block, so dragging does not flicker.
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), compose(devicePixelRatioF()));
}

void SkinSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The press position lets endCapture tell whether the thumb moved.
    m_pressPosition = m_thumbPosition;
    m_buttonDown = true;
    if (m_dragging)
        return;
    update();

    const int x = event->position().toPoint().x();
    const int thumbLeft = thumbPixel();
    // A press strictly inside the thumb starts a drag. The grab offset keeps the thumb from
    // jumping under the pointer.
    if (thumbLeft < x && x < thumbLeft + m_thumbWidth) {
        m_dragOffset = x - thumbLeft;
        m_dragging = true;
    } else if (m_channelLength > 0) {
        // t is the click point shifted by half a thumb. Example: channel 100, range 10, thumb 12,
        // thumb left 50. A click at 80 gives t = 74 and half = 5, so the position is 79 * 10 / 100
        // = 7. A click at 30 gives t = 24 and position 2.
        const int t = x - m_thumbWidth / 2;
        if (t >= 0 && t <= m_channelLength) {
            // Clicks right of the thumb round to the nearest step, clicks left of it round down.
            const int half = x >= thumbLeft + m_thumbWidth ? m_channelLength / range() / 2 : 0;
            // respectPress is false because m_buttonDown was already set above.
            setThumbPosition(m_rangeMin + (t + half) * range() / m_channelLength, false);
        }
    }
    emit pressed(m_id);
}

void SkinSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        if (!m_hoverTracking) {
            m_hoverTracking = true;
            emit hovered(m_id);
        }
        QWidget::mouseMoveEvent(event);
        return;
    }
    // d is the new left edge. Past the channel it gives the maximum and below 0 the minimum. In
    // between it rounds to the nearest step: d 47 with channel 100 and range 10 gives 10 * 52 /
    // 100 = 5.
    const int d = event->position().toPoint().x() - m_dragOffset;
    int position;
    if (d > m_channelLength)
        position = m_rangeMax;
    else if (d < 0 || m_channelLength <= 0)
        position = m_rangeMin;
    else
        position = m_rangeMin + range() * (d + m_channelLength / range() / 2) / m_channelLength;
    if (position != m_thumbPosition && isEnabled()) {
        m_thumbPosition = clampToSelection(position);
        update();
    }
    // This is emitted on every drag move, even when the position is unchanged.
    emit dragged(m_id);
}

void SkinSlider::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    endCapture();
}

// Release and disabling both end a press here. Without a press it does nothing, so a second call
// is harmless.
void SkinSlider::endCapture()
{
    if (!m_buttonDown)
        return;
    m_buttonDown = false;
    if (m_dragging) {
        m_dragging = false;
        update();
    }
    if (m_thumbPosition != m_pressPosition) {
        m_pressPosition = m_thumbPosition;
        emit released(m_id);
    }
}

void SkinSlider::leaveEvent(QEvent *event)
{
    emit left(m_id);
    // The flag is cleared so the first move after the pointer comes back emits hovered() again.
    m_hoverTracking = false;
    QWidget::leaveEvent(event);
}

void SkinSlider::changeEvent(QEvent *event)
{
    // Being disabled ends a press as the loss of the mouse capture does.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        endCapture();
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
