// SPDX-License-Identifier: GPL-3.0-or-later
// Transport: play, pause, steps, bookmarks, recordings, speed, sound, picture and the sliders.
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "playback/Player.h"
#include "skin/SkinToolTip.h"
#include "skin/SkinSlider.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "telemetry/window/SensorStrip.h"

#include <QCursor>

using namespace vexa;
using namespace vexa::transport;

namespace {

// Ten million position units make one second.
constexpr qint64 k100nsPerSecond = 10000000;

// Divides in two steps with truncation: 125000000 gives 12.
int seconds(qint64 position100ns)
{
    return int(quint64(position100ns) / 10000 / 1000);
}

} // namespace

// The main player comes first, then the full-screen one; a missing player is skipped.
void MainWindow::forEachPlayer(const std::function<void(Player &)> &act)
{
    for (Player *p : {m_mainPlayer.get(), m_fullPlayer.get()}) {
        if (p)
            act(*p);
    }
}

// Only players that have a graph are visited.
void MainWindow::forEachGraph(const std::function<void(GraphContext &)> &act)
{
    forEachPlayer([&act](Player &p) {
        if (p.graph())
            act(*p.graph());
    });
}

// Gives 0 when there is no player or graph.
int MainWindow::mainPosition() const
{
    return m_mainPlayer && m_mainPlayer->graph() ? seconds(m_mainPlayer->graph()->currentPosition()) : 0;
}

// NoSource and CatalogueLoaded both clear the recording view; NoSource also resets list, speed and
// kinds; every state then recomputes button enabling and emits stateEntered.
void MainWindow::enterState(int state)
{
    m_transportState = state;
    if (state == NoSource || state == CatalogueLoaded) {
        m_positionTimer.stop();
        m_mapTimer.stop();
        // m_length -1 marks no recording: the slider handlers ignore the position slider while it
        // is negative.
        m_length = -1;
        m_catalogue.currentRecording = -1;
        m_thumbPixel = 0;
        redrawSlidersSoon();
        m_videoView->hide();
        hideVideoWindows();
        m_graph->hide();
        m_timeText->setText(QString());
        m_fileNameText->setText(QString());
        m_speedStatText->setText(speedStatisticsText(0, 0, m_settings.speedUnit));
        m_distanceText->setText(u"0 km "_qs);
        m_memoDisplay->setEditText(QString());
        m_buttons.value(mainid::Memo)->setEnabled(false);
        showPair(mainid::Pause, mainid::Play);
        clearRouteOnMaps();
    }
    if (state == NoSource) {
        m_notes.closeNotes();
        m_catalogue.currentListPosition = -1;
        m_speedStep = kNormalSpeedStep;
        SkinButton *speed = m_buttons.value(mainid::NormalSpeed);
        speed->setText(speedLabel(m_speedStep));
        speed->setEnabled(false);
        m_recList->hide();
        m_kinds = KindsOn{};
        showKinds();
        showPair(mainid::OldestFirst, mainid::NewestFirst);
        m_ascending = true;
    } else if (state == CatalogueLoaded) {
        m_telemetry.averageSpeed = 0;
        m_telemetry.maximumSpeed = 0;
        m_recList->show();
        m_recList->setEnabled(true);
        m_buttons.value(mainid::MapOnOff)->setEnabled(true);
    }

    // Enabling depends on the state, whether full screen is shown and whether bookmark flags
    // exist.
    const Enabling e = enablingFor(state, fullScreenShown(), m_notes.bookmarkFlags() != nullptr);
    m_buttons.value(mainid::Capture)->setEnabled(e.captureAndPrint);
    m_buttons.value(mainid::Print)->setEnabled(e.captureAndPrint);
    m_buttons.value(mainid::FullScreen)->setEnabled(e.fullScreen);
    for (int id : {mainid::PreviousFile, mainid::NextFile, mainid::StepBack, mainid::StepForward, mainid::Pause,
                   mainid::Slower, mainid::Faster})
        m_buttons.value(id)->setEnabled(e.transport);
    m_buttons.value(mainid::PreviousBookmark)->setEnabled(e.bookmarks);
    m_buttons.value(mainid::NextBookmark)->setEnabled(e.bookmarks);
    // The loop covers every id from NormalKindOn to NewestFirst inclusive.
    for (int id = mainid::NormalKindOn; id <= mainid::NewestFirst; ++id)
        m_buttons.value(id)->setEnabled(e.kindsAndOrder);
    emit stateEntered(state);
}

