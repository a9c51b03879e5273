// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/FrameSink.h"
#include "playback/VideoFrame.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

// Shows the newest frame of one camera stretched over the whole widget (no aspect correction).
// Ctrl + wheel zooms (1x to 8x) around the cursor to read a detail such as a number plate;
// dragging moves the zoomed picture and a double click shows the whole picture again. Unzoomed,
// the mouse goes to the window as before.
// Frames arrive from streaming threads: the newest one waits in a slot and one queued call at a
// time brings it to the user-interface thread, so a busy window never piles frames up. A frame
// is converted to RGB only when painted, at the widget's size.
class VideoView : public QWidget, public vexa::FrameSink
{
    Q_OBJECT
public:
    explicit VideoView(const QString &name, QWidget *parent = nullptr);
    ~VideoView() override;

    // Any thread.
    void offerFrame(const vexa::VideoFrame &frame) override;
    void refresh() override { update(); }
    void clear() override { clearFrame(); }
    // User-interface thread: the frame shown now, and the same as a native-size picture.
    const vexa::VideoFrame &frame() const { return m_frame; }
    // Zoom factor (1 to 8) and the part of the frame shown, as fractions of the frame.
    double zoom() const { return m_zoom; }
    QRectF shownPart() const;
    // Zooms by `notches` wheel notches (each x sqrt 2), keeping the picture under `anchor`
    // (widget coordinates) where it is.
    void zoomBy(int notches, const QPointF &anchor);
    void resetZoom();
    QImage currentFrame() const { return m_frame.toImage(); }
    void clearFrame();

signals:
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void takeOffered();

    vexa::VideoFrame m_frame;
    QImage m_shown; // m_frame converted for the widget, its pixels reused for the next frame
    bool m_shownIsStale = true;
    vexa::FrameConverter m_converter;
    QMutex m_slotMutex;
    vexa::VideoFrame m_offered;
    bool m_deliveryPending = false;
    double m_zoom = 1.0;
    QPointF m_origin; // top left of the part shown, as fractions of the frame
    QPointF m_dragFrom;
    int m_wheelRest = 0; // high-resolution wheels send parts of a notch
};
