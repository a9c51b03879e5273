// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinTestUtil.h"

#include "skin/SkinSlider.h"

#include <QSignalSpy>
#include <QtTest>

using namespace skintest;

namespace {
// Four channel rows and three thumb images, each a flat distinct colour, so a composed pixel shows
// which row or image was painted; the tests name them by index.
const QColor kRows[4] = {QColor(100, 0, 0), QColor(0, 100, 0), QColor(0, 0, 100), QColor(100, 100, 0)};
const QColor kThumbs[3] = {QColor(10, 10, 10), QColor(200, 200, 200), QColor(0, 200, 200)};
} // namespace

class TestSkinSlider : public QObject
{
    Q_OBJECT

    QWidget *m_window = nullptr;
    // Created in init as a child of m_window, so cleanup deletes it with the window.
    SkinSlider *m_slider = nullptr;

    // 0..10 over 170 pixels with 8-pixel thumbs: channel length 162, the thumb at 5 (pixel 81).
    void makeSlider()
    {
        // 1087 is the id the slider hands back in pressed and released; the tests compare against
        // it.
        m_slider = new SkinSlider(m_window, 1087);
        m_slider->setGeometry(0, 0, 170, 14);
        // The 8-pixel thumb leaves 170 − 8 = 162 pixels of travel, the channel length init checks.
        m_slider->setSliderPixmaps(rows({178, 14}, {kRows[0], kRows[1], kRows[2], kRows[3]}),
                                   strip({8, 14}, {kThumbs[0], kThumbs[1], kThumbs[2]}), 170, 14, 8, 14);
        // Range and selection are set before the position so that 5 lies inside both; init then
        // expects 5 × 162 / 10 = 81.
        m_slider->setSliderRange(10);
        m_slider->setSliderSelection(10);
        m_slider->setThumbPosition(5, false);
        m_slider->show();
    }

private slots:
    void init()
    {
        m_window = new QWidget;
        m_window->resize(400, 100);
        makeSlider();
        m_window->show();
        // Values that depend on geometry are checked only once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QCOMPARE(m_slider->channelLength(), 162);
        QCOMPARE(m_slider->thumbPixel(), 81);
    }
    // Deleting the window also deletes the slider and any connection made on it, so no lambda from
    // one data row reaches the next.
    void cleanup() { delete m_window; }

