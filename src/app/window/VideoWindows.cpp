// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/VideoWindows.h"

#include "app/PlaybackController.h"
#include "app/window/CameraGrid.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"

using namespace vexa;

VideoWindows::VideoWindows(QWidget *owner, int language, bool rearMirrored, PlaybackController &playback,
                           VideoView *mainView)
    : QObject(owner), m_owner(owner), m_playback(playback), m_mainView(mainView)
{
    // The second window, the full-screen window and the grid are all created here, and all views
    // are attached to playback in one call below.
    m_second = new SecondVideoWindow(owner, language);
    m_second->setMirrored(rearMirrored);
    connect(m_second, &SecondVideoWindow::playPauseRequested, this, &VideoWindows::playPauseRequested);
    connect(m_second, &SecondVideoWindow::fullScreenRequested, this, &VideoWindows::fullScreenRequested);
    // Acts only while full screen is shown, so this request can leave full screen but never enter
    // it.
    connect(m_second, &SecondVideoWindow::fullScreenLeaveRequested, this, [this] {
        if (fullScreenShown())
            emit fullScreenRequested();
    });
    connect(m_second, &SecondVideoWindow::mirrorRequested, this, &VideoWindows::mirrorRequested);
    connect(m_second, &SecondVideoWindow::frameStepRequested, this, &VideoWindows::frameStepRequested);
    // Once the second window has been placed, the main player repositions its picture.
    connect(m_second, &SecondVideoWindow::placed, this, [this] { m_playback.mainPlayer()->reposition(); });

    m_fullScreen = new FullScreenWindow(owner, language);
    connect(m_fullScreen, &FullScreenWindow::leaveRequested, this, &VideoWindows::fullScreenRequested);
    connect(m_fullScreen, &FullScreenWindow::frameStepRequested, this, &VideoWindows::frameStepRequested);
    // The main graph decodes both cameras: its picture stands in until the full-screen one comes.
    connect(m_fullScreen, &FullScreenWindow::cameraSwitched, this, [this](int camera) {
        // Camera 1 takes the main view's picture and any other camera takes the second window's;
        // an empty frame offers nothing.
        const VideoFrame &frame = camera == 1 ? m_mainView->frame() : m_second->view()->frame();
        if (!frame.isNull())
            m_fullScreen->view(camera)->offerFrame(frame);
    });
    connect(m_fullScreen, &FullScreenWindow::playPauseRequested, this, &VideoWindows::playPauseRequested);

    // Full-screen views are numbered from 1 to kViews, matching view(k).
    std::vector<FrameSink *> fullScreenViews;
    for (int k = 1; k <= FullScreenWindow::kViews; ++k)
        fullScreenViews.push_back(m_fullScreen->view(k));
    m_playback.attachViews(m_mainView, m_second->view(), fullScreenViews);
    // Parented to the full-screen window, which it draws in.
    m_grid = new CameraGrid(m_fullScreen, language, m_playback);
    m_fullScreen->setPlayer(m_playback.fullScreenPlayer());
}

bool VideoWindows::fullScreenShown() const
{
    return m_fullScreen->isVisible();
}

void VideoWindows::toggleFullScreen()
{
    if (fullScreenShown())
        leaveFullScreen();
    else
        enterFullScreen();
}

void VideoWindows::enterFullScreen()
{
    m_mainView->hide();
    m_second->hide();
    m_playback.showFullScreenCameras({1, 2});
    // Until the full-screen graph's own first picture arrives, its views show the pictures the
    // user was just looking at, never an old one of their own.
    m_fullScreen->view(1)->clearFrame();
    // Both views are cleared first, so an empty current frame leaves them blank.
    m_fullScreen->view(2)->clearFrame();
    if (!m_mainView->frame().isNull())
        m_fullScreen->view(1)->offerFrame(m_mainView->frame());
    if (!m_second->view()->frame().isNull())
        m_fullScreen->view(2)->offerFrame(m_second->view()->frame());
    // The window picks its camera while the graph still sleeps, so that waking it is one seek.
    m_fullScreen->showOverOwner();
    // The grid gets the same two pictures the views were offered.
    m_grid->enter(m_mainView->frame(), m_second->view()->frame());
    m_playback.fullScreenShown();
    emit fullScreenEntered();
}

void VideoWindows::leaveFullScreen()
{
    m_mainView->show();
    // The second window returns only when the camera count calls for it.
    if (videowindow::showsSecondWindow(m_playback.cameraCount()))
        m_second->show();
    m_fullScreen->hide();
    m_grid->leave();
    m_playback.fullScreenHidden();
    // Keyboard focus goes back to the main window.
    m_owner->activateWindow();
    emit fullScreenLeft();
}

void VideoWindows::switchCamera()
{
    // A false return means the grid did not switch, so the window switches its single camera.
    if (!m_grid->toggle())
        m_fullScreen->switchCamera();
}

void VideoWindows::hideAll()
{
    // Cancels the second window in playback as well as hiding it. Full-screen teardown runs only
    // when full screen is shown, so fullScreenLeft is emitted only then; unlike leaving full
    // screen, the main view is not shown again and every full-screen view is hidden.
    m_playback.cancelSecondWindow();
    m_second->hide();
    if (fullScreenShown()) {
        m_fullScreen->hide();
        m_grid->leave();
        for (int k = 1; k <= FullScreenWindow::kViews; ++k)
            m_fullScreen->view(k)->hide();
        m_playback.fullScreenHidden();
        emit fullScreenLeft();
    }
}

void VideoWindows::showSecondWindow()
{
    // The second window stays hidden while full screen covers it.
    if (!fullScreenShown())
        m_second->show();
}

void VideoWindows::ownerMoved(QPoint topLeft)
{
    m_second->ownerMoved(topLeft);
}

void VideoWindows::setRearMirrored(bool mirrored)
{
    m_second->setMirrored(mirrored);
}
