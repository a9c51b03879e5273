// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinButton.h"

#include "skin/SkinArt.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

using vexa::SkinArt;
using vexa::SkinBitmap;

// Mouse tracking delivers moves without a press, and hover is tracked in m_hover from those moves
// instead of Qt's hover events. Both caption colors start at the palette's ButtonText. When a
// radio becomes checked, its group's siblings are unchecked.
SkinButton::SkinButton(QWidget *parent, int id) : QAbstractButton(parent), m_id(id)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    const QColor buttonText = palette().color(QPalette::ButtonText);
    m_textColor = buttonText;
    m_hotTextColor = buttonText;
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        if (checked && m_kind == Kind::Radio)
            uncheckGroup();
    });
}

// Only Push is not checkable, so nextCheckState runs for the other kinds.
void SkinButton::setKind(Kind kind)
{
    m_kind = kind;
    setCheckable(kind != Kind::Push);
    update();
}

// SkinBitmap::None becomes a null pixmap, so a missing disabled face falls back to the normal one.
// The mask is loaded at ratio 1.0, so its region is in logical pixels.
void SkinButton::loadSkinBitmaps(SkinBitmap normal, SkinBitmap pressed, SkinBitmap hover, SkinBitmap disabled,
                                 SkinBitmap mask)
{
    auto load = [](SkinBitmap bitmap) {
        return bitmap != SkinBitmap::None ? SkinArt::bitmap(bitmap) : QPixmap();
    };
    setSkinPixmaps(load(normal), load(pressed), load(hover), load(disabled),
                   mask != SkinBitmap::None ? SkinArt::image(mask, 1.0) : QImage());
}

// Draw mode and focus inset are reset here, so setDrawMode and setFocusInset must be called after
// this. A mask also resizes the button to the mask's logical size. Without a mask, a previous mask
// is cleared.
void SkinButton::setSkinPixmaps(const QPixmap &normal, const QPixmap &pressed, const QPixmap &hover,
                                  const QPixmap &disabled, const QImage &mask)
{
    m_normal = normal;
    m_pressedFace = pressed;
    m_hoverFace = hover;
    m_disabled = disabled.isNull() ? normal : disabled;
    m_drawMode = DrawMode::Natural;
    m_focusInset = 0;
    m_hasMask = !mask.isNull();
    if (m_hasMask) {
        m_region = regionFromMask(mask);
        setMask(m_region);
        resize(mask.deviceIndependentSize().toSize());
    } else if (!m_region.isEmpty()) {
        m_region = QRegion();
        clearMask();
    }
    update();
}

void SkinButton::setDrawMode(DrawMode mode)
{
    if (m_drawMode == mode)
        return;
    m_drawMode = mode;
    update();
}

void SkinButton::setFocusInset(int inset) { m_focusInset = inset; }

void SkinButton::setTextColor(const QColor &color) { m_textColor = color; }

void SkinButton::setHotTextColor(const QColor &color) { m_hotTextColor = color; }

void SkinButton::setTextFormat(Qt::Alignment format) { m_textFormat = format; }

void SkinButton::setTextTopOffset(int offset) { m_textTopOffset = offset; }

// Pure white (alpha ignored) is outside the shape. Each row's runs of other colors become
// 1-px-tall rects. For example, a 5-px row where only x 2 and 3 are non-white yields QRect(2, y,
// 2, 1).
QRegion SkinButton::regionFromMask(const QImage &mask)
{
    QRegion region;
    if (mask.isNull())
        return region;
    const QImage image = mask.convertToFormat(QImage::Format_RGB32);
    const qreal ratio = mask.devicePixelRatio();
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int x = 0;
        while (x < image.width()) {
            while (x < image.width() && (line[x] & 0xFFFFFF) == 0xFFFFFF)
                ++x;
            const int start = x;
            while (x < image.width() && (line[x] & 0xFFFFFF) != 0xFFFFFF)
                ++x;
            if (x > start)
                region += QRect(start, y, x - start, 1);
        }
    }
    // Left and top edges are floored and right and bottom edges rounded. At ratio 2, device
    // columns 3..6 map to logical 1..3.
    if (ratio > 1.0) {
        // A high-density mask still shapes the button in logical pixels.
        QRegion logical;
        for (const QRect &r : region)
            logical += QRect(QPoint(int(r.left() / ratio), int(r.top() / ratio)),
                             QPoint(int((r.right() + 1) / ratio + 0.5) - 1, int((r.bottom() + 1) / ratio + 0.5) - 1));
        return logical;
    }
    return region;
}

