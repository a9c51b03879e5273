// SPDX-License-Identifier: GPL-3.0-or-later
// The second video window and full screen in the real main window, offscreen, on a small card:
// two two-camera recordings and a one-camera recording.
#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include "e2e/MainWindowStart.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/Player.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;
using namespace vexa::videowindow;

namespace {

// Length of each synthesized recording, handed to synth for all three files.
constexpr int kSeconds = 6;
// 5 * kSecond is the picture five seconds in. Frame positions and graph positions are both
// compared in these units.
constexpr qint64 kSecond = 10000000; // 100-ns units
// One file for the card: its name and the camera count that synth gives it.
struct CardRecording
{
    const char *name;
    int cameras;
};
// The list order gives openLine its positions: 0 and 1 have two cameras, and 2 has one, which
// oneCameraShowsCameraOne relies on.
const CardRecording kRecordings[] = {
    {"20151023_081500_NF.vexa", 2}, {"20151023_081510_NF.vexa", 2}, {"20151023_081520_NF.vexa", 1}};

} // namespace

// Test case for the main window's second video window and full screen. Each test gets a fresh main
// window over the same card image, which initTestCase builds once.
class TstVideoWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void secondWindowFollowsTheMainWindow();
    void zoomedUnlockedStaysUntilLocked();
    void draggedOnlyWhileUnlocked();
    void keysOfTheSecondWindow();
    void fullScreenStartsWithThePictureSeen();
    void enterSwitchesOnlyWhilePlaying();
    void oneCameraShowsCameraOne();
    void endOfRecordingLeavesFullScreenAndOpensTheNext();
    void nextRecordingHidesFullScreen();

private:
    // Opens the recording at a list position and fails the test unless recordingOpened reports
    // success.
    void openLine(int position);
    void enterFullScreen();
    void screenshot(QWidget *window, const QString &name);
    // Current top-left of the main window. The expected second-window placements are computed from
    // it, so it must be read again after every move.
    QPoint mainAt() const { return m_dlg->geometry().topLeft(); }

    BoxAnswerer m_boxes;
    // Holds the card directory and the synthesized files for the whole test case.
    QTemporaryDir m_media;
    QTemporaryDir m_home;
    QString m_source;
    // Created in init and destroyed in cleanup, so no placement, fold, zoom or full-screen state
    // carries from one test into the next.
    std::unique_ptr<MainWindow> m_dlg;
};

// Any failure here fails the whole case. That includes a failed source registration or a non-zero
// exit from the card tool.
void TstVideoWindows::initTestCase()
{
    QVERIFY(registerStreamSource());
    // The card directory that init points the main window at; the image file sd.img is made inside
    // it.
    m_source = m_media.filePath(u"card"_qs);
    QVERIFY(QDir().mkpath(m_source));
    const QString image = m_source + u"/sd.img"_qs;
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, image, u"--size"_qs, u"64"_qs}), 0);
    for (const CardRecording &r : kRecordings) {
        // The synthesized files go in the temporary directory's root, beside the card directory
        // rather than in it. The tool's "add" command then puts each one on the image.
        const QString file = m_media.filePath(QString::fromLatin1(r.name));
        QVERIFY(testsupport::synth(file, kSeconds, r.cameras));
        QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, file}), 0);
    }
}

void TstVideoWindows::init()
{
    // Starts from the per-case home directory and the card directory built in initTestCase.
    m_dlg = std::make_unique<MainWindow>(e2eStartOptions(m_home, m_source));
    // The spy exists before show(), so a catalogueLoaded emitted during showing is still counted.
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->show();
    QVERIFY(loaded.wait(30000));
    // The signal's first argument must be 3, one for each entry of kRecordings.
    QCOMPARE(loaded.first().first().toInt(), 3);
}

void TstVideoWindows::cleanup()
{
    m_dlg.reset();
}

void TstVideoWindows::openLine(int position)
{
    // The spy is made before openListLine because the open may finish inside the call. That is why
    // the count is checked before waiting.
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    m_dlg->openListLine(position);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    // The first argument of recordingOpened must be true, that is, the open succeeded.
    QVERIFY(opened.first().first().toBool());
}

void TstVideoWindows::enterFullScreen()
{
    // The FullScreen command toggles, so the window must not already be full screen. The test
    // checks right after the command, without waiting, that full screen is now shown.
    QVERIFY(!m_dlg->fullScreenShown());
    m_dlg->onCommand(mainid::FullScreen);
    QVERIFY(m_dlg->fullScreenShown());
}

