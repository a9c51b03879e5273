// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/Pixelate.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace vexa {

namespace {

// Smallest block side that pixelBlock returns, so even a tiny box is hidden by blocks of at least
// 4 pixels.
constexpr int kMinBlock = 4;
// Bounds the per-channel sums and means in pixelate; the plane functions refuse more channels than
// this.
constexpr int kMaxBytesPerPixel = 8;

int ceilDiv(int a, int b)
{
    // Rounds up for positive operands, e.g. ceilDiv(10, 8) = (10 + 7) / 8 = 2.
    return (a + b - 1) / b;
}

// Works block by block: one pass sums each channel over the block, a second writes the rounded
// mean back to every pixel of it. The sums are 64-bit, so they cannot overflow even for 16-bit
// samples.
template <typename Sample>
void pixelate(uchar *data, int stride, int channels, const QRect &area, int block)
{
    std::array<quint64, kMaxBytesPerPixel> sums{};
    for (int top = area.top(); top <= area.bottom(); top += block) {
        // The last row of blocks is cut at the area's bottom, so it can be shorter than `block`.
        const int bottom = std::min(area.bottom(), top + block - 1);
        for (int left = area.left(); left <= area.right(); left += block) {
            const int right = std::min(area.right(), left + block - 1);
            sums.fill(0);
            for (int y = top; y <= bottom; ++y) {
                // The stride gives the row's byte offset; after the cast, `left * channels` counts
                // in samples, not bytes.
                const auto *row = reinterpret_cast<const Sample *>(data + qsizetype(y) * stride) + left * channels;
                for (int x = 0; x <= right - left; ++x) {
                    for (int c = 0; c < channels; ++c)
                        sums[size_t(c)] += row[x * channels + c];
                }
            }
            const quint64 count = quint64(bottom - top + 1) * quint64(right - left + 1);
            std::array<Sample, kMaxBytesPerPixel> mean{};
            for (int c = 0; c < channels; ++c)
                mean[size_t(c)] = Sample((sums[size_t(c)] + count / 2) / count);
            for (int y = top; y <= bottom; ++y) {
                auto *row = reinterpret_cast<Sample *>(data + qsizetype(y) * stride) + left * channels;
                for (int x = 0; x <= right - left; ++x)
                    std::memcpy(row + x * channels, mean.data(), sizeof(Sample) * size_t(channels));
            }
        }
    }
}

} // namespace

int pixelBlock(QSize box)
{
    const int smaller = std::min(box.width(), box.height());
    const int longer = std::max(box.width(), box.height());
    // Example: a 40x200 box gives ceilDiv(40, 8) = 5 and ceilDiv(200, 16) = 13; the largest with 4
    // is 13, and rounding up to even gives 14. A zero side is taken as 1, so an empty box still
    // gets 4.
    const int block = std::max({ceilDiv(std::max(smaller, 1), 8), ceilDiv(std::max(longer, 1), 16), kMinBlock});
    return (block + 1) & ~1;
}

QRect pixelArea(const QRect &box, QSize picture)
{
    const int dx = (box.width() + 9) / 10, dy = (box.height() + 9) / 10;
    // Masking off bit 0 rounds down to even, negatives included (-3 becomes -4); the picture
    // intersection below removes what falls off the picture.
    const int left = (box.left() - dx) & ~1;
    const int top = (box.top() - dy) & ~1;
    // Right and bottom are exclusive edges rounded up to even. Example: box (10, 20, 40x30) gives
    // dx 4 and dy 3, so edges 6, 16, 54 and 54, which is the rect (6,16)-(53,53).
    const int right = (box.x() + box.width() + dx + 1) & ~1;
    const int bottom = (box.y() + box.height() + dy + 1) & ~1;
    // Points of a QRect are inclusive, hence the -1; the intersection can be empty, and the plane
    // functions then do nothing.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(0, 0), picture);
}

void pixelatePlane8(uchar *data, int stride, int bytesPerPixel, const QRect &area, int block)
{
    if (area.isEmpty() || block < 1 || bytesPerPixel < 1 || bytesPerPixel > kMaxBytesPerPixel)
        return;
    pixelate<quint8>(data, stride, bytesPerPixel, area, block);
}

void pixelatePlane16(uchar *data, int stride, int samplesPerPixel, const QRect &area, int block)
{
    if (area.isEmpty() || block < 1 || samplesPerPixel < 1 || samplesPerPixel > kMaxBytesPerPixel)
        return;
    pixelate<quint16>(data, stride, samplesPerPixel, area, block);
}

void pixelateImage(QImage &image, const QRect &box)
{
    if (image.isNull())
        return;
    // Keeps 32-bit formats and 24-bit RGB/BGR; any other format becomes RGB32, so depth() / 8 is 3
    // or 4 bytes per pixel.
    if (image.depth() != 32 && image.format() != QImage::Format_RGB888 && image.format() != QImage::Format_BGR888)
        image = image.convertToFormat(QImage::Format_RGB32);
    const QRect area = pixelArea(box, image.size());
    // The block side comes from the box itself, not from the grown area.
    pixelatePlane8(image.bits(), int(image.bytesPerLine()), image.depth() / 8, area, pixelBlock(box.size()));
}

} // namespace vexa
