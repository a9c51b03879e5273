// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinArtRenderer.h"

#include "skin/SkinBackgrounds.h"
#include "skin/SkinGlyphs.h"
#include "skin/SkinStyle.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <functional>

namespace vexa {

using glyphs::Glyph;

namespace {

// The order matches the four looks handed to faces: normal, hovered, pressed, disabled.
enum class FaceState { Normal, Hover, Pressed, Disabled };

enum class FaceStyle {
    Flat,      // icon only; a soft plate appears under the pointer (title bar, tool bar, list tools)
    FlatClose, // like Flat, with a red plate under the pointer
    Plate,     // raised plate with an icon (transport, speed steps)
    Dialog,    // raised plate for a caption (dialog buttons)
    Kind,      // filter toggle with an indicator icon at the left, caption after it
    KindOff,
    Option,    // radio-like option of the configuration editor; disabled marks the chosen one
    Title,     // caption plate of the camera titles
};

using Painter = std::function<void(QPainter &, const QSizeF &)>;

// size is the bitmap's logical size; paint is called with that same size in logical coordinates,
// whatever the device pixel ratio of the target.
struct Entry
{
    QSize size;
    Painter paint;
};

// Glyph colours per face state; the hover colour is near white and the disabled one dark grey.
const QColor kGlyphNormal(196, 201, 208);
const QColor kGlyphHover(244, 246, 248);
const QColor kGlyphDisabled(88, 90, 94);
const QColor kAccentColor = QColor(skin::kAccent);
const QColor kOrange(236, 120, 30);
const QColor kEventOrange(240, 130, 40);
const QColor kMotionGreen(132, 196, 72);

void raisedPlate(QPainter &p, const QRectF &r, double radius, int top, int bottom, const QColor &border,
                 const QColor &highlight)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(top, top, top + 3));
    g.setColorAt(1, QColor(bottom, bottom, bottom + 3));
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (highlight.alpha() > 0) {
        p.setPen(QPen(highlight, 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    }
}

QColor glyphColor(FaceState state)
{
    switch (state) {
    case FaceState::Normal:
        return kGlyphNormal;
    case FaceState::Hover:
        return kGlyphHover;
    case FaceState::Pressed:
        return kAccentColor;
    case FaceState::Disabled:
        return kGlyphDisabled;
    }
    // Reached only for a value outside the four enumerators.
    return kGlyphNormal;
}

// The glyph's box: square, centred, a share of the face's smaller side.
QRectF glyphBox(const QSizeF &size, double share, QPointF shift = {})
{
    // Example: a 30 by 30 face with share 0.72 gives a 21.6-pixel square at 4.2, 4.2; a pressed
    // face is shifted down by 1.
    const double side = std::min(size.width(), size.height()) * share;
    return QRectF((size.width() - side) / 2 + shift.x(), (size.height() - side) / 2 + shift.y(), side, side);
}

void paintFace(QPainter &p, const QSizeF &size, FaceStyle style, FaceState state, Glyph glyph, QColor accent)
{
    const QRectF r(QPointF(0, 0), size);
    const bool pressed = state == FaceState::Pressed;
    const QPointF shift = pressed ? QPointF(0, 1) : QPointF();
    QColor gc = glyphColor(state);
    // An invalid colour means the caller gave no accent, so the skin's accent is used instead.
    if (!accent.isValid())
        accent = kAccentColor;
    if (state == FaceState::Disabled)
        accent = kGlyphDisabled;

    switch (style) {
    case FaceStyle::Flat:
    case FaceStyle::FlatClose: {
        // Flat faces show no plate at rest or when disabled; only hover and press draw one.
        if (state == FaceState::Hover || pressed) {
            QColor plate = style == FaceStyle::FlatClose ? QColor(196, 52, 40, pressed ? 255 : 220)
                                                         : QColor(255, 255, 255, pressed ? 18 : 34);
            // A pressed plain flat face darkens with translucent black instead of a white veil;
            // the close style keeps its red plate, which is fully opaque when pressed.
            if (pressed && style == FaceStyle::Flat)
                plate = QColor(0, 0, 0, 110);
            p.setPen(QPen(QColor(255, 255, 255, pressed ? 20 : 46), 1));
            p.setBrush(plate);
            // The radius is a fifth of the smaller side: 3.6 for an 18-pixel title button.
            const double radius = std::min(size.width(), size.height()) / 5.0;
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        }
        // The close style's glyph turns white on its red plate when hovered or pressed.
        if (style == FaceStyle::FlatClose && state != FaceState::Disabled && state != FaceState::Normal)
            gc = Qt::white;
        // Faces up to 20 pixels high give the glyph a larger share so it stays legible: 18 pixels
        // give a 14.04-pixel glyph instead of 12.96 at 0.72.
        const double share = size.height() <= 20 ? 0.78 : 0.72;
        glyphs::drawGlyph(p, glyph, glyphBox(size, share, shift), gc, accent);
        break;
    }
    case FaceStyle::Plate: {
        const QRectF plate = r.adjusted(1, 1, -1, -1);
        // A transport face of 36 by 39 gets a radius of 8.
        const double radius = std::min(size.width(), size.height()) / 4.5;
        switch (state) {
        case FaceState::Normal:
            raisedPlate(p, plate, radius, 70, 46, QColor(18, 18, 18), QColor(255, 255, 255, 30));
            break;
        case FaceState::Hover:
            raisedPlate(p, plate, radius, 84, 56, QColor(18, 18, 18), QColor(255, 255, 255, 50));
            // Hover adds an accent ring at alpha 120, one and a half pixels inside the plate, and
            // turns the glyph white.
            p.setPen(QPen(QColor(kAccentColor.red(), kAccentColor.green(), kAccentColor.blue(), 120), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(plate.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
            gc = Qt::white;
            break;
        case FaceState::Pressed:
            // Pressed plates run darker at the top than at the bottom, the reverse of the raised
            // look, and pass a transparent highlight so none is drawn.
            raisedPlate(p, plate, radius, 30, 44, QColor(10, 10, 10), QColor(0, 0, 0, 0));
            break;
        case FaceState::Disabled:
            raisedPlate(p, plate, radius, 50, 44, QColor(30, 30, 30), QColor(0, 0, 0, 0));
            break;
        }
        // Play and pause get a larger glyph than the other transport icons.
        const double share = (glyph == Glyph::Play || glyph == Glyph::Pause) ? 0.62 : 0.56;
        // Glyph None leaves only the plate, as for the speed label.
        if (glyph != Glyph::None)
            glyphs::drawGlyph(p, glyph, glyphBox(size, share, shift), gc, accent);
        break;
    }
    case FaceStyle::Dialog: {
        const QRectF plate = r.adjusted(1, 1, -1, -1);
        // Dialog plates have a fixed corner radius whatever their size, and no glyph is drawn on
        // them.
        const double radius = 4;
        switch (state) {
        case FaceState::Normal:
            raisedPlate(p, plate, radius, 74, 52, QColor(16, 16, 16), QColor(255, 255, 255, 34));
            break;
        case FaceState::Hover:
            raisedPlate(p, plate, radius, 86, 60, QColor(16, 16, 16), QColor(255, 255, 255, 50));
            // The hover ring uses a fixed orange at alpha 150 rather than the accent colour.
            p.setPen(QPen(QColor(236, 88, 0, 150), 1));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(plate.adjusted(1.5, 1.5, -1.5, -1.5), radius - 1, radius - 1);
            break;
        case FaceState::Pressed:
            raisedPlate(p, plate, radius, 32, 46, QColor(8, 8, 8), QColor(0, 0, 0, 0));
            break;
        case FaceState::Disabled:
            raisedPlate(p, plate, radius, 52, 46, QColor(30, 30, 30), QColor(0, 0, 0, 0));
            break;
        }
        break;
    }
    case FaceStyle::Kind:
    case FaceStyle::KindOff: {
        const bool on = style == FaceStyle::Kind;
        // The base grey is 58 when hovered, 26 when pressed and 40 otherwise; the gradient runs
        // from base + 6 to base - 6, so from 46 to 34 at rest.
        const int base = state == FaceState::Hover ? 58 : pressed ? 26 : 40;
        raisedPlate(p, r.adjusted(0.5, 0.5, -0.5, -0.5), 4, base + 6, base - 6,
                    on ? QColor(accent.red(), accent.green(), accent.blue(), 150) : QColor(20, 20, 20),
                    QColor(255, 255, 255, 20));
        // When off, the indicator is drawn in flat grey instead of the kind's colour.
        const QColor icon = on ? accent : QColor(96, 98, 102);
        // The indicator is a 13-pixel square 3.5 pixels from the left and centred vertically: at
        // height 23 it starts at y 5.
        glyphs::drawGlyph(p, glyph, QRectF(3.5, (size.height() - 13) / 2, 13, 13), icon, icon);
        break;
    }
    case FaceStyle::Option: {
        if (state == FaceState::Hover || pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, pressed ? 14 : 26));
            p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        // The radio ring sits 10 pixels from the left, leaving the rest of the face free.
        const QPointF centre(10, size.height() / 2);
        // In this style the disabled look stands for the chosen option, which gets the accent ring
        // and the inner dot.
        const bool chosen = state == FaceState::Disabled;
        const QColor ring = chosen ? kAccentColor : state == FaceState::Normal ? QColor(120, 124, 130)
                                                                                : QColor(210, 214, 220);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(ring, 1.6));
        p.setBrush(QColor(24, 24, 24));
        p.drawEllipse(centre, 5.5, 5.5);
        // A pressed option shows the dot too, before it becomes the chosen one.
        if (chosen || pressed) {
            p.setPen(Qt::NoPen);
            p.setBrush(kAccentColor);
            p.drawEllipse(centre, 3, 3);
        }
        break;
    }
    case FaceStyle::Title: {
        const QRectF plate = r.adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient g(plate.topLeft(), plate.bottomLeft());
        g.setColorAt(0, QColor(34, 35, 38));
        g.setColorAt(1, QColor(22, 23, 25));
        p.setPen(QPen(QColor(70, 72, 76), 1));
        p.setBrush(g);
        // A radius of height / 2.2 rounds the ends into a pill. The accent dot sits at height / 2
        // + 1 across: 14, 13 for the 26-pixel camera title.
        p.drawRoundedRect(plate, size.height() / 2.2, size.height() / 2.2);
        p.setPen(Qt::NoPen);
        p.setBrush(kAccentColor);
        p.drawEllipse(QPointF(size.height() / 2 + 1, size.height() / 2), 2.2, 2.2);
        break;
    }
    }
}

// Seven segments per digit: a, b, c, d, e, f, g.
void paintDigit(QPainter &p, const QSizeF &size, int digit)
{
    // Bit i of an entry lights segs[i], in the a to g order built below.
    static const int kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    const QRectF r(QPointF(0, 0), size);
    QLinearGradient well(r.topLeft(), r.bottomLeft());
    well.setColorAt(0, QColor(14, 16, 18));
    well.setColorAt(1, QColor(22, 24, 27));
    p.setPen(QPen(QColor(60, 62, 66), 1));
    p.setBrush(well);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);

    const double w = size.width(), h = size.height();
    const double t = 6.0;                      // segment thickness
    // Margins are 9 on the sides and 10 at the top and bottom; mid divides the upper and lower
    // vertical segments.
    const double left = 9, right = w - 9, top = 10, bottom = h - 10, mid = h / 2;
    const double slant = 3.0;                  // italic lean, in pixels over the height
    // Shifts x by the slant, scaled by the distance from mid. At y 10 in a 74-pixel digit that is
    // 3 * 27 / 37, about 2.2 pixels to the right; points below mid shift to the left.
    auto lean = [&](QPointF pt) { return QPointF(pt.x() + slant * (mid - pt.y()) / (h / 2), pt.y()); };
    auto horizontal = [&](double y) {
        // Each horizontal segment is a hexagon t thick with pointed ends, kept a pixel clear of
        // the verticals.
        return QPolygonF({lean({left + t / 2 + 1, y}), lean({left + t + 1, y - t / 2}), lean({right - t - 1, y - t / 2}),
                          lean({right - t / 2 - 1, y}), lean({right - t - 1, y + t / 2}), lean({left + t + 1, y + t / 2})});
    };
    auto vertical = [&](double x, double y0, double y1) {
        // Each vertical segment is a hexagon from y0 to y1, pointed at both ends and a pixel short
        // of each, so adjoining segments do not touch.
        return QPolygonF({lean({x, y0 + 1}), lean({x + t / 2, y0 + t / 2 + 1}), lean({x + t / 2, y1 - t / 2 - 1}),
                          lean({x, y1 - 1}), lean({x - t / 2, y1 - t / 2 - 1}), lean({x - t / 2, y0 + t / 2 + 1})});
    };
    // Order a to g: top, upper right, lower right, bottom, lower left, upper left, middle.
    const QPolygonF segs[7] = {horizontal(top),
                               vertical(right - t / 2, top, mid),
                               vertical(right - t / 2, mid, bottom),
                               horizontal(bottom),
                               vertical(left + t / 2, mid, bottom),
                               vertical(left + t / 2, top, mid),
                               horizontal(mid)};
    // Digits outside 0 to 9 are clamped, so 12 draws 9 and -1 draws 0.
    const int lit = kSegments[std::clamp(digit, 0, 9)];
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 7; ++i) {
        const bool on = lit & (1 << i);
        // Unlit segments are still drawn in a dim colour, so the whole figure shows faintly behind
        // the lit ones.
        p.setBrush(on ? kAccentColor : QColor(32, 38, 42));
        p.drawPolygon(segs[i]);
    }
}

// Six 16 x 20 icons of one recording kind, on the list's row colours:
// even, odd, even current, odd current, even selected, odd selected.
void paintKindStrip(QPainter &p, Glyph glyph, const QColor &color)
{
    // Cells are 16 wide, so six of them fill the 96-pixel strip the table registers. Their
    // backgrounds are the recording list's row colours, so each icon blends into its row.
    for (int i = 0; i < 6; ++i) {
        const QRectF cell(i * 16, 0, 16, 20);
        const bool selected = i >= 4;
        const bool current = i == 2 || i == 3;
        const QColor back = selected ? QColor(112, 112, 112) : (i % 2 == 1) ? QColor(51, 51, 51) : QColor(0, 0, 0);
        p.fillRect(cell, back);
        QColor c = color;
        // Ordinary rows dim the kind colour, current rows keep it and selected rows brighten it.
        if (!current && !selected)
            c = c.darker(135);
        if (selected)
            c = c.lighter(125);
        // The glyph is a 12-pixel square inset 2 from the cell's left and 4 from its top.
        glyphs::drawGlyph(p, glyph, QRectF(cell.left() + 2, 4, 12, 12), c, c);
    }
}

// 9 x 3 tiles of side s: vertical up, down, thumb, track; horizontal left, right, thumb, track;
// corner (row 0: vertical bar on the right, row 1: on the left). Rows: normal, hover, pressed.
void paintScrollSkin(QPainter &p, int s)
{
    const QColor trackColor(24, 24, 24);
    for (int row = 0; row < 3; ++row) {
        // Grey level per row: 70 normal, 96 hovered, 54 pressed.
        const int shade = row == 0 ? 70 : row == 1 ? 96 : 54;
        for (int col = 0; col < 9; ++col) {
            const QRectF tile(col * s, row * s, s, s);
            const bool horizontal = col >= 4 && col < 8;
            // Kinds 0 and 1 are the arrows, 2 the thumb and 3 the track, in both the vertical and
            // the horizontal group.
            const int kind = col % 4;
            // Every tile first gets the track colour as its base.
            p.fillRect(tile, trackColor);
            if (col == 8) {
                // The corner tile is plain grey with nothing drawn on it.
                p.fillRect(tile, QColor(30, 30, 30));
                continue;
            }
            if (kind == 3) {
                // track: a faint groove along the bar
                p.setPen(QPen(QColor(36, 36, 36), 1));
                if (horizontal)
                    p.drawLine(QPointF(tile.left(), tile.center().y()), QPointF(tile.right(), tile.center().y()));
                else
                    p.drawLine(QPointF(tile.center().x(), tile.top()), QPointF(tile.center().x(), tile.bottom()));
                continue;
            }
            if (kind == 2) {
                // thumb: rounded ends live in the first and last 3 pixels, the middle repeats
                const QRectF body = horizontal ? tile.adjusted(0.5, 3, -0.5, -3) : tile.adjusted(3, 0.5, -3, -0.5);
                p.setPen(Qt::NoPen);
                // Pressed thumbs take a darkened accent; the others a grey 20 above the row's
                // shade with a touch more blue.
                p.setBrush(row == 2 ? kAccentColor.darker(130) : QColor(shade + 20, shade + 20, shade + 24));
                p.drawRoundedRect(body, 3, 3);
                continue;
            }
            const Glyph glyph = horizontal ? Glyph::None : (kind == 0 ? Glyph::ChevronUp : Glyph::ChevronDown);
            const QColor arrow = row == 2 ? kAccentColor : row == 1 ? QColor(235, 235, 235) : QColor(150, 154, 160);
            // Horizontal arrows reuse ChevronUp, rotated about the tile centre: -90 degrees points
            // it left for kind 0, +90 points it right for kind 1.
            if (horizontal) {
                p.save();
                p.translate(tile.center());
                p.rotate(kind == 0 ? -90 : -90 + 180);
                glyphs::drawGlyph(p, Glyph::ChevronUp, QRectF(-s / 2.0, -s / 2.0, s, s), arrow);
                p.restore();
            } else {
                glyphs::drawGlyph(p, glyph, tile, arrow);
            }
        }
    }
}

// The graph's bookmark markers and their masks: a flag on a staff (bookmark) or a small
// downward notch on a dotted staff (empty).
void paintMarker(QPainter &p, const QSizeF &size, bool bookmark, int look)
{
    // Half the width rounded down, 6 for a 13-pixel marker, so the staff lands on a whole pixel
    // column.
    const double cx = std::floor(size.width() / 2.0);
    // Look 2 is a mask: a white ground with black where the marker stands. The bookmark mask
    // covers a 3-pixel staff and an 8 by 10 flag; the empty one covers the staff and an 11 by 7
    // block over the notch.
    if (look == 2) {
        p.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        if (bookmark) {
            p.drawRect(QRectF(cx - 1, 0, 3, size.height()));
            p.drawRect(QRectF(cx - 1, 0, 8, 10));
        } else {
            p.drawRect(QRectF(cx - 1, 0, 3, size.height()));
            p.drawRect(QRectF(cx - 5, 0, 11, 7));
        }
        return;
    }
    const bool hot = look == 1;
    // Antialiasing is off so edges stay on whole pixels, matching the square-edged mask.
    p.setRenderHint(QPainter::Antialiasing, false);
    if (bookmark) {
        const QColor flag = hot ? QColor(255, 150, 50) : QColor(236, 104, 16);
        p.fillRect(QRectF(cx, 0, 1, size.height()), hot ? QColor(255, 214, 170) : QColor(236, 104, 16));
        p.fillRect(QRectF(cx - 1, 0, 1, size.height()), QColor(0, 0, 0, 0));
        // The pennant is 7 wide and 10 tall, with a 2-pixel notch cut into its free edge at y 5.
        QPolygonF pennant({{cx, 0}, {cx + 7, 0}, {cx + 5, 5}, {cx + 7, 10}, {cx, 10}});
        p.setPen(Qt::NoPen);
        p.setBrush(flag);
        p.drawPolygon(pennant);
        // Darker columns left of the staff, and right of it below the flag, form the outline.
        p.fillRect(QRectF(cx - 1, 0, 1, size.height()), flag.darker(160));
        p.fillRect(QRectF(cx + 1, 10, 1, size.height() - 10), flag.darker(160));
    } else {
        const QColor tick = hot ? QColor(230, 232, 236) : QColor(120, 124, 130);
        // A dotted staff from y 8 down: 2 pixels on, 1 off.
        for (int y = 8; y < size.height(); y += 3)
            p.fillRect(QRectF(cx, y, 1, 2), tick);
        p.setPen(Qt::NoPen);
        p.setBrush(tick);
        // The notch is a downward triangle 11 wide, with its tip at y 6.5.
        p.drawPolygon(QPolygonF({{cx - 5, 0}, {cx + 6, 0}, {cx + 0.5, 6.5}}));
        if (hot) {
            // Hovering adds faint columns on either side of the staff.
            p.fillRect(QRectF(cx - 1, 8, 1, size.height() - 8), QColor(230, 232, 236, 90));
            p.fillRect(QRectF(cx + 1, 8, 1, size.height() - 8), QColor(230, 232, 236, 90));
        }
    }
}

// Three 8-pixel thumbs: disabled, normal, dragged.
void paintThumbs(QPainter &p, const QSizeF &size)
{
    // Each thumb is a third of the width: 8 of the registered 24.
    const double w = size.width() / 3.0, h = size.height();
    const QColor fills[3] = {QColor(92, 92, 96), QColor(214, 218, 224), kAccentColor};
    for (int i = 0; i < 3; ++i) {
        // Each cell is inset by half a pixel and made one pixel smaller, so the 1-pixel border
        // stays inside its third.
        const QRectF r(i * w + 0.5, 0.5, w - 1, h - 1);
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, fills[i].lighter(118));
        g.setColorAt(1, fills[i].darker(118));
        p.setPen(QPen(QColor(12, 12, 12), 1));
        p.setBrush(g);
        p.drawRoundedRect(r, 2.5, 2.5);
        p.setPen(QPen(i == 0 ? QColor(70, 70, 74) : QColor(40, 40, 44), 1));
        // A grip line runs down the middle, 4 pixels clear of the top and bottom.
        p.drawLine(QPointF(i * w + w / 2, 4), QPointF(i * w + w / 2, h - 4));
    }
}

