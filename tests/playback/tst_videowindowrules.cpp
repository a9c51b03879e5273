// SPDX-License-Identifier: GPL-3.0-or-later
// Where the second video window goes, which of its buttons show, and which camera the
// full-screen window shows.
#include "playback/VideoWindowRules.h"

#include <QRegion>
#include <QTest>

using namespace vexa::videowindow;
using vexa::SkinBitmap;

// Registers Video2State as a Qt meta-type, which QTest::addColumn and QFETCH need in order to keep
// the struct in a data-driven test table.
Q_DECLARE_METATYPE(Video2State)

class TstVideoWindowRules : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs each private slot as a test; a slot ending in _data fills a table first, and
    // the slot of the same name then runs once per row.
    void placementAgainstTheMainWindow_data();
    void placementAgainstTheMainWindow();
    void followingTheMainWindow_data();
    void followingTheMainWindow();
    void buttonsPerState_data();
    void buttonsPerState();
    void enterSwitchesOnlyWhileRunningWithTwoCameras_data();
    void enterSwitchesOnlyWhileRunningWithTwoCameras();
    void secondWindowNeedsTwoCameras();
    void fullScreenLayout_data();
    void fullScreenLayout();
    void mirrorMarkInTheTitle();
    void gridCellsTileTheArea_data();
    void gridCellsTileTheArea();
    void arrowsMoveBetweenCells_data();
    void arrowsMoveBetweenCells();
};

void TstVideoWindowRules::placementAgainstTheMainWindow_data()
{
    QTest::addColumn<Video2State>("state");
    QTest::addColumn<QPoint>("main");
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("view");
    QTest::addColumn<QRect>("title");
    // By the rows' names the three flags read as video shown, zoomed and a third flag the other
    // tables call locked. View and title stay the same when the main window moves, so they are in
    // the window's own coordinates.
    const Video2State shown{true, false, true}, folded{false, false, true}, zoomed{true, true, true};
    // The picture's lower right corner is at 810, 505 in the main window.
    QTest::newRow("shown at origin") << shown << QPoint(0, 0) << QRect(586, 319, 224, 186) << QRect(2, 19, 220, 165)
                                     << QRect(60, 0, 104, 18);
    // Moving the main window by (100, 50) moves the window by the same amount, from 586,319 to
    // 686,369.
    QTest::newRow("shown, main moved") << shown << QPoint(100, 50) << QRect(686, 369, 224, 186)
                                       << QRect(2, 19, 220, 165) << QRect(60, 0, 104, 18);
    // Folded, the window keeps its left edge and width but is 18 high with no picture rect, and
    // its bottom, 487 + 18 - 1 = 504, matches the shown window's 319 + 186 - 1 = 504.
    QTest::newRow("folded: an 18-pixel strip") << folded << QPoint(0, 0) << QRect(586, 487, 224, 18) << QRect()
                                               << QRect(60, 0, 104, 18);
    // A negative offset is carried through unchanged: 586 - 30 = 556 and 487 + 200 = 687.
    QTest::newRow("folded, main moved") << folded << QPoint(-30, 200) << QRect(556, 687, 224, 18) << QRect()
                                        << QRect(60, 0, 104, 18);
    // Zoomed, the window is larger, sits at x 1025 level with the main window's top, and has its
    // own picture and title rects.
    QTest::newRow("zoomed: right of the main window") << zoomed << QPoint(0, 0) << QRect(1025, 0, 664, 537)
                                                      << QRect(5, 37, 654, 495) << QRect(262, 2, 146, 26);
    QTest::newRow("zoomed, main moved") << zoomed << QPoint(40, 60) << QRect(1065, 60, 664, 537)
                                        << QRect(5, 37, 654, 495) << QRect(262, 2, 146, 26);
    // Folding a zoomed window folds it to the strip over the main picture.
    QTest::newRow("zoomed and folded") << Video2State{false, true, true} << QPoint(0, 0) << QRect(586, 487, 224, 18)
                                       << QRect() << QRect(60, 0, 104, 18);
}

// In every state that is not zoomed with the video shown, main.y() + 45 + 460 - 1 gives 504 at the
// origin, the last pixel row before the corner at y 505, since QRect::bottom() is top + height -
// 1.
void TstVideoWindowRules::placementAgainstTheMainWindow()
{
    QFETCH(Video2State, state);
    QFETCH(QPoint, main);
    const Video2Placement p = placement(state, main);
    // QTEST finds the column by name in the current row, so each string must match an addColumn in
    // the _data slot.
    QTEST(p.window, "window");
    QTEST(p.view, "view");
    QTEST(p.title, "title");
    // The window's bottom is the picture's bottom unless zoomed.
    if (!state.zoomed || !state.videoShown)
        QCOMPARE(p.window.bottom(), main.y() + 45 + 460 - 1);
}

