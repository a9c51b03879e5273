// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/window/VideoView.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {
// This is the upper limit of the zoom; 1.0 is the lower one, where the whole frame is shown.
constexpr double kMaxZoom = 8.0;
}

VideoView::VideoView(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    setWindowTitle(name);
    // The picture covers every pixel: no background erase, no flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
}

VideoView::~VideoView()
{
    // Before any member goes: no graph reaches this view from here on. A call already queued
    // to it dies with the object.
    unhook();
}

void VideoView::offerFrame(const vexa::VideoFrame &frame)
{
    {
        QMutexLocker lock(&m_slotMutex);
        // A newer frame replaces one still waiting. While a delivery is already queued, no second
        // call is queued, and the pending one picks up the newest frame.
        m_offered = frame;
        if (m_deliveryPending)
            return;
        m_deliveryPending = true;
    }
    // The queued call runs later on the view's own thread, the user-interface thread.
    QMetaObject::invokeMethod(this, &VideoView::takeOffered, Qt::QueuedConnection);
}

void VideoView::takeOffered()
{
    {
        QMutexLocker lock(&m_slotMutex);
        // Only the copy happens under the lock. Conversion waits for paintEvent, so streaming
        // threads are never held up by it.
        m_frame = m_offered;
        m_offered = vexa::VideoFrame();
        m_deliveryPending = false;
    }
    m_shownIsStale = true;
    update();
    emit frameShown();
}

void VideoView::clearFrame()
{
    // A delivery already queued then takes the emptied slot and leaves the view black, unless a
    // newer frame is offered first.
    QMutexLocker lock(&m_slotMutex);
    m_offered = vexa::VideoFrame();
    m_frame = vexa::VideoFrame();
    m_shown = QImage();
    m_shownIsStale = true;
    update();
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_frame.isNull()) {
        p.fillRect(rect(), Qt::black);
        return;
    }
    // Converting at device pixels keeps the picture sharp on scaled screens.
    const QSize pixels = size() * devicePixelRatioF();
    if (m_shownIsStale || m_shown.size() != pixels) {
        QRect crop;
        // The shown part is given in fractions and scaled to native pixels. For example, zoom 2
        // with origin (0.25, 0.25) on a 1920 x 1080 frame crops from (480, 270) with size 960 x
        // 540. Unzoomed, an empty crop is passed.
        if (m_zoom > 1.0) {
            const QRectF part = shownPart();
            const QSize native = m_frame.size();
            crop = QRectF(part.x() * native.width(), part.y() * native.height(), part.width() * native.width(),
                          part.height() * native.height())
                       .toRect();
        }
        m_shown = m_converter.convert(m_frame, pixels, std::move(m_shown), crop);
        m_shownIsStale = false;
    }
    p.drawImage(rect(), m_shown);
}

QRectF VideoView::shownPart() const
{
    // Both sides are 1/zoom of the frame, matching a picture stretched to the whole widget.
    const double side = 1.0 / m_zoom;
    return QRectF(m_origin, QSizeF(side, side));
}

void VideoView::zoomBy(int notches, const QPointF &anchor)
{
    // Each notch multiplies the zoom by sqrt 2, so two notches double it. For example, 1x plus
    // three notches gives about 2.83, and the result is clamped to the range 1 to 8.
    const double zoom = std::clamp(m_zoom * std::pow(std::sqrt(2.0), notches), 1.0, kMaxZoom);
    if (zoom == m_zoom || width() <= 0 || height() <= 0)
        return;
    // The frame point under the anchor stays under it.
    const QPointF at(anchor.x() / width(), anchor.y() / height());
    const QPointF point = m_origin + at / m_zoom;
    const double side = 1.0 / zoom;
    // Values near 1 are snapped to exactly 1 because repeated sqrt 2 steps leave rounding. The
    // rest of the code tests m_zoom == 1.0 for the unzoomed state.
    m_zoom = std::abs(zoom - 1.0) < 1e-9 ? 1.0 : zoom;
    // This places the old frame point back under the anchor, clamped so the shown part stays
    // inside the frame. For example, going from 1x to about 1.41x at the centre gives an origin of
    // about (0.146, 0.146).
    m_origin = QPointF(std::clamp(point.x() - at.x() * side, 0.0, 1.0 - side),
                       std::clamp(point.y() - at.y() * side, 0.0, 1.0 - side));
    m_shownIsStale = true;
    update();
}

void VideoView::resetZoom()
{
    if (m_zoom == 1.0)
        return;
    m_zoom = 1.0;
    m_origin = QPointF();
    m_shownIsStale = true;
    update();
}

void VideoView::wheelEvent(QWheelEvent *event)
{
    // Without Ctrl, or with no frame, the wheel event is ignored and goes on to the parent.
    if (!(event->modifiers() & Qt::ControlModifier) || m_frame.isNull()) {
        event->ignore();
        return;
    }
    // Integer division carries partial notches of either sign. For example, three deltas of 40
    // make one notch; a delta of -50 makes none and is kept as the remainder. Zero notches leave
    // the zoom unchanged, so zoomBy returns early.
    m_wheelRest += event->angleDelta().y();
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    zoomBy(notches, event->position());
    event->accept();
}

void VideoView::mousePressEvent(QMouseEvent *event)
{
    // Unzoomed or non-left presses are ignored, so they propagate to the parent window.
    if (m_zoom == 1.0 || event->button() != Qt::LeftButton) {
        event->ignore(); // the window's own use of a press (moving it, say)
        return;
    }
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void VideoView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_zoom == 1.0 || !(event->buttons() & Qt::LeftButton) || width() <= 0 || height() <= 0) {
        event->ignore();
        return;
    }
    // The drag is tracked in steps: each move event pans by the distance since the previous one.
    const QPointF moved = event->position() - m_dragFrom;
    m_dragFrom = event->position();
    const double side = 1.0 / m_zoom;
    // Dragging right moves the origin left. For example, at 2x a 100-pixel drag across a
    // 400-pixel-wide view moves the origin by 0.125.
    m_origin = QPointF(std::clamp(m_origin.x() - moved.x() / width() * side, 0.0, 1.0 - side),
                       std::clamp(m_origin.y() - moved.y() / height() * side, 0.0, 1.0 - side));
    m_shownIsStale = true;
    update();
    event->accept();
}

void VideoView::mouseReleaseEvent(QMouseEvent *event)
{
    unsetCursor();
    // A release is accepted only while zoomed; otherwise it goes on to the parent, like the press.
    event->setAccepted(m_zoom != 1.0);
}

void VideoView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // An unzoomed double click goes on to the parent.
    if (m_zoom == 1.0) {
        event->ignore();
        return;
    }
    resetZoom();
    event->accept();
}
