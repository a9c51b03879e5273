// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinBackgrounds.h"

#include "skin/SkinGlyphs.h"
#include "skin/SkinStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vexa::backgrounds {

using glyphs::Glyph;

namespace {

// Colors shared by every background. kEdgeDark and kEdgeLight (white at alpha 26) are the bevel
// pair that well, band and separator use for grooves and rims.
const QColor kPanelColor = QColor(skin::kPanel);
const QColor kDeep = QColor(skin::kPanelDeep);
const QColor kEdgeDark(16, 16, 16);
const QColor kEdgeLight(255, 255, 255, 26);
const QColor kCaption = QColor(skin::kText);
const QColor kAccentColor = QColor(skin::kAccent);

// The families are tried in order, and the last one supplies Korean glyphs. Sizes are in pixels,
// the same units as the fixed rectangles the backgrounds draw.
QFont artFont(int pixelSize, bool bold)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Noto Sans CJK KR")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A sunken well: dark edge at the top left, a faint light edge at the bottom right.
void well(QPainter &p, const QRectF &r, const QColor &fill, double radius = 3)
{
    // Three layers, each drawn over the last: a light rim one pixel larger to the right and
    // bottom, the dark rect over it, then the fill inset by one pixel. Only a sliver of the rim
    // shows at the bottom and right. The fill radius is one less and is clamped at zero, so a
    // radius of 1 gives the fill square corners.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 20));
    p.drawRoundedRect(r.adjusted(0, 0, 1, 1), radius, radius);
    p.setBrush(kEdgeDark);
    p.drawRoundedRect(r, radius, radius);
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), std::max(0.0, radius - 1), std::max(0.0, radius - 1));
}

// Vertical gradient between two grey levels, with blue raised by 2 for a cool tint, so (36, 26)
// runs from rgb(36,36,38) to rgb(26,26,28). QRectF::bottom() is top plus height, so the dark line
// is the band's last row and the light line is the first row below it.
void band(QPainter &p, const QRectF &r, int top, int bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(top, top, top + 2));
    g.setColorAt(1, QColor(bottom, bottom, bottom + 2));
    p.fillRect(r, g);
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), kEdgeDark);
    p.fillRect(QRectF(r.left(), r.bottom(), r.width(), 1), kEdgeLight);
}

// One-pixel outer border on all four sides, then a highlight just inside it along the top and left
// only. Callers draw this last so it lies over every panel.
void frame(QPainter &p, const QSizeF &size, const QColor &outer, const QColor &inner)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    const QRectF r(QPointF(0, 0), size);
    p.fillRect(QRectF(0, 0, r.width(), 1), outer);
    p.fillRect(QRectF(0, r.height() - 1, r.width(), 1), outer);
    p.fillRect(QRectF(0, 0, 1, r.height()), outer);
    p.fillRect(QRectF(r.width() - 1, 0, 1, r.height()), outer);
    p.fillRect(QRectF(1, 1, r.width() - 2, 1), inner);
    p.fillRect(QRectF(1, 1, 1, r.height() - 2), inner);
}

// "VEXA" in bold accent sits on the baseline at `at`. The caption follows, sized two thirds of
// `size` with a minimum of 9 and gapped by 0.35 × size. For example, 19 gives a 12 px caption and
// a 6.65 px gap, and 13 gives 8, which is raised to 9.
void brand(QPainter &p, const QPointF &at, int size)
{
    p.setFont(artFont(size, true));
    p.setPen(kAccentColor);
    const QString mark = QStringLiteral("VEXA");
    p.drawText(at, mark);
    const double w = QFontMetricsF(p.font()).horizontalAdvance(mark);
    p.setFont(artFont(std::max(9, size * 2 / 3), false));
    p.setPen(kCaption);
    p.drawText(at + QPointF(w + size * 0.35, 0), QStringLiteral("PC Player"));
}

// A two-pixel groove: a dark row at y and a light row at y + 1.
void separator(QPainter &p, double x0, double x1, double y)
{
    p.fillRect(QRectF(x0, y, x1 - x0, 1), kEdgeDark);
    p.fillRect(QRectF(x0, y + 1, x1 - x0, 1), kEdgeLight);
}

} // namespace

