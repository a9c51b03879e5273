#pragma once

#include <QImage>
#include <QMutex>
#include <QWidget>

// Shows the newest frame of one camera stretched over the whole widget (no aspect correction).
// Frames arrive from streaming threads: the newest one waits in a slot and one queued call at a
// time brings it to the user-interface thread, so a busy window never piles frames up.
class CWBCVideoView : public QWidget
{
    Q_OBJECT
public:
    explicit CWBCVideoView(const QString &name, QWidget *parent = nullptr);

    // Any thread. The image must stay valid while shared (it may wrap decoder memory).
    void offerFrame(const QImage &frame);
    // User-interface thread: the frame shown now (null before the first one).
    QImage currentFrame() const { return m_frame; }
    void clearFrame();

signals:
    void frameShown();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void takeOffered();

    QImage m_frame;
    QMutex m_slotMutex;
    QImage m_offered;
    bool m_deliveryPending = false;
};
