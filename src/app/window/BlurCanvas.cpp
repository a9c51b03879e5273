// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/BlurCanvas.h"

#include "playback/window/VideoView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// A box smaller than this (view pixels) is a slip of the hand, not a box.
constexpr int kLeastDrag = 6;

} // namespace

// The canvas is a child of the view, so it sits over the picture and moves with it.
BlurCanvas::BlurCanvas(VideoView *view, int camera, BoxesAt boxes)
    : QWidget(view), m_view(view), m_camera(camera), m_boxes(std::move(boxes))
{
    // When not drawing, clicks pass through to the view underneath. startDrawing turns this off
    // and stopDrawing turns it back on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(view->rect());
    // The filter follows the view's resizes (see eventFilter) so the canvas keeps covering the
    // view.
    view->installEventFilter(this);
    // Each new frame repaints the canvas, so the boxes follow the picture while it plays.
    connect(view, &VideoView::frameShown, this, qOverload<>(&QWidget::update));
    show();
}

VideoView *BlurCanvas::view() const
{
    return m_view;
}

qint64 BlurCanvas::pictureTimeNs() const
{
    // The QPointer becomes null if the view is gone, and that gives -1.
    const qint64 position = m_view ? m_view->frame().position() : -1;
    // The factor 100 treats the frame position as 100 ns ticks. For example, 12345 becomes 1234500
    // ns; a negative position stays -1.
    return position < 0 ? -1 : position * 100;
}

QSize BlurCanvas::pictureSize() const
{
    return m_view ? m_view->frame().size() : QSize();
}

QPointF BlurCanvas::toPicture(const QPointF &viewPos) const
{
    // The shown part is a fraction of the picture, which is why it is multiplied by the picture
    // size. For example, with part x 0.25 and width 0.5, view x 200 of 400 gives 0.5, which is 960
    // on a picture 1920 wide.
    const QRectF part = m_view->shownPart();
    const QSize size = pictureSize();
    // std::max keeps a canvas of zero width or height from dividing by zero.
    const double fx = part.x() + viewPos.x() / std::max(1, width()) * part.width();
    const double fy = part.y() + viewPos.y() / std::max(1, height()) * part.height();
    return {fx * size.width(), fy * size.height()};
}

QRectF BlurCanvas::toView(const QRect &box) const
{
    const QRectF part = m_view->shownPart();
    const QSize size = pictureSize();
    // An empty rectangle contains no point and draws nothing, so an unknown picture shows no
    // boxes.
    if (size.isEmpty() || part.isEmpty())
        return {};
    const auto map = [&](double x, double y) {
        return QPointF((x / size.width() - part.x()) / part.width() * width(),
                       (y / size.height() - part.y()) / part.height() * height());
    };
    // The far corner is taken as left + width, not QRect::right(), which is one less. The mapped
    // rectangle therefore covers the box's last pixels as well.
    return QRectF(map(box.left(), box.top()), map(box.left() + box.width(), box.top() + box.height()));
}

int BlurCanvas::trackAt(const QPoint &viewPos) const
{
    const qint64 time = pictureTimeNs();
    // With no box source or an unknown picture time, no track is under the point.
    if (!m_boxes || time < 0)
        return 0;
    // The boxes are checked in the order the source gives them, and the first one holding the
    // point wins.
    for (const Shown &s : m_boxes(m_camera, time)) {
        if (toView(s.box).contains(viewPos))
            return s.track;
    }
    return 0;
}

void BlurCanvas::startDrawing(const QString &hint)
{
    m_drawing = true;
    m_dragging = false;
    m_hint = hint;
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setCursor(Qt::CrossCursor);
    raise();
    setFocus();
    // The window's keys see every key first; while drawing, Esc is the drawing's.
    qApp->installEventFilter(this);
    update();
}

void BlurCanvas::stopDrawing()
{
    // A second stop does nothing: the filter is removed only once and drawingEnded is sent only
    // once.
    if (!m_drawing)
        return;
    m_drawing = false;
    m_dragging = false;
    qApp->removeEventFilter(this);
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    unsetCursor();
    update();
    emit drawingEnded();
}

bool BlurCanvas::eventFilter(QObject *watched, QEvent *event)
{
    // Resizes of the view are followed but not consumed, so the view still handles them.
    if (watched == m_view && event->type() == QEvent::Resize)
        setGeometry(m_view->rect());
    // Escape is consumed here so the window never sees it while drawing.
    if (m_drawing && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        stopDrawing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void BlurCanvas::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const qint64 time = pictureTimeNs();
    if (m_boxes && time >= 0) {
        for (const Shown &s : m_boxes(m_camera, time)) {
            const QRectF r = toView(s.box);
            // Boxes drawn on this picture are yellow and solid; the others are red and dashed. All
            // of them get the same light red fill.
            p.setPen(QPen(s.key ? QColor(255, 220, 0) : QColor(255, 60, 60), 2, s.key ? Qt::SolidLine : Qt::DashLine));
            p.setBrush(QColor(255, 60, 60, 40));
            p.drawRect(r);
            // The track number is written just above the box's top left corner.
            p.drawText(r.topLeft() + QPointF(4, -4), QString::number(s.track));
        }
    }
    if (!m_drawing)
        return;
    if (!m_hint.isEmpty()) {
        // At the bottom: the small map may cover the picture's top left.
        const int bandHeight = fontMetrics().height() + 10;
        const QRect band(0, height() - bandHeight, width(), bandHeight);
        p.fillRect(band, QColor(0, 0, 0, 160));
        p.setPen(Qt::white);
        p.drawText(band.adjusted(8, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, m_hint);
    }
    if (m_dragging) {
        p.setPen(QPen(QColor(255, 220, 0), 2));
        p.setBrush(QColor(255, 220, 0, 50));
        p.drawRect(QRect(m_from, m_to).normalized());
    }
}

void BlurCanvas::mousePressEvent(QMouseEvent *event)
{
    // Presses while not drawing, and presses of other buttons, go to QWidget's own handling.
    if (!m_drawing || event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_from = m_to = event->position().toPoint();
    m_dragging = true;
    update();
}

void BlurCanvas::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_to = event->position().toPoint();
    update();
}

void BlurCanvas::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    m_dragging = false;
    m_to = event->position().toPoint();
    // The dragged rectangle is clipped to the canvas, so a drag that leaves the view keeps only
    // its visible part.
    const QRect drawn = QRect(m_from, m_to).normalized() & rect();
    const qint64 time = pictureTimeNs();
    const QSize size = pictureSize();
    // A drag that is too small, or made over an unknown picture, is dropped, but drawing stays on
    // so the user can drag again.
    if (drawn.width() < kLeastDrag || drawn.height() < kLeastDrag || time < 0 || size.isEmpty()) {
        update();
        return;
    }
    // The track under the box's centre goes with the box, so a new box can join an existing track;
    // 0 means it joins none.
    const int over = trackAt(drawn.center());
    // QRect's bottomRight is inclusive, so one pixel is added to reach its far edge. The result is
    // clipped to the picture.
    const QRect box = QRectF(toPicture(drawn.topLeft()), toPicture(drawn.bottomRight() + QPoint(1, 1)))
                          .toAlignedRect() &
                      QRect(QPoint(0, 0), size);
    // Drawing stops before boxDrawn is sent, so drawingEnded comes first and receivers of boxDrawn
    // find the canvas no longer drawing.
    stopDrawing();
    emit boxDrawn(m_camera, time, box, over);
}