void TstVideoWindowRules::followingTheMainWindow_data()
{
    QTest::addColumn<Video2State>("state");
    QTest::addColumn<bool>("follows");
    QTest::newRow("shown, locked") << Video2State{true, false, true} << true;
    QTest::newRow("shown, unlocked") << Video2State{true, false, false} << true;
    // Zoomed but folded still follows even when unlocked: folding wins over zooming, as in
    // placement.
    QTest::newRow("folded, unlocked") << Video2State{false, true, false} << true;
    QTest::newRow("zoomed, locked") << Video2State{true, true, true} << true;
    QTest::newRow("zoomed, unlocked: stays") << Video2State{true, true, false} << false;
}

void TstVideoWindowRules::followingTheMainWindow()
{
    QFETCH(Video2State, state);
    QTEST(followsMainWindow(state), "follows");
}

void TstVideoWindowRules::buttonsPerState_data()
{
    QTest::addColumn<Video2State>("state");
    QTest::addColumn<bool>("fold");
    QTest::addColumn<bool>("unfold");
    QTest::addColumn<bool>("zoom");
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("unlock");
    QTest::addColumn<SkinBitmap>("background");
    // In every row exactly one of fold and unfold shows, and lock or unlock appears only while
    // zoomed with the video shown.
    QTest::newRow("shown") << Video2State{true, false, true} << true << false << true << false << false
                           << SkinBitmap::SecondVideoBackground;
    QTest::newRow("folded") << Video2State{false, false, true} << false << true << false << false << false
                            << SkinBitmap::SecondVideoBackground;
    QTest::newRow("zoomed, locked") << Video2State{true, true, true} << true << false << true << true << false
                                    << SkinBitmap::SecondVideoEnlargedBackground;
    QTest::newRow("zoomed, unlocked") << Video2State{true, true, false} << true << false << true << false
                                      << true << SkinBitmap::SecondVideoEnlargedBackground;
    QTest::newRow("zoomed, folded") << Video2State{false, true, true} << false << true << false << false
                                    << false << SkinBitmap::SecondVideoBackground;
}

void TstVideoWindowRules::buttonsPerState()
{
    QFETCH(Video2State, state);
    const Video2Buttons b = buttons(state);
    QTEST(b.foldShown, "fold");
    QTEST(b.unfoldShown, "unfold");
    QTEST(b.zoomEnabled, "zoom");
    QTEST(b.lockShown, "lock");
    QTEST(b.unlockShown, "unlock");
    QTEST(background(state), "background");
    // Every shown button has a face and lies inside the window.
    const bool zoomed = state.zoomed && state.videoShown;
    // Button and title rects are in window coordinates, so the window is put at the origin with
    // the placed size; a default QPoint as main origin leaves that size unchanged.
    const QRect window(QPoint(0, 0), placement(state, {}).window.size());
    // Zoom is paired with true rather than zoomEnabled, so its face and rect are checked in every
    // state; the failure messages name the button id.
    for (auto [id, shown] : {std::pair{int(Fold), b.foldShown}, {int(Unfold), b.unfoldShown}, {int(Zoom), true},
                             {int(Lock), b.lockShown}, {int(Unlock), b.unlockShown}}) {
        if (!shown)
            continue;
        QVERIFY2(buttonBitmaps(id, zoomed)[0] != SkinBitmap::None, QByteArray::number(id));
        QVERIFY2(window.contains(buttonRect(id, zoomed)), QByteArray::number(id));
        QVERIFY2(!buttonRect(id, zoomed).intersects(placement(state, {}).title), QByteArray::number(id));
    }
}

void TstVideoWindowRules::enterSwitchesOnlyWhileRunningWithTwoCameras_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("after");
    // The camera toggles between 1 and 2 only while running with two channels; paused, one channel
    // or none keeps the camera shown.
    QTest::newRow("two cameras, running") << 1 << 2 << true << 2;
    QTest::newRow("and back") << 2 << 2 << true << 1;
    QTest::newRow("paused: no switch") << 1 << 2 << false << 1;
    QTest::newRow("one camera: nothing") << 1 << 1 << true << 1;
    QTest::newRow("no graph") << 1 << 0 << false << 1;
}

void TstVideoWindowRules::enterSwitchesOnlyWhileRunningWithTwoCameras()
{
    QFETCH(int, shown);
    QFETCH(int, channels);
    QFETCH(bool, running);
    QTEST(cameraAfterEnter(shown, channels, running), "after");
}

void TstVideoWindowRules::secondWindowNeedsTwoCameras()
{
    QVERIFY(!showsSecondWindow(0));
    QVERIFY(!showsSecondWindow(1));
    QVERIFY(showsSecondWindow(2));
    // endReached holds once the first value equals or passes the second.
    QVERIFY(endReached(8, 8));
    QVERIFY(endReached(9, 8));
    QVERIFY(!endReached(7, 8));
}

