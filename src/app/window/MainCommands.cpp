// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands, keys, mouse wheel and timers.
#include "core/TextTable.h"
#include "app/window/AboutDialog.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/Player.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinSlider.h"
#include "skin/SkinButton.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QWheelEvent>

using namespace vexa;

void MainWindow::onCommand(int id)
{
    switch (id) {
    case mainid::Exit:
        onExit();
        break;
    case mainid::Minimise:
        // Minimising is ignored while busy, and full screen is left before the window is
        // minimised.
        if (m_busy)
            break;
        if (fullScreenShown())
            fullScreenCommand();
        showMinimized();
        break;
    case mainid::About:
        // About and Configuration run through runModal, which leaves full screen and pauses
        // playback around the dialog, then resumes it.
        runModal([this] {
            showAbout();
            return AfterModal::Resume;
        });
        break;
    case mainid::ChooseSource:
        chooseSourceCommand();
        break;
    case mainid::CopyRecording:
        copyRecordingCommand();
        break;
    case mainid::MapOnOff:
        mapOnOffCommand();
        break;
    case mainid::Configuration:
        runModal([this] {
            showConfiguration();
            return AfterModal::Resume;
        });
        break;
    case mainid::FullScreen:
        fullScreenCommand();
        break;
    case mainid::Capture:
        captureCommand();
        break;
    case mainid::Print:
        printCommand();
        break;
    case mainid::Memo:
        memoCommand();
        break;
    case mainid::PreviousFile:
        previousOrNextRecording(false);
        break;
    case mainid::NextFile:
        previousOrNextRecording(true);
        break;
    case mainid::PreviousBookmark:
        previousBookmark();
        break;
    case mainid::NextBookmark:
        nextBookmark();
        break;
    case mainid::StepBack:
        stepBack();
        break;
    case mainid::StepForward:
        stepForward();
        break;
    case mainid::Stop:
        stopPlayback();
        break;
    case mainid::Play:
        play();
        break;
    case mainid::Pause:
        pause();
        break;
    case mainid::SoundOn:
        muteSound();
        break;
    case mainid::Muted:
        soundOn();
        break;
    case mainid::NormalSpeed:
        normalSpeed();
        break;
    case mainid::Slower:
        slower();
        break;
    case mainid::Faster:
        faster();
        break;
    case mainid::NormalKindOn:
    case mainid::NormalKindOff:
    case mainid::EventKindOn:
    case mainid::EventKindOff:
    case mainid::MotionKindOn:
    case mainid::MotionKindOff:
        kindFilter(id);
        break;
    case mainid::OldestFirst:
    case mainid::NewestFirst:
        listOrder(id);
        break;
    case mainid::Camera1Title:
        // Camera1Title toggles the mirror of camera 1, the same as key 1.
        toggleMirror(1);
        break;
    default:
        break;
    }
}

// Returns false without calling the window while busy. Otherwise full screen is left, playing is
// paused, and playback resumes only if it was playing and the window answers Resume.
bool MainWindow::runModal(const std::function<AfterModal()> &window)
{
    if (m_busy)
        return false;
    if (fullScreenShown())
        fullScreenCommand();
    const bool wasPlaying = playerState() == PlayerState::Playing;
    if (wasPlaying)
        pause();
    if (window() == AfterModal::Resume && wasPlaying)
        play();
    return true;
}

void MainWindow::showAbout()
{
    AboutDialog about(this, m_language);
    about.exec();
}

void MainWindow::kindFilter(int id)
{
    // The six buttons are numbered in the order of the rule's buttons.
    static_assert(mainid::MotionKindOff - mainid::NormalKindOn == int(transport::KindButton::MotionOff));
    // The static_assert keeps this subtraction valid: NormalKindOn maps to button 0 and
    // MotionKindOff to MotionOff. A press that kindsAfterPress rejects leaves the filter and list
    // unchanged.
    const auto pressed = static_cast<transport::KindButton>(id - mainid::NormalKindOn);
    const std::optional<transport::KindsOn> kinds = transport::kindsAfterPress(m_kinds, pressed);
    if (!kinds)
        return;
    m_kinds = *kinds;
    showKinds();
    // Resetting the list position to -1 keeps the old position from pointing into the filtered
    // list.
    m_catalogue.currentListPosition = -1;
    refreshList();
}

void MainWindow::showKinds()
{
    // Each kind's "on" button is shown while it is on, its "off" button while it is off.
    auto pair = [this](bool on, int onId, int offId) { on ? showPair(onId, offId) : showPair(offId, onId); };
    pair(m_kinds.normal, mainid::NormalKindOn, mainid::NormalKindOff);
    pair(m_kinds.event, mainid::EventKindOn, mainid::EventKindOff);
    pair(m_kinds.motion, mainid::MotionKindOn, mainid::MotionKindOff);
}

void MainWindow::listOrder(int id)
{
    // Pressing one order button swaps it for the other: OldestFirst shows NewestFirst and sets
    // m_ascending to false, and the reverse for NewestFirst.
    if (id == mainid::OldestFirst) {
        showPair(mainid::NewestFirst, mainid::OldestFirst);
        m_ascending = false;
    } else {
        showPair(mainid::OldestFirst, mainid::NewestFirst);
        m_ascending = true;
    }
    // A list of zero or one entry looks the same in either order, so it is not rebuilt.
    if (m_indexList->count() > 1)
        refreshList();
}