void MainWindow::play()
{
    forEachGraph([](GraphContext &g) { g.run(); });
    enterState(Playing);
    m_positionTimer.start();
    m_mapTimer.start();
    showPair(mainid::Pause, mainid::Play);
}

void MainWindow::pause()
{
    forEachGraph([](GraphContext &g) { g.pause(); });
    enterState(Paused);
    m_positionTimer.stop();
    m_mapTimer.stop();
    showPair(mainid::Play, mainid::Pause);
}

// Only the graphs stop; the transport state is left as it is for the caller to change.
void MainWindow::stopPlayback()
{
    forEachGraph([](GraphContext &g) { g.stop(); });
}

void MainWindow::jumpTo(int second)
{
    // Both graphs seek to the same place: second 12 becomes 120000000 units.
    forEachGraph([second](GraphContext &g) { g.seek(qint64(second) * k100nsPerSecond); });
    showSecond(second);
}

// Updates the shown second, thumb, time text and maps without seeking.
void MainWindow::showSecond(int second)
{
    m_currentSecond = second;
    m_thumbPixel = m_seekBar.entry(second);
    redrawSlidersSoon();
    m_timeText->setText(transport::timeText(second, m_length));
    moveMapsToSecond(second);
}

// Steps run only while playing or paused; a playing recording is paused first through onCommand.
void MainWindow::stepFrame(int direction)
{
    const PlayerState state = playerState();
    if (state != PlayerState::Playing && state != PlayerState::Paused)
        return;
    if (state == PlayerState::Playing)
        onCommand(mainid::Pause); // steps go from a still picture
    // The position shown is the one the main graph's step gives; if that stays negative nothing on
    // screen changes.
    qint64 shown = -1;
    GraphContext *main = m_mainPlayer->graph();
    forEachGraph([&](GraphContext &g) {
        const qint64 position = g.stepFrame(direction);
        if (&g == main)
            shown = position;
    });
    if (shown < 0)
        return;
    const int second = seconds(shown);
    showSecond(second);
    if (m_telemetry.isSecondValid(second))
        showSpeedDigits(m_telemetry.speeds[size_t(second)]);
}

void MainWindow::stepBack()
{
    jumpTo(transport::stepBack(mainPosition()));
}

void MainWindow::stepForward()
{
    jumpTo(transport::stepForward(mainPosition(), m_length));
}

// Needs bookmark flags and a main graph; a negative target means there is no earlier bookmark.
void MainWindow::previousBookmark()
{
    const auto *flags = m_notes.bookmarkFlags();
    if (!flags || !m_mainPlayer || !m_mainPlayer->graph())
        return;
    const int target = transport::previousBookmark(*flags, mainPosition());
    if (target >= 0)
        jumpTo(target);
}

void MainWindow::nextBookmark()
{
    const auto *flags = m_notes.bookmarkFlags();
    if (!flags || !m_mainPlayer || !m_mainPlayer->graph())
        return;
    const int target = transport::nextBookmark(*flags, mainPosition(), m_length);
    if (target >= 0)
        jumpTo(target);
}

// Both graphs are stopped and rewound before the target is checked.
void MainWindow::previousOrNextRecording(bool next)
{
    hideVideoWindows();
    forEachGraph([](GraphContext &g) {
        g.stop();
        g.seek(0);
    });
    const int count = int(m_catalogue.indexList().size());
    const int current = m_catalogue.currentListPosition;
    const int target = next ? current + 1 : current - 1;
    const bool valid = count > 0 && (next ? (current >= 0 && target < count) : target >= 0);
    if (valid) {
        m_recList->selectPosition(target);
        openListLine(target);
        return;
    }
    enterState(CatalogueLoaded);
    m_recList->clearSelection();
    // The earlier line's data is reset and no list position remains current.
    if (count > 0 && current >= 0)
        m_recList->setLineData(current, 0);
    m_catalogue.currentListPosition = -1;
}

