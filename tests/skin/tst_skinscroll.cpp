// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinTestUtil.h"

#include "skin/SkinEdit.h"
#include "skin/SkinScrollBar.h"
#include "skin/SkinScrollArea.h"
#include "skin/SkinArt.h"
#include "skin/SkinScrollGeometry.h"
#include "skin/SkinTimer.h"

#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

using namespace skintest;
using vexa::ScrollState;

// A timer whose time the test moves: it records how it was started and fires on demand.
class ManualTimer : public vexa::SkinTimer
{
public:
    // Each start marks the timer active, keeps the interval and appends it to starts, so a test
    // can read the whole sequence of intervals the bar asked for.
    void start(int ms) override
    {
        m_active = true;
        m_interval = ms;
        starts << ms;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }
    int interval() const override { return m_interval; }
    // Emits timeout whether or not the timer is active, so the bar itself must ignore ticks it no
    // longer wants.
    void fire() { emit timeout(); }
    QList<int> starts;

private:
    bool m_active = false;
    int m_interval = 0;
};

// Each test builds its widgets inside a fresh 300 x 400 window; m_bar and m_timer are set only by
// makeBar.
class TestSkinScroll : public QObject
{
    Q_OBJECT

    QWidget *m_window = nullptr;
    SkinScrollBar *m_bar = nullptr;
    ManualTimer *m_timer = nullptr;

    // A 14-pixel vertical bar whose target follows every request, as a list does.
    void makeBar(int length, ScrollState state)
    {
        m_bar = new SkinScrollBar(Qt::Vertical, m_window, 101);
        m_bar->setSkin(vexa::SkinArt::bitmap(vexa::SkinBitmap::ScrollBarTiles));
        m_bar->setGeometry(0, 0, 14, length);
        m_bar->setScrollState(state);
        m_timer = new ManualTimer;
        // With the manual timer, repeats happen only when a test calls fire.
        m_bar->setRepeatTimer(m_timer);
        // The handler plays the scrolled target: it moves by one for a line, by a page for a page,
        // or to the given position for a thumb drop, then feeds the state back to the bar. It does
        // no clamping of its own.
        connect(m_bar, &SkinScrollBar::scrolled, m_bar, [this](int code, int position) {
            ScrollState s = m_bar->scrollState();
            switch (code) {
            case vexa::kScrollLineUp: s.position -= 1; break;
            case vexa::kScrollLineDown: s.position += 1; break;
            case vexa::kScrollPageUp: s.position -= s.page; break;
            case vexa::kScrollPageDown: s.position += s.page; break;
            case vexa::kScrollThumbPosition: s.position = position; break;
            // Other codes, such as the thumb track sent while dragging, leave the state alone, so
            // only the release moves the position.
            default: return;
            }
            m_bar->setScrollState(s);
        });
        m_bar->show();
    }

private slots:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(300, 400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() { delete m_window; }

    void partsAlongTheBar_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<int>("thumbStart");
        QTest::addColumn<int>("thumb");
        // thickness 14 throughout; the range starts at 0
        QTest::newRow("page equals the count: no thumb, track split") << 100 << 9 << 10 << 0 << 14 << 50 << 0;
        // 33 - 28 = 5 pixels of track; a 40-pixel track still gets a 6-pixel thumb for a page of 1
        // in 100, but this 5-pixel track gets none.
        QTest::newRow("5-pixel track: no thumb") << 33 << 99 << 10 << 0 << 14 << 14 << 0;
        QTest::newRow("40-pixel track, page 1 of 100: 6 pixels") << 68 << 99 << 1 << 0 << 14 << 14 << 6;
        QTest::newRow("40-pixel track at the end") << 68 << 99 << 1 << 99 << 14 << 48 << 6;
        // 20 pixels cannot hold two 14-pixel arrows, so each arrow takes half, 10.
        QTest::newRow("no track: arrows share the length") << 20 << 99 << 10 << 0 << 10 << 10 << 0;
        QTest::newRow("page of 10 in 100, at the top") << 100 << 99 << 10 << 0 << 14 << 14 << 7;
        // 100 - 28 = 72 track; 72 * 10 / 100 = 7.2 gives 7; at the last position, 90, the thumb
        // starts at 14 + 72 - 7 = 79.
        QTest::newRow("page of 10 in 100, at the last position") << 100 << 99 << 10 << 90 << 14 << 79 << 7;
        // 295 - 28 = 267 track; 267 * 14 / 40 = 93.45 gives 93; row 13 is half of the last
        // position, 26, so the thumb starts at 14 + (267 - 93) / 2 = 101.
        QTest::newRow("list: 40 rows, 14 shown, row 13") << 295 << 39 << 14 << 13 << 14 << 101 << 93;
    }
    void partsAlongTheBar()
    {
        QFETCH(int, length);
        QFETCH(int, maximum);
        QFETCH(int, page);
        QFETCH(int, position);
        QFETCH(int, arrow);
        QFETCH(int, thumbStart);
        QFETCH(int, thumb);
        const vexa::ScrollLayout l = vexa::computeScrollLayout(length, 14, {0, maximum, page, position});
        QCOMPARE(l.arrow, arrow);
        QCOMPARE(l.thumb, thumb);
        QCOMPARE(l.partStart(vexa::kScrollThumbTrack), thumbStart);
        // The parts tile the bar without gaps.
        QCOMPARE(l.partEnd(vexa::kScrollLineUp), l.partStart(vexa::kScrollPageUp));
        QCOMPARE(l.partEnd(vexa::kScrollPageUp), l.partStart(vexa::kScrollThumbTrack));
        QCOMPARE(l.partEnd(vexa::kScrollThumbTrack), l.partStart(vexa::kScrollPageDown));
        QCOMPARE(l.partEnd(vexa::kScrollPageDown), l.partStart(vexa::kScrollLineDown));
        QCOMPARE(l.partEnd(vexa::kScrollLineDown), length);
        // Points outside 0 to length - 1 hit no part.
        QCOMPARE(l.hitTest(-1), -1);
        QCOMPARE(l.hitTest(length), -1);
        // Only a bar with a thumb can be hit on it; thumbStart itself counts as inside.
        if (thumb > 0)
            QCOMPARE(l.hitTest(thumbStart), int(vexa::kScrollThumbTrack));
    }

