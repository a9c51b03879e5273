// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    // False when the camera cannot be mirrored now (no such camera, or full screen).
    bool toggleMirror(int camera);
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
    void mirrorChanged(int camera, bool mirrored);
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
    // The recording being opened: both graphs open it, one after the other.
    struct Opening
    {
        int index = -1;
        GraphInput input;
    } m_opening;
    QSet<QString> m_saidProblems;
    // A share of the card the graphs read, so that it stays open until they are torn down.
    CardHandle m_card;
    QTimer m_positionTimer;
    QTimer m_secondWindowTimer;
};

} // namespace vexa