void MainWindow::refreshList()
{
    const RecordingList list =
        m_catalogue.refresh(KindFilter{m_kinds.normal, m_kinds.event, m_kinds.motion}, m_ascending, m_language);
    m_indexList->clear();
    // Each index item shows its catalogue index and also stores it under Qt::UserRole.
    for (int index : m_catalogue.indexList()) {
        auto *item = new QListWidgetItem(QString::number(index), m_indexList);
        item->setData(Qt::UserRole, index);
    }
    m_recList->setList(list);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // A press that ends without moving the thumb reports no release: end the drag on every
    // button release, or the position timer would leave the thumb standing until the next one.
    if (type == QEvent::MouseButtonRelease && watched == m_positionSlider)
        m_dragging = false;
    if (type != QEvent::KeyPress && type != QEvent::Wheel)
        return QDialog::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // Only keys and wheel turns inside this window while it is enabled are handled. Those in other
    // windows, or during a busy capture, go on unhandled.
    if (!widget || widget->window() != this || !isEnabled())
        return QDialog::eventFilter(watched, event);
    // The list window handles its own keys first; keys it lets through are not handled twice.
    if (type == QEvent::KeyPress && (widget == m_recList || m_recList->isAncestorOf(widget)))
        return QDialog::eventFilter(watched, event);
    if (type == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    auto *wheel = static_cast<QWheelEvent *>(event);
    if ((wheel->modifiers() & Qt::ControlModifier) && qobject_cast<VideoView *>(widget))
        return QDialog::eventFilter(watched, event); // zooms the picture
    // A vertical turn is consumed here for volume or brightness. A purely horizontal turn is
    // passed on.
    if (wheel->angleDelta().y() != 0) {
        handleWheel(wheel->angleDelta().y());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool MainWindow::handleKey(QKeyEvent *event)
{
    // Holding 1 or 2 down would flip the mirror on every repeat, so repeats are swallowed.
    if (event->isAutoRepeat() && (event->key() == Qt::Key_1 || event->key() == Qt::Key_2))
        return true;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Space: {
        const PlayerState state = playerState();
        if (state != PlayerState::Playing && state != PlayerState::Paused)
            return true; // swallowed
        // The Pause button is visible while playing, so Space pauses then and plays otherwise.
        if (event->key() == Qt::Key_Space)
            onCommand(m_buttons.value(mainid::Pause)->isVisible() ? mainid::Pause : mainid::Play);
        else if (event->key() != Qt::Key_Escape && fullScreenShown())
            m_fullScreen->switchCamera();
        else if (event->key() != Qt::Key_Escape || fullScreenShown())
            onCommand(mainid::FullScreen);
        return true;
    }
    case Qt::Key_1:
        toggleMirror(1);
        return true;
    case Qt::Key_2:
        toggleMirror(2);
        return true;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        stepFrame(event->key() == Qt::Key_Period ? 1 : -1);
        return true;
    default:
        return false;
    }
}

void MainWindow::handleWheel(int delta)
{
    // Only a single notch up raises; anything else lowers.
    const int step = delta == 120 ? 1 : -1;
    // Only the slider that has focus changes, clamped to 0–100, so a raise at 100 stays at 100.
    // Changing the volume also turns the sound back on.
    if (m_volumeHasFocus) {
        m_settings.volume = std::clamp(m_settings.volume + step, 0, 100);
        m_volumeSlider->setFillPosition(m_settings.volume);
        m_volumeSlider->setThumbPosition(m_settings.volume, false);
        soundOn();
    } else if (m_brightnessHasFocus) {
        m_settings.brightness = std::clamp(m_settings.brightness + step, 0, 100);
        m_brightnessSlider->setFillPosition(m_settings.brightness);
        m_brightnessSlider->setThumbPosition(m_settings.brightness, false);
        applyBrightness();
    }
}

void MainWindow::setUpTimers()
{
    // Intervals are set here. The busy timer is started with its own duration by the capture
    // command, and the slider timer's restart on each request collapses several redraw requests
    // within 100 ms into one.
    auto set = [](QTimer &timer, int ms, bool once) {
        timer.setInterval(ms);
        timer.setSingleShot(once);
    };
    set(m_sliderRedrawTimer, 100, true);
    set(m_positionTimer, 1000, false);
    set(m_mapTimer, 1000, false);
    set(m_startupPhaseTimer, 10000, true);
    set(m_smallMapTimer, 500, true);
    set(m_busyTimer, 3000, true);
    connect(&m_sliderRedrawTimer, &QTimer::timeout, this, &MainWindow::redrawSliders);
    connect(&m_positionTimer, &QTimer::timeout, this, &MainWindow::positionTimer);
    // After 10 s the startup phase is set to 3. After 3 s the busy flag is cleared, which
    // re-allows busy-guarded commands.
    connect(&m_startupPhaseTimer, &QTimer::timeout, this, [this] { m_startupPhase = 3; });
    connect(&m_busyTimer, &QTimer::timeout, this, [this] { m_busy = false; });
    setUpPrintTimers();
    m_startupPhaseTimer.start();
    m_smallMapTimer.start();
}

void MainWindow::redrawSlidersSoon()
{
    m_sliderRedrawTimer.start();
}

void MainWindow::redrawSliders()
{
    // The position slider takes its fill and thumb from m_thumbPixel, while volume and brightness
    // take only their thumbs from the settings.
    m_positionSlider->setFillPosition(m_thumbPixel);
    m_positionSlider->setThumbPosition(m_thumbPixel, true);
    m_volumeSlider->setThumbPosition(m_settings.volume, true);
    m_brightnessSlider->setThumbPosition(m_settings.brightness, true);
    m_positionSlider->update();
    m_volumeSlider->update();
    m_brightnessSlider->update();
}