    void holdingAnArrowRepeatsAfter500ThenEvery100()
    {
        makeBar(200, {0, 99, 10, 0});
        QSignalSpy scrolled(m_bar, &SkinScrollBar::scrolled);
        // y 195 lies in the down arrow, the last 14 pixels of the 200-pixel bar; the press itself
        // scrolls once and starts the 500 ms delay.
        QTest::mousePress(m_bar, Qt::LeftButton, {}, {7, 195});
        QCOMPARE(scrolled.size(), 1);
        QCOMPARE(scrolled.last().first().toInt(), int(vexa::kScrollLineDown));
        QCOMPARE(m_timer->starts, QList<int>{500});
        m_timer->fire();
        QCOMPARE(scrolled.size(), 2);
        // The first tick restarts the timer at 100 ms; later ticks keep it running, so starts
        // stays at two entries.
        QCOMPARE(m_timer->starts, (QList<int>{500, 100}));
        m_timer->fire();
        m_timer->fire();
        QCOMPARE(scrolled.size(), 4);
        QCOMPARE(m_timer->starts.size(), 2);
        // Four line-downs from 0 leave the position at 4.
        QCOMPARE(m_bar->scrollState().position, 4);
        // Off the arrow nothing repeats; back on it, it goes on.
        QTest::mouseMove(m_bar, {7, 100});
        m_timer->fire();
        QCOMPARE(scrolled.size(), 4);
        QTest::mouseMove(m_bar, {7, 195});
        m_timer->fire();
        QCOMPARE(scrolled.size(), 5);
        QTest::mouseRelease(m_bar, Qt::LeftButton, {}, {7, 195});
        // Release stops the timer and clears the pressed part.
        QVERIFY(!m_timer->isActive());
        QCOMPARE(m_bar->pressedPart(), -1);
    }

    void repeatingStopsAtTheEnds()
    {
        // From 88 the last position is 99 - 10 + 1 = 90, so the press and one tick reach it, and
        // the bar emits nothing for the remaining ticks.
        makeBar(200, {0, 99, 10, 88});
        QSignalSpy scrolled(m_bar, &SkinScrollBar::scrolled);
        QTest::mousePress(m_bar, Qt::LeftButton, {}, {7, 195});
        for (int i = 0; i < 5; ++i)
            m_timer->fire();
        QCOMPARE(m_bar->scrollState().position, 90);
        QCOMPARE(scrolled.size(), 2);
        QTest::mouseRelease(m_bar, Qt::LeftButton, {}, {7, 195});
    }