// Four rows, each as high as the thumb, each stretched by the slider: 0 disabled fill, 1 empty
// or out-of-range channel, 2 filled part, 3 rest of the channel. Only the groove is painted, so
// the window's background shows around it.
void paintChannel(QPainter &p, const QSizeF &size)
{
    // Rows are a quarter of the height: 14 for the registered 56, which matches the thumb's
    // height.
    const double rowH = size.height() / 4.0;
    const QColor grooves[4][2] = {{QColor(100, 100, 104), QColor(76, 76, 80)},
                                  {QColor(22, 22, 22), QColor(34, 34, 34)},
                                  {kAccentColor.lighter(112), kAccentColor.darker(125)},
                                  {QColor(14, 14, 14), QColor(48, 48, 50)}};
    for (int row = 0; row < 4; ++row) {
        // The 5-pixel groove is centred in its row: row 0's groove starts at 4.5.
        const double top = row * rowH + rowH / 2 - 2.5;
        const QRectF groove(0, top, size.width(), 5);
        QLinearGradient g(groove.topLeft(), groove.bottomLeft());
        g.setColorAt(0, grooves[row][0]);
        g.setColorAt(1, grooves[row][1]);
        p.fillRect(groove, g);
        // A dark line above and a faint light line below give the groove its sunken look.
        p.fillRect(QRectF(0, top - 1, size.width(), 1), QColor(0, 0, 0, 120));
        p.fillRect(QRectF(0, top + 5, size.width(), 1), QColor(255, 255, 255, 22));
    }
}

