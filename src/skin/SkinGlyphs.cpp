// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace vexa::glyphs {

namespace {

// Glyphs are drawn in a 24 by 24 grid that drawGlyph scales onto the requested box, so every
// coordinate and pen width below is in grid units.
constexpr double kGrid = 24.0;

// Round caps and joins keep line ends and corners soft at any scale.
QPen strokePen(const QColor &color, double width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void fillPolygon(QPainter &p, const QColor &color, std::initializer_list<QPointF> points)
{
    // Fills without an outline; each helper sets its own pen and brush because the painter keeps
    // whatever the previous shape left.
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF(QList<QPointF>(points)));
}

void strokePath(QPainter &p, const QPainterPath &path, const QColor &color, double width)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePen(color, width));
    p.drawPath(path);
}

void line(QPainter &p, const QColor &color, double width, QPointF a, QPointF b)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePen(color, width));
    p.drawLine(a, b);
}

// A right-pointing triangle with its left edge at x, centred on y.
void triangleRight(QPainter &p, const QColor &c, double x, double y, double w, double h)
{
    fillPolygon(p, c, {{x, y - h / 2}, {x + w, y}, {x, y + h / 2}});
}

// The mirror of triangleRight: the tip is at x and the flat edge at x + w.
void triangleLeft(QPainter &p, const QColor &c, double x, double y, double w, double h)
{
    fillPolygon(p, c, {{x + w, y - h / 2}, {x, y}, {x + w, y + h / 2}});
}

// A banner with a V notch in its bottom edge, the notch point w / 2 above the bottom; e.g.
// ribbon(3, 5, 9, 14) spans (3, 5) to (12, 19) with the notch at (7.5, 14.5).
void ribbon(QPainter &p, const QColor &c, double x, double top, double w, double h)
{
    fillPolygon(p, c, {{x, top}, {x + w, top}, {x + w, top + h}, {x + w / 2, top + h - w / 2}, {x, top + h}});
}

void speakerBody(QPainter &p, const QColor &c)
{
    // A box with a cone flaring to the right, shared by Speaker and SpeakerMuted.
    fillPolygon(p, c, {{3, 9}, {7, 9}, {12, 4.5}, {12, 19.5}, {7, 15}, {3, 15}});
}

void padlockBody(QPainter &p, const QColor &c)
{
    QPainterPath body;
    // Drawn after the shackle by its callers, so the body covers the shackle's lower ends.
    body.addRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(body);
}

void clockFace(QPainter &p, const QColor &c)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(strokePen(c, 2));
    // A circle with two hands from the centre, shared by Clock and ClockSet.
    p.drawEllipse(QPointF(12, 12), 8.5, 8.5);
    line(p, c, 2, {12, 12}, {12, 7});
    line(p, c, 2, {12, 12}, {15.5, 14});
}

void gear(QPainter &p, const QColor &c)
{
    QPainterPath path;
    // Walks 16 arcs of pi / 8 around the centre, alternating outer and inner radius, so the
    // straight joins between them form the flanks of 8 teeth; e.g. i = 0 spans -pi / 16 to pi / 16
    // at radius 10, a tooth pointing right.
    const int teeth = 8;
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth;
        const double a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? 10.0 : 7.6;
        const QPointF p0(12 + r * std::cos(a0), 12 + r * std::sin(a0));
        const QPointF p1(12 + r * std::cos(a1), 12 + r * std::sin(a1));
        if (i == 0)
            path.moveTo(p0);
        else
            path.lineTo(p0);
        path.lineTo(p1);
    }
    path.closeSubpath();
    // Added under the odd-even rule, the small circle becomes a hole rather than being filled
    // over.
    path.addEllipse(QPointF(12, 12), 3.4, 3.4);
    path.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(path);
}

void circledMark(QPainter &p, const QColor &c, const QColor &mark, const QString &text)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 12), 10.5, 10.5);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setBold(true);
    font.setPixelSize(15);
    p.setFont(font);
    p.setPen(mark);
    // The text box covers the whole grid, shifted down half a unit, and the mark is centred in it;
    // the pixel size is in grid units because the painter is already scaled.
    p.drawText(QRectF(0, 0.5, 24, 24), Qt::AlignCenter, text);
}

} // namespace