// Everything is placed at fixed pixel positions. `size` only stretches the title band, the bottom
// strip and the frame.
void paintMainWindow(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kPanelColor);

    // Title bar with the tool buttons (581..946) and the window buttons (977, 997).
    band(p, QRectF(0, 0, size.width(), 42), 36, 26);
    glyphs::drawGlyph(p, Glyph::Camera, QRectF(12, 9, 24, 24), kAccentColor);
    brand(p, QPointF(44, 28), 19);
    well(p, QRectF(576, 4, 376, 36), QColor(24, 24, 25), 6);
    // Seven thin dividers between eight 48 px tool slots: x = 581 + 48i − 9, which gives 620 for i
    // = 1 and 908 for i = 7.
    for (int i = 1; i < 8; ++i) {
        const double x = 581 + 48 * i - 9;
        p.fillRect(QRectF(x, 12, 1, 20), QColor(255, 255, 255, 16));
    }

    // Video view (6, 45, 804 x 460) with a quiet placeholder while nothing plays.
    well(p, QRectF(5, 44, 806, 462), QColor(8, 8, 9), 2);
    // 6 + 402 is the view's horizontal middle (804 / 2). The glyph spans y 227..307, centred 8 px
    // above the view's middle at 275.
    glyphs::drawGlyph(p, Glyph::Camera, QRectF(6 + 402 - 40, 45 + 230 - 48, 80, 80), QColor(30, 31, 33));

    // Right column: kind filters and order (y 45..71), list (817, 73, 202 x 295), memo (374..504).
    well(p, QRectF(813, 43, 208, 464), QColor(36, 36, 37), 4);
    // A radius of 1 leaves the list fill with square corners.
    well(p, QRectF(816, 72, 204, 297), Qt::black, 1);
    p.fillRect(QRectF(815, 372, 206, 31), kDeep);
    separator(p, 815, 1021, 371);
    well(p, QRectF(815, 403, 205, 102), QColor(30, 30, 31), 1);

    // Speed step buttons (7..91, 512..533), position slider (92, 515, 715 x 14), time (863, 515).
    well(p, QRectF(5, 510, 88, 25), QColor(34, 34, 35), 4);
    well(p, QRectF(860, 512, 108, 21), kPanelColor, 3);

    // G-sensor graph (92, 543, 715 x 45) with a legend for its two curves beside the tags.
    well(p, QRectF(91, 542, 717, 47), QColor(skin::kGraphBack), 2);
    for (int i = 1; i < 4; ++i)
        p.fillRect(QRectF(92, 543 + 45 - 2 - 8 * i, 715, 1), QColor(255, 255, 255, 10));
    well(p, QRectF(9, 545, 82, 42), QColor(36, 36, 37), 3);
    // Legend strokes 18 px apart inside the tag well.
    p.fillRect(QRectF(48, 556, 36, 2), QColor(196, 51, 32));
    p.fillRect(QRectF(48, 574, 36, 2), QColor(62, 104, 18).lighter(150));

    // Driving statistics (818..1017, 548..582).
    well(p, QRectF(814, 543, 207, 45), kPanelColor, 3);

    // Bottom strip: file name, transport, brightness, sound, volume, speed readout.
    separator(p, 0, size.width(), 594);
    {
        // The bottom strip's gradient runs from y 596 to the window's bottom, so its length
        // follows the height.
        QLinearGradient g(QPointF(0, 596), QPointF(0, size.height()));
        g.setColorAt(0, QColor(48, 48, 50));
        g.setColorAt(1, QColor(34, 34, 35));
        p.fillRect(QRectF(0, 596, size.width(), size.height() - 596), g);
    }
    well(p, QRectF(3, 606, 234, 22), QColor(skin::kPanelLight), 2);
    p.setFont(artFont(38, true));
    // The watermark is white at alpha 10, barely visible.
    p.setPen(QColor(255, 255, 255, 10));
    p.drawText(QRectF(4, 634, 232, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("VEXA"));
    well(p, QRectF(252, 595, 277, 48), QColor(28, 28, 29), 8);
    glyphs::drawGlyph(p, Glyph::Sun, QRectF(595, 607, 17, 17), kCaption);
    well(p, QRectF(836, 612, 142, 82), QColor(16, 17, 19), 6);
    p.setFont(artFont(13, true));
    p.setPen(kCaption);
    p.drawText(QRectF(978, 660, 44, 30), Qt::AlignCenter, QStringLiteral("km/h"));

    frame(p, size, QColor(78, 78, 80), QColor(255, 255, 255, 14));
}