using B = SkinBitmap;

// The art of each bitmap of the table: its size and how it is painted.
class BitmapTable
{
public:
    BitmapTable() { build(); }
    const Entry *find(SkinBitmap bitmap) const
    {
        // Lookup is by bitmap number, so None or any bitmap without art gives null.
        auto it = m_entries.constFind(skinBitmapNumber(bitmap));
        return it == m_entries.cend() ? nullptr : &it.value();
    }

private:
    void add(SkinBitmap bitmap, QSize size, Painter paint)
    {
        // Each number may be registered once; the assert checks this only in debug builds.
        Q_ASSERT(!m_entries.contains(skinBitmapNumber(bitmap)));
        m_entries.insert(skinBitmapNumber(bitmap), Entry{size, std::move(paint)});
    }

    // A button's looks: normal, hovered, pressed, disabled; None leaves a look out (the button
    // reuses its normal one).
    void faces(QSize size, FaceStyle style, Glyph glyph, const std::array<SkinBitmap, 4> &looks,
               QColor accent = QColor())
    {
        // states[i] is the state painted for looks[i].
        const FaceState states[] = {FaceState::Normal, FaceState::Hover, FaceState::Pressed,
                                    FaceState::Disabled};
        for (size_t i = 0; i < looks.size(); ++i) {
            // None entries are skipped, leaving no art for that look.
            if (looks[i] == SkinBitmap::None)
                continue;
            const FaceState state = states[i];
            add(looks[i], size,
                [=](QPainter &p, const QSizeF &s) { paintFace(p, s, style, state, glyph, accent); });
        }
    }