void MainWindow::applySpeed(SpeedCommand command)
{
    // The rate goes to both players, the volume handling stays with the callers.
    forEachPlayer([this](Player &p) { p.setRate(speedRate(m_speedStep)); });
    SkinButton *label = m_buttons.value(mainid::NormalSpeed);
    label->setText(speedLabel(m_speedStep));
    // speedEnablingAfter decides which of the normal, slower and faster buttons stay usable at the
    // new step.
    const SpeedEnabling e = speedEnablingAfter(command, m_speedStep);
    label->setEnabled(e.normal);
    m_buttons.value(mainid::Slower)->setEnabled(e.slower);
    m_buttons.value(mainid::Faster)->setEnabled(e.faster);
}

void MainWindow::normalSpeed()
{
    m_speedStep = kNormalSpeedStep;
    // Returning to normal speed also turns the sound on.
    soundOn();
    applySpeed(SpeedCommand::Normal);
}

void MainWindow::slower()
{
    // The volume is touched only when the step change says so, and only on the main graph.
    const SpeedChange change = transport::slower(m_speedStep);
    m_speedStep = change.step;
    if (change.volumeChanged && m_mainPlayer && m_mainPlayer->graph())
        m_mainPlayer->graph()->setVolume(change.soundOn ? playerVolume(m_settings.volume) : 0.0);
    applySpeed(SpeedCommand::Slower);
}

void MainWindow::faster()
{
    const SpeedChange change = transport::faster(m_speedStep);
    m_speedStep = change.step;
    if (change.volumeChanged && m_mainPlayer && m_mainPlayer->graph())
        m_mainPlayer->graph()->setVolume(change.soundOn ? playerVolume(m_settings.volume) : 0.0);
    applySpeed(SpeedCommand::Faster);
}

// Only the main graph is silenced; the visible Muted button is what applyVolume later reads as
// sound off.
void MainWindow::muteSound()
{
    if (m_mainPlayer && m_mainPlayer->graph())
        m_mainPlayer->graph()->setVolume(0.0);
    showPair(mainid::Muted, mainid::SoundOn);
}

void MainWindow::soundOn()
{
    showPair(mainid::SoundOn, mainid::Muted);
    applyVolume();
}

// Sound counts as on while the SoundOn button is visible, which muteSound and soundOn switch
// through showPair.
void MainWindow::applyVolume()
{
    // Away from 1x the sound stays silent, whatever the volume.
    const bool audible = m_speedStep == kNormalSpeedStep && m_buttons.value(mainid::SoundOn)->isVisible();
    if (m_mainPlayer && m_mainPlayer->graph())
        m_mainPlayer->graph()->setVolume(audible ? playerVolume(m_settings.volume) : 0.0);
}

// Camera 2 gets the brightness only on players with at least two channels.
void MainWindow::applyBrightness()
{
    forEachPlayer([this](Player &p) {
        p.setBrightness(1, m_settings.brightness);
        if (p.channelCount() >= 2)
            p.setBrightness(2, m_settings.brightness);
    });
}

// Camera 2 is ignored without a second channel and any camera is ignored while full screen shows;
// the flag lives in the settings and reaches both players.
void MainWindow::toggleMirror(int camera)
{
    if (camera == 2 && (!m_mainPlayer || m_mainPlayer->channelCount() < 2))
        return;
    if (fullScreenShown())
        return;
    bool &flag = camera == 1 ? m_settings.mirrorCam1 : m_settings.mirrorCam2;
    flag = !flag;
    if (camera == 1)
        setCamera1Title();
    else
        m_video2->setMirrored(flag);
    forEachPlayer([camera, flag](Player &p) { p.setMirror(camera, flag); });
}

// The press is first handled as a drag, so its second comes from the cursor; m_dragging is set
// only afterwards, and only with a recording open.
void MainWindow::onSliderPressed(int id)
{
    onSliderDragged(id);
    if (id == mainid::PositionSlider && m_length >= 0)
        m_dragging = true;
}