void TstVideoWindows::screenshot(QWidget *window, const QString &name)
{
    // Screenshots are taken only when the variable names a directory; otherwise nothing is
    // written.
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + u'/' + name + u".png"_qs);
}

void TstVideoWindows::secondWindowFollowsTheMainWindow()
{
    // The second window exists before any recording is opened and stays hidden until one is.
    SecondVideoWindow *video2 = m_dlg->secondVideoWindow();
    QVERIFY(!video2->isVisible());
    openLine(0);
    // Shown shortly after the open, over the lower right corner of the main picture.
    QTRY_VERIFY_WITH_TIMEOUT(video2->isVisible(), 5000);
    // The first placement flag is true while unfolded. The folded checks below pass false in its
    // place.
    QCOMPARE(video2->geometry(), placement({true, false, true}, mainAt()).window);
    // This geometry is relative to the second window: the view starts 2 pixels in from the left
    // and 19 down.
    QCOMPARE(video2->view()->geometry(), QRect(2, 19, 220, 165));
    QTRY_VERIFY_WITH_TIMEOUT(!video2->view()->frame().isNull(), 5000);

    // The second window follows the main window's moves only after a delay, hence QTRY.
    m_dlg->move(mainAt() + QPoint(40, 30));
    QTRY_COMPARE(video2->geometry(), placement({true, false, true}, mainAt()).window);

    // Folded: the 18-pixel strip with the title at the picture's lower right corner.
    QTest::mouseClick(video2->button(Fold), Qt::LeftButton);
    QCOMPARE(video2->geometry().height(), 18);
    // QRect::bottomRight is inclusive, hence the -1s. The strip's last pixel sits at (809, 504)
    // from the main window's corner.
    QCOMPARE(video2->geometry().bottomRight(),
             mainAt() + QPoint(6 + 804 - 1, 45 + 460 - 1));
    // Folding hides the view, swaps the Fold button for Unfold and disables Zoom.
    QVERIFY(!video2->view()->isVisible());
    QVERIFY(video2->button(Unfold)->isVisible());
    QVERIFY(!video2->button(Fold)->isVisible());
    QVERIFY(!video2->button(Zoom)->isEnabled());
    QCOMPARE(video2->button(Title)->geometry(), QRect(60, 0, 104, 18));
    // While folded, it follows moves using the folded placement.
    m_dlg->move(mainAt() + QPoint(10, 10));
    QTRY_COMPARE(video2->geometry(), placement({false, false, true}, mainAt()).window);

    QTest::mouseClick(video2->button(Unfold), Qt::LeftButton);
    // Unfolding restores the placement within the click, with no wait.
    QCOMPARE(video2->geometry(), placement({true, false, true}, mainAt()).window);
    QVERIFY(video2->view()->isVisible());
}

void TstVideoWindows::zoomedUnlockedStaysUntilLocked()
{
    SecondVideoWindow *video2 = m_dlg->secondVideoWindow();
    openLine(0);
    QTRY_VERIFY_WITH_TIMEOUT(video2->isVisible(), 5000);
    // Zoom enlarges the window to 664x537, 1025 pixels right of the main window's left edge, with
    // the same top.
    QTest::mouseClick(video2->button(Zoom), Qt::LeftButton);
    QCOMPARE(video2->geometry(), QRect(mainAt() + QPoint(1025, 0), QSize(664, 537)));
    QCOMPARE(video2->view()->geometry(), QRect(5, 37, 654, 495));
    // Zoomed, the window starts locked. The Lock button is the one shown, and clicking it unlocks.
    QVERIFY(video2->button(Lock)->isVisible());
    QVERIFY(!video2->button(Unlock)->isVisible());
    QVERIFY(!video2->button(Unfold)->isVisible());
    // Locked, it follows.
    m_dlg->move(mainAt() + QPoint(20, 0));
    QTRY_COMPARE(video2->geometry().topLeft(), mainAt() + QPoint(1025, 0));

    // Unlocked and dragged away, it stays where it was put.
    QTest::mouseClick(video2->button(Lock), Qt::LeftButton);
    QVERIFY(!video2->button(Lock)->isVisible());
    QVERIFY(video2->button(Unlock)->isVisible());
    const QPoint away(200, 150);
    // A move made from code while unlocked.
    video2->move(away);
    QTRY_COMPARE(video2->geometry().topLeft(), away);
    m_dlg->move(mainAt() + QPoint(30, 40));
    QTRY_COMPARE(m_dlg->geometry().topLeft(), mainAt());
    // The unlocked window ignored the main window's move.
    QCOMPARE(video2->geometry().topLeft(), away);

    // Locked again: back to the right of the main window.
    QTest::mouseClick(video2->button(Unlock), Qt::LeftButton);
    // Clicking Unlock locks it again and snaps it back within the click.
    QCOMPARE(video2->geometry(), QRect(mainAt() + QPoint(1025, 0), QSize(664, 537)));
    QVERIFY(video2->button(Lock)->isVisible());
}

