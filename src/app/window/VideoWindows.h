// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPoint>

class CameraGrid;
class FullScreenWindow;
class QWidget;
class SecondVideoWindow;
class VideoView;

namespace vexa {
class PlaybackController;
}

// The picture windows beside the main window's own view: the movable second window (the rear
// camera, or the one chosen for it) and full screen, which shows the grid of all cameras for a
// recording of three or more (CameraGrid). Entering full screen hands the picture from the main
// graph's views to the full-screen graph's; leaving hands it back. Their commands come out as
// signals.
class VideoWindows : public QObject
{
    Q_OBJECT
public:
    VideoWindows(QWidget *owner, int language, bool rearMirrored, vexa::PlaybackController &playback,
                 VideoView *mainView);

    SecondVideoWindow *second() const { return m_second; }
    FullScreenWindow *fullScreen() const { return m_fullScreen; }
    CameraGrid *grid() const { return m_grid; }
    bool fullScreenShown() const;

    // Full screen on or off (the transport then plays, as the command says).
    void toggleFullScreen();
    // Enter in full screen: one camera or the grid, or the other of two cameras.
    void switchCamera();
    // Both windows hidden without playing: a recording change, no recording, exit.
    void hideAll();
    void showSecondWindow();
    void ownerMoved(QPoint topLeft);
    void setRearMirrored(bool mirrored);

signals:
    void playPauseRequested();
    void fullScreenRequested();
    void mirrorRequested(int camera);
    void frameStepRequested(int direction);
    void fullScreenEntered();
    void fullScreenLeft();

private:
    void enterFullScreen();
    void leaveFullScreen();

    QWidget *m_owner;
    vexa::PlaybackController &m_playback;
    VideoView *m_mainView;
    SecondVideoWindow *m_second = nullptr;
    FullScreenWindow *m_fullScreen = nullptr;
    CameraGrid *m_grid = nullptr;
};
