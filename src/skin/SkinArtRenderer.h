// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include <QImage>
#include <QSize>
#include <QString>

// The program's own skin artwork, painted in code: one picture per bitmap of the table, at the
// size the windows draw it. Stateless; SkinArt caches the results and applies a designer's files.
namespace vexa {

// Logical size of a skin bitmap; empty for a value that is not in the table.
QSize skinBitmapSize(SkinBitmap bitmap);

// A short description of what the bitmap is ("play, hovered"); empty for a value not in the table.
QString skinBitmapRole(SkinBitmap bitmap);

// The picture at the device pixel ratio `dpr`; a null image for a value not in the table.
QImage renderSkinBitmap(SkinBitmap bitmap, qreal dpr = 1.0);

} // namespace vexa
