// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/GSensorGraph.h"

#include <QImage>
#include <QTest>

using namespace vexa;
using namespace vexa::gsensor;

namespace {

// Curves of a recording of `length` seconds whose speed and G magnitude never change.
GraphInput steadyInput(int length, int kmh, int magnitude)
{
    // Each curve has length + 1 values, one for every second from 0 to length inclusive, the same
    // count the seek bar table gives per second.
    GraphInput input;
    input.length = length;
    input.secondPixels = buildSeekBarTable(length).entries;
    input.speeds.assign(size_t(length) + 1, kmh);
    input.gMagnitude.assign(size_t(length) + 1, magnitude);
    return input;
}

// Rows of one column painted in this colour, top to bottom.
QList<int> rowsOf(const QImage &image, int x, const QColor &colour)
{
    // Compares colours exactly and collects rows top to bottom, so a curve one pixel thick comes
    // out as a one-element list.
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == colour)
            rows << y;
    }
    return rows;
}

} // namespace

// Tests the graph's pure helpers: which seconds get markers, marker ids, rects and texts, the
// speed-to-row mapping, and the image renderGraph paints.
class TstGSensorGraph : public QObject
{
    Q_OBJECT
private slots:
    void markers_data();
    void markers();
    void markerPlaces();
    void hoverIds_data();
    void hoverIds();
    void texts_data();
    void texts();
    void questionStandsAboveTheCursor();
    void levels_data();
    void levels();
    void speedIsDrawnOnTheSharedScale_data();
    void speedIsDrawnOnTheSharedScale();
    void gCurveIsDrawnOverTheSpeedCurve();
    void missingCurvesAreNotDrawn();
    void noLengthDrawsOnlyTheBackground();
};

// The rows expect multiples of 5 from 5 up, kept only while below length - 1, and none at all for
// 15 s. Without bookmark flags there are none, and a length of 0 or -1 switches to percent markers
// 5 to 95.
void TstGSensorGraph::markers_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("flags");
    QTest::addColumn<QList<int>>("seconds");
    QTest::newRow("60 s: 5..55") << 60 << true << QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55};
    QTest::newRow("16 s: last second considered is 14") << 16 << true << QList<int>{5, 10};
    QTest::newRow("15 s: none") << 15 << true << QList<int>{};
    QTest::newRow("17 s") << 17 << true << QList<int>{5, 10, 15};
    QTest::newRow("61 s: 60 is not below L - 1")
        << 61 << true << QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55};
    QTest::newRow("62 s: 60 is marked")
        << 62 << true << QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55, 60};
    QTest::newRow("60 s without bookmark flags") << 60 << false << QList<int>{};
    QList<int> percent;
    for (int p = 5; p <= 95; p += 5)
        percent << p;
    QTest::newRow("no length: percent 5..95") << 0 << true << percent;
    QTest::newRow("length unknown (-1): percent") << -1 << true << percent;
}

void TstGSensorGraph::markers()
{
    QFETCH(int, length);
    QFETCH(bool, flags);
    QFETCH(QList<int>, seconds);
    // markerSeconds gives a std::vector, copied into a QList here so that QCOMPARE compares two
    // values of one type.
    const std::vector<int> got = markerSeconds(length, flags);
    QCOMPARE(QList<int>(got.begin(), got.end()), seconds);
}

void TstGSensorGraph::markerPlaces()
{
    // L = 120: entry 40 is 238 (5.958333 x 40 truncated); the marker is centred on it.
    const SeekBarTable table = buildSeekBarTable(120);
    QCOMPARE(table.entry(40), 238);
    // The rect starts 6 pixels left of the entry and is 13 wide, so the entry's pixel is its
    // middle column; it is 44 high, one row less than the 45-row graph.
    QCOMPARE(markerRect(table, 40), QRect(232, 0, 13, 44));
    // Ids count markers, not seconds: 25000 + 40 / 5 = 25008, and markerSecond turns 25008 back
    // into 40.
    QCOMPARE(markerId(40), 25008);
    QCOMPARE(markerSecond(25008), 40);
    // Percent markers of a recording without length stand on the 101-entry table.
    const SeekBarTable percent = buildSeekBarTable(0);
    // The percent table's entry 50 is 357, the middle column of the 715-pixel graph.
    QCOMPARE(markerRect(percent, 50), QRect(357 - 6, 0, 13, 44));
}

// For length 60 the rows accept ids from 25001 to 25058, below 60 + 24999 = 25059, even past the
// last real marker 25011; with no length the bound is 100 + 24999 = 25099.
void TstGSensorGraph::hoverIds_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("shows");
    QTest::newRow("first marker") << 25001 << 60 << true;
    QTest::newRow("last marker of 60 s") << 25011 << 60 << true;
    QTest::newRow("below L + 24999") << 25058 << 60 << true;
    QTest::newRow("L + 24999") << 25059 << 60 << false;
    QTest::newRow("25000 is no marker") << 25000 << 60 << false;
    QTest::newRow("a main-window button") << 1020 << 60 << false;
    QTest::newRow("no length: below 100 + 24999") << 25098 << 0 << true;
    QTest::newRow("no length: 100 + 24999") << 25099 << 0 << false;
}

void TstGSensorGraph::hoverIds()
{
    QFETCH(int, id);
    QFETCH(int, length);
    QFETCH(bool, shows);
    QCOMPARE(isHoverMarker(id, length), shows);
}

// With a length, a second shows as minutes and seconds, so 125 becomes 02:05; with length 0 the
// number is a percent, as in "35 %".
void TstGSensorGraph::texts_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("question");
    QTest::newRow("0:40") << 40 << 60 << u"00:40"_qs << u"[ 00:40 ] Add Bookmark ?"_qs;
    QTest::newRow("2:05") << 125 << 300 << u"02:05"_qs << u"[ 02:05 ] Add Bookmark ?"_qs;
    QTest::newRow("percent") << 35 << 0 << u"35 %"_qs << u"[ 35 % ] Add Bookmark ?"_qs;
}

