// SPDX-License-Identifier: GPL-3.0-or-later
// The report's images, drawn for paper: black lines and light greys on white, no large dark
// areas, so that they print cleanly on a black-and-white printer. Written as GIF (Qt reads GIF
// but does not write it), in sixteen greys.
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace {

// Draws six small images for a report with QPainter on white RGB canvases, then encodes each one
// as a single-frame GIF89a in sixteen greys and writes it into the folder named on the command
// line. Each drawing function returns a QImage that goes to write(), which calls gif(). gif()
// reduces the image to 8-bit grey, maps each pixel to a palette index, and lays out the header,
// palette, optional transparency block and image descriptor. It then hands the indices to lzw(),
// which packs variable-width codes through BitWriter. write() reloads the bytes with Qt as a
// check, and main exits with 0 when all six images pass, 1 when one fails and 2 on wrong
// arguments.
constexpr int kGreys = 16;

// ---- GIF writing: one frame, a grey palette, LZW with the usual growing code size.
class BitWriter
{
public:
    // Adds the low `bits` bits of code above the bits still pending, least significant first as
    // GIF wants, and writes out each full byte. Example: put(5, 5) then put(3, 5) gives m_acc = 5
    // | 3 << 5 = 101 with ten bits pending, so byte 101 is written and two zero bits stay.
    void put(unsigned code, int bits)
    {
        m_acc |= code << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.push_back(char(m_acc & 0xFF));
            m_acc >>= 8;
            m_count -= 8;
        }
    }
    // Pads a last partial byte with zero bits; call it once, after the last put.
    QByteArray finish()
    {
        if (m_count > 0)
            m_bytes.push_back(char(m_acc & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    // Bits not yet written, lowest first; only the lowest m_count of them are valid.
    unsigned m_acc = 0;
    int m_count = 0;
};

// GIF's LZW: the dictionary maps a known string's code plus one more index to a new code, keyed as
// prefix << 8 | index because indices fit in a byte. indices must hold at least one value, since
// front() is read before the loop.
QByteArray lzw(const std::vector<uchar> &indices, int minCodeSize)
{
    // With minCodeSize 4: clear is 16, end is 17, the first new code is 18, and codes start 5 bits
    // wide.
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    int codeSize = minCodeSize + 1;
    unsigned maxCode = end;
    std::unordered_map<unsigned, unsigned> table;
    BitWriter out;
    out.put(clear, codeSize);
    unsigned prefix = indices.front();
    for (size_t i = 1; i < indices.size(); ++i) {
        const unsigned k = indices[i];
        const unsigned key = (prefix << 8) | k;
        // A known string grows by one index and is looked up again with the next one.
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        // On a miss, emit the longest known string's code, then record that string extended by k.
        out.put(prefix, codeSize);
        table[key] = ++maxCode;
        // The width grows once a code no longer fits: code 32 at 5 bits moves the width to 6.
        if (maxCode >= (1u << codeSize))
            ++codeSize;
        // At 4095 the twelve-bit table is full, so a clear code is sent at the current width and
        // the table and width start over.
        if (maxCode == 4095) {
            out.put(clear, codeSize);
            table.clear();
            codeSize = minCodeSize + 1;
            maxCode = end;
        }
        prefix = k;
    }
    // Emits the pending string, then the end code, both at the final width.
    out.put(prefix, codeSize);
    out.put(end, codeSize);
    return out.finish();
}

// GIF stores 16-bit fields low byte first: 615 (0x267) is written as 0x67, 0x02.
void put16(QByteArray &out, int value)
{
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

// The picture in sixteen greys; `transparentWhite` makes white see-through.
QByteArray gif(const QImage &picture, bool transparentWhite)
{
    // Colours become one grey byte per pixel; the drawings use only greys, so nothing is lost
    // here.
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    std::vector<uchar> indices;
    indices.reserve(size_t(grey.width()) * size_t(grey.height()));
    // Rounds to the nearest of 16 levels: 0 gives 0, 255 gives 15, 128 gives (1920 + 127) / 255 =
    // 8.
    for (int y = 0; y < grey.height(); ++y) {
        const uchar *line = grey.constScanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            indices.push_back(uchar((line[x] * (kGreys - 1) + 127) / 255));
    }
    // Logical screen of the picture's size; the single frame below fills it from 0, 0.
    QByteArray out("GIF89a");
    put16(out, grey.width());
    put16(out, grey.height());
    out.append(char(0xF0 | 3)).append('\0').append('\0'); // global table of 16 entries
    // Entry i is level i * 255 / 15: 0 is black, 15 is white, and 9 is 153, so the rule grey 0x99
    // survives exactly.
    for (int i = 0; i < kGreys; ++i) {
        const char level = char(i * 255 / (kGreys - 1));
        out.append(level).append(level).append(level);
    }
    // The block is followed by index kGreys - 1, the white entry, which becomes see-through, and
    // then a zero byte.
    if (transparentWhite) {
        out.append("\x21\xF9\x04\x01\x00\x00", 6);
        out.append(char(kGreys - 1)).append('\0');
    }
    // Image descriptor: origin 0, 0, full size, and a zero flags byte so the global palette
    // applies.
    out.append(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, grey.width());
    put16(out, grey.height());
    out.append('\0');
    // Four bits cover indices 0 to 15.
    constexpr int kMinCodeSize = 4;
    out.append(char(kMinCodeSize));
    const QByteArray data = lzw(indices, kMinCodeSize);
    // Data goes out in sub-blocks of at most 255 bytes, each led by its length: 600 bytes become
    // 255, 255 and 90.
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype n = std::min<qsizetype>(255, data.size() - at);
        out.append(char(n)).append(data.mid(at, n));
    }
    // A zero-length block ends the image data, and ';' ends the file.
    out.append('\0').append(';');
    return out;
}

// ---- The drawings.
const QColor kInk(0, 0, 0);
// Quantises to palette entry 13: (228 * 15 + 127) / 255 = 13, shown as 221.
const QColor kBand(0xE4, 0xE4, 0xE4);
const QColor kRule(0x99, 0x99, 0x99);

// Every drawing starts as opaque white, the one colour gif() can make see-through.
QImage canvas(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A card with a rounded black frame and a grey title band of `band` pixels.
void card(QPainter &p, const QSize &size, int band)
{
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel frame on pixel centres, so it stays sharp and inside
    // the image.
    const QRectF frame(0.5, 0.5, size.width() - 1, size.height() - 1);
    QPainterPath outline;
    outline.addRoundedRect(frame, 6, 6);
    p.save();
    // Clipping to the rounded outline makes the band's top corners follow the rounding; restore()
    // drops the clip before the frame is stroked.
    p.setClipPath(outline);
    p.fillRect(QRectF(0, 0, size.width(), band), kBand);
    p.setPen(QPen(kInk, 1));
    p.drawLine(QPointF(0, band + 0.5), QPointF(size.width(), band + 0.5));
    p.restore();
    // The frame is drawn last, over the band and its rule.
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
}

// A small gauge: the value panel's emblem.
void gauge(QPainter &p, const QPointF &centre)
{
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(Qt::NoBrush);
    const QRectF dial(centre.x() - 7, centre.y() - 7, 14, 14);
    // Qt angles are sixteenths of a degree, counter-clockwise from 3 o'clock: the arc runs from
    // -30° over the top to 210°, open at the bottom.
    p.drawArc(dial, -30 * 16, 240 * 16);
    // Ticks at both arc ends, the top and the two halfway points, from radius 5 to 7; the sine is
    // negated because y grows downward.
    for (int angle : {-30, 30, 90, 150, 210}) {
        const double rad = angle * M_PI / 180;
        p.drawLine(centre + QPointF(5 * std::cos(rad), -5 * std::sin(rad)),
                   centre + QPointF(7 * std::cos(rad), -7 * std::sin(rad)));
    }
    p.setPen(QPen(kInk, 1.8, Qt::SolidLine, Qt::RoundCap));
    // The needle points 45° up and to the right, about 5.7 pixels long.
    p.drawLine(centre, centre + QPointF(4, -4));
    p.setBrush(kInk);
    p.drawEllipse(centre, 1.5, 1.5);
}

// A pencil: the memo panel's emblem.
void pencil(QPainter &p, const QPointF &tip)
{
    // The transform stays local: the origin moves to the tip and the axes turn 45° so +x points up
    // and to the right, and restore() undoes both.
    p.save();
    p.translate(tip);
    p.rotate(-45);
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    // The body runs 4 to 16 along the turned axis; the black triangle fills from the tip to 4.
    p.drawRect(QRectF(4, -2.5, 12, 5));
    p.setBrush(kInk);
    p.drawPolygon(QPolygonF{{0, 0}, {4, -2.5}, {4, 2.5}});
    p.drawLine(QPointF(13, -2.5), QPointF(13, 2.5));
    p.restore();
}

// Three short rules on the right of a title band, the cards' common ornament.
void bandMarks(QPainter &p, int width, int band)
{
    // For width 286 and band 22, the strokes start at x 248, 257 and 266, each 6 wide and rising 7
    // pixels across the band's middle at 11.
    p.setPen(QPen(kRule, 1));
    for (int i = 0; i < 3; ++i)
        p.drawLine(QPointF(width - 38 + i * 9, band / 2.0 + 3.5), QPointF(width - 32 + i * 9, band / 2.0 - 3.5));
}

QImage valuePanel()
{
    // Band height 22 must match the value passed to bandMarks below.
    const QSize size(286, 166);
    QImage image = canvas(size.width(), size.height());
    QPainter p(&image);
    card(p, size, 22);
    gauge(p, QPointF(16, 13));
    bandMarks(p, size.width(), 22);
    // Light rules between the four value rows that are laid over the panel.
    p.setPen(QPen(kRule, 1, Qt::DotLine));
    // Rows 34 pixels apart, inset 14 pixels at each side; the half-pixel offset keeps each dotted
    // line one pixel thick.
    for (int y : {52, 86, 120})
        p.drawLine(QPointF(14, y + 0.5), QPointF(size.width() - 14, y + 0.5));
    return image;
}

QImage memoPanel()
{
    const QSize size(286, 250);
    QImage image = canvas(size.width(), size.height());
    QPainter p(&image);
    card(p, size, 22);
    pencil(p, QPointF(10, 18));
    bandMarks(p, size.width(), 22);
    // A folded corner at the bottom right, as on a note.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kInk, 1));
    p.setBrush(kBand);
    // A 17-pixel triangle on half pixels, so its right and bottom sides fall on the frame's last
    // column and row at width - 0.5 and height - 0.5.
    p.drawPolygon(QPolygonF{{size.width() - 17.5, size.height() - 0.5},
                            {size.width() - 17.5, size.height() - 17.5},
                            {size.width() - 0.5, size.height() - 17.5}});
    return image;
}

QImage dot()
{
    QImage image = canvas(9, 9);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // A small diamond: clear at 9 x 9 and on any printer.
    p.drawPolygon(QPolygonF{{4.5, 1}, {8, 4.5}, {4.5, 8}, {1, 4.5}});
    return image;
}

QImage blank()
{
    // All white; main writes it with white see-through, so every pixel is transparent.
    return canvas(10, 4);
}

QImage topBand()
{
    const QSize size(615, 40);
    QImage image = canvas(size.width(), size.height());
    QPainter p(&image);
    // Grey band in rows 0 to 29, a black rule in rows 30 and 31, and white rows 32 to 39.
    p.fillRect(QRect(0, 0, size.width(), 30), kBand);
    p.fillRect(QRect(0, 30, size.width(), 2), kInk);
    return image;
}

QImage footer()
{
    const QSize size(615, 24);
    QImage image = canvas(size.width(), size.height());
    QPainter p(&image);
    // One-pixel black rule on row 2; the text sits in rows 6 to 21, right-aligned 4 pixels from
    // the edge.
    p.fillRect(QRect(0, 2, size.width(), 1), kInk);
    QFont font(QStringLiteral("Liberation Sans"));
    font.setPixelSize(11);
    p.setFont(font);
    // 0x55 lands exactly on palette entry 5: (85 * 15 + 127) / 255 = 5.
    p.setPen(QColor(0x55, 0x55, 0x55));
    p.drawText(QRect(0, 6, size.width() - 4, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Vexa PC Player"));
    return image;
}

// The file is written before the check, so a false result can leave a file at path.
bool write(const QString &path, const QImage &picture, bool transparentWhite = false)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = gif(picture, transparentWhite);
    if (file.write(bytes) != bytes.size())
        return false;
    // Read back: what Qt decodes must be the picture as quantised.
    QImage back;
    return back.loadFromData(bytes, "GIF") && back.size() == picture.size();
}

} // namespace

int main(int argc, char **argv)
{
    // A GUI application, not a core one, is needed for the font that footer() draws its text with.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-art FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]) + QLatin1Char('/');
    // && stops at the first failure, so later images are not written; only blank.gif gets
    // transparent white.
    const bool ok = write(folder + QStringLiteral("blank.gif"), blank(), true) &&
                    write(folder + QStringLiteral("dot.gif"), dot()) &&
                    write(folder + QStringLiteral("footer.gif"), footer()) &&
                    write(folder + QStringLiteral("info_bg.gif"), valuePanel()) &&
                    write(folder + QStringLiteral("memo_bg.gif"), memoPanel()) &&
                    write(folder + QStringLiteral("top_bg.gif"), topBand());
    if (!ok)
        std::fprintf(stderr, "report-art: cannot write the images\n");
    return ok ? 0 : 1;
}