void drawGlyph(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &color, const QColor &accentIn)
{
    // Nothing is drawn for None or an empty box, which also avoids scaling by zero.
    if (glyph == Glyph::None || box.isEmpty())
        return;
    // An invalid accent makes the two-colour glyphs single-coloured.
    const QColor accent = accentIn.isValid() ? accentIn : color;
    QPainter &p = painter;
    // Saving here lets the final restore undo the translation, scale, hints, pen and brush set
    // below.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(box.topLeft());
    // Width and height scale separately, so a non-square box stretches the glyph; e.g. a 48 by 36
    // box at (100, 50) maps grid point (12, 12) to (124, 68).
    p.scale(box.width() / kGrid, box.height() / kGrid);
    const QColor &c = color;

    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Close:
        line(p, c, 2.6, {6, 6}, {18, 18});
        line(p, c, 2.6, {18, 6}, {6, 18});
        break;
    case Glyph::Minimise:
        line(p, c, 2.8, {6, 17}, {18, 17});
        break;
    case Glyph::Folder: {
        QPainterPath back;
        back.moveTo(2.5, 6);
        back.lineTo(9, 6);
        back.lineTo(11, 8.5);
        back.lineTo(21.5, 8.5);
        back.lineTo(21.5, 19.5);
        back.lineTo(2.5, 19.5);
        back.closeSubpath();
        // The back is outlined and the front flap is a filled slanted quadrilateral over its lower
        // part.
        strokePath(p, back, c, 1.8);
        fillPolygon(p, c, {{2.5, 19.5}, {5.5, 11.5}, {23, 11.5}, {20.5, 19.5}});
        break;
    }
    case Glyph::Copy: {
        QPainterPath backSheet;
        backSheet.addRoundedRect(QRectF(3.5, 3, 11, 14), 1.5, 1.5);
        strokePath(p, backSheet, c, 1.8);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(9, 8, 11.5, 14), 1.5, 1.5);
        // Translucent black lines read as text on the filled front sheet whatever the glyph
        // colour.
        line(p, QColor(0, 0, 0, 110), 1.4, {11.5, 12}, {18, 12});
        line(p, QColor(0, 0, 0, 110), 1.4, {11.5, 15}, {18, 15});
        line(p, QColor(0, 0, 0, 110), 1.4, {11.5, 18}, {16, 18});
        break;
    }
    case Glyph::Map: {
        QPainterPath folds;
        folds.moveTo(2.5, 6);
        folds.lineTo(8.5, 3.5);
        folds.lineTo(15.5, 6);
        folds.lineTo(21.5, 3.5);
        folds.lineTo(21.5, 18);
        folds.lineTo(15.5, 20.5);
        folds.lineTo(8.5, 18);
        folds.lineTo(2.5, 20.5);
        folds.closeSubpath();
        strokePath(p, folds, c, 1.7);
        line(p, c, 1.4, {8.5, 3.5}, {8.5, 18});
        line(p, c, 1.4, {15.5, 6}, {15.5, 20.5});
        QPainterPath pin;
        // The pin is a teardrop of two curves meeting at its point, filled with the accent and
        // marked with a translucent dark dot.
        pin.moveTo(12, 17);
        pin.cubicTo(8.2, 12.5, 8.2, 8, 12, 8);
        pin.cubicTo(15.8, 8, 15.8, 12.5, 12, 17);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPath(pin);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(12, 10.6), 1.4, 1.4);
        break;
    }
    case Glyph::Camera: {
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 7, 19, 13), 2.5, 2.5);
        body.addEllipse(QPointF(12, 13.5), 4.3, 4.3);
        // The odd-even rule cuts the lens circle out of the body, leaving a gap ring around the
        // smaller lens dot drawn next.
        body.setFillRule(Qt::OddEvenFill);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawPath(body);
        fillPolygon(p, c, {{8, 7.5}, {9.5, 4.5}, {14.5, 4.5}, {16, 7.5}});
        p.drawEllipse(QPointF(12, 13.5), 2.2, 2.2);
        break;
    }
    case Glyph::Printer: {
        QPainterPath top;
        top.addRect(QRectF(7, 3, 10, 6));
        strokePath(p, top, c, 1.7);
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 9, 19, 9), 2, 2);
        QPainterPath paper;
        paper.addRect(QRectF(6, 13, 12, 9.5));
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Subtracting the paper rectangle opens a slot in the lower body, where the outlined sheet
        // shows.
        p.drawPath(body.subtracted(paper));
        QPainterPath sheet;
        sheet.addRect(QRectF(7, 14, 10, 7.5));
        strokePath(p, sheet, c, 1.6);
        line(p, c, 1.2, {9, 17}, {15, 17});
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QPointF(18.5, 11.5), 1.1, 1.1);
        break;
    }
    case Glyph::FullScreen:
        // Even i is a left corner and i < 2 a top one; sx and sy turn both arms inward, e.g. i = 3
        // gives corner (20.5, 19.5) with arms up to (20.5, 14) and left to (14, 19.5).
        for (int i = 0; i < 4; ++i) {
            const double sx = (i % 2 == 0) ? 1 : -1;
            const double sy = (i < 2) ? 1 : -1;
            const QPointF corner(i % 2 == 0 ? 3.5 : 20.5, i < 2 ? 4.5 : 19.5);
            QPainterPath path;
            path.moveTo(corner + QPointF(0, 5.5 * sy));
            path.lineTo(corner);
            path.lineTo(corner + QPointF(6.5 * sx, 0));
            strokePath(p, path, c, 2.2);
        }
        break;
    case Glyph::Gear:
        gear(p, c);
        break;
    case Glyph::About: {
        p.setBrush(Qt::NoBrush);
        p.setPen(strokePen(c, 1.8));
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 7.8), 1.5, 1.5);
        p.drawRoundedRect(QRectF(10.6, 10.5, 2.8, 7.5), 1, 1);
        break;
    }
    case Glyph::PrevFile:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // A bar at the left followed by two left triangles; NextFile mirrors this.
        p.drawRoundedRect(QRectF(4, 6, 2.6, 12), 0.8, 0.8);
        triangleLeft(p, c, 6.5, 12, 7, 12);
        triangleLeft(p, c, 13, 12, 7, 12);
        break;
    case Glyph::NextFile:
        triangleRight(p, c, 4, 12, 7, 12);
        triangleRight(p, c, 10.5, 12, 7, 12);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(17.4, 6, 2.6, 12), 0.8, 0.8);
        break;
    case Glyph::StepBack:
        triangleLeft(p, c, 3, 12, 9, 12);
        triangleLeft(p, c, 11.5, 12, 9, 12);
        break;
    case Glyph::StepForward:
        triangleRight(p, c, 3.5, 12, 9, 12);
        triangleRight(p, c, 12, 12, 9, 12);
        break;
    case Glyph::PrevBookmark:
        triangleLeft(p, c, 2.5, 12, 7, 11);
        ribbon(p, accent, 12, 5, 9, 14);
        break;
    case Glyph::NextBookmark:
        ribbon(p, accent, 3, 5, 9, 14);
        triangleRight(p, c, 14.5, 12, 7, 11);
        break;
    case Glyph::Play:
        fillPolygon(p, c, {{7, 4.5}, {19.5, 12}, {7, 19.5}});
        break;
    case Glyph::Pause:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        p.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
        break;
    case Glyph::Speaker: {
        speakerBody(p, c);
        QPainterPath waves;
        // Two arcs spanning -45 to 45 and -50 to 50 degrees on ellipses right of the body, so both
        // bulge to the right.
        waves.arcMoveTo(QRectF(9, 8, 8, 8), -45);
        waves.arcTo(QRectF(9, 8, 8, 8), -45, 90);
        waves.arcMoveTo(QRectF(8, 4.5, 14, 15), -50);
        waves.arcTo(QRectF(8, 4.5, 14, 15), -50, 100);
        strokePath(p, waves, c, 1.8);
        break;
    }
    case Glyph::SpeakerMuted:
        speakerBody(p, c);
        line(p, accent, 2.2, {15, 9}, {21, 15});
        line(p, accent, 2.2, {21, 9}, {15, 15});
        break;
    case Glyph::Minus:
        line(p, c, 3, {6.5, 12}, {17.5, 12});
        break;
    case Glyph::Plus:
        line(p, c, 3, {6.5, 12}, {17.5, 12});
        line(p, c, 3, {12, 6.5}, {12, 17.5});
        break;
    case Glyph::SortOldestFirst:
    case Glyph::SortNewestFirst: {
        const bool oldest = glyph == Glyph::SortOldestFirst;
        for (int i = 0; i < 3; ++i) {
            const double len = oldest ? 4 + 3.5 * i : 11 - 3.5 * i;
            line(p, c, 2.2, {3.5, 6.5 + 5.5 * i}, {3.5 + len, 6.5 + 5.5 * i});
        }
        line(p, accent, 2.2, {18.5, 4.5}, {18.5, 18});
        fillPolygon(p, accent, {{14.5, 15.5}, {22.5, 15.5}, {18.5, 21}});
        break;
    }
    case Glyph::Memo: {
        QPainterPath sheet;
        sheet.addRoundedRect(QRectF(3.5, 3.5, 13, 17), 1.5, 1.5);
        strokePath(p, sheet, c, 1.7);
        line(p, c, 1.4, {6.5, 8}, {13.5, 8});
        line(p, c, 1.4, {6.5, 11.5}, {12, 11.5});
        line(p, c, 1.4, {6.5, 15}, {10, 15});
        QPainterPath pencil;
        // A slanted pencil filled with the accent across the sheet's lower right.
        pencil.moveTo(12, 19.5);
        pencil.lineTo(12.8, 16);
        pencil.lineTo(19.5, 9.3);
        pencil.lineTo(22.2, 12);
        pencil.lineTo(15.5, 18.7);
        pencil.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawPath(pencil);
        break;
    }
    case Glyph::ChevronDown: {
        QPainterPath v;
        v.moveTo(5.5, 9);
        v.lineTo(12, 15.5);
        v.lineTo(18.5, 9);
        strokePath(p, v, c, 2.8);
        break;
    }
    case Glyph::ChevronUp: {
        QPainterPath v;
        v.moveTo(5.5, 15);
        v.lineTo(12, 8.5);
        v.lineTo(18.5, 15);
        strokePath(p, v, c, 2.8);
        break;
    }
    case Glyph::Enlarge: {
        QPainterPath frame;
        frame.addRoundedRect(QRectF(3.5, 3.5, 17, 17), 2, 2);
        strokePath(p, frame, c, 1.6);
        line(p, c, 2, {8, 16}, {16, 8});
        fillPolygon(p, c, {{17.5, 6.5}, {17.5, 12}, {12, 6.5}});
        fillPolygon(p, c, {{6.5, 17.5}, {6.5, 12}, {12, 17.5}});
        break;
    }
    case Glyph::LockClosed: {
        QPainterPath shackle;
        shackle.moveTo(8, 11.5);
        shackle.lineTo(8, 8);
        // Starting at 180 degrees (the left) and sweeping -180 degrees goes over the top to the
        // right leg, forming the bend.
        shackle.arcTo(QRectF(8, 3.5, 8, 8), 180, -180);
        shackle.lineTo(16, 11.5);
        strokePath(p, shackle, c, 2.2);
        padlockBody(p, c);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(12, 16), 1.5, 1.5);
        break;
    }
    case Glyph::LockOpen: {
        QPainterPath shackle;
        shackle.moveTo(8, 11.5);
        shackle.lineTo(8, 6.5);
        // Unlike LockClosed the shackle sits higher and its right leg stops at 7.5; the nested
        // save shifts only the shackle 4.5 units left, keeping the body centred.
        shackle.arcTo(QRectF(8, 2, 8, 8), 180, -180);
        shackle.lineTo(16, 7.5);
        p.save();
        p.translate(-4.5, 0);
        strokePath(p, shackle, c, 2.2);
        p.restore();
        padlockBody(p, c);
        p.setBrush(QColor(0, 0, 0, 150));
        p.drawEllipse(QPointF(12, 16), 1.5, 1.5);
        break;
    }
    case Glyph::Clock:
        clockFace(p, c);
        break;
    case Glyph::ClockSet:
        clockFace(p, c);
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawEllipse(QPointF(18.5, 18.5), 4.5, 4.5);
        break;
    case Glyph::KindNormal: {
        // continuous recording: a circular arrow
        QPainterPath arc;
        // A 300-degree sweep from 60 degrees leaves a gap at the upper right, where the filled
        // arrowhead goes.
        arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 300);
        strokePath(p, arc, c, 2.6);
        fillPolygon(p, c, {{13.5, 1.8}, {19.8, 5.5}, {13.8, 9.5}});
        break;
    }
    case Glyph::KindEvent: {
        QPainterPath tri;
        tri.moveTo(12, 2.5);
        tri.lineTo(22.5, 21);
        tri.lineTo(1.5, 21);
        tri.closeSubpath();
        // Outlining the filled triangle with a round-joined pen of the same colour rounds its
        // corners; the exclamation mark uses a fixed dark colour whatever the glyph colours.
        p.setPen(strokePen(accent, 1.5));
        p.setBrush(accent);
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawRoundedRect(QRectF(10.7, 8, 2.6, 7.5), 1, 1);
        p.drawEllipse(QPointF(12, 18), 1.5, 1.5);
        break;
    }
    case Glyph::KindMotion: {
        // motion detection: a sensor dot sending out waves
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(6, 12), 3.6, 3.6);
        QPainterPath waves;
        // Arcs of radius 8 and 14 around the dot, each from -50 to 50 degrees, so the waves spread
        // to the right.
        for (double r : {8.0, 14.0}) {
            const QRectF arc(6 - r, 12 - r, 2 * r, 2 * r);
            waves.arcMoveTo(arc, -50);
            waves.arcTo(arc, -50, 100);
        }
        strokePath(p, waves, c, 2.4);
        break;
    }
    case Glyph::Information:
        // The mark is a fixed dark colour on a disc of the glyph colour.
        circledMark(p, c, QColor(20, 24, 28), QStringLiteral("i"));
        break;
    case Glyph::Question:
        circledMark(p, c, QColor(20, 24, 28), QStringLiteral("?"));
        break;
    case Glyph::Warning: {
        QPainterPath tri;
        tri.moveTo(12, 2);
        tri.lineTo(23, 21.5);
        tri.lineTo(1, 21.5);
        tri.closeSubpath();
        // The same rounded-corner outline as KindEvent, in the main colour instead of the accent.
        p.setPen(strokePen(c, 1.6));
        p.setBrush(c);
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawRoundedRect(QRectF(10.8, 8, 2.4, 8), 1, 1);
        p.drawEllipse(QPointF(12, 18.6), 1.45, 1.45);
        break;
    }
    case Glyph::Hourglass: {
        QPainterPath glass;
        // Each side is two cubic curves pinching to a 2-unit neck at mid-height; wider lines cap
        // top and bottom, and two accent triangles form the sand.
        glass.moveTo(6, 3);
        glass.lineTo(18, 3);
        glass.cubicTo(18, 9, 13, 10, 13, 12);
        glass.cubicTo(13, 14, 18, 15, 18, 21);
        glass.lineTo(6, 21);
        glass.cubicTo(6, 15, 11, 14, 11, 12);
        glass.cubicTo(11, 10, 6, 9, 6, 3);
        glass.closeSubpath();
        strokePath(p, glass, c, 1.6);
        line(p, c, 2.2, {4.5, 3}, {19.5, 3});
        line(p, c, 2.2, {4.5, 21}, {19.5, 21});
        fillPolygon(p, accent, {{8, 6.5}, {16, 6.5}, {12, 10.5}});
        fillPolygon(p, accent, {{12, 16}, {16.8, 20}, {7.2, 20}});
        break;
    }
    case Glyph::Sun:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
        // Eight rays 45 degrees apart, each from radius 7 to 10, around a filled disc of radius
        // 4.5.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            line(p, c, 2, {12 + 7 * std::cos(a), 12 + 7 * std::sin(a)},
                 {12 + 10 * std::cos(a), 12 + 10 * std::sin(a)});
        }
        break;
    case Glyph::BookmarkFlag:
        ribbon(p, accent, 6, 2, 12, 20);
        break;
    }
    // Also reached when no case matches, so every call leaves the painter as it found it.
    p.restore();
}

} // namespace vexa::glyphs
