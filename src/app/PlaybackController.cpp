// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/PlaybackController.h"

#include "app/NowPlaying.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/RecordingTelemetry.h"
#include "playback/StreamTime.h"
#include "playback/VideoWindowRules.h"
#include "telemetry/DriveEvents.h"

#include <QFileInfo>

namespace vexa {

using namespace transport;

PlaybackController::PlaybackController(NowPlaying &now, ProgramSettings &settings, QObject *parent)
    : QObject(parent), m_now(now), m_settings(settings), m_main(std::make_unique<Player>()),
      m_full(std::make_unique<Player>())
{
    m_main->setInstanceFlag(0);
    m_full->setInstanceFlag(1);
    // Only the main player's errors are connected, so a fault in the full-screen graph does not
    // stop playback.
    connect(m_main.get(), &Player::errorOccurred, this, &PlaybackController::onPlaybackError);
    connect(m_main.get(), &Player::opened, this, &PlaybackController::onMainOpened);
    connect(m_full.get(), &Player::opened, this, &PlaybackController::onFullScreenOpened);

    // The position timer repeats every 1000 ms while playing; the second-window timer fires once,
    // 200 ms after it is started.
    m_positionTimer.setInterval(kPositionPeriodMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &PlaybackController::positionTick);
    m_secondWindowTimer.setInterval(kSecondWindowDelayMs);
    m_secondWindowTimer.setSingleShot(true);
    connect(&m_secondWindowTimer, &QTimer::timeout, this, [this] {
        // Not over full screen, and not for a recording that has gone meanwhile.
        if (!m_fullScreen && videowindow::showsSecondWindow(cameraCount()) && isOpen())
            emit secondWindowWanted();
    });
}

PlaybackController::~PlaybackController()
{
    // The timers stop and both players are torn down, and the recording being opened is released.
    tearDown();
}

void PlaybackController::attachViews(FrameSink *front, FrameSink *rear, FrameSink *fullFront, FrameSink *fullRear)
{
    attachViews(front, rear, {fullFront, fullRear});
}

void PlaybackController::attachViews(FrameSink *front, FrameSink *rear, const std::vector<FrameSink *> &fullScreen)
{
    // The main player gets every channel but only the two views; which cameras they show comes
    // from the current choice.
    m_main->setViews(GraphContext::kMaxChannels, {front, rear});
    m_main->showCameras({m_choice[0], m_choice[1]});
    // The full-screen view count is clamped to at least 2 and at most kMaxChannels.
    m_full->setViews(int(std::clamp<size_t>(fullScreen.size(), 2, GraphContext::kMaxChannels)), fullScreen);
    // Full screen starts with camera 1 (and 2 for the other one of two), the grid says otherwise.
    m_full->showCameras({1, 2});
}

void PlaybackController::forEachPlayer(const std::function<void(Player &)> &act)
{
    // The main player is always acted on first, then the full-screen one.
    for (Player *p : {m_main.get(), m_full.get()})
        act(*p);
}

void PlaybackController::forEachGraph(const std::function<void(GraphContext &)> &act)
{
    forEachPlayer([&act](Player &p) {
        // Players without a graph are skipped.
        if (p.graph())
            act(*p.graph());
    });
}

PlayerState PlaybackController::playerState() const
{
    return m_main->playerState();
}

int PlaybackController::graphSecond() const
{
    // The main graph's stream position in whole seconds.
    return m_main->graph() ? StreamTime(m_main->graph()->currentPosition()).wholeSeconds() : 0;
}

std::vector<CameraRole> PlaybackController::cameraRoles() const
{
    // Roles and arrangement are asked of the open recording for the main player's channel count.
    return m_now.recordingAt(m_now.recording()).cameraRoles(cameraCount());
}

CameraArrangement PlaybackController::arrangement() const
{
    return m_now.recordingAt(m_now.recording()).arrangement(cameraCount());
}

bool PlaybackController::open(int index)
{
    const Catalogue &catalogue = m_now.catalogue();
    // Indexes outside the catalogue and recordings that cannot be reached fail at once, before
    // anything is torn down.
    if (index < 0 || index >= catalogue.count())
        return false;
    const Recording recording = m_now.recordingAt(index);
    if (!recording.reachable())
        return false;
    // A second window waiting from the recording before is called off.
    m_secondWindowTimer.stop();
    // The full-screen graph of the recording before must not stand for this one.
    m_full->tearDown();
    const QString cameras = recording.cameraLabels();
    // The choice goes back to cameras 1 and 2 only when the camera labels differ; setChoice sends
    // cameraChosen for each view that changes.
    if (cameras != m_choiceCameras) {
        m_choiceCameras = cameras;
        setChoice(1, 1);
        setChoice(2, 2);
    }
    // m_opening keeps the index and recording until onMainOpened, which passes the index to
    // NowPlaying.
    m_opening = {index, recording};
    // Only sound that may be heard away from 1x goes through the tempo stage.
    m_main->setKeepPitch(m_settings.soundHalfToDouble);
    // False here means the open could not even start; otherwise the result comes later through
    // opened, handled in onMainOpened.
    if (!m_main->openAsync(recording)) {
        qWarning("vexa-player: cannot open %s: %s", qPrintable(recording.name()), qPrintable(m_main->lastError()));
        return false;
    }
    return true;
}

void PlaybackController::onMainOpened(bool ok)
{
    if (!ok) {
        // On failure the full-screen graph is not opened at all.
        qWarning("vexa-player: cannot open %s: %s", qPrintable(m_opening.recording.name()), qPrintable(m_main->lastError()));
        emit opened(false);
        return;
    }
    // NowPlaying learns the recording and its length in whole seconds first, because loadDetails
    // below reads both.
    m_now.openRecording(m_opening.index, StreamTime(m_main->graph()->duration()).wholeSeconds());
    // A choice made for more cameras than this recording has.
    for (int view : {1, 2}) {
        // A choice left from another recording is put back: camera 3 on view 2 with a two-camera
        // recording goes back to camera 2.
        if (chosenCamera(view) > cameraCount())
            setChoice(view, view);
    }
    // The new graph gets the volume, speed and picture settings in force.
    applyVolume();
    m_main->setRate(speedRate(m_speedStep));
    applyPictureSettings(*m_main);
    // The second window is only asked for with more than one camera, 200 ms later.
    if (cameraCount() > 1)
        m_secondWindowTimer.start();
    // Only the main graph runs here: the full-screen one was torn down in open and opens below.
    play();
    loadDetails();
    // Open once the full-screen graph stands ready too, which follows while the main one plays.
    // Its result does not matter: without it, full screen stays dark while the main window plays.
    if (!m_full->openAsync(m_opening.recording))
        onFullScreenOpened(false);
}

void PlaybackController::loadDetails()
{
    // The telemetry read gets the length clamped to 0.
    const int length = m_now.length();
    const Recording recording = m_now.recordingAt(m_now.recording());
    RecordingTelemetry telemetry;
    // The graph's own problems are reported along with those of the telemetry.
    QStringList problems = m_main->graph() ? m_main->graph()->problems() : QStringList();
    QString memo;
    if (!recording.isNull()) {
        QString error;
        // A failed read adds its error; a read that works may still carry a problem text.
        if (!recording.readTelemetry(std::max(length, 0), &telemetry, &error))
            problems << error;
        else if (!telemetry.problem.isEmpty())
            problems << telemetry.problem;
        const NotesPlace notes = recording.notesPlace();
        memo = m_now.notes().loadNotes(notes.folder, notes.recId, length);
    }
    std::vector<DriveEvent> events;
    // Drive events need the per-second arrays; whether the recording is of the event kind goes to
    // the search too.
    if (telemetry.drive.perSecond.hasArrays())
        events = findDriveEvents(telemetry.drive, recording.record().kindClass == KindEvent,
                                 DriveEventThresholds::fromSettings(m_settings));
    // Events are set even when empty, so none from the recording before remain.
    m_now.setDriveEvents(std::move(events));
    // perSecond is moved out only after findDriveEvents has read telemetry.drive.
    m_now.setDetails(std::move(telemetry.drive.perSecond), memo);
    // What could not be read of this recording while the rest plays, each said once.
    for (const QString &problem : problems) {
        // Empty texts are skipped, and m_saidProblems is not cleared, so each text is sent once.
        if (!problem.isEmpty() && !m_saidProblems.contains(problem)) {
            m_saidProblems.insert(problem);
            emit recordingProblem(problem);
        }
    }
}

void PlaybackController::onFullScreenOpened(bool ok)
{
    if (ok && m_full->graph()) {
        // Nothing is decoded twice while full screen is hidden.
        m_full->graph()->setSuspended(!m_fullScreen);
        // The full-screen graph gets the same speed and picture settings as the main one.
        m_full->setRate(speedRate(m_speedStep));
        applyPictureSettings(*m_full);
        // It follows the main graph, which may have been told things while this one opened.
        if (GraphContext *main = m_main->graph())
            m_full->graph()->seek(main->currentPosition());
        // It runs only while the transport plays; paused, it stays at the position it was sought
        // to.
        if (m_state == TransportState::Playing)
            m_full->graph()->run();
    } else {
        // A failure is only logged; onMainOpened also comes here directly when the open cannot
        // start.
        qWarning("vexa-player: full-screen graph: %s", qPrintable(m_full->lastError()));
    }
    // opened(true) is sent either way, as the main graph has opened.
    emit opened(true);
}

void PlaybackController::applyPictureSettings(Player &player)
{
    // Camera 1 is set even when the player reports no channels.
    for (int k = 1; k <= std::max(player.channelCount(), 1); ++k) {
        player.setBrightness(k, m_settings.brightness);
        player.setMirror(k, mirrored(k));
    }
}

bool PlaybackController::mirrored(int camera) const
{
    // Both views showing one camera: the main view's mirror wins.
    if (m_choice[0] == camera)
        return m_settings.mirrorCam1;
    // A camera shown only by view 2 follows mirrorCam2.
    return m_choice[1] == camera && m_settings.mirrorCam2;
}

void PlaybackController::applyMirrors()
{
    forEachPlayer([this](Player &p) {
        // Unlike applyPictureSettings, a player with no channels gets nothing.
        for (int k = 1; k <= p.channelCount(); ++k)
            p.setMirror(k, mirrored(k));
    });
}

void PlaybackController::setChoice(int view, int camera)
{
    // View 2 uses the second slot; any other view number uses the first.
    int &chosen = m_choice[size_t(view == 2 ? 1 : 0)];
    // An unchanged choice sends no signal.
    if (chosen == camera)
        return;
    chosen = camera;
    // Only the main player shows the choice; full screen has its own cameras.
    m_main->showCamera(view, camera);
    emit cameraChosen(view, camera);
}

bool PlaybackController::chooseCamera(int view, int camera)
{
    // Views other than 1 and 2 and cameras outside 1 to cameraCount are rejected.
    if ((view != 1 && view != 2) || camera < 1 || camera > cameraCount())
        return false;
    setChoice(view, camera);
    // Mirrors are worked out again because a mirror follows the view, not the camera.
    applyMirrors();
    return true;
}

void PlaybackController::showFullScreenCameras(const std::vector<int> &viewCameras)
{
    m_full->showCameras(viewCameras);
    // Which are decoded is the views' to say now.
    for (int k = 1; k <= GraphContext::kMaxChannels; ++k)
        m_full->setCameraDecoded(k, true);
}

void PlaybackController::enterState(TransportState state)
{
    m_state = state;
    // Leaving an open recording stops both timers, sets the toggle back to pause, and closes the
    // recording in NowPlaying.
    if (state == TransportState::NoSource || state == TransportState::CatalogueLoaded) {
        m_positionTimer.stop();
        m_secondWindowTimer.stop();
        m_toggleWillPause = true;
        m_now.closeRecording();
    }
    // A new source has closed its notes and list already (NowPlaying::setSource).
    if (state == TransportState::NoSource)
        m_speedStep = kNormalSpeedStep;
    // Sent on every call, refreshState included, even when the state is unchanged.
    emit stateEntered(state);
}

void PlaybackController::play()
{
    // Every graph runs, the state changes, and the position timer starts moving the current
    // second.
    forEachGraph([](GraphContext &g) { g.run(); });
    m_toggleWillPause = true;
    enterState(TransportState::Playing);
    m_positionTimer.start();
}

void PlaybackController::pause()
{
    forEachGraph([](GraphContext &g) { g.pause(); });
    m_toggleWillPause = false;
    enterState(TransportState::Paused);
    // With the timer stopped the current second stays where the pause left it.
    m_positionTimer.stop();
}

void PlaybackController::playOrPause()
{
    // The choice comes from m_toggleWillPause, not from the player's own state.
    if (m_toggleWillPause)
        pause();
    else
        play();
}

void PlaybackController::stop()
{
    // Only the graphs stop; the transport state and the position timer are left as they are.
    forEachGraph([](GraphContext &g) { g.stop(); });
}

void PlaybackController::rewindAndStop()
{
    forEachGraph([](GraphContext &g) {
        g.stop();
        g.seek(0);
    });
}

void PlaybackController::tearDown()
{
    m_positionTimer.stop();
    m_secondWindowTimer.stop();
    forEachPlayer([](Player &p) { p.tearDown(); });
    m_opening = {};
}

void PlaybackController::jumpTo(int second)
{
    // Seconds become stream ticks for each graph, and NowPlaying gets the second at once instead
    // of at the next tick.
    forEachGraph([second](GraphContext &g) { g.seek(StreamTime::fromSeconds(second).ticks()); });
    m_now.setSecond(second);
}

void PlaybackController::seekTo(int second)
{
    const PlayerState state = playerState();
    // Graphs seek only while playing or paused, but NowPlaying gets the second anyway.
    if (state == PlayerState::Playing || state == PlayerState::Paused) {
        const qint64 target = StreamTime::fromSeconds(second).ticks();
        forEachGraph([target](GraphContext &g) { g.seek(target); });
    }
    m_now.setSecond(second);
}

void PlaybackController::scrubTo(int second)
{
    const PlayerState state = playerState();
    if (state != PlayerState::Playing && state != PlayerState::Paused)
        return;
    const qint64 target = StreamTime::fromSeconds(second).ticks();
    // Scrubbing moves only the pictures; NowPlaying's second is left for the release to set.
    forEachGraph([target](GraphContext &g) { g.scrub(target); });
}

void PlaybackController::stepBack()
{
    jumpTo(transport::stepBack(graphSecond()));
}

void PlaybackController::stepForward()
{
    // The step forward is bounded by the recording's length.
    jumpTo(transport::stepForward(graphSecond(), m_now.length()));
}

void PlaybackController::stepFrame(int direction)
{
    const PlayerState state = playerState();
    if (state != PlayerState::Playing && state != PlayerState::Paused)
        return;
    // A playing recording is paused first, which also stops the position timer.
    if (state == PlayerState::Playing)
        pause(); // steps go from a still picture
    qint64 shown = -1;
    GraphContext *main = m_main->graph();
    forEachGraph([&](GraphContext &g) {
        const qint64 position = g.stepFrame(direction);
        // Each graph steps, but only the main graph's new position is shown.
        if (&g == main)
            shown = position;
    });
    // A negative position means the main graph did not step.
    if (shown < 0)
        return;
    m_now.setSecond(StreamTime(shown).wholeSeconds());
    // The signal stands in for the timer tick, which does not run while paused.
    emit positionTicked(m_now.second());
}

void PlaybackController::previousBookmark()
{
    const auto *flags = m_now.notes().bookmarkFlags();
    // Bookmarks need their flags and a main graph.
    if (!flags || !m_main->graph())
        return;
    const int target = transport::previousBookmark(*flags, graphSecond());
    // -1 means there is no bookmark in that direction.
    if (target >= 0)
        jumpTo(target);
}

void PlaybackController::nextBookmark()
{
    const auto *flags = m_now.notes().bookmarkFlags();
    if (!flags || !m_main->graph())
        return;
    const int target = transport::nextBookmark(*flags, graphSecond(), m_now.length());
    if (target >= 0)
        jumpTo(target);
}

void PlaybackController::applySpeed(SpeedCommand command)
{
    // Both players take the rate of the new step; the controls enabled depend on the command and
    // the new step.
    forEachPlayer([this](Player &p) { p.setRate(speedRate(m_speedStep)); });
    emit speedChanged(m_speedStep, speedEnablingAfter(command, m_speedStep));
}

void PlaybackController::normalSpeed()
{
    // The step is set before setSoundOn, so the volume it applies is the one for normal speed.
    m_speedStep = kNormalSpeedStep;
    setSoundOn(true);
    applySpeed(SpeedCommand::Normal);
}

void PlaybackController::slower()
{
    const SpeedChange change = transport::slower(m_speedStep, m_settings.soundHalfToDouble);
    m_speedStep = change.step;
    // Only the main graph carries sound, so only its volume changes with the step.
    if (change.volumeChanged && m_main->graph())
        m_main->graph()->setVolume(change.soundOn ? playerVolume(m_settings.volume) : 0.0);
    applySpeed(SpeedCommand::Slower);
}

void PlaybackController::faster()
{
    const SpeedChange change = transport::faster(m_speedStep, m_settings.soundHalfToDouble);
    m_speedStep = change.step;
    if (change.volumeChanged && m_main->graph())
        m_main->graph()->setVolume(change.soundOn ? playerVolume(m_settings.volume) : 0.0);
    applySpeed(SpeedCommand::Faster);
}

void PlaybackController::setSoundOn(bool on)
{
    m_soundOn = on;
    emit soundChanged(on);
    // Turning sound on goes through applyVolume, which may still keep it silent at this step.
    if (on)
        applyVolume();
    else if (m_main->graph())
        m_main->graph()->setVolume(0.0);
}

void PlaybackController::setSoundHalfToDouble(bool on)
{
    m_settings.soundHalfToDouble = on;
    // The volume follows at once, while the kept pitch follows with the next recording opened.
    applyVolume();
}

void PlaybackController::applyVolume()
{
    // At the other steps the sound stays silent, whatever the volume.
    const bool audible = soundAt(m_speedStep, m_settings.soundHalfToDouble) && m_soundOn;
    if (m_main->graph())
        m_main->graph()->setVolume(audible ? playerVolume(m_settings.volume) : 0.0);
}

void PlaybackController::applyBrightness()
{
    forEachPlayer([this](Player &p) {
        for (int k = 1; k <= std::max(p.channelCount(), 1); ++k)
            p.setBrightness(k, m_settings.brightness);
    });
}

bool PlaybackController::toggleMirror(int view)
{
    // View 2 has nothing to mirror with fewer than two cameras.
    if (view == 2 && cameraCount() < 2)
        return false;
    if (m_fullScreen)
        return false;
    // The flag belongs to the view and is kept in the settings; both players are mirrored again.
    bool &flag = view == 1 ? m_settings.mirrorCam1 : m_settings.mirrorCam2;
    flag = !flag;
    applyMirrors();
    emit mirrorChanged(view, flag);
    return true;
}

void PlaybackController::fullScreenShown()
{
    m_fullScreen = true;
    // A second window still waiting is called off.
    m_secondWindowTimer.stop();
    if (GraphContext *full = m_full->graph()) {
        // It resumes where the main graph stands: the seek is applied as it wakes.
        if (GraphContext *main = m_main->graph())
            full->seek(main->currentPosition());
        full->setSuspended(false);
    }
}

void PlaybackController::fullScreenHidden()
{
    m_fullScreen = false;
    // The hidden full-screen graph is suspended, so it decodes nothing.
    if (m_full->graph())
        m_full->graph()->setSuspended(true);
}

void PlaybackController::positionTick()
{
    const int s = graphSecond();
    m_now.setSecond(s);
    // With a length of 60 the seconds 0 to 59 tick; at 60 or past it reachedEnd is sent instead,
    // on every tick while the timer runs.
    if (s < m_now.length()) {
        emit positionTicked(s);
        return;
    }
    // Also in full screen: the graph's own position says the end has come, on this thread.
    emit reachedEnd();
}

void PlaybackController::onPlaybackError(const QString &message)
{
    // A card pulled or a recording broken while playing: stop and say so as an open failure does.
    qWarning("vexa-player: playback error: %s", qPrintable(message));
    // With nothing open the error is only logged.
    if (!isOpen())
        return;
    // The graphs stop and the state goes back to CatalogueLoaded, which stops the timers and
    // closes the recording in NowPlaying.
    stop();
    enterState(TransportState::CatalogueLoaded);
    emit playbackFailed(message);
}

} // namespace vexa
