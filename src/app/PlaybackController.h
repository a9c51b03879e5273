// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CameraArrangement.h"
#include "core/ProgramSettings.h"
#include "playback/Player.h"
#include "playback/TransportRules.h"
#include "streamsource/CardHandle.h"

#include <QObject>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

namespace vexa {

class FrameSink;
class NowPlaying;

// The transport of the open recording over its two graphs (the main window's, which plays the
// sound, and the full-screen window's, which sleeps while that window is hidden): opening,
// play and pause, jumps and steps, frame steps, speed steps, sound, brightness and mirroring,
// and the position timer that moves "the current second" of NowPlaying while playing.
class PlaybackController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPositionPeriodMs = 1000;
    static constexpr int kSecondWindowDelayMs = 200;

    PlaybackController(NowPlaying &now, ProgramSettings &settings, QObject *parent = nullptr);
    ~PlaybackController() override;

    // The pictures: the main window's view and the second window's for the main graph, the
    // full-screen window's two views for the full-screen graph.
    void attachViews(FrameSink *front, FrameSink *rear, FrameSink *fullFront, FrameSink *fullRear);
    // The same with up to six full-screen views, for the grid of all cameras.
    void attachViews(FrameSink *front, FrameSink *rear, const std::vector<FrameSink *> &fullScreen);

    Player *mainPlayer() const { return m_main.get(); }
    Player *fullScreenPlayer() const { return m_full.get(); }
    TransportState state() const { return m_state; }
    PlayerState playerState() const;
    bool isOpen() const { return m_state == TransportState::Playing || m_state == TransportState::Paused; }
    int speedStep() const { return m_speedStep; }
    bool isSoundOn() const { return m_soundOn; }
    // Which of play and pause the next toggle does (the button the window shows).
    bool toggleWillPause() const { return m_toggleWillPause; }
    bool isFullScreen() const { return m_fullScreen; }
    int cameraCount() const { return m_main ? m_main->channelCount() : 0; }
    int graphSecond() const; // where the main graph stands; 0 without one

    // The camera (1-based) shown by the main window's view (1) and the second window (2). The
    // choice holds across recordings with the same cameras; other recordings start with camera 1
    // and 2 again.
    int chosenCamera(int view) const { return view == 2 ? m_choice[1] : m_choice[0]; }
    // The open recording's cameras by role, in camera order, and where each sits in a grid.
    std::vector<CameraRole> cameraRoles() const;
    CameraArrangement arrangement() const;
    // Opens a recording of the catalogue in both graphs without waiting: opened() follows.
    // False at once when it cannot even start (the file or the card is gone).
    bool open(int index);

public slots:
    // The transport state, its timers and what NowPlaying holds follow; stateEntered() tells.
    void enterState(TransportState state);
    void refreshState() { enterState(m_state); }
    void play();
    void pause();
    void playOrPause();
    void stop();
    // Stops both graphs at their start, as a change of recording does.
    void rewindAndStop();
    void tearDown();
    void jumpTo(int second);
    void seekTo(int second); // the position slider's release: no jump while nothing is open
    // The position slider's thumb dragged: the pictures follow it from key frame to key frame.
    void scrubTo(int second);
    void stepBack();
    void stepForward();
    void stepFrame(int direction);
    void previousBookmark();
    void nextBookmark();
    void normalSpeed();
    void slower();
    void faster();
    void setSoundOn(bool on);
    // Sound at 1/2x and 2x as well as at 1x (the program setting; the caller stores it). Its
    // pitch is kept from the next recording opened on.
    void setSoundHalfToDouble(bool on);
    void applyVolume();
    void applyBrightness();
    // Mirrors the camera shown by view 1 or 2 (the mirror stays with the view when it shows
    // another camera). False when that view has no camera now, or in full screen.
    bool toggleMirror(int view);
    // False when the recording has no such camera.
    bool chooseCamera(int view, int camera);
    // Which camera each full-screen view shows (0: none), one camera or the grid of all; cameras
    // no view shows are not decoded.
    void showFullScreenCameras(const std::vector<int> &viewCameras);
    // The graph side of full screen: the full-screen graph wakes where the main one stands.
    void fullScreenShown();
    void fullScreenHidden();
    void cancelSecondWindow() { m_secondWindowTimer.stop(); }

signals:
    // The recording asked for is open in both graphs and playing, its telemetry and notes read
    // (or it failed).
    void opened(bool ok);
    void stateEntered(vexa::TransportState state);
    // Every tick of the position timer while the recording has not ended.
    void positionTicked(int second);
    // The position timer found the recording at its end.
    void reachedEnd();
    void speedChanged(int step, vexa::transport::SpeedEnabling enabling);
    void soundChanged(bool on);
    void mirrorChanged(int view, bool mirrored);
    // A view shows another camera (chosen, or back to its own for a recording of other cameras).
    void cameraChosen(int view, int camera);
    // Two cameras are open and playing: the second window may show.
    void secondWindowWanted();
    void playbackFailed(const QString &message);
    // Part of the open recording cannot be read (a camera file, a sidecar) while the rest plays;
    // each text once a run.
    void recordingProblem(const QString &message);

private:
    void forEachPlayer(const std::function<void(Player &)> &act);
    void forEachGraph(const std::function<void(GraphContext &)> &act);
    void onMainOpened(bool ok);
    void onFullScreenOpened(bool ok);
    // The open recording's telemetry and notes into NowPlaying.
    void loadDetails();
    void applyPictureSettings(Player &player);
    bool mirrored(int camera) const;
    void applyMirrors();
    void setChoice(int view, int camera);
    void applySpeed(transport::SpeedCommand command);
    void positionTick();
    void onPlaybackError(const QString &message);

    NowPlaying &m_now;
    ProgramSettings &m_settings;
    std::unique_ptr<Player> m_main;
    std::unique_ptr<Player> m_full;
    TransportState m_state = TransportState::NoSource;
    int m_speedStep = transport::kNormalSpeedStep;
    bool m_soundOn = true;
    bool m_toggleWillPause = true;
    bool m_fullScreen = false;
    // The recording being opened: both graphs open it, one after the other. It holds a share of
    // the card they read, so that the card stays open until they are torn down.
    struct Opening
    {
        int index = -1;
        Recording recording;
    } m_opening;
    QSet<QString> m_saidProblems;
    std::array<int, 2> m_choice{1, 2};
    QString m_choiceCameras; // the cameras of the recordings the choice was made for
    QTimer m_positionTimer;
    QTimer m_secondWindowTimer;
};

} // namespace vexa