    void aClickJumpsOrStartsADrag_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("position");
        QTest::addColumn<bool>("dragging");
        // The expected positions match centring the thumb on the pointer over 162 pixels: (101 −
        // 4) × 10 / 162 ≈ 5.99 rounds to 6, (60 − 4) × 10 / 162 ≈ 3.46 and (81 − 4) × 10 / 162 ≈
        // 4.75 round down to 3 and 4, (166 − 4) × 10 / 162 = 10.
        QTest::newRow("right of the thumb rounds to nearest") << 101 << 6 << false;
        QTest::newRow("left of the thumb rounds down") << 60 << 3 << false;
        // The thumb covers pixels 81 to 88, so 85 grabs it and the position stays 5, while 81
        // counts as a jump.
        QTest::newRow("inside the thumb drags") << 85 << 5 << true;
        QTest::newRow("on the thumb's left edge jumps") << 81 << 4 << false;
        QTest::newRow("far right end") << 166 << 10 << false;
        // Pixels 2 and 169 fall outside 4 to 166, the span the rows above map to 0 through 10;
        // they still report a press but leave the position at 5.
        QTest::newRow("before the channel") << 2 << 5 << false;
        QTest::newRow("beyond the channel") << 169 << 5 << false;
    }
    void aClickJumpsOrStartsADrag()
    {
        QFETCH(int, x);
        QFETCH(int, position);
        QFETCH(bool, dragging);
        QSignalSpy pressed(m_slider, &SkinSlider::pressed);
        // A failing QCOMPARE inside the lambda only returns from it, but Qt Test still records the
        // failure for this row.
        m_slider->connect(m_slider, &SkinSlider::pressed, m_slider, [&](int id) {
            // The report comes after the jump.
            QCOMPARE(id, 1087);
            QCOMPARE(m_slider->thumbPosition(), position);
        });
        QTest::mousePress(m_slider, Qt::LeftButton, {}, {x, 7});
        // Every row, the clicks outside the channel included, reports exactly one press.
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(m_slider->thumbPosition(), position);
        QCOMPARE(m_slider->isDragging(), dragging);
    }

    void draggingPastTheEndsGivesTheRangeEnds_data()
    {
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("position");
        QTest::newRow("beyond the right end") << 400 << 10;
        QTest::newRow("beyond the left end") << -50 << 0;
        // Grabbed at 85, four pixels into the thumb, and moved to 125: the thumb's left edge goes
        // to 121, and 121 × 10 / 162 ≈ 7.47 rounds to 7.
        QTest::newRow("inside, rounded to nearest") << 85 + 40 << 7;
    }
    void draggingPastTheEndsGivesTheRangeEnds()
    {
        QFETCH(int, to);
        QFETCH(int, position);
        QSignalSpy dragged(m_slider, &SkinSlider::dragged);
        QSignalSpy released(m_slider, &SkinSlider::released);
        // 85 lies inside the thumb, so this press starts a drag, not a jump.
        QTest::mousePress(m_slider, Qt::LeftButton, {}, {85, 7});
        QTest::mouseMove(m_slider, {to, 7});
        // One move gives one dragged report, and released waits for the button.
        QCOMPARE(dragged.size(), 1);
        QCOMPARE(m_slider->thumbPosition(), position);
        QCOMPARE(released.size(), 0);
        QTest::mouseRelease(m_slider, Qt::LeftButton, {}, {to, 7});
        QCOMPARE(released.size(), 1);
        // The released signal carries the slider id as its only argument.
        QCOMPARE(released.first().first().toInt(), 1087);
        QVERIFY(!m_slider->isDragging());
    }

    void releaseIsReportedOnlyForAChangedValue()
    {
        QSignalSpy pressed(m_slider, &SkinSlider::pressed);
        QSignalSpy released(m_slider, &SkinSlider::released);
        // Pressing and releasing on the thumb without moving leaves the value at 5.
        QTest::mousePress(m_slider, Qt::LeftButton, {}, {85, 7});
        QTest::mouseRelease(m_slider, Qt::LeftButton, {}, {85, 7});
        QCOMPARE(pressed.size(), 1);
        QCOMPARE(released.size(), 0);
        // A jump changes the value: its release is reported.
        QTest::mousePress(m_slider, Qt::LeftButton, {}, {150, 7});
        QTest::mouseRelease(m_slider, Qt::LeftButton, {}, {150, 7});
        QCOMPARE(released.size(), 1);
    }

    void movesWithoutADragOnlyHover()
    {
        QSignalSpy hovered(m_slider, &SkinSlider::hovered);
        QSignalSpy dragged(m_slider, &SkinSlider::dragged);
        QSignalSpy left(m_slider, &SkinSlider::left);
        // hoverAt and leave come from SkinTestUtil; two moves inside the slider report one hover,
        // and only after a leave does the next move report again.
        hoverAt(m_slider, {20, 7});
        hoverAt(m_slider, {30, 7});
        QCOMPARE(hovered.size(), 1);
        QCOMPARE(dragged.size(), 0);
        leave(m_slider);
        QCOMPARE(left.size(), 1);
        hoverAt(m_slider, {30, 7});
        QCOMPARE(hovered.size(), 2);
    }

    void setThumbPositionRespectsAPressAndTheSelection()
    {
        QTest::mousePress(m_slider, Qt::LeftButton, {}, {85, 7});
        // While the thumb is held, a call with true is ignored and one with false still moves it.
        m_slider->setThumbPosition(2, true);
        QCOMPARE(m_slider->thumbPosition(), 5);
        m_slider->setThumbPosition(2, false);
        QCOMPARE(m_slider->thumbPosition(), 2);
        QTest::mouseRelease(m_slider, Qt::LeftButton, {}, {85, 7});
        // After the release, a selection ending at 4 caps a requested 9 at 4.
        m_slider->setSliderSelection(4);
        m_slider->setThumbPosition(9, true);
        QCOMPARE(m_slider->thumbPosition(), 4);
    }

    void rangesAndSelections_data()
    {
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("selMin");
        QTest::addColumn<int>("selMax");
        // Range 0 is widened to 0..1, and a negative range runs from it up to 0; the old selection
        // 0..10 becomes 0..1, 0..10 and 0..0.
        QTest::newRow("0 gives 0..1") << 0 << 0 << 1 << 0 << 1;
        QTest::newRow("positive") << 99 << 0 << 99 << 0 << 10;
        QTest::newRow("negative") << -4 << -4 << 0 << 0 << 0;
    }
    void rangesAndSelections()
    {
        QFETCH(int, range);
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, selMin);
        QFETCH(int, selMax);
        m_slider->setSliderRange(range);
        QCOMPARE(m_slider->rangeMinimum(), min);
        QCOMPARE(m_slider->rangeMaximum(), max);
        // The earlier selection 0..10 is cut to the range.
        QCOMPARE(m_slider->selectionMinimum(), selMin);
        QCOMPARE(m_slider->selectionMaximum(), selMax);
        // The thumb is also moved into the cut selection.
        QVERIFY(m_slider->thumbPosition() >= selMin && m_slider->thumbPosition() <= selMax);
    }

    void channelRowsAndThumbByState_data()
    {
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("fill");       // -1: never set
        QTest::addColumn<int>("selection");
        QTest::addColumn<int>("leftRow");    // row at x 20
        QTest::addColumn<int>("rightRow");   // row at x 168
        QTest::addColumn<int>("thumb");
        // Fill 5 with selection 10 gives row 2 at x 20 and row 3 at x 168; without a fill x 168
        // shows row 1, as it does for an empty selection; disabling gives row 0 at x 20 and thumb
        // image 0.
        QTest::newRow("filled up to 5") << true << 5 << 10 << 2 << 3 << 1;
        QTest::newRow("no fill: filled up to the selection end") << true << -1 << 10 << 2 << 1 << 1;
        QTest::newRow("empty selection") << true << -1 << 0 << 1 << 1 << 1;
        QTest::newRow("disabled") << false << 5 << 10 << 0 << 1 << 0;
    }
    void channelRowsAndThumbByState()
    {
        QFETCH(bool, enabled);
        QFETCH(int, fill);
        QFETCH(int, selection);
        QFETCH(int, leftRow);
        QFETCH(int, rightRow);
        QFETCH(int, thumb);
        m_slider->setSliderSelection(selection);
        // The position is set before setEnabled because a disabled slider ignores
        // setThumbPosition.
        m_slider->setThumbPosition(5, false);
        if (fill >= 0)
            m_slider->setFillPosition(fill);
        m_slider->setEnabled(enabled);
        const QImage image = m_slider->compose();
        QCOMPARE(pixel(image, 20, 7), kRows[leftRow]);
        QCOMPARE(pixel(image, 168, 7), kRows[rightRow]);
        // thumbPixel + 4 is the middle column of the 8-pixel thumb.
        QCOMPARE(pixel(image, m_slider->thumbPixel() + 4, 7), kThumbs[thumb]);
    }

    void disabledSliderIgnoresSetThumbPosition()
    {
        m_slider->setEnabled(false);
        m_slider->setThumbPosition(9, false);
        QCOMPARE(m_slider->thumbPosition(), 5);
    }

    void theDraggedThumbUsesItsOwnImage()
    {
        QTest::mousePress(m_slider, Qt::LeftButton, {}, {85, 7});
        // A held thumb is painted with image 2 and goes back to image 1 once released.
        QCOMPARE(pixel(m_slider->compose(), 85, 7), kThumbs[2]);
        QTest::mouseRelease(m_slider, Qt::LeftButton, {}, {85, 7});
        QCOMPARE(pixel(m_slider->compose(), 85, 7), kThumbs[1]);
    }

    void theSkinThumbsAndChannelsLoadByNumber()
    {
        // This slider uses the built-in skin art loaded by bitmap number, not the flat test
        // colours, so only opacity is checked.
        SkinSlider slider(m_window, 1041);
        slider.resize(80, 14);
        slider.loadSliderBitmaps(vexa::SkinBitmap::ValueSliderChannel, 80, 14, 8, 14);
        slider.setSliderRange(99);
        slider.setSliderSelection(99);
        slider.setThumbPosition(50, false);
        const QImage image = slider.compose();
        // The thumb is painted where its position says, the groove around it.
        QCOMPARE(qAlpha(pixel(image, slider.thumbPixel() + 4, 7).rgba()), 255);
        // x 5 lies in the channel, well left of the thumb at 50 of 99.
        QVERIFY(qAlpha(pixel(image, 5, 7).rgba()) > 0);
    }
};

QTEST_MAIN(TestSkinSlider)
#include "tst_skinslider.moc"