    void build()
    {
        // Shared sizes of the tool bar, title bar and transport buttons.
        const QSize tool(30, 30), title(18, 18), transport(36, 39);
        // Main window title bar and tool bar.
        faces(title, FaceStyle::FlatClose, Glyph::Close, {B::Exit, B::ExitHovered, B::ExitPressed, B::None});
        faces(title, FaceStyle::Flat, Glyph::Minimise,
              {B::Minimise, B::MinimiseHovered, B::MinimisePressed, B::MinimiseDisabled});
        faces(tool, FaceStyle::Flat, Glyph::Folder,
              {B::ChooseSource, B::ChooseSourceHovered, B::ChooseSourcePressed, B::ChooseSourceDisabled});
        faces(tool, FaceStyle::Flat, Glyph::Copy,
              {B::CopyRecording, B::CopyRecordingHovered, B::CopyRecordingPressed, B::CopyRecordingDisabled});
        faces(tool, FaceStyle::Flat, Glyph::Map, {B::Map, B::MapHovered, B::MapPressed, B::MapDisabled},
              kOrange);
        faces(tool, FaceStyle::Flat, Glyph::Camera,
              {B::Capture, B::CaptureHovered, B::CapturePressed, B::CaptureDisabled});
        faces(tool, FaceStyle::Flat, Glyph::Printer,
              {B::Print, B::PrintHovered, B::PrintPressed, B::PrintDisabled});
        faces(tool, FaceStyle::Flat, Glyph::FullScreen,
              {B::FullScreen, B::FullScreenHovered, B::FullScreenPressed, B::FullScreenDisabled});
        faces(tool, FaceStyle::Flat, Glyph::Gear,
              {B::Settings, B::SettingsHovered, B::SettingsPressed, B::SettingsDisabled});
        faces(tool, FaceStyle::Flat, Glyph::About, {B::About, B::AboutHovered, B::AboutPressed, B::None});
        // Transport strip.
        faces(transport, FaceStyle::Plate, Glyph::PrevFile,
              {B::PreviousFile, B::PreviousFileHovered, B::PreviousFilePressed, B::PreviousFileDisabled});
        faces(transport, FaceStyle::Plate, Glyph::PrevBookmark,
              {B::PreviousBookmark, B::PreviousBookmarkHovered, B::PreviousBookmarkPressed,
               B::PreviousBookmarkDisabled},
              kOrange);
        faces(transport, FaceStyle::Plate, Glyph::StepBack,
              {B::StepBack, B::StepBackHovered, B::StepBackPressed, B::StepBackDisabled});
        faces(transport, FaceStyle::Plate, Glyph::Play,
              {B::Play, B::PlayHovered, B::PlayPressed, B::PlayDisabled});
        faces(transport, FaceStyle::Plate, Glyph::Pause,
              {B::Pause, B::PauseHovered, B::PausePressed, B::PauseDisabled});
        faces(transport, FaceStyle::Plate, Glyph::StepForward,
              {B::StepForward, B::StepForwardHovered, B::StepForwardPressed, B::StepForwardDisabled});
        faces(transport, FaceStyle::Plate, Glyph::NextBookmark,
              {B::NextBookmark, B::NextBookmarkHovered, B::NextBookmarkPressed, B::NextBookmarkDisabled},
              kOrange);
        faces(transport, FaceStyle::Plate, Glyph::NextFile,
              {B::NextFile, B::NextFileHovered, B::NextFilePressed, B::NextFileDisabled});
        faces(QSize(25, 25), FaceStyle::Flat, Glyph::Speaker,
              {B::SoundOn, B::SoundOnHovered, B::SoundOnPressed, B::None});
        faces(QSize(25, 25), FaceStyle::Flat, Glyph::SpeakerMuted, {B::Muted, B::None, B::None, B::None},
              QColor(230, 70, 50));
        faces(QSize(23, 21), FaceStyle::Plate, Glyph::Minus,
              {B::Slower, B::SlowerHovered, B::SlowerPressed, B::SlowerDisabled});
        faces(QSize(23, 21), FaceStyle::Plate, Glyph::Plus,
              {B::Faster, B::FasterHovered, B::FasterPressed, B::FasterDisabled});
        faces(QSize(32, 21), FaceStyle::Plate, Glyph::None,
              {B::SpeedLabel, B::SpeedLabelHovered, B::SpeedLabelPressed, B::SpeedLabelDisabled});
        // Recording list tools.
        faces(QSize(48, 23), FaceStyle::Kind, Glyph::KindNormal,
              {B::NormalKindOn, B::NormalKindOnHovered, B::NormalKindOnPressed, B::None});
        faces(QSize(48, 23), FaceStyle::KindOff, Glyph::KindNormal,
              {B::NormalKindOff, B::NormalKindOffHovered, B::NormalKindOffPressed, B::None});
        faces(QSize(64, 23), FaceStyle::Kind, Glyph::KindEvent,
              {B::EventKindOn, B::EventKindOnHovered, B::EventKindOnPressed, B::None}, kEventOrange);
        faces(QSize(64, 23), FaceStyle::KindOff, Glyph::KindEvent,
              {B::EventKindOff, B::EventKindOffHovered, B::EventKindOffPressed, B::None}, kEventOrange);
        faces(QSize(48, 23), FaceStyle::Kind, Glyph::KindMotion,
              {B::MotionKindOn, B::MotionKindOnHovered, B::MotionKindOnPressed, B::None}, kMotionGreen);
        faces(QSize(48, 23), FaceStyle::KindOff, Glyph::KindMotion,
              {B::MotionKindOff, B::MotionKindOffHovered, B::MotionKindOffPressed, B::None}, kMotionGreen);
        faces(QSize(27, 26), FaceStyle::Flat, Glyph::SortOldestFirst,
              {B::OldestFirst, B::OldestFirstHovered, B::OldestFirstPressed, B::OldestFirstDisabled});
        faces(QSize(27, 26), FaceStyle::Flat, Glyph::SortNewestFirst,
              {B::NewestFirst, B::NewestFirstHovered, B::NewestFirstPressed, B::NewestFirstDisabled});
        faces(QSize(27, 27), FaceStyle::Flat, Glyph::Memo,
              {B::Memo, B::MemoHovered, B::MemoPressed, B::MemoDisabled}, kOrange);
        faces(QSize(146, 26), FaceStyle::Title, Glyph::None, {B::CameraTitle, B::None, B::None, B::None});
        faces(QSize(104, 18), FaceStyle::Title, Glyph::None, {B::Camera2Title, B::None, B::None, B::None});
        // Dialog buttons.
        faces(QSize(80, 30), FaceStyle::Dialog, Glyph::None,
              {B::DialogButton, B::DialogButtonHovered, B::DialogButtonPressed, B::None});
        faces(QSize(60, 20), FaceStyle::Dialog, Glyph::None,
              {B::SmallDialogButton, B::SmallDialogButtonHovered, B::SmallDialogButtonPressed, B::None});
        // Second video window (18 pixels in its title strip, 26 when enlarged) and large map.
        faces(title, FaceStyle::Flat, Glyph::ChevronDown, {B::Fold, B::FoldHovered, B::FoldPressed, B::None});
        faces(QSize(26, 26), FaceStyle::Flat, Glyph::ChevronDown,
              {B::FoldEnlarged, B::FoldEnlargedHovered, B::FoldEnlargedPressed, B::None});
        faces(title, FaceStyle::Flat, Glyph::ChevronUp,
              {B::Unfold, B::UnfoldHovered, B::UnfoldPressed, B::None});
        faces(title, FaceStyle::Flat, Glyph::Enlarge,
              {B::Enlarge, B::EnlargeHovered, B::EnlargePressed, B::EnlargeDisabled});
        faces(QSize(26, 26), FaceStyle::FlatClose, Glyph::Close,
              {B::CloseOrShrink, B::CloseOrShrinkHovered, B::CloseOrShrinkPressed, B::CloseOrShrinkDisabled});
        faces(QSize(26, 26), FaceStyle::Flat, Glyph::LockClosed,
              {B::Locked, B::LockedHovered, B::LockedPressed, B::None});
        faces(QSize(26, 26), FaceStyle::Flat, Glyph::LockOpen,
              {B::Unlocked, B::UnlockedHovered, B::UnlockedPressed, B::None});
        // Configuration editor.
        faces(QSize(26, 20), FaceStyle::Flat, Glyph::Folder,
              {B::ChooseFolder, B::ChooseFolderHovered, B::ChooseFolderPressed, B::None});
        faces(QSize(15, 20), FaceStyle::Flat, Glyph::ClockSet,
              {B::ClockSet, B::ClockSetHovered, B::ClockSetPressed, B::None});
        faces(QSize(15, 20), FaceStyle::Flat, Glyph::Clock,
              {B::ClockNotSet, B::ClockNotSetHovered, B::ClockNotSetPressed, B::None});
        faces(QSize(76, 20), FaceStyle::Option, Glyph::None,
              {B::Option, B::OptionHovered, B::OptionPressed, B::OptionDisabled});

        // Message and loading icons.
        const QSize icon(56, 56);
        add(B::InformationIcon, icon, [](QPainter &p, const QSizeF &s) {
            glyphs::drawGlyph(p, Glyph::Information, QRectF(4, 4, s.width() - 8, s.height() - 8), kAccentColor);
        });
        add(B::LoadingIcon, icon, [](QPainter &p, const QSizeF &s) {
            glyphs::drawGlyph(p, Glyph::Hourglass, QRectF(6, 4, s.width() - 12, s.height() - 8), kGlyphNormal,
                              kAccentColor);
        });
        add(B::WarningIcon, icon, [](QPainter &p, const QSizeF &s) {
            glyphs::drawGlyph(p, Glyph::Warning, QRectF(3, 3, s.width() - 6, s.height() - 6), kEventOrange);
        });
        add(B::QuestionIcon, icon, [](QPainter &p, const QSizeF &s) {
            glyphs::drawGlyph(p, Glyph::Question, QRectF(4, 4, s.width() - 8, s.height() - 8), kMotionGreen);
        });

        // Each of the ten speed digits is registered under speedDigitBitmap(d), and each lambda
        // keeps its own copy of d.
        for (int d = 0; d <= 9; ++d)
            add(speedDigitBitmap(d), QSize(44, 74),
                [d](QPainter &p, const QSizeF &s) { paintDigit(p, s, d); });

        // Strip painters ignore the size they are given and use fixed cells, so the registered
        // sizes must stay 6 × 16 by 20 and 9 × 14 by 3 × 14 to match what they draw.
        add(B::NormalKindIcons, QSize(96, 20),
            [](QPainter &p, const QSizeF &) { paintKindStrip(p, Glyph::KindNormal, kAccentColor); });
        add(B::EventKindIcons, QSize(96, 20),
            [](QPainter &p, const QSizeF &) { paintKindStrip(p, Glyph::KindEvent, kEventOrange); });
        add(B::MotionKindIcons, QSize(96, 20),
            [](QPainter &p, const QSizeF &) { paintKindStrip(p, Glyph::KindMotion, kMotionGreen); });
        add(B::ScrollBarTiles, QSize(9 * 14, 3 * 14),
            [](QPainter &p, const QSizeF &) { paintScrollSkin(p, 14); });

        // Markers 13 wide put the staff at column 6.
        const QSize marker(13, 44);
        add(B::BookmarkMarker, marker, [](QPainter &p, const QSizeF &s) { paintMarker(p, s, true, 0); });
        add(B::BookmarkMarkerHovered, marker,
            [](QPainter &p, const QSizeF &s) { paintMarker(p, s, true, 1); });
        add(B::BookmarkMarkerMask, marker, [](QPainter &p, const QSizeF &s) { paintMarker(p, s, true, 2); });
        add(B::EmptyMarker, marker, [](QPainter &p, const QSizeF &s) { paintMarker(p, s, false, 0); });
        add(B::EmptyMarkerHovered, marker, [](QPainter &p, const QSizeF &s) { paintMarker(p, s, false, 1); });
        add(B::EmptyMarkerMask, marker, [](QPainter &p, const QSizeF &s) { paintMarker(p, s, false, 2); });

        // 24 wide for three 8-pixel thumbs, and 14 high.
        add(B::SliderThumbs, QSize(24, 14), paintThumbs);
        // Four rows of 14, each as high as the thumb; the width sets the channel's length.
        add(B::PositionSliderChannel, QSize(715 + 8, 4 * 14), paintChannel);
        add(B::ValueSliderChannel, QSize(80 + 8, 4 * 14), paintChannel);
        add(B::SettingsSliderChannel, QSize(170 + 8, 4 * 14), paintChannel);

        // The message, notice and loading boxes share one background painter at their own sizes.
        add(B::MainWindowBackground, QSize(1024, 700), backgrounds::paintMainWindow);
        add(B::MessageBoxBackground, QSize(364, 168), backgrounds::paintMessageBox);
        add(B::NoticeBoxBackground, QSize(364, 139), backgrounds::paintMessageBox);
        add(B::LoadingWindowBackground, QSize(364, 168), backgrounds::paintMessageBox);
        add(B::SecondVideoBackground, QSize(224, 186), backgrounds::paintSecondVideo);
        add(B::SecondVideoEnlargedBackground, QSize(664, 537), backgrounds::paintSecondVideoLarge);
        add(B::SmallMapBackground, QSize(300, 150), backgrounds::paintSmallMap);
        add(B::LargeMapBackground, QSize(500, 600), backgrounds::paintLargeMap);
        add(B::MemoEditorBackground, QSize(340, 347), backgrounds::paintMemoEditor);
        add(B::ConfigEditorBackground, QSize(752, 548), backgrounds::paintConfigEditor);
    }