void MainWindow::onSliderDragged(int id)
{
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    const bool inside = rect().contains(cursor);
    // Tips appear eight pixels above the cursor, and only while it is inside the window.
    const QPoint tipAt = QCursor::pos() - QPoint(0, 8);
    if (id == mainid::VolumeSlider) {
        m_settings.volume = m_volumeSlider->thumbPosition();
        m_volumeSlider->setFillPosition(m_settings.volume);
        m_volumeSlider->update();
        m_volumeHasFocus = true;
        // Moving the volume also turns the sound back on.
        soundOn();
        if (inside)
            m_volumeTip->showTip(QString::number(m_settings.volume), tipAt.y(), tipAt.x());
        else
            m_volumeTip->hideTip();
        return;
    }
    if (id == mainid::BrightnessSlider) {
        m_settings.brightness = m_brightnessSlider->thumbPosition();
        m_brightnessSlider->setFillPosition(m_settings.brightness);
        m_brightnessSlider->update();
        m_brightnessHasFocus = true;
        // Brightness takes the focus away from volume.
        m_volumeHasFocus = false;
        applyBrightness();
        if (inside)
            m_brightnessTip->showTip(QString::number(luminanceOffset(m_settings.brightness)), tipAt.y(), tipAt.x());
        else
            m_brightnessTip->hideTip();
        return;
    }
    if (id != mainid::PositionSlider || m_length < 0)
        return;
    // While pressing, the cursor picks the second; while dragging, the thumb does.
    const int x = m_dragging ? m_positionSlider->thumbPosition() : cursor.x() - kPositionSliderLeft;
    // Only the pending second changes here; the graphs seek when the slider is released.
    m_pendingSecond = secondAtPixel(m_seekBar, x, m_length);
    m_thumbPixel = m_seekBar.entry(m_pendingSecond);
    m_positionSlider->setFillPosition(m_positionSlider->thumbPosition());
    redrawSlidersSoon();
    // While pressing without dragging the tip shows even outside the window.
    if (inside || !m_dragging)
        m_positionTip->showTip(minutesSeconds(m_pendingSecond), tipAt.y(), tipAt.x());
    else
        m_positionTip->hideTip();
}

void MainWindow::onSliderReleased(int id)
{
    // Other sliders treat the release as one last drag.
    if (id != mainid::PositionSlider) {
        onSliderDragged(id);
        return;
    }
    if (m_length < 0)
        return;
    m_dragging = false;
    // The pending second is clamped to the recording length.
    m_pendingSecond = std::min(m_pendingSecond, m_length);
    m_thumbPixel = m_seekBar.entry(m_pendingSecond);
    redrawSlidersSoon();
    const PlayerState state = playerState();
    // Graphs seek only while playing or paused; otherwise only the display and maps move.
    if (state == PlayerState::Playing || state == PlayerState::Paused) {
        const qint64 target = qint64(m_pendingSecond) * k100nsPerSecond;
        forEachGraph([target](GraphContext &g) { g.seek(target); });
    }
    m_currentSecond = m_pendingSecond;
    m_timeText->setText(transport::timeText(m_pendingSecond, m_length));
    moveMapsToSecond(m_pendingSecond);
}

void MainWindow::positionTimer()
{
    const int s = mainPosition();
    m_currentSecond = s;
    // At or past the length the next recording opens: with length 90, second 90 moves on.
    if (s < m_length) {
        // While dragging, the timer leaves the thumb where the user holds it.
        if (!m_dragging) {
            m_thumbPixel = m_seekBar.entry(s);
            m_positionSlider->setFillPosition(m_thumbPixel);
            m_positionSlider->setThumbPosition(m_thumbPixel, true);
        }
        m_timeText->setText(transport::timeText(s, m_length));
        if (m_telemetry.isSecondValid(s))
            showSpeedDigits(m_telemetry.speeds[size_t(s)]);
        return;
    }
    previousOrNextRecording(true);
}

void MainWindow::onPlaybackError(const QString &message)
{
    // A card pulled or a recording broken while playing: stop and say so as an open failure does.
    qWarning("vexa-player: playback error: %s", qPrintable(message));
    // Errors outside playing or paused are only logged.
    if (m_transportState != Playing && m_transportState != Paused)
        return;
    stopPlayback();
    enterState(CatalogueLoaded);
    reportOpenFailure();
}