void TstGSensorGraph::texts()
{
    QFETCH(int, second);
    QFETCH(int, length);
    QFETCH(QString, tip);
    QFETCH(QString, question);
    QCOMPARE(markerTipText(second, length), tip);
    QCOMPARE(bookmarkQuestion(second, length, u"Add Bookmark ?"_qs), question);
}

// Worked numbers: x = 500 - 364 / 2 = 318 and y = 600 - 168 - 35 = 397; the second case gives 100
// - 182 = -82 and 50 - 203 = -153.
void TstGSensorGraph::questionStandsAboveTheCursor()
{
    // The 364 x 168 box: centred on the cursor's x, its bottom 35 pixels above the cursor.
    QCOMPARE(questionTopLeft(QPoint(500, 600), QSize(364, 168)), QPoint(318, 397));
    // Near the top of the screen it goes above the edge; nothing corrects it.
    QCOMPARE(questionTopLeft(QPoint(100, 50), QSize(364, 168)), QPoint(-82, -153));
}

// Level is kmh / 5 truncated and capped at 32, and the row is 43 - level: 18 km/h gives level 3 on
// row 40, and 160 or more lands on row 11.
void TstGSensorGraph::levels_data()
{
    QTest::addColumn<int>("kmh");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("y");
    QTest::newRow("0") << 0 << 0 << 43;
    QTest::newRow("4 km/h: 0.8 truncated") << 4 << 0 << 43;
    QTest::newRow("18") << 18 << 3 << 40;
    QTest::newRow("100") << 100 << 20 << 23;
    QTest::newRow("159") << 159 << 31 << 12;
    QTest::newRow("160: the top") << 160 << 32 << 11;
    QTest::newRow("200: capped") << 200 << 32 << 11;
}

void TstGSensorGraph::levels()
{
    QFETCH(int, kmh);
    QFETCH(int, level);
    QFETCH(int, y);
    QCOMPARE(speedLevel(kmh), level);
    QCOMPARE(levelY(level), y);
}

void TstGSensorGraph::speedIsDrawnOnTheSharedScale_data()
{
    QTest::addColumn<int>("kmh");
    QTest::addColumn<int>("y");
    QTest::newRow("100 km/h") << 100 << 23;
    QTest::newRow("200 km/h") << 200 << 11;
    QTest::newRow("standing") << 0 << 43;
}

void TstGSensorGraph::speedIsDrawnOnTheSharedScale()
{
    QFETCH(int, kmh);
    QFETCH(int, y);
    // Magnitude 0 is set and then cleared just below, so no G curve is drawn and the speed pen is
    // the only colour besides the background.
    GraphInput input = steadyInput(60, kmh, 0);
    input.gMagnitude.clear();
    const QImage image = renderGraph(input);
    QCOMPARE(image.size(), QSize(715, 45));
    // Columns 0 and 714 are the first and last of the 715-pixel width, so the flat line is checked
    // edge to edge.
    for (int x : {0, 119, 357, 714})
        QCOMPARE(rowsOf(image, x, kSpeedPen), QList<int>{y});
    // Everything else is the background.
    QCOMPARE(rowsOf(image, 357, kBackground).size(), 44);
}

void TstGSensorGraph::gCurveIsDrawnOverTheSpeedCurve()
{
    // 160 km/h and G 32 share the top row; the G pen wins it.
    QImage image = renderGraph(steadyInput(30, 160, 32));
    QCOMPARE(rowsOf(image, 300, kGPen), QList<int>{11});
    QCOMPARE(rowsOf(image, 300, kSpeedPen), QList<int>{});
    // Apart, both show: G 5 at y 38, 100 km/h at y 23.
    image = renderGraph(steadyInput(30, 100, 5));
    QCOMPARE(rowsOf(image, 300, kGPen), QList<int>{38});
    QCOMPARE(rowsOf(image, 300, kSpeedPen), QList<int>{23});
}

// An empty speeds or gMagnitude vector leaves out just that curve, while the other still sits on
// its usual row.
void TstGSensorGraph::missingCurvesAreNotDrawn()
{
    GraphInput input = steadyInput(30, 100, 5);
    input.speeds.clear();
    QImage image = renderGraph(input);
    QCOMPARE(rowsOf(image, 300, kSpeedPen), QList<int>{});
    QCOMPARE(rowsOf(image, 300, kGPen), QList<int>{38});
    input = steadyInput(30, 100, 5);
    input.gMagnitude.clear();
    image = renderGraph(input);
    QCOMPARE(rowsOf(image, 300, kGPen), QList<int>{});
    QCOMPARE(rowsOf(image, 300, kSpeedPen), QList<int>{23});
}

// Unlike a drawn graph, where 44 of the 45 rows in a column stay background, here all 45 do,
// although speeds holds 101 values.
void TstGSensorGraph::noLengthDrawsOnlyTheBackground()
{
    for (int length : {0, -1}) {
        GraphInput input;
        input.length = length;
        input.secondPixels = buildSeekBarTable(length).entries;
        input.speeds.assign(101, 100); // whatever is there: nothing is drawn
        const QImage image = renderGraph(input);
        QCOMPARE(image.pixelColor(0, 0), kBackground);
        QCOMPARE(rowsOf(image, 357, kBackground).size(), 45);
    }
}

// No application object is made; these tests only call functions and paint into a QImage.
QTEST_APPLESS_MAIN(TstGSensorGraph)
#include "tst_gsensorgraph.moc"