void paintMessageBox(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kPanelColor);
    band(p, QRectF(0, 0, size.width(), 32), 58, 44);
    brand(p, QPointF(14, 21), 13);
    well(p, QRectF(11, 45, 60, 60), QColor(34, 34, 35), 8);
    well(p, QRectF(80, 47, 274, 56), kDeep, 3);
    // Only the taller box with buttons (168 high) gets the groove above its button row. The
    // 139-high one does not.
    if (size.height() > 150)
        separator(p, 10, size.width() - 10, 116);
    frame(p, size, QColor(110, 110, 114), QColor(255, 255, 255, 20));
}

void paintSecondVideo(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kPanelColor);
    band(p, QRectF(0, 0, size.width(), 19), 56, 38);
    // The black picture area is a fixed 220 × 165 under the 19 px title band.
    p.fillRect(QRectF(2, 19, 220, 165), Qt::black);
    frame(p, size, QColor(96, 96, 100), QColor(255, 255, 255, 18));
}

void paintSecondVideoLarge(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kPanelColor);
    band(p, QRectF(0, 0, size.width(), 36), 54, 36);
    well(p, QRectF(4, 36, 656, 497), Qt::black, 1);
    frame(p, size, QColor(96, 96, 100), QColor(255, 255, 255, 18));
}

void paintSmallMap(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), QColor(30, 31, 33));
    // Both glyph colors are the same muted grey, so the map mark reads as a placeholder.
    glyphs::drawGlyph(p, Glyph::Map, QRectF(size.width() / 2 - 24, size.height() / 2 - 24, 48, 48),
                      QColor(64, 66, 70), QColor(64, 66, 70));
    frame(p, size, QColor(96, 96, 100), QColor(255, 255, 255, 18));
}

void paintLargeMap(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kPanelColor);
    band(p, QRectF(0, 0, size.width(), 46), 52, 34);
    // The glyph sits 60 px left of centre and the brand starts 28 px left of it, so the pair is
    // roughly centred in the band.
    glyphs::drawGlyph(p, Glyph::Map, QRectF(size.width() / 2 - 60, 11, 24, 24), kCaption, kAccentColor);
    brand(p, QPointF(size.width() / 2 - 28, 29), 15);
    p.fillRect(QRectF(4, 48, size.width() - 8, size.height() - 52), QColor(30, 31, 33));
    frame(p, size, QColor(96, 96, 100), QColor(255, 255, 255, 18));
}

void paintMemoEditor(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kPanelColor);
    p.fillRect(QRectF(0, 0, size.width(), 29), QColor(71, 71, 71));
    separator(p, 0, size.width(), 29);
    glyphs::drawGlyph(p, Glyph::Memo, QRectF(5, 5, 19, 19), QColor(190, 190, 190), QColor(236, 120, 30));
    well(p, QRectF(4, 30, 332, 282), QColor(38, 38, 38), 2);
    frame(p, size, QColor(110, 110, 114), QColor(255, 255, 255, 20));
}

void paintConfigEditor(QPainter &p, const QSizeF &size)
{
    p.fillRect(QRectF(QPointF(0, 0), size), kDeep);
    p.fillRect(QRectF(0, 0, size.width(), 30), QColor(71, 71, 71));
    separator(p, 0, size.width(), 30);
    glyphs::drawGlyph(p, Glyph::Gear, QRectF(6, 6, 18, 18), QColor(190, 190, 190));
    // A groove splits the two columns from y 44 down to 60 px above the bottom (44 + height −
    // 104). It stops just above the 50 px button strip, whose separator is drawn over the strip's
    // first row.
    p.fillRect(QRectF(size.width() / 2 - 1, 44, 1, size.height() - 104), QColor(16, 16, 16));
    p.fillRect(QRectF(size.width() / 2, 44, 1, size.height() - 104), QColor(255, 255, 255, 14));
    p.fillRect(QRectF(0, size.height() - 50, size.width(), 50), kPanelColor);
    separator(p, 0, size.width(), size.height() - 51);
    frame(p, size, QColor(110, 110, 114), QColor(255, 255, 255, 20));
}

} // namespace vexa::backgrounds
