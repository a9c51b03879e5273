// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/GSensorGraph.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <algorithm>

namespace vexa::gsensor {

int markerSpan(int length)
{
    // A length of 0 or less means markers are placed in percent over 0 .. 100.
    return length < 1 ? kPercentSpan : length;
}

std::vector<int> markerSeconds(int length, bool haveBookmarkFlags)
{
    std::vector<int> seconds;
    const int span = markerSpan(length);
    if (!haveBookmarkFlags || span <= kShortestMarked)
        return seconds;
    // For L = 30 the markers are 5, 10, 15, 20 and 25, since 25 < 29. For L = 17 they are 5, 10
    // and 15. For L = 15 there are none, by the check above.
    for (int i = kMarkerInterval; i < span - 1 && i / kMarkerInterval <= span / kMarkerInterval;
         i += kMarkerInterval)
        seconds.push_back(i);
    return seconds;
}

int markerId(int second)
{
    // Second 10 gives 25002, and markerSecond(25002) gives 10 back. A second that is not a
    // multiple of 5, such as 12, also maps to 25002.
    return kMarkerIdBase + second / kMarkerInterval;
}

int markerSecond(int id)
{
    return (id - kMarkerIdBase) * kMarkerInterval;
}

QRect markerRect(const SeekBarTable &table, int second)
{
    // The marker is 13 pixels wide and its left edge is 6 pixels left of the second's pixel, so
    // that pixel is its middle column.
    return QRect(table.entry(second) - kMarkerCentre, 0, kMarkerWidth, kMarkerHeight);
}

bool isHoverMarker(int id, int length)
{
    // For L = 60 the ids 25001 .. 25058 pass, so the identifier 25000 itself never shows a time.
    return id >= kMarkerIdBase + 1 && id < markerSpan(length) + kMarkerIdBase - 1;
}

QString markerTipText(int second, int length)
{
    if (length < 1)
        return QString::asprintf("%d %%", second);
    // Second 125 gives "02:05".
    return QString::asprintf("%02d:%02d", second / 60, second % 60);
}

QString bookmarkQuestion(int second, int length, const QString &question)
{
    const QString at = length < 1 ? QString::asprintf("[ %d %% ] ", second)
                                  : QString::asprintf("[ %02d:%02d ] ", second / 60, second % 60);
    return at + question;
}

QPoint questionTopLeft(const QPoint &cursor, const QSize &box)
{
    // A cursor at (300, 40) with a 200×30 box gives (200, -25); the result can go negative.
    return QPoint(cursor.x() - box.width() / 2, cursor.y() - box.height() - 35);
}

int speedLevel(int kmh)
{
    // The km/h are scaled by 0.2 and truncated: 87 km/h gives level 17, and anything past
    // kTopLevel is held there.
    return std::min(int(kmh * 0.2), kTopLevel);
}

int levelY(int level)
{
    // With kHeight 45, level 0 is drawn at y 43 and level 10 at y 33.
    return kHeight - level - kCurveBottom;
}

namespace {

// Point i at the second's pixel and the level of its value, for the seconds 0 .. L that both
// arrays hold.
template <typename Level> QPolygon curve(const GraphInput &input, const std::vector<int> &values, Level level)
{
    // Point count is capped by L + 1 and by both arrays. An empty array gives an empty polygon,
    // which drawCurve skips.
    const size_t count = std::min({size_t(input.length) + 1, input.secondPixels.size(), values.size()});
    QPolygon points;
    points.reserve(int(count));
    for (size_t i = 0; i < count; ++i)
        points << QPoint(input.secondPixels[i], levelY(level(values[i])));
    return points;
}

void drawCurve(QPainter &painter, const QColor &colour, const QPolygon &points)
{
    // An empty polygon returns before the pen is set, so the painter's pen is left untouched.
    if (points.isEmpty())
        return;
    painter.setPen(QPen(colour, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.drawPolyline(points);
}

} // namespace

void paintGraph(QPainter &painter, const QSize &size, const GraphInput &input)
{
    // save and restore keep the caller's pen and render hints as they were after drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(QRect(QPoint(0, 0), size), kBackground);
    // With no length, only the background is painted.
    if (input.length > 0) {
        drawCurve(painter, kSpeedPen, curve(input, input.speeds, speedLevel));
        // The G curve over the speed curve, on the same scale.
        drawCurve(painter, kGPen, curve(input, input.gMagnitude, [](int magnitude) { return magnitude; }));
    }
    painter.restore();
}

QImage renderGraph(const GraphInput &input, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    paintGraph(painter, size, input);
    return image;
}

} // namespace vexa::gsensor
