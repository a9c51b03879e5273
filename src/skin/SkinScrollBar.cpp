// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinScrollBar.h"

#include "skin/SkinTimer.h"

#include <QMouseEvent>
#include <QPainter>

using namespace vexa;

namespace {
constexpr int kCap = 3; // thumb end pixels kept whole when the thumb is stretched
}

SkinScrollBar::SkinScrollBar(Qt::Orientation orientation, QWidget *parent, int id)
    : QWidget(parent), m_id(id), m_orientation(orientation)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Every bar starts with its own repeat timer; setRepeatTimer() can replace it.
    setRepeatTimer(new SkinTimer);
}

void SkinScrollBar::setSkin(const QPixmap &skin)
{
    m_skin = skin;
    // Same thickness rule as the frame: skin width / 9, or 16 when the skin is null or narrower
    // than 9 pixels.
    const int width = skin.isNull() ? 0 : int(skin.width() / skin.devicePixelRatio());
    m_thickness = width >= 9 ? width / 9 : 16;
    update();
}

void SkinScrollBar::setScrollState(const ScrollState &state, bool redraw)
{
    // States are compared after normalising, so an equal state causes no repaint; redraw false
    // stores the state without scheduling a repaint.
    const ScrollState normal = state.normalised();
    if (normal == m_state)
        return;
    m_state = normal;
    if (redraw)
        update();
}

ScrollLayout SkinScrollBar::layout() const
{
    const int length = m_orientation == Qt::Vertical ? height() : width();
    // Computed anew on each call from the current length, thickness, state and track position, so
    // it always matches the widget's size.
    return computeScrollLayout(length, m_thickness, m_state, m_trackPosition);
}

void SkinScrollBar::setRepeatTimer(SkinTimer *timer)
{
    // The old timer is released with deleteLater(); the new one is reparented to the bar, so it
    // dies with it, and its timeouts drive onRepeat. Null leaves the bar without repeats.
    if (m_timer)
        m_timer->deleteLater();
    m_timer = timer;
    if (timer) {
        timer->setParent(this);
        connect(timer, &SkinTimer::timeout, this, &SkinScrollBar::onRepeat);
    }
}

int SkinScrollBar::along(const QPoint &point) const
{
    return m_orientation == Qt::Vertical ? point.y() : point.x();
}

QRect SkinScrollBar::partRect(const ScrollLayout &l, int code) const
{
    // A part spans from its start to its end along the axis and covers the full thickness across
    // it.
    const int start = l.partStart(code);
    const int length = l.partEnd(code) - start;
    if (m_orientation == Qt::Vertical)
        return QRect(0, start, width(), length);
    return QRect(start, 0, length, height());
}

void SkinScrollBar::drawTile(QPainter &painter, const QRect &target, int column, int row) const
{
    if (target.isEmpty())
        return;
    if (m_skin.isNull()) {
        // Without a skin, the pressed row (2) is filled with the Dark colour and other rows with
        // Button.
        painter.fillRect(target, palette().color(row == 2 ? QPalette::Dark : QPalette::Button));
        return;
    }
    const qreal r = m_skin.devicePixelRatio();
    // One tile, thickness square in logical pixels, at the given column and row, scaled into the
    // target.
    const QRectF source(column * m_thickness * r, row * m_thickness * r, m_thickness * r, m_thickness * r);
    painter.drawPixmap(QRectF(target), m_skin, source);
}

void SkinScrollBar::drawTrack(QPainter &painter, const QRect &target) const
{
    if (target.isEmpty())
        return;
    const int column = m_orientation == Qt::Vertical ? 3 : 7;
    if (m_skin.isNull()) {
        painter.fillRect(target, palette().color(QPalette::Mid));
        return;
    }
    const qreal r = m_skin.devicePixelRatio();
    // The track tile comes from row 0 of column 3 (vertical) or 7 (horizontal) and is repeated
    // along the part rather than stretched.
    const QPixmap tile = m_skin.copy(QRect(QPoint(int(column * m_thickness * r), 0),
                                           QSize(int(m_thickness * r), int(m_thickness * r))));
    painter.drawTiledPixmap(target, tile);
}

