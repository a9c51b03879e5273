// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include <QImage>
#include <QPixmap>
#include <QString>

class QPainter;

namespace vexa {

// The skin's bitmaps, as the windows ask for them. Each is painted by the program's own artwork
// unless a designer's PNG file replaces it: <folder>/<number>.png (and optionally <number>@2x.png
// for high-density screens) in the override folder, by default the folder "skin" beside the
// program. Results are cached per bitmap and pixel ratio.
class SkinArt
{
public:
    // The bitmap at the application's device pixel ratio (at least 1); null for None.
    static QPixmap bitmap(SkinBitmap bitmap);
    static QPixmap bitmap(SkinBitmap bitmap, qreal dpr);

    // The same picture as an image, e.g. for scanning a mask; not cached.
    static QImage image(SkinBitmap bitmap, qreal dpr = 1.0);

    // Logical size, as the windows lay it out; empty for None.
    static QSize size(SkinBitmap bitmap);

    // A window's background bitmap at its top left; the panel colour when there is none.
    static void drawBackground(QPainter &painter, const QRect &rect, SkinBitmap bitmap);

    static QString overrideFolder();
    // Replaces the override folder (tests, a designer's preview) and empties the cache.
    static void setOverrideFolder(const QString &folder);
    static void clearCache();

    // Largest override picture accepted, per side in pixels; larger files are ignored.
    static constexpr int kMaxOverrideSide = 8192;
};

} // namespace vexa
