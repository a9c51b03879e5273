// SPDX-License-Identifier: GPL-3.0-or-later
// Zooming a camera picture: what is shown is the part of the frame asked for, the point under
// the cursor stays put, and the mouse goes back to the window once the picture is whole again.
#include "playback/window/VideoView.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gst/gst.h>

using namespace vexa;

namespace {

constexpr int kBlocks = 8;

QColor blockColour(int column, int row)
{
    return QColor::fromHsv((column * 45) % 360, 255, 100 + row * 20);
}

// A frame of 8 x 8 flat blocks of distinct colours, as a decoder would hand it over.
VideoFrame blockFrame(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / kBlocks, h = size.height() / kBlocks;
    for (int row = 0; row < kBlocks; ++row)
        for (int column = 0; column < kBlocks; ++column)
            for (int y = row * h; y < (row + 1) * h; ++y)
                for (int x = column * w; x < (column + 1) * w; ++x)
                    image.setPixelColor(x, y, blockColour(column, row));
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", "width", G_TYPE_INT,
                                        size.width(), "height", G_TYPE_INT, size.height(), "framerate",
                                        GST_TYPE_FRACTION, 30, 1, nullptr);
    GstBuffer *buffer = gst_buffer_new_memdup(image.constBits(), gsize(image.sizeInBytes()));
    GstSample *sample = gst_sample_new(buffer, caps, nullptr, nullptr);
    const VideoFrame frame = VideoFrame::fromSample(sample);
    gst_sample_unref(sample);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return frame;
}

bool near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 6 && std::abs(a.green() - b.green()) <= 6 &&
           std::abs(a.blue() - b.blue()) <= 6;
}

void wheel(QWidget *target, QPoint at, int delta, Qt::KeyboardModifiers modifiers)
{
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TstVideoZoom : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void zoomShowsThePartAsked_data();
    void zoomShowsThePartAsked();
    void zoomKeepsThePointUnderTheCursor();
    void dragMovesAndDoubleClickResets();

private:
    QWidget *m_window = nullptr;
    VideoView *m_view = nullptr;
};

void TstVideoZoom::init()
{
    m_window = new QWidget;
    m_view = new VideoView(u"Video window 1"_qs, m_window);
    m_view->setGeometry(0, 0, 320, 240);
    m_window->resize(320, 240);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QSignalSpy shown(m_view, &VideoView::frameShown);
    m_view->offerFrame(blockFrame(QSize(640, 480)));
    QVERIFY(shown.wait());
}

void TstVideoZoom::cleanup()
{
    delete m_window;
}

void TstVideoZoom::zoomShowsThePartAsked_data()
{
    QTest::addColumn<int>("notches");
    QTest::addColumn<int>("firstBlock"); // the block at the view's top left, on both axes
    QTest::addColumn<int>("blocksShown");
    QTest::newRow("whole") << 0 << 0 << 8;
    QTest::newRow("2x, the centre quarter") << 2 << 2 << 4;
    QTest::newRow("4x") << 4 << 3 << 2;
    QTest::newRow("8x at most") << 9 << 3 << 1; // 8x shows half of blocks 3 and 4
}

void TstVideoZoom::zoomShowsThePartAsked()
{
    QFETCH(int, notches);
    QFETCH(int, firstBlock);
    QFETCH(int, blocksShown);
    const QPoint centre(160, 120);
    for (int i = 0; i < notches; ++i)
        wheel(m_view, centre, 120, Qt::ControlModifier);
    const QImage picture = m_view->grab().toImage();
    if (notches < 9) {
        QCOMPARE(m_view->zoom(), std::pow(2.0, notches / 2.0));
        // The middle of every block shown is that block's colour.
        const double cell = 320.0 / blocksShown;
        const double cellY = 240.0 / blocksShown;
        for (int row = 0; row < blocksShown; ++row)
            for (int column = 0; column < blocksShown; ++column) {
                const QColor seen = picture.pixelColor(int((column + 0.5) * cell), int((row + 0.5) * cellY));
                QVERIFY2(near(seen, blockColour(firstBlock + column, firstBlock + row)),
                         qPrintable(u"block %1,%2"_qs.arg(column).arg(row)));
            }
    } else {
        QCOMPARE(m_view->zoom(), 8.0);
        QVERIFY(near(picture.pixelColor(80, 60), blockColour(3, 3)));
        QVERIFY(near(picture.pixelColor(240, 180), blockColour(4, 4)));
    }
}

void TstVideoZoom::zoomKeepsThePointUnderTheCursor()
{
    // Blocks are 40 x 30 on screen: (60, 45) is the middle of block (1, 1).
    const QPoint cursor(60, 45);
    wheel(m_view, cursor, 120, Qt::ControlModifier);
    wheel(m_view, cursor, 120, Qt::ControlModifier);
    QCOMPARE(m_view->zoom(), 2.0);
    QVERIFY(near(m_view->grab().toImage().pixelColor(cursor), blockColour(1, 1)));
    // Out again past 1x: the whole picture, and the wheel without Ctrl is not the view's.
    for (int i = 0; i < 4; ++i)
        wheel(m_view, cursor, -120, Qt::ControlModifier);
    QCOMPARE(m_view->zoom(), 1.0);
    QCOMPARE(m_view->shownPart(), QRectF(0, 0, 1, 1));
    wheel(m_view, cursor, 120, Qt::NoModifier);
    QCOMPARE(m_view->zoom(), 1.0);
}

void TstVideoZoom::dragMovesAndDoubleClickResets()
{
    // Unzoomed, a press is the window's (it moves the window).
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(m_view->shownPart(), QRectF(0, 0, 1, 1));

    m_view->zoomBy(2, QPointF(160, 120)); // blocks 2..5 shown
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(m_view, QPoint(120, 100)); // one block (80 px at 2x) to the left
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(120, 100));
    QCOMPARE(m_view->shownPart().topLeft(), QPointF(0.375, 0.25));
    QVERIFY(near(m_view->grab().toImage().pixelColor(40, 30), blockColour(3, 2)));
    // The edge of the frame stops the drag.
    QTest::mousePress(m_view, Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseMove(m_view, QPoint(10, 100));
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, QPoint(10, 100));
    QCOMPARE(m_view->shownPart().right(), 1.0);

    QTest::mouseDClick(m_view, Qt::LeftButton, {}, QPoint(100, 100));
    QCOMPARE(m_view->zoom(), 1.0);
    QVERIFY(near(m_view->grab().toImage().pixelColor(20, 15), blockColour(0, 0)));
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    TstVideoZoom t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_videozoom.moc"