void SkinScrollBar::drawThumb(QPainter &painter, const QRect &target, int row) const
{
    if (target.isEmpty())
        return;
    const bool vertical = m_orientation == Qt::Vertical;
    const int column = vertical ? 2 : 6;
    if (m_skin.isNull()) {
        painter.fillRect(target, palette().color(QPalette::Button));
        return;
    }
    const qreal r = m_skin.devicePixelRatio();
    const int s = m_thickness;
    const int length = vertical ? target.height() : target.width();
    // Caps are at most half the length, so a thumb shorter than 6 pixels shows only its two caps.
    const int cap = std::min(kCap, length / 2);
    const QPointF tileOrigin(column * s * r, row * s * r);
    auto piece = [&](int from, int count, int tileFrom, int tileCount) {
        if (count <= 0)
            return;
        QRectF dest = vertical ? QRectF(target.left(), target.top() + from, target.width(), count)
                               : QRectF(target.left() + from, target.top(), count, target.height());
        QRectF source = vertical ? QRectF(tileOrigin.x(), tileOrigin.y() + tileFrom * r, s * r, tileCount * r)
                                 : QRectF(tileOrigin.x() + tileFrom * r, tileOrigin.y(), tileCount * r, s * r);
        painter.drawPixmap(dest, m_skin, source);
    };
    piece(0, cap, 0, cap);
    // Example: thickness 16 gives middle slices of 10; a 40-pixel thumb draws cap 0 to 3, slices
    // at 3, 13 and 23 (10 each) and 33 (4), then the end cap 37 to 40 from tile pixels 13 to 16.
    // Middle is at least 1, so the loop always advances.
    const int middle = std::max(1, s - 2 * kCap);
    for (int at = cap; at < length - cap; at += middle)
        piece(at, std::min(middle, length - cap - at), kCap, std::min(middle, length - cap - at));
    piece(length - cap, cap, s - cap, cap);
}

void SkinScrollBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Black is drawn under all parts first, as WA_OpaquePaintEvent requires the whole area to be
    // painted.
    painter.fillRect(rect(), Qt::black);
    const ScrollLayout l = layout();
    // Horizontal bars read arrow tiles from columns 4 and 5.
    const int offset = m_orientation == Qt::Vertical ? 0 : 4;
    auto arrowRow = [&](int code) {
        // Arrow rows: 0 normal, 1 hovered, 2 pressed; a pressed arrow with the pointer moved off
        // it drops back to row 0.
        if (m_pressedPart == code)
            return m_outside ? 0 : 2;
        return m_hotPart == code ? 1 : 0;
    };
    drawTile(painter, partRect(l, kScrollLineUp), offset + 0, arrowRow(kScrollLineUp));
    drawTile(painter, partRect(l, kScrollLineDown), offset + 1, arrowRow(kScrollLineDown));
    drawTrack(painter, partRect(l, kScrollPageUp));
    drawTrack(painter, partRect(l, kScrollPageDown));
    // The thumb is drawn only when the layout gives it a length: row 2 while dragging, row 1 when
    // hovered.
    if (l.thumb > 0)
        drawThumb(painter, partRect(l, kScrollThumbTrack), m_dragging ? 2 : m_hotPart == kScrollThumbTrack ? 1 : 0);
}

void SkinScrollBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = along(event->position().toPoint());
    m_lastCoordinate = at;
    const int part = layout().hitTest(at);
    // A press on the thumb starts a drag without emitting; the track position begins at the
    // current position.
    if (part == kScrollThumbTrack) {
        m_dragging = true;
        m_dragStartPoint = at;
        m_dragStartPosition = m_state.position;
        m_trackPosition = m_state.position;
        update();
        return;
    }
    // A negative hit means no part was pressed.
    if (part < 0)
        return;
    m_pressedPart = part;
    m_outside = false;
    m_repeating = false;
    // Any other part scrolls once immediately with position 0, then repeats after kRepeatDelay.
    emit scrolled(part, 0);
    if (m_timer)
        m_timer->start(kRepeatDelay);
    update();
}

