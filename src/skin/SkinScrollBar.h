// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinScrollGeometry.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

namespace vexa {
class SkinTimer;
}

// A scroll bar painted from a skin of 9 x 3 square tiles (side s = skin width / 9): vertical up,
// down, thumb, track; horizontal left, right, thumb, track; corner; rows normal, hover, pressed.
// It keeps its own scroll state and reports what the user asks for with scrolled(code, position):
// line and page codes on a press and then by auto-repeat (500 ms, then every 100 ms), thumb
// track while the thumb is dragged and thumb position when it is let go.
class SkinScrollBar : public QWidget
{
    Q_OBJECT
public:
    SkinScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr, int id = 0);

    int id() const { return m_id; }
    Qt::Orientation orientation() const { return m_orientation; }

    void setSkin(const QPixmap &skin);
    int thickness() const { return m_thickness; }

    void setScrollState(const vexa::ScrollState &state, bool redraw = true);
    vexa::ScrollState scrollState() const { return m_state; }
    int trackPosition() const { return m_trackPosition; }
    bool isDragging() const { return m_dragging; }
    int hotPart() const { return m_hotPart; }
    int pressedPart() const { return m_pressedPart; }
    vexa::ScrollLayout layout() const;

    // Replaces the auto-repeat timer (tests step it by hand); the bar takes ownership.
    void setRepeatTimer(vexa::SkinTimer *timer);

    static constexpr int kRepeatDelay = 500;
    static constexpr int kRepeatInterval = 100;

signals:
    void scrolled(int code, int position);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    int along(const QPoint &point) const;
    QRect partRect(const vexa::ScrollLayout &layout, int code) const;
    void drawTile(QPainter &painter, const QRect &target, int column, int row) const;
    void drawThumb(QPainter &painter, const QRect &target, int row) const;
    void drawTrack(QPainter &painter, const QRect &target) const;
    void onRepeat();
    void hover(int coordinate);

    int m_id = 0;
    Qt::Orientation m_orientation;
    QPixmap m_skin;
    int m_thickness = 16;
    vexa::ScrollState m_state;
    int m_trackPosition = -1;
    bool m_dragging = false;
    int m_dragStartPoint = 0;
    int m_dragStartPosition = 0;
    int m_pressedPart = -1;
    bool m_repeating = false;
    int m_hotPart = -1;
    bool m_outside = false;
    int m_lastCoordinate = -1;
    QPointer<vexa::SkinTimer> m_timer;
};
