// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The program's own skin artwork, painted in code: one picture per bitmap number, at the size
// the windows draw it. Stateless; SkinArt caches the results and applies a designer's files.
namespace vexa {

// Logical size of a skin bitmap; empty for a number that is not part of the skin.
QSize skinBitmapSize(int number);

// Every bitmap number of the skin, ascending.
QList<int> skinBitmapNumbers();

// A short description of what the bitmap is ("play, hovered"); empty for an unknown number.
QString skinBitmapRole(int number);

// The picture of `number` at the device pixel ratio `dpr`; a null image for an unknown number.
QImage renderSkinBitmap(int number, qreal dpr = 1.0);

} // namespace vexa
