// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/Telemetry.h"

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QPainter;

// The G-sensor graph under the position slider: its curves, its bookmark markers and the rules
// of both, free of windows.
namespace vexa::gsensor {

constexpr int kWidth = 715;
constexpr int kHeight = 45;
constexpr int kMarkerInterval = 5;   // seconds
constexpr int kMarkerIdBase = 25000; // marker k has the identifier 25000 + k
constexpr int kMarkerWidth = 13;
constexpr int kMarkerHeight = 44;
constexpr int kMarkerCentre = 6;    // a marker's left edge stands this far left of its second
constexpr int kShortestMarked = 15; // recordings of this many seconds and less get no markers
constexpr int kPercentSpan = 100;   // a recording without length is marked in percent
constexpr int kCurveBottom = 2;     // value 0 is drawn this far above the bottom edge
constexpr int kTopLevel = TelemetryData::kMaxMagnitude;

const QColor kGPen(196, 51, 32);
const QColor kSpeedPen(62, 104, 18);
const QColor kBackground(51, 51, 51);

// What the markers span: L seconds, or 100 percent when the recording has no length (L < 1).
int markerSpan(int length);

// The seconds (or percentages) that get a marker: every 5th from 5 up to, not including, the
// span's last two; none without bookmark flags or when the span is 15 or less.
std::vector<int> markerSeconds(int length, bool haveBookmarkFlags);

int markerId(int second);
int markerSecond(int id);

// Where the marker of a second stands in the graph: centred on the second's pixel.
QRect markerRect(const SeekBarTable &table, int second);

// Whether entering the button with this identifier shows the marker's time.
bool isHoverMarker(int id, int length);

// "%02d:%02d" of the second, or "%d %%" when the recording has no length.
QString markerTipText(int second, int length);

// "[ %02d:%02d ] question", or "[ %d %% ] question" when the recording has no length.
QString bookmarkQuestion(int second, int length, const QString &question);

// The question box's top-left corner: centred above the cursor with 35 pixels to spare.
QPoint questionTopLeft(const QPoint &cursor, const QSize &box);

// The height of a speed on the shared scale: a fifth of the km/h, at most the top level.
int speedLevel(int kmh);
// The y of a level (0 .. 32) in the graph.
int levelY(int level);

// What the curves are drawn from; empty arrays draw no curve.
struct GraphInput
{
    int length = -1;               // L
    std::vector<int> secondPixels; // x of each second (the seek-bar table's entries)
    std::vector<int> speeds;       // km/h per second
    std::vector<int> gMagnitude;   // 0 .. 32 per second
};

// The whole graph: the background and, for a recording with length, the speed curve and the
// G curve over it.
void paintGraph(QPainter &painter, const QSize &size, const GraphInput &input);
QImage renderGraph(const GraphInput &input, const QSize &size = QSize(kWidth, kHeight));

} // namespace vexa::gsensor
