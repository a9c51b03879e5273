// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/WindowKeys.h"

#include "app/OutputController.h"
#include "app/PlaybackController.h"
#include "app/window/TransportSliders.h"
#include "app/window/VideoWindows.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/VideoView.h"

#include <QKeyEvent>
#include <QWheelEvent>

using namespace vexa;

// fullScreenCommand is the action run for Escape in full screen and for Enter outside it.
WindowKeys::WindowKeys(QWidget *window, PlaybackController &playback, VideoWindows *videoWindows,
                       RecordingListWindow *list, TransportSliders *sliders, std::function<void()> fullScreenCommand)
    : QObject(window), m_window(window), m_playback(playback), m_videoWindows(videoWindows), m_list(list),
      m_sliders(sliders), m_fullScreen(std::move(fullScreenCommand))
{
}

bool WindowKeys::isOpen() const
{
    const PlayerState state = m_playback.playerState();
    // "Open" means playing or paused; the keys that act on a recording check this.
    return state == PlayerState::Playing || state == PlayerState::Paused;
}

bool WindowKeys::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Only key presses and wheel events are considered, and only for widgets of this window while
    // it is enabled.
    if (type != QEvent::KeyPress && type != QEvent::Wheel)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != m_window || !m_window->isEnabled())
        return false;
    // The list window handles its own keys first; keys it lets through are not handled twice.
    if (type == QEvent::KeyPress && (widget == m_list || m_list->isAncestorOf(widget)))
        return false;
    if (type == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent *>(event));
    auto *wheel = static_cast<QWheelEvent *>(event);
    if ((wheel->modifiers() & Qt::ControlModifier) && qobject_cast<VideoView *>(widget))
        return false; // zooms the picture
    // A purely horizontal wheel is not consumed.
    if (wheel->angleDelta().y() == 0)
        return false;
    // Every other vertical wheel event is consumed here; the sliders decide the step.
    m_sliders->wheel(wheel->angleDelta().y());
    return true;
}

bool WindowKeys::handleKey(QKeyEvent *event)
{
    const int key = event->key();
    // Ctrl+1 to Ctrl+6 choose camera 1 to 6 when a chooser is set. The key is swallowed even on
    // auto-repeat or with nothing open.
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_1 && key <= Qt::Key_6 && m_chooseCamera) {
        if (!event->isAutoRepeat() && isOpen())
            m_chooseCamera(key - Qt::Key_0);
        return true;
    }
    // A held 1 or 2 would toggle the mirror again on each repeat, so repeats are swallowed.
    if (event->isAutoRepeat() && (key == Qt::Key_1 || key == Qt::Key_2))
        return true;
    switch (key) {
    case Qt::Key_Escape:
        // Leaves full screen and does nothing else; swallowed like the other three.
        if (isOpen() && m_videoWindows->fullScreenShown())
            m_fullScreen();
        else if (m_clipMarks && isOpen())
            m_clipMarks->clearClipRangeHere();
        return true;
    case Qt::Key_BracketLeft:
    case Qt::Key_BracketRight:
        if (m_clipMarks && isOpen())
            key == Qt::Key_BracketLeft ? m_clipMarks->markClipStart() : m_clipMarks->markClipEnd();
        // Consumed only when a clip-marks target exists; otherwise the key passes on.
        return m_clipMarks != nullptr;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_1:
    case Qt::Key_2:
        mapKey(key);
        return true;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // Period steps one frame forward, comma one back.
        m_playback.stepFrame(key == Qt::Key_Period ? 1 : -1);
        return true;
    default:
        return false;
    }
}

// Space, Enter, 1 and 2, as the map windows pass them on and the main window has them.
void WindowKeys::mapKey(int key)
{
    // Mirroring works without an open recording; the other keys need one.
    if (key == Qt::Key_1 || key == Qt::Key_2) {
        m_playback.toggleMirror(key == Qt::Key_1 ? 1 : 2);
        return;
    }
    if (!isOpen())
        return;
    // Enter and Return switch the camera in full screen, and otherwise run the full-screen
    // command.
    if (key == Qt::Key_Space)
        m_playback.playOrPause();
    else if (m_videoWindows->fullScreenShown())
        m_videoWindows->switchCamera();
    else
        m_fullScreen();
}