// Accepting here stops QWidget's default handling, which would pass the second click of a double
// click to mousePressEvent and scroll again.
void SkinScrollBar::mouseDoubleClickEvent(QMouseEvent *event) { event->accept(); }

void SkinScrollBar::mouseMoveEvent(QMouseEvent *event)
{
    const int at = along(event->position().toPoint());
    m_lastCoordinate = at;
    if (m_dragging) {
        const ScrollLayout l = layout();
        const int room = l.track - l.thumb;
        // Pointer pixels map to positions: room pixels cover count - page positions. Example:
        // track 200, thumb 20 gives room 180; range 0 to 99 with page 10 gives 90 positions, so 18
        // pixels move the thumb 9 positions. The result is clamped to minimum and lastPosition().
        const long long count = (long long)m_state.maximum - m_state.minimum + 1;
        long long next = m_dragStartPosition;
        if (room != 0)
            next += (long long)(at - m_dragStartPoint) * (count - m_state.page) / room;
        next = next < m_state.minimum ? m_state.minimum : std::min<long long>(next, m_state.lastPosition());
        // An unchanged position emits nothing.
        if (next == m_trackPosition)
            return;
        m_trackPosition = int(next);
        update();
        emit scrolled(kScrollThumbTrack, m_trackPosition);
        return;
    }
    if (m_pressedPart < 0) {
        hover(at);
        return;
    }
    // While an arrow or page area is held, moving off it marks it outside: it draws unpressed and
    // onRepeat pauses until the pointer returns.
    const bool outside = layout().hitTest(at) != m_pressedPart;
    if (outside != m_outside) {
        m_outside = outside;
        update();
    }
}

void SkinScrollBar::hover(int coordinate)
{
    const int part = layout().hitTest(coordinate);
    if (part != m_hotPart) {
        m_hotPart = part;
        update();
    }
}

void SkinScrollBar::leaveEvent(QEvent *event)
{
    // Hover is cleared on leave only when no drag or press is in progress.
    if (!m_dragging && m_pressedPart < 0)
        hover(-1);
    QWidget::leaveEvent(event);
}

void SkinScrollBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = along(event->position().toPoint());
    if (m_dragging) {
        m_dragging = false;
        const int released = m_trackPosition;
        // The final position is emitted before m_trackPosition is reset to -1, so the layout
        // returns to following m_state.
        emit scrolled(kScrollThumbPosition, released);
        m_trackPosition = -1;
        m_hotPart = layout().hitTest(at);
        update();
        return;
    }
    // Releasing a held part stops its repeats and restores hover at the pointer.
    if (m_timer)
        m_timer->stop();
    m_repeating = false;
    m_pressedPart = -1;
    m_outside = false;
    hover(at);
    update();
}

void SkinScrollBar::onRepeat()
{
    // A timeout arriving after release stops the timer.
    if (m_pressedPart < 0) {
        if (m_timer)
            m_timer->stop();
        return;
    }
    // The first timeout, after kRepeatDelay, switches the timer to the shorter kRepeatInterval.
    if (!m_repeating) {
        m_repeating = true;
        if (m_timer)
            m_timer->start(kRepeatInterval);
    }
    if (m_outside)
        return;
    switch (m_pressedPart) {
    case kScrollLineUp:
        // Arrow repeats stop at either end of the range.
        if (m_state.position <= m_state.minimum)
            return;
        break;
    case kScrollLineDown:
        if (m_state.position >= m_state.lastPosition())
            return;
        break;
    default:
        // Paging stops once the thumb has reached the pointer (or a page carried it past).
        if (layout().hitTest(m_lastCoordinate) != m_pressedPart)
            return;
        break;
    }
    // Each repeat emits the held part with position 0, as the first press did.
    emit scrolled(m_pressedPart, 0);
}
