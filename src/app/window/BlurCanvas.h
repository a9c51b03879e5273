// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>
#include <vector>

class VideoView;

// A clear layer over one camera's picture: it frames the blur boxes of the picture shown (so that
// the owner sees them follow while the range plays) and, while drawing, takes a dragged box. The
// boxes are in the camera's picture pixels; the layer maps them through the view's zoom.
class BlurCanvas : public QWidget
{
    Q_OBJECT
public:
    struct Shown
    {
        int track = 0;
        QRect box;
        bool key = false; // drawn on this very picture
    };
    using BoxesAt = std::function<std::vector<Shown>(int camera, qint64 timeNs)>;

    BlurCanvas(VideoView *view, int camera, BoxesAt boxes);

    VideoView *view() const;
    int camera() const { return m_camera; }
    // The picture shown: its time in the recording (ns; -1 when unknown) and its size.
    qint64 pictureTimeNs() const;
    QSize pictureSize() const;

    void startDrawing(const QString &hint);
    void stopDrawing();
    bool isDrawing() const { return m_drawing; }
    // The box under a point of the view (its track), 0 for none.
    int trackAt(const QPoint &viewPos) const;
    // Picture pixels of a point of the view and back.
    QPointF toPicture(const QPointF &viewPos) const;
    QRectF toView(const QRect &pictureBox) const;

signals:
    void boxDrawn(int camera, qint64 timeNs, const QRect &pictureBox, int overTrack);
    void drawingEnded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<VideoView> m_view;
    int m_camera;
    BoxesAt m_boxes;
    bool m_drawing = false;
    QString m_hint;
    QPoint m_from, m_to;
    bool m_dragging = false;
};
