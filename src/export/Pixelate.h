// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QRect>
#include <QSize>

namespace vexa {

// Side of the square blocks that hide a box: at least 1/8 of its smaller side (so a face is
// 8 blocks across at most), at least 1/16 of its longer side (a plate drawn long and thin keeps
// no more than 4 blocks per character height), at least 4 pixels, and even, so that the blocks
// of the half-size colour planes of 4:2:0 pictures fall on the same edges.
int pixelBlock(QSize box);

// The area that is pixelated: the box and a tenth of its size around it (a tracked box that
// lags a picture behind still covers its plate), grown to even edges and cut to the picture.
QRect pixelArea(const QRect &box, QSize picture);

// Each block of `area` (in the plane's own pixels) becomes the mean of its pixels, each byte of
// a pixel on its own (Y; U and V interleaved; B, G, R and X). Blocks are laid from the area's
// top left corner; those at its right and bottom edges are cut to it.
void pixelatePlane8(uchar *data, int stride, int bytesPerPixel, const QRect &area, int block);
// The same for 16-bit samples in the machine's order (10- and 12-bit pictures).
void pixelatePlane16(uchar *data, int stride, int samplesPerPixel, const QRect &area, int block);

// A still: the box of a 32-bit or 24-bit RGB picture (others are converted to 32-bit first).
void pixelateImage(QImage &image, const QRect &box);

} // namespace vexa