    QHash<int, Entry> m_entries;
};

const BitmapTable &bitmapTable()
{
    // Built once on first use; C++ makes that initialisation thread-safe.
    static const BitmapTable instance;
    return instance;
}

} // namespace

QSize skinBitmapSize(SkinBitmap bitmap)
{
    const Entry *entry = bitmapTable().find(bitmap);
    // Empty size for None or any bitmap without an entry.
    return entry ? entry->size : QSize();
}

QString skinBitmapRole(SkinBitmap bitmap)
{
    switch (bitmap) {
// Each line of SkinBitmapTable.inc expands to a case that returns its role string.
#define SKIN_BITMAP(name, number, role)                                                                      \
    case SkinBitmap::name:                                                                                   \
        return QStringLiteral(role);
#include "skin/SkinBitmapTable.inc"
#undef SKIN_BITMAP
    case SkinBitmap::None:
        break;
    }
    // None, and any value the table lacks, gives an empty string.
    return {};
}

QImage renderSkinBitmap(SkinBitmap bitmap, qreal dpr)
{
    const Entry *entry = bitmapTable().find(bitmap);
    // Ratios of zero or below give a null image, as does a bitmap without art.
    if (!entry || dpr <= 0)
        return {};
    // The image has the physical pixel size, size times ratio with each side rounded: a 36 by 39
    // face at ratio 2 is 72 by 78. Setting the ratio on the image lets the painters work in
    // logical coordinates.
    QImage image(entry->size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // Freshly allocated image memory is not initialised, so it is cleared to transparent before
    // painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    entry->paint(painter, QSizeF(entry->size));
    // Painting is ended before the image is returned, so the picture is complete when the caller
    // gets it.
    painter.end();
    return image;
}

} // namespace vexa