// The key help starts at x 100 and is 200 narrower than the screen (1280 - 200 = 1080), and the
// views fill everything below y 40 (1024 - 40 = 984).
void TstVideoWindowRules::fullScreenLayout_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("help");
    QTest::addColumn<QRect>("views");
    QTest::newRow("1280x1024") << QSize(1280, 1024) << QRect(100, 0, 1080, 40) << QRect(0, 40, 1280, 984);
    QTest::newRow("1920x1080") << QSize(1920, 1080) << QRect(100, 0, 1720, 40) << QRect(0, 40, 1920, 1040);
}

void TstVideoWindowRules::fullScreenLayout()
{
    QFETCH(QSize, screen);
    // Qualified because the unqualified name inside this class finds the slot itself.
    const FullScreenLayout l = vexa::videowindow::fullScreenLayout(screen);
    QCOMPARE(l.cameraLabel, QRect(0, 0, 100, 40));
    QTEST(l.keyHelp, "help");
    QTEST(l.views, "views");
}

void TstVideoWindowRules::mirrorMarkInTheTitle()
{
    QCOMPARE(cameraTitle(u"Camera 2"_qs, false), u"Camera 2"_qs);
    QCOMPARE(cameraTitle(u"Camera 2"_qs, true), QString::fromUtf16(u"\u25D1\u3000Camera 2"));
}

void TstVideoWindowRules::gridCellsTileTheArea_data()
{
    QTest::addColumn<QRect>("area");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    // 1366 / 3 = 455.33 gives cells of 455 and 456; 799 / 3 and 557 / 2 leave remainders on both
    // axes, with an odd origin at 5, 41.
    QTest::newRow("2x2, even") << QRect(0, 40, 1280, 984) << 2 << 2;
    QTest::newRow("3x2, widths that do not divide") << QRect(0, 40, 1366, 728) << 3 << 2;
    QTest::newRow("3x2, odd everything") << QRect(5, 41, 799, 557) << 3 << 2;
}

void TstVideoWindowRules::gridCellsTileTheArea()
{
    QFETCH(QRect, area);
    QFETCH(int, columns);
    QFETCH(int, rows);
    const std::vector<QRect> cells = gridCells(area, columns, rows);
    QCOMPARE(int(cells.size()), columns * rows);
    // Row by row, no gap and no overlap, the edges on the area's.
    QRegion covered;
    int pixels = 0;
    for (int i = 0; i < int(cells.size()); ++i) {
        const QRect &c = cells[size_t(i)];
        QVERIFY(!covered.intersects(c));
        covered += c;
        pixels += c.width() * c.height();
        // Each side may differ from the integer quotient by at most one, e.g. 455 or 456 for 1366
        // / 3.
        QVERIFY(std::abs(c.width() - area.width() / columns) <= 1);
        QVERIFY(std::abs(c.height() - area.height() / rows) <= 1);
        if (i % columns > 0)
            QCOMPARE(c.left(), cells[size_t(i - 1)].right() + 1);
    }
    // The union must equal the area and the pixel counts must add up to its size; with the overlap
    // check above, that means no gap and no double coverage.
    QCOMPARE(covered, QRegion(area));
    QCOMPARE(pixels, area.width() * area.height());
}

void TstVideoWindowRules::arrowsMoveBetweenCells_data()
{
    QTest::addColumn<int>("cell");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("after");
    // The grid is 3 columns by 2 rows numbered row by row, so down from 1 is 1 + 3 = 4; a move off
    // the grid, such as left from 3 at the start of row two, keeps the cell.
    QTest::newRow("right") << 0 << int(Qt::Key_Right) << 1;
    QTest::newRow("down") << 1 << int(Qt::Key_Down) << 4;
    QTest::newRow("left at the edge stays") << 3 << int(Qt::Key_Left) << 3;
    QTest::newRow("right at the edge stays") << 2 << int(Qt::Key_Right) << 2;
    QTest::newRow("up at the top stays") << 1 << int(Qt::Key_Up) << 1;
    QTest::newRow("another key stays") << 4 << int(Qt::Key_A) << 4;
}

void TstVideoWindowRules::arrowsMoveBetweenCells()
{
    QFETCH(int, cell);
    QFETCH(int, key);
    QFETCH(int, after);
    QCOMPARE(cellAfterArrow(cell, key, 3, 2), after);
}

// QTEST_APPLESS_MAIN builds main() without a QApplication, so nothing these tests call may need
// one.
QTEST_APPLESS_MAIN(TstVideoWindowRules)
#include "tst_videowindowrules.moc"