void TstVideoWindows::draggedOnlyWhileUnlocked()
{
    SecondVideoWindow *video2 = m_dlg->secondVideoWindow();
    openLine(0);
    QTRY_VERIFY_WITH_TIMEOUT(video2->isVisible(), 5000);
    // Zooming first makes the view span (5, 37) to (658, 531), so a press at (300, 300) lands on
    // the picture.
    QTest::mouseClick(video2->button(Zoom), Qt::LeftButton);
    // Positions are the window's own, which moves with it: one move after the drag has begun.
    auto drag = [video2](QPoint from, QPoint delta) {
        QTest::mousePress(video2, Qt::LeftButton, {}, from);
        QTest::mouseMove(video2, from + delta);
        QTest::mouseRelease(video2, Qt::LeftButton, {}, from);
        return video2->geometry().topLeft();
    };
    // Locked: a press on the picture moves nothing.
    const QPoint placed = video2->geometry().topLeft();
    QCOMPARE(drag(QPoint(300, 300), QPoint(40, 20)), placed);
    // Unlocked: the picture moves it.
    QTest::mouseClick(video2->button(Lock), Qt::LeftButton);
    // Unlocked, the window moves by exactly the dragged delta.
    QCOMPARE(drag(QPoint(300, 300), QPoint(40, 20)), placed + QPoint(40, 20));
}

