// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

// The icons of the skin, drawn as vectors so they stay sharp at any pixel ratio.
namespace vexa::glyphs {

enum class Glyph {
    None,
    Close,
    Minimise,
    Folder,
    Copy,
    Map,
    Camera,
    Printer,
    FullScreen,
    Gear,
    About,
    PrevFile,
    PrevBookmark,
    StepBack,
    Play,
    Pause,
    StepForward,
    NextBookmark,
    NextFile,
    Speaker,
    SpeakerMuted,
    Minus,
    Plus,
    SortOldestFirst,
    SortNewestFirst,
    Memo,
    ChevronDown,
    ChevronUp,
    Enlarge,
    LockClosed,
    LockOpen,
    Clock,
    ClockSet,
    KindNormal,
    KindEvent,
    KindMotion,
    Information,
    Warning,
    Question,
    Hourglass,
    Sun,
    BookmarkFlag,
};

// Draws the glyph inside `box` (on a 24-unit design grid scaled to the box) in `color`.
// `accent` is used by the glyphs that carry a second colour (bookmarks, muted cross, event mark).
void drawGlyph(QPainter &painter, Glyph glyph, const QRectF &box, const QColor &color,
               const QColor &accent = QColor());

} // namespace vexa::glyphs