    void pagingStopsWhenTheThumbReachesThePointer()
    {
        makeBar(200, {0, 99, 10, 0});
        QSignalSpy scrolled(m_bar, &SkinScrollBar::scrolled);
        // y 120 lies below the thumb, in the page-down area.
        const int pointer = 120;
        QTest::mousePress(m_bar, Qt::LeftButton, {}, {7, pointer});
        QCOMPARE(scrolled.first().first().toInt(), int(vexa::kScrollPageDown));
        for (int i = 0; i < 30; ++i)
            m_timer->fire();
        const vexa::ScrollLayout l = m_bar->layout();
        // Paging stopped once the thumb covered the pointer, after fewer than 10 pages and short
        // of the end.
        QVERIFY(l.partStart(vexa::kScrollThumbTrack) <= pointer && pointer < l.partEnd(vexa::kScrollThumbTrack));
        QVERIFY(scrolled.size() < 10);
        QVERIFY(m_bar->scrollState().position < 90);
        QTest::mouseRelease(m_bar, Qt::LeftButton, {}, {7, pointer});
    }

    void draggingTheThumbBeyondTheEndStopsAtTheLastPage()
    {
        makeBar(200, {0, 99, 10, 0});
        QSignalSpy scrolled(m_bar, &SkinScrollBar::scrolled);
        // Two pixels into the thumb, so the press starts a drag.
        const int thumbAt = m_bar->layout().partStart(vexa::kScrollThumbTrack) + 2;
        QTest::mousePress(m_bar, Qt::LeftButton, {}, {7, thumbAt});
        QVERIFY(m_bar->isDragging());
        // Dragging far past the bar stops at the last position, 90; during the drag only
        // thumb-track codes are sent, so the handler leaves the position alone.
        QTest::mouseMove(m_bar, {7, 600});
        QCOMPARE(scrolled.last().at(0).toInt(), int(vexa::kScrollThumbTrack));
        QCOMPARE(scrolled.last().at(1).toInt(), 90);
        QCOMPARE(m_bar->trackPosition(), 90);
        QTest::mouseRelease(m_bar, Qt::LeftButton, {}, {7, 600});
        // Release sends the thumb-position code, which the handler turns into the new position,
        // and trackPosition returns to -1.
        QCOMPARE(scrolled.last().at(0).toInt(), int(vexa::kScrollThumbPosition));
        QCOMPARE(scrolled.last().at(1).toInt(), 90);
        QCOMPARE(m_bar->trackPosition(), -1);
        QCOMPARE(m_bar->scrollState().position, 90);
    }

    void theFrameKeepsTheBarAndTheListInStep()
    {
        // Forty rows in 295 pixels, scrolled one item at a time, give the list a native bar that
        // the skin frame replaces.
        auto *list = new QListWidget(m_window);
        list->setGeometry(10, 20, 202, 295);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        list->setUniformItemSizes(true);
        for (int i = 0; i < 40; ++i)
            list->addItem(QStringLiteral("row %1").arg(i));
        list->show();
        // The frame takes the list's old place and holds the list at its own origin, 202 - 14 =
        // 188 wide, with the 14-pixel bar at x 188.
        QPointer<SkinScrollArea> frame =
            SkinScrollArea::attachSkinScrollBars(vexa::SkinBitmap::ScrollBarTiles, list);
        QVERIFY(frame);
        QCOMPARE(frame->geometry(), QRect(10, 20, 202, 295));
        QCOMPARE(frame->thickness(), 14);
        // QTRY waits, since the bar shows only after the list has laid out its rows.
        QTRY_VERIFY(frame->verticalBar()->isVisible());
        SkinScrollBar *bar = frame->verticalBar();
        QCOMPARE(bar->geometry(), QRect(188, 0, 14, 295));
        QCOMPARE(list->geometry(), QRect(0, 0, 188, 295));
        QVERIFY(!list->verticalScrollBar()->isVisible());
        QScrollBar *native = list->verticalScrollBar();
        QCOMPARE(bar->scrollState().page, native->pageStep());
        // Forty rows give a maximum of 39, and the page follows the native bar's page step.
        QCOMPARE(bar->scrollState().maximum, 39);

        // y 290 hits the down arrow at the bottom of the 295-pixel bar; the native bar moves by
        // one and the skin bar follows it.
        QTest::mouseClick(bar, Qt::LeftButton, {}, {7, 290});
        QCOMPARE(native->value(), 1);
        QCOMPARE(bar->scrollState().position, 1);
        // Scrolling the list itself also moves the skin bar.
        list->scrollToBottom();
        QCOMPARE(bar->scrollState().position, native->maximum());
        QVERIFY(!frame->horizontalBar()->isVisible());
        // With no horizontal bar shown, the corner is 0.
        QCOMPARE(frame->corner(), 0);

        // Hiding the list takes the frame with it.
        list->hide();
        QVERIFY(frame->isHidden());
        list->show();
        QVERIFY(!frame->isHidden());

        // Few rows: no bar, the list takes the whole place.
        while (list->count() > 3)
            delete list->takeItem(0);
        // QTRY, since the bar hides only once the list lays out its three remaining rows again.
        QTRY_VERIFY(!bar->isVisible());
        QCOMPARE(list->width(), 202);

        delete list;
        // Deleting the list takes the frame with it; the QPointer turns null when the frame goes,
        // which may come later, so QTRY waits.
        QTRY_VERIFY(frame.isNull());
    }

