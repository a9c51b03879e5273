// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/WindowPicture.h"

#include <QFile>

namespace vexa {
namespace {

// Writes a 16-bit value little-endian: the low byte at offset, the high byte after it.
void put16(QByteArray &out, int offset, quint16 value)
{
    out[offset] = char(value & 0xFF);
    out[offset + 1] = char(value >> 8);
}

// Writes a 32-bit value little-endian: byte i holds bits 8i to 8i+7. The bitmap format needs this
// order whatever the host uses.
void put32(QByteArray &out, int offset, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// The pixels start right after both headers, 54 bytes into the file.
constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;

} // namespace

QByteArray windowPictureBmp(const QImage &picture)
{
    // Converting to RGB888 first gives exactly three bytes per pixel in R, G, B order, whatever
    // the source format.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    const int width = rgb.width();
    const int height = rgb.height();
    // Each row is padded to a multiple of 4 bytes: a 300-wide row needs 900 bytes and no padding,
    // while a 301-wide row needs 903, rounded up to 904. The padding bytes stay zero from the
    // buffer's fill.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    const int imageBytes = rowBytes * height;
    QByteArray out(kFileHeader + kInfoHeader + imageBytes, '\0');
    out[0] = 'B';
    out[1] = 'M';
    // Offset 2 holds the whole file size. Offset 10 holds where the pixels start, which is 54.
    put32(out, 2, quint32(kFileHeader + kInfoHeader + imageBytes));
    put32(out, 10, kFileHeader + kInfoHeader);
    put32(out, 14, kInfoHeader);
    put32(out, 18, quint32(width));
    put32(out, 22, quint32(height)); // positive: bottom row first
    put16(out, 26, 1);
    put16(out, 28, 24);
    // Compression, image size, resolutions and palette counts stay 0.
    char *pixels = out.data() + kFileHeader + kInfoHeader;
    // Output row y takes source row height-1-y, so the picture's top row is written last. Red and
    // blue are swapped into the B, G, R order the format stores.
    for (int y = 0; y < height; ++y) {
        const uchar *src = rgb.constScanLine(height - 1 - y);
        char *dst = pixels + qsizetype(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            dst[3 * x] = char(src[3 * x + 2]);
            dst[3 * x + 1] = char(src[3 * x + 1]);
            dst[3 * x + 2] = char(src[3 * x]);
        }
    }
    return out;
}

bool writeWindowPicture(const QString &path, const QImage &picture)
{
    // A null picture is refused before anything is built, so no file is created or truncated.
    if (picture.isNull())
        return false;
    const QByteArray bytes = windowPictureBmp(picture);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    qint64 done = 0;
    // write() may take fewer bytes than offered, so the loop continues from where it stopped. A
    // return of zero or less means failure, and the function gives up.
    while (done < bytes.size()) {
        const qint64 n = file.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return file.flush();
}

} // namespace vexa