// A null face falls back to the palette's Button color. Natural draws unscaled at the top left,
// clipped to the widget.
void SkinButton::drawFace(QPainter &painter, const QPixmap &face)
{
    const QRect area = rect();
    if (face.isNull()) {
        painter.fillRect(area, palette().color(QPalette::Button));
        return;
    }
    switch (m_drawMode) {
    case DrawMode::Natural:
        painter.save();
        painter.setClipRect(area);
        painter.drawPixmap(QPoint(0, 0), face);
        painter.restore();
        break;
    case DrawMode::Stretch:
        painter.drawPixmap(area, face);
        break;
    case DrawMode::Tile:
        painter.drawTiledPixmap(area, face);
        break;
    }
}

// The face is chosen by precedence: disabled, then down or checked, then hover (only if a hover
// face exists), then normal. If the normal face is null, the palette color is filled instead.
// hovered or left is emitted on every such repaint, not only on changes. Smooth scaling is enabled
// only for Stretch.
void SkinButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, m_drawMode == DrawMode::Stretch);
    QColor caption = m_textColor;

    if (!isEnabled()) {
        drawFace(painter, m_disabled);
    } else if (isDown() || isChecked()) {
        caption = m_hotTextColor;
        emit hovered(m_id);
        drawFace(painter, m_pressedFace);
    } else if (!m_normal.isNull()) {
        if (m_hover && !m_hoverFace.isNull()) {
            caption = m_hotTextColor;
            emit hovered(m_id);
            drawFace(painter, m_hoverFace);
        } else {
            emit left(m_id);
            drawFace(painter, m_normal);
        }
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Button));
    }

    if (hasFocus() && m_focusInset > 0) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(m_focusInset, m_focusInset, -m_focusInset, -m_focusInset);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }

    if (text().isEmpty())
        return;
    const QRect textRect = captionRect();
    const vexa::FittedCaption &fitted = m_fit.fit(text(), font(), textRect.width());
    // With no alignment set, the caption is centred.
    const Qt::Alignment align = m_textFormat == Qt::Alignment() ? Qt::AlignCenter : m_textFormat;
    painter.setFont(fitted.font);
    painter.setPen(caption);
    painter.drawText(textRect, int(align) | Qt::TextSingleLine, fitted.text);
}

// The rect is inset by the focus inset plus 2 on each side, so a width of 80 with no inset spans x
// 2..77 (width 76).
QRect SkinButton::captionRect() const
{
    return QRect(QPoint(m_focusInset + 2, m_textTopOffset), QPoint(width() - m_focusInset - 2 - 1, height() - 1));
}

vexa::FittedCaption SkinButton::shownCaption() const
{
    return m_fit.fit(text(), font(), captionRect().width());
}

// The full caption becomes the tooltip only when no tooltip is set and the fitted caption was
// elided.
bool SkinButton::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownCaption().elided) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), text(), this);
        return true;
    }
    return QAbstractButton::event(event);
}

void SkinButton::mousePressEvent(QMouseEvent *event)
{
    // A left press drops hover so the pressed face shows. m_pressed then keeps mouse moves from
    // restoring hover until release.
    if (event->button() == Qt::LeftButton) {
        m_hover = false;
        m_pressed = true;
    }
    QAbstractButton::mousePressEvent(event);
}

void SkinButton::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The second click of a double click is a click of its own.
    mousePressEvent(event);
}

void SkinButton::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed && !m_hover && rect().contains(event->position().toPoint())) {
        m_hover = true;
        update();
    }
    QAbstractButton::mouseMoveEvent(event);
}

// Hover stays off after release until the next mouse move sets it again.
void SkinButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    QAbstractButton::mouseReleaseEvent(event);
    update();
}

void SkinButton::leaveEvent(QEvent *event)
{
    emit left(m_id);
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void SkinButton::focusOutEvent(QFocusEvent *event)
{
    // A press in progress is cancelled so the button is not left showing as down.
    if (m_pressed) {
        m_pressed = false;
        setDown(false);
    }
    QAbstractButton::focusOutEvent(event);
}

bool SkinButton::hitButton(const QPoint &pos) const
{
    // With a mask, clicks on pixels outside the shape are ignored.
    return m_hasMask ? m_region.contains(pos) : rect().contains(pos);
}

void SkinButton::nextCheckState()
{
    // A radio button is checked by a click, never unchecked by one.
    if (m_kind == Kind::Radio)
        setChecked(true);
    else if (m_kind == Kind::CheckBox)
        setChecked(!isChecked());
}

void SkinButton::checkStateSet() { update(); }

void SkinButton::uncheckGroup()
{
    const QWidget *parent = parentWidget();
    if (!parent)
        return;
    // Exclusivity covers only direct SkinButton children of the same parent with the same group.
    // Unchecking them emits toggled(false), which the constructor's handler ignores.
    const auto siblings = parent->findChildren<SkinButton *>(Qt::FindDirectChildrenOnly);
    for (SkinButton *other : siblings) {
        if (other != this && other->m_kind == Kind::Radio && other->m_group == m_group && other->isChecked())
            other->setChecked(false);
    }
}