void TstVideoWindows::keysOfTheSecondWindow()
{
    SecondVideoWindow *video2 = m_dlg->secondVideoWindow();
    openLine(0);
    QTRY_VERIFY_WITH_TIMEOUT(video2->isVisible(), 5000);
    // Space on the second window toggles the shared playback. Right after the open it is playing,
    // so the first press pauses.
    QTest::keyClick(video2, Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::Paused);
    QTest::keyClick(video2, Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    // '2' and the title mirror camera 2; Esc outside full screen does nothing.
    QTest::keyClick(video2, Qt::Key_2);
    QCOMPARE(video2->button(Title)->text(), QString::fromUtf16(u"\u25D1\u3000Camera 2"));
    // Clicking the title drops the prefix, leaving plain "Camera 2".
    QTest::mouseClick(video2->button(Title), Qt::LeftButton);
    QCOMPARE(video2->button(Title)->text(), u"Camera 2"_qs);
    QTest::keyClick(video2, Qt::Key_Escape);
    QVERIFY(!m_dlg->fullScreenShown());
    // Enter goes full screen; mirroring is refused there.
    QTest::keyClick(video2, Qt::Key_Return);
    QVERIFY(m_dlg->fullScreenShown());
    QVERIFY(!video2->isVisible());
    // Sent to the main window while in full screen, '2' leaves the title unmirrored.
    QTest::keyClick(m_dlg.get(), Qt::Key_2);
    QCOMPARE(video2->button(Title)->text(), u"Camera 2"_qs);
    // Esc on the full-screen window leaves full screen and shows the second window again.
    QTest::keyClick(m_dlg->fullScreenWindow(), Qt::Key_Escape);
    QVERIFY(!m_dlg->fullScreenShown());
    QVERIFY(video2->isVisible());
}

void TstVideoWindows::fullScreenStartsWithThePictureSeen()
{
    openLine(0);
    // Pausing and stepping once forward leaves the main view on the picture at 5 s. The test waits
    // for the main graph to settle and for that picture.
    m_dlg->onCommand(mainid::Pause);
    m_dlg->onCommand(mainid::StepForward);
    GraphContext *main = m_dlg->playback().mainPlayer()->graph();
    QVERIFY(main->settle());
    QTRY_COMPARE_WITH_TIMEOUT(m_dlg->videoView()->frame().position(), 5 * kSecond, 5000);

    GraphContext *full = m_dlg->playback().fullScreenPlayer()->graph();
    // While not in full screen, the full-screen graph is suspended.
    QVERIFY(full->isSuspended());
    FullScreenWindow *fullScreen = m_dlg->fullScreenWindow();
    qint64 firstShown = -1;
    // Connected before entering, so the very first picture of camera 1's view is recorded. Later
    // pictures leave firstShown unchanged.
    connect(fullScreen->view(1), &VideoView::frameShown, this, [&] {
        if (firstShown < 0)
            firstShown = fullScreen->view(1)->frame().position();
    });
    enterFullScreen();
    // The first picture is the one the user saw, and the full-screen graph's own is the same one.
    QTRY_VERIFY_WITH_TIMEOUT(firstShown >= 0, 5000);
    QCOMPARE(firstShown, 5 * kSecond);
    QVERIFY(!full->isSuspended());
    // Both play on from there together.
    QVERIFY(full->settle());
    // The two graphs stay within half a second of each other; the message shows the difference.
    QVERIFY2(qAbs(full->currentPosition() - main->currentPosition()) < kSecond / 2,
             QByteArray::number(full->currentPosition() - main->currentPosition()));
    QVERIFY(fullScreen->view(1)->isVisible());
    // The views are numbered by camera, and full screen starts on camera 1.
    QVERIFY(!fullScreen->view(2)->isVisible());
    QCOMPARE(fullScreen->cameraLabelText(), u"Camera 1"_qs);
    QCOMPARE(fullScreen->keyHelpText(),
             u"[ ESC ] Exit          [ SPACE ] Pause / Play          [ ENTER ] Camera 1 / Camera 2"_qs);
    // Full screen covers the whole screen that the main window is on.
    QCOMPARE(fullScreen->geometry(), m_dlg->screen()->geometry());
    QVERIFY(!m_dlg->videoView()->isVisible());
    QVERIFY(!m_dlg->secondVideoWindow()->isVisible());
    // The command ends with play; capture and print wait for the main window.
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QVERIFY(!m_dlg->button(mainid::Capture)->isEnabled());
    QCOMPARE(full->state(), GraphContext::Running);

    // Both graphs move together: a step reaches the full-screen graph too.
    m_dlg->onCommand(mainid::Pause);
    m_dlg->onCommand(mainid::StepBack);
    QVERIFY(full->settle());
    QVERIFY(main->settle());
    QCOMPARE(full->currentPosition(), main->currentPosition());

    // The same command leaves full screen: the graph is suspended again and the main view and
    // second window return.
    m_dlg->onCommand(mainid::FullScreen);
    QVERIFY(!fullScreen->isVisible());
    QVERIFY(full->isSuspended());
    QVERIFY(m_dlg->videoView()->isVisible());
    QVERIFY(m_dlg->secondVideoWindow()->isVisible());
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
}

void TstVideoWindows::enterSwitchesOnlyWhilePlaying()
{
    openLine(1);
    enterFullScreen();
    FullScreenWindow *fullScreen = m_dlg->fullScreenWindow();
    GraphContext *full = m_dlg->playback().fullScreenPlayer()->graph();
    QVERIFY(full->isCameraDecoded(1));
    QVERIFY(!full->isCameraDecoded(2)); // only the camera shown is decoded
    // A second of play in full screen, so that the graphs stand well past the entry's seek.
    QSignalSpy firstShown(fullScreen->view(1), &VideoView::frameShown);
    QVERIFY(firstShown.wait(5000));
    const qint64 entered = fullScreen->view(1)->frame().position();
    while (fullScreen->view(1)->frame().position() < entered + kSecond)
        QVERIFY(firstShown.wait(5000));
    // Return while playing switches to camera 2, and decoding moves from camera 1 to camera 2.
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QCOMPARE(fullScreen->shownCamera(), 2);
    QCOMPARE(fullScreen->cameraLabelText(), u"Camera 2"_qs);
    QVERIFY(fullScreen->view(2)->isVisible());
    QVERIFY(!fullScreen->view(1)->isVisible());
    QVERIFY(!full->isCameraDecoded(1));
    QVERIFY(full->isCameraDecoded(2));
    // At once the main graph's picture of camera 2, then the full-screen graph's own, from
    // where the graphs stand, not from where full screen was entered.
    QTRY_VERIFY(!fullScreen->view(2)->frame().isNull());
    // The first picture in view 2 is within half a second of the main graph's position.
    QVERIFY(qAbs(fullScreen->view(2)->frame().position() - m_dlg->playback().mainPlayer()->graph()->currentPosition()) <
            kSecond / 2);
    QVERIFY(full->settle());
    QSignalSpy shown(fullScreen->view(2), &VideoView::frameShown);
    QVERIFY(shown.wait(5000));
    const qint64 mainAt = m_dlg->playback().mainPlayer()->graph()->currentPosition();
    QVERIFY2(qAbs(fullScreen->view(2)->frame().position() - mainAt) < kSecond / 2,
             QByteArray::number(fullScreen->view(2)->frame().position() - mainAt));
    screenshot(fullScreen, u"fullscreen-camera2"_qs);

    // Paused: Enter does not switch; Space plays on.
    QTest::keyClick(fullScreen, Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::Paused);
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QCOMPARE(fullScreen->shownCamera(), 2);
    QTest::keyClick(fullScreen, Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QCOMPARE(fullScreen->shownCamera(), 1);
    // Entering again starts on camera 1.
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QTest::keyClick(fullScreen, Qt::Key_Escape);
    QVERIFY(!m_dlg->fullScreenShown());
    enterFullScreen();
    QCOMPARE(fullScreen->shownCamera(), 1);
}

void TstVideoWindows::oneCameraShowsCameraOne()
{
    openLine(2);
    QCOMPARE(m_dlg->playback().mainPlayer()->channelCount(), 1);
    enterFullScreen();
    FullScreenWindow *fullScreen = m_dlg->fullScreenWindow();
    QSignalSpy shown(fullScreen->view(1), &VideoView::frameShown);
    QVERIFY(shown.wait(5000));
    // With one camera, Return keeps camera 1.
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QCOMPARE(fullScreen->shownCamera(), 1);
    QCOMPARE(fullScreen->cameraLabelText(), u"Camera 1"_qs);
    QVERIFY(fullScreen->view(1)->isVisible());
    QTest::keyClick(fullScreen, Qt::Key_Escape);
    QVERIFY(!m_dlg->fullScreenShown());
    // No second window for one camera, not even after the open's delay.
    QSignalSpy mainShown(m_dlg->videoView(), &VideoView::frameShown);
    // Eight frames of the main view are waited for, each within 5 s, before checking that no
    // second window has appeared.
    while (mainShown.count() < 8)
        QVERIFY(mainShown.wait(5000));
    QVERIFY(!m_dlg->secondVideoWindow()->isVisible());
}

void TstVideoWindows::endOfRecordingLeavesFullScreenAndOpensTheNext()
{
    openLine(0);
    enterFullScreen();
    QSignalSpy left(m_dlg.get(), &MainWindow::fullScreenLeft);
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    // Stepping forward in full screen reaches the end of the recording. Full screen is left, and
    // the next list entry opens and plays; 15 s is allowed for each.
    m_dlg->onCommand(mainid::StepForward);
    QVERIFY(left.wait(15000));
    QVERIFY(!m_dlg->fullScreenWindow()->isVisible());
    QVERIFY(opened.count() > 0 || opened.wait(15000));
    QVERIFY(opened.first().first().toBool());
    QCOMPARE(m_dlg->nowPlaying().catalogue().currentListPosition, 1);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QVERIFY(m_dlg->videoView()->isVisible());
    // The next recording has two cameras, so the second window appears again.
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->secondVideoWindow()->isVisible(), 5000);
}

void TstVideoWindows::nextRecordingHidesFullScreen()
{
    openLine(0);
    enterFullScreen();
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    // NextFile leaves full screen within the command and sets the list position before
    // recordingOpened arrives.
    m_dlg->onCommand(mainid::NextFile);
    QVERIFY(!m_dlg->fullScreenShown());
    QCOMPARE(m_dlg->nowPlaying().catalogue().currentListPosition, 1);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    // After the next file opens, the full-screen graph is suspended again and capture is
    // re-enabled.
    QVERIFY(m_dlg->playback().fullScreenPlayer()->graph()->isSuspended());
    QVERIFY(m_dlg->videoView()->isVisible());
    QVERIFY(m_dlg->button(mainid::Capture)->isEnabled());
}

int main(int argc, char **argv)
{
    // GStreamer is initialized before the application. QApplication is used because these tests
    // show widgets.
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    TstVideoWindows t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_videowindows.moc"
