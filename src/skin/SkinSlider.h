// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include <QPixmap>
#include <QWidget>

// The horizontal slider of the main window and the configuration editor, painted from a
// channel strip (four rows: disabled fill, empty, filled, rest) and three thumb images
// (disabled, normal, dragged). It keeps the thumb position, which the user moves, apart from
// the fill position, which the owner sets to colour the channel up to a point.
//
// Reports: pressed() when the left button goes down (after any jump of the thumb), dragged()
// on every move while the thumb is dragged, released() when the button comes up with the
// thumb somewhere else than at the press, hovered() and left() for the pointer.
class SkinSlider : public QWidget
{
    Q_OBJECT
public:
    explicit SkinSlider(QWidget *parent = nullptr, int id = 0);

    int id() const { return m_id; }

    // The channel strip from the skin; the thumbs are the skin's slider thumbs (magenta pixels
    // are see-through). The widget's own size is set by the owner.
    void loadSliderBitmaps(vexa::SkinBitmap channel, int width, int height, int thumbWidth, int thumbHeight);
    void setSliderPixmaps(const QPixmap &channel, const QPixmap &thumbs, int width, int height, int thumbWidth,
                          int thumbHeight);

    // Range 0..n (n..0 when negative, 0..1 when 0); the selection is cut to it.
    void setSliderRange(int n);
    // Selection 0..n (n..0 when negative) cut to the range; turns the limit on.
    void setSliderSelection(int n);
    void setFillPosition(int position);
    // Ignored when unchanged, when disabled, or (with respectPress) while the button is down.
    void setThumbPosition(int position, bool respectPress);

    int thumbPosition() const { return m_thumbPosition; }
    int fillPosition() const { return m_fillPosition; }
    int rangeMinimum() const { return m_rangeMin; }
    int rangeMaximum() const { return m_rangeMax; }
    int selectionMinimum() const { return m_selMin; }
    int selectionMaximum() const { return m_selMax; }
    int channelLength() const { return m_channelLength; }
    int thumbWidth() const { return m_thumbWidth; }
    bool isDragging() const { return m_dragging; }
    bool isButtonDown() const { return m_buttonDown; }

    // The channel pixel of a position: (p - minimum) * channel length / range + thumb width / 2 + 1.
    int pixelOfPosition(int position) const;
    // The thumb's left edge for the current thumb position.
    int thumbPixel() const;

    // The whole control as it paints now.
    QImage compose(qreal dpr = 1.0) const;

signals:
    void hovered(int id);
    void pressed(int id);
    void released(int id);
    void dragged(int id);
    void left(int id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    int range() const { return m_rangeMax - m_rangeMin; }
    int clampToSelection(int position) const;
    void updatePixels();
    void endCapture();

    int m_id = 0;
    QPixmap m_channel;
    QPixmap m_thumbs[3];
    int m_width = 0;
    int m_height = 0;
    int m_thumbWidth = 0;
    int m_thumbHeight = 0;
    int m_channelLength = 1;
    int m_sourceWidth = 0;
    int m_rangeMin = 0;
    int m_rangeMax = 1;
    int m_selMin = 0;
    int m_selMax = 0;
    bool m_limit = false;
    int m_selStartPixel = 0;
    int m_selEndPixel = 0;
    int m_thumbPosition = 0;
    int m_fillPosition = 0;
    int m_fillPixel = 0;
    int m_pressPosition = 0;
    int m_dragOffset = 0;
    bool m_hoverTracking = false;
    bool m_dragging = false;
    bool m_buttonDown = false;
};