    // The inner edit sits border pixels in from each side and 2 more from the top: with border 2
    // it starts at (2, 4) and measures 60 - 4 by 20 - 2 - 4, which is 56 x 14.
    void editBorderAndInnerPlace_data()
    {
        QTest::addColumn<int>("border");
        QTest::addColumn<QRect>("inner");
        QTest::newRow("no border: 2 pixels below the top") << 0 << QRect(0, 2, 60, 18);
        QTest::newRow("two frames") << 2 << QRect(2, 4, 56, 14);
    }
    void editBorderAndInnerPlace()
    {
        QFETCH(int, border);
        QFETCH(QRect, inner);
        SkinEdit edit(m_window, 1093);
        edit.setGeometry(0, 0, 60, 20);
        edit.setEditBackground(QColor(38, 38, 38));
        edit.setBorderColors(Qt::red, Qt::blue);
        edit.setBorderWidth(border);
        QCOMPARE(edit.innerEdit()->geometry(), inner);
        QImage image(60, 20, QImage::Format_ARGB32);
        edit.render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        // The left column takes the first border colour, and the right column and the bottom row
        // take the second; without a border, the background shows.
        QCOMPARE(image.pixelColor(0, 10), border ? QColor(Qt::red) : QColor(38, 38, 38));
        QCOMPARE(image.pixelColor(59, 10), border ? QColor(Qt::blue) : QColor(38, 38, 38));
        QCOMPARE(image.pixelColor(30, 19), border ? QColor(Qt::blue) : QColor(38, 38, 38));
    }

    void editReportsFocusAndChangesWithItsId()
    {
        // 18 is the id every signal of this edit carries as its first argument.
        SkinEdit edit(m_window, 18);
        edit.recreateInnerEdit(SkinEdit::Centre);
        edit.setGeometry(0, 0, 36, 20);
        edit.show();
        QSignalSpy focusIn(&edit, &SkinEdit::focusIn);
        QSignalSpy focusOut(&edit, &SkinEdit::focusOut);
        QSignalSpy changed(&edit, &SkinEdit::textChanged);
        m_window->activateWindow();
        edit.innerEdit()->setFocus();
        QTRY_COMPARE(focusIn.size(), 1);
        QCOMPARE(focusIn.first().first().toInt(), 18);
        QTest::keyClicks(edit.innerEdit(), QStringLiteral("20"));
        // One textChanged arrives per typed character.
        QCOMPARE(changed.size(), 2);
        QCOMPARE(changed.first().first().toInt(), 18);
        QCOMPARE(edit.editText(), QStringLiteral("20"));
        m_window->setFocus();
        QTRY_COMPARE(focusOut.size(), 1);
    }

    void aFullEditRefusesTextAndSaysSo()
    {
        SkinEdit single(m_window, 19);
        single.recreateInnerEdit(SkinEdit::Centre);
        // The limit of 2 drops the third key and emits limitReached once.
        single.setTextLimit(2);
        single.setGeometry(0, 0, 40, 20);
        single.show();
        QSignalSpy full(&single, &SkinEdit::limitReached);
        QTest::keyClicks(single.innerEdit(), QStringLiteral("123"));
        QCOMPARE(single.editText(), QStringLiteral("12"));
        QCOMPARE(full.size(), 1);

        // A multi-line edit without vertical scrolling holds the lines it shows and no more.
        SkinEdit memo(m_window, 26000);
        memo.setEditFont(false, 20);
        memo.setGeometry(0, 30, 330, 80);
        memo.show();
        QSignalSpy memoFull(&memo, &SkinEdit::limitReached);
        QSignalSpy memoChanged(&memo, &SkinEdit::textChanged);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClicks(memo.innerEdit(), QStringLiteral("line"));
            QTest::keyClick(memo.innerEdit(), Qt::Key_Return);
        }
        QVERIFY(memoFull.size() > 0);
        // Twelve typed lines must hit the limit in the 80-pixel-high memo; the check allows 3 to 5
        // lines rather than one exact count.
        const int lines = int(memo.editText().count(QLatin1Char('\n'))) + 1;
        QVERIFY2(lines >= 3 && lines <= 5, qPrintable(QString::number(lines)));
        QVERIFY(memoChanged.size() > 0);
    }
};

// QTEST_MAIN builds the application that the shown windows and focus changes need.
QTEST_MAIN(TestSkinScroll)
#include "tst_skinscroll.moc"
