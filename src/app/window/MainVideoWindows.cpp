// SPDX-License-Identifier: GPL-3.0-or-later
// The second video window and full screen: creating them, the full-screen graph, entering and
// leaving full screen, and the end watcher.
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "playback/Player.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinButton.h"

using namespace vexa;

namespace {

constexpr qint64 k100nsPerSecond = 10000000;
constexpr int kSecondWindowDelayMs = 200;

} // namespace

void MainWindow::buildVideoWindows()
{
    m_video2 = new SecondVideoWindow(this, m_language);
    m_video2->setMirrored(m_settings.mirrorCam2);
    connect(m_video2, &SecondVideoWindow::playPauseRequested, this, [this] {
        onCommand(m_buttons.value(mainid::Pause)->isVisible() ? mainid::Pause : mainid::Play);
    });
    connect(m_video2, &SecondVideoWindow::fullScreenRequested, this, [this] { onCommand(mainid::FullScreen); });
    connect(m_video2, &SecondVideoWindow::fullScreenLeaveRequested, this, [this] {
        if (fullScreenShown())
            onCommand(mainid::FullScreen);
    });
    connect(m_video2, &SecondVideoWindow::mirrorRequested, this, &MainWindow::toggleMirror);
    connect(m_video2, &SecondVideoWindow::frameStepRequested, this, &MainWindow::stepFrame);
    connect(m_video2, &SecondVideoWindow::placed, this, [this] {
        if (m_mainPlayer)
            m_mainPlayer->reposition();
    });

    m_fullScreen = new FullScreenWindow(this, m_language);
    connect(m_fullScreen, &FullScreenWindow::leaveRequested, this, [this] { onCommand(mainid::FullScreen); });
    connect(m_fullScreen, &FullScreenWindow::frameStepRequested, this, &MainWindow::stepFrame);
    // The main graph decodes both cameras: its picture stands in until the full-screen one comes.
    connect(m_fullScreen, &FullScreenWindow::cameraSwitched, this, [this](int camera) {
        const VideoFrame &frame = camera == 1 ? m_videoView->frame() : m_video2->view()->frame();
        if (!frame.isNull())
            m_fullScreen->view(camera)->offerFrame(frame);
    });
    connect(m_fullScreen, &FullScreenWindow::playPauseRequested, this, [this] {
        onCommand(m_buttons.value(mainid::Pause)->isVisible() ? mainid::Pause : mainid::Play);
    });

    m_secondWindowTimer.setInterval(kSecondWindowDelayMs);
    m_secondWindowTimer.setSingleShot(true);
    connect(&m_secondWindowTimer, &QTimer::timeout, this, &MainWindow::showSecondWindow);
}

void MainWindow::setUpFullScreenPlayer()
{
    m_fullPlayer = std::make_unique<Player>();
    m_fullPlayer->setUp(2, m_fullScreen->view(1), m_fullScreen->view(2));
    m_fullPlayer->setInstanceFlag(1);
    m_fullScreen->setPlayer(m_fullPlayer.get());
}

bool MainWindow::fullScreenShown() const
{
    return m_fullScreen && m_fullScreen->isVisible();
}

void MainWindow::openFullScreenGraph(const QString &path, void *device, int fileId)
{
    if (!m_fullPlayer)
        return;
    m_fullPlayer->setInstanceFlag(1);
    // Its result does not matter: without it, full screen stays dark while the main window plays.
    if (!m_fullPlayer->open(path, device, fileId)) {
        qWarning("vexa-player: full-screen graph: %s", qPrintable(m_fullPlayer->lastError()));
        return;
    }
    // Nothing is decoded twice while full screen is hidden.
    m_fullPlayer->graph()->setSuspended(!fullScreenShown());
    m_fullPlayer->setRate(transport::speedRate(m_speedStep));
    m_fullPlayer->setBrightness(1, m_settings.brightness);
    m_fullPlayer->setMirror(1, m_settings.mirrorCam1);
    if (m_fullPlayer->channelCount() > 1) {
        m_fullPlayer->setBrightness(2, m_settings.brightness);
        m_fullPlayer->setMirror(2, m_settings.mirrorCam2);
    }
}

void MainWindow::startSecondWindowSoon()
{
    m_secondWindowTimer.start();
}

void MainWindow::showSecondWindow()
{
    m_secondWindowTimer.stop();
    // Not over full screen, and not for a recording that has gone meanwhile.
    if (fullScreenShown() || !m_mainPlayer || !videowindow::showsSecondWindow(m_mainPlayer->channelCount()))
        return;
    if (m_transportState != transport::Playing && m_transportState != transport::Paused)
        return;
    m_video2->show();
}

void MainWindow::fullScreenCommand()
{
    if (!m_fullScreen)
        return;
    if (fullScreenShown())
        leaveFullScreen();
    else
        enterFullScreen();
    play();
}

void MainWindow::enterFullScreen()
{
    m_videoView->hide();
    m_video2->hide();
    // Until the full-screen graph's own first picture arrives, its views show the pictures the
    // user was just looking at, never an old one of their own.
    m_fullScreen->view(1)->clearFrame();
    m_fullScreen->view(2)->clearFrame();
    if (!m_videoView->frame().isNull())
        m_fullScreen->view(1)->offerFrame(m_videoView->frame());
    if (!m_video2->view()->frame().isNull())
        m_fullScreen->view(2)->offerFrame(m_video2->view()->frame());
    // The window picks its camera while the graph still sleeps, so that waking it is one seek.
    m_fullScreen->showOverOwner();
    if (GraphContext *full = m_fullPlayer ? m_fullPlayer->graph() : nullptr) {
        // It resumes where the main graph stands: the seek is applied as it wakes.
        if (GraphContext *main = m_mainPlayer ? m_mainPlayer->graph() : nullptr)
            full->seek(main->currentPosition());
        full->setSuspended(false);
    }
    if (GraphContext *main = m_mainPlayer ? m_mainPlayer->graph() : nullptr) {
        m_endWatcher.start([main] { return int(quint64(main->currentPosition()) / k100nsPerSecond); }, m_length,
                           [this] {
                               QMetaObject::invokeMethod(this, &MainWindow::onEndWatcherReachedEnd,
                                                         Qt::QueuedConnection);
                           });
    }
    emit fullScreenEntered();
}

void MainWindow::leaveFullScreen()
{
    m_endWatcher.stop();
    m_videoView->show();
    if (m_mainPlayer && videowindow::showsSecondWindow(m_mainPlayer->channelCount()))
        m_video2->show();
    m_fullScreen->hide();
    if (m_fullPlayer && m_fullPlayer->graph())
        m_fullPlayer->graph()->setSuspended(true);
    activateWindow();
    emit fullScreenLeft();
}

void MainWindow::hideVideoWindows()
{
    m_secondWindowTimer.stop();
    if (m_video2)
        m_video2->hide();
    m_endWatcher.stop();
    if (fullScreenShown()) {
        m_fullScreen->hide();
        m_fullScreen->view(1)->hide();
        m_fullScreen->view(2)->hide();
        if (m_fullPlayer && m_fullPlayer->graph())
            m_fullPlayer->graph()->setSuspended(true);
        emit fullScreenLeft();
    }
}

void MainWindow::onEndWatcherReachedEnd()
{
    if (!fullScreenShown())
        return;
    leaveFullScreen();
    // Playing on from the very end would start the recording over: the next one opens instead,
    // as the position timer does at the end.
    if (mainPosition() >= m_length)
        previousOrNextRecording(true);
    else
        play();
}
