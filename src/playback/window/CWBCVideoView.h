#pragma once

#include "playback/FrameSink.h"
#include "playback/VideoFrame.h"

#include <QImage>
#include <QMutex>
#include <QWidget>

// Shows the newest frame of one camera stretched over the whole widget (no aspect correction).
// Frames arrive from streaming threads: the newest one waits in a slot and one queued call at a
// time brings it to the user-interface thread, so a busy window never piles frames up. A frame
// is converted to RGB only when painted, at the widget's size.
class CWBCVideoView : public QWidget, public vexa::FrameSink
{
    Q_OBJECT
public:
    explicit CWBCVideoView(const QString &name, QWidget *parent = nullptr);
    ~CWBCVideoView() override;

    // Any thread.
    void offerFrame(const vexa::VideoFrame &frame) override;
    void refresh() override { update(); }
    // User-interface thread: the frame shown now, and the same as a native-size picture.
    const vexa::VideoFrame &frame() const { return m_frame; }
    QImage currentFrame() const { return m_frame.toImage(); }
    void clearFrame();

signals:
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeOffered();

    vexa::VideoFrame m_frame;
    QImage m_shown; // m_frame converted for the widget, its pixels reused for the next frame
    bool m_shownIsStale = true;
    vexa::FrameConverter m_converter;
    QMutex m_slotMutex;
    vexa::VideoFrame m_offered;
    bool m_deliveryPending = false;
};
