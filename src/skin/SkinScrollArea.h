// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include <QPixmap>
#include <QPointer>
#include <QWidget>

class SkinScrollBar;
class QAbstractScrollArea;
class QScrollBar;

// Gives a scrollable widget (the long recording list) skinned scroll bars: the frame takes the
// target's place and parent, holds the target and shows a SkinScrollBar for each scroll bar
// the target would show, kept in step with the target's own (hidden) scroll bars both ways.
// Show, hide and place the frame, not the target, once attached; hiding or showing the target
// itself is followed by the frame. The frame deletes itself when the target is destroyed.
class SkinScrollArea : public QWidget
{
    Q_OBJECT
public:
    static SkinScrollArea *attachSkinScrollBars(vexa::SkinBitmap skin, QAbstractScrollArea *target);
    static SkinScrollArea *attachSkinScrollBars(const QPixmap &skin, QAbstractScrollArea *target);

    ~SkinScrollArea() override;

    QAbstractScrollArea *target() const { return m_target; }
    SkinScrollBar *verticalBar() const { return m_vertical; }
    SkinScrollBar *horizontalBar() const { return m_horizontal; }
    int thickness() const { return m_thickness; }
    // 0 none, 1 at the bottom left, 2 at the bottom right.
    int corner() const { return m_corner; }

    // Copies the target's scroll state into the skin bars and lays them out.
    void synchronise();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    SkinScrollArea(const QPixmap &skin, QAbstractScrollArea *target);
    void relayout();
    void onScrolled(SkinScrollBar *bar, QScrollBar *native, int code, int position);
    bool wants(Qt::Orientation orientation) const;

    QPixmap m_skin;
    int m_thickness = 16;
    QPointer<QAbstractScrollArea> m_target;
    // Identity only: events arrive while the target is half destroyed, when it is no longer a
    // scroll area and the guarded pointer must not be read.
    const QObject *m_watched = nullptr;
    SkinScrollBar *m_horizontal = nullptr;
    SkinScrollBar *m_vertical = nullptr;
    Qt::ScrollBarPolicy m_horizontalPolicy = Qt::ScrollBarAsNeeded;
    Qt::ScrollBarPolicy m_verticalPolicy = Qt::ScrollBarAsNeeded;
    bool m_busy = false;
    int m_corner = 0;
};
