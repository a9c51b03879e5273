// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/CaptionFit.h"
#include "skin/SkinBitmap.h"

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QRegion>

#include <array>

// The skinned button of every window: one bitmap per look (normal, pressed, hovered, disabled),
// the caption drawn over it, push, check-box or radio behaviour, and an optional shape mask.
// It reports the look it paints: hovered() for the hot or pressed look, left() for the normal
// look and when the pointer leaves; both on every paint, not only on changes. A caption wider
// than its rectangle is fitted (narrower, smaller, at last elided with the full text as tooltip).
class SkinButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { Push = 0, CheckBox = 2, Radio = 4 };
    enum class DrawMode { Natural = 0, Stretch = 1, Tile = 2 };

    explicit SkinButton(QWidget *parent = nullptr, int id = 0);

    int id() const { return m_id; }

    Kind kind() const { return m_kind; }
    void setKind(Kind kind);

    // Radio buttons of one group among the same parent's buttons uncheck each other.
    int group() const { return m_group; }
    void setGroup(int group) { m_group = group; }

    // Loads the faces from the skin; a disabled face of None reuses the normal one. Sets the
    // natural draw mode and a focus inset of 0. A mask shapes the button: only its pixels that
    // are not pure white belong to it, and in the natural draw mode the button takes the mask's
    // size (its position is kept).
    void loadSkinBitmaps(vexa::SkinBitmap normal, vexa::SkinBitmap pressed, vexa::SkinBitmap hover,
                         vexa::SkinBitmap disabled, vexa::SkinBitmap mask = vexa::SkinBitmap::None);
    // One picture for every look (icons, digits, titles).
    void loadSkinBitmap(vexa::SkinBitmap face) { loadSkinBitmaps(face, face, face, face); }
    // The same with pictures at hand (a null disabled face reuses the normal one).
    void setSkinPixmaps(const QPixmap &normal, const QPixmap &pressed, const QPixmap &hover,
                        const QPixmap &disabled, const QImage &mask = QImage());
    // Normal, pressed, hovered and disabled face, as painted.
    std::array<QPixmap, 4> faces() const { return {m_normal, m_pressedFace, m_hoverFace, m_disabled}; }

    DrawMode drawMode() const { return m_drawMode; }
    void setDrawMode(DrawMode mode);
    int focusInset() const { return m_focusInset; }
    void setFocusInset(int inset);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor hotTextColor() const { return m_hotTextColor; }
    void setHotTextColor(const QColor &color);
    // 0: centred both ways on one line; otherwise these alignment flags, on one line.
    Qt::Alignment textFormat() const { return m_textFormat; }
    void setTextFormat(Qt::Alignment format);
    int textTopOffset() const { return m_textTopOffset; }
    void setTextTopOffset(int offset);

    bool isHover() const { return m_hover; }

    // The caption as drawn, and the rectangle it is drawn in (inside the focus inset).
    vexa::FittedCaption shownCaption() const;
    QRect captionRect() const;

    // Every horizontal run of pixels that are not pure white, one row high, united.
    static QRegion regionFromMask(const QImage &mask);

signals:
    void hovered(int id);
    void left(int id);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool hitButton(const QPoint &pos) const override;
    void nextCheckState() override;
    void checkStateSet() override;

private:
    void drawFace(QPainter &painter, const QPixmap &face);
    void uncheckGroup();

    int m_id = 0;
    Kind m_kind = Kind::Push;
    int m_group = 0;
    bool m_hover = false;
    bool m_pressed = false;
    QPixmap m_normal;
    QPixmap m_pressedFace;
    QPixmap m_hoverFace;
    QPixmap m_disabled;
    QRegion m_region;
    bool m_hasMask = false;
    DrawMode m_drawMode = DrawMode::Stretch;
    int m_focusInset = 0;
    QColor m_textColor;
    QColor m_hotTextColor;
    Qt::Alignment m_textFormat;
    int m_textTopOffset = 0;
    mutable vexa::CaptionFitCache m_fit;
};
