// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;
class RecordingListWindow;
class TransportSliders;
class VideoWindows;

namespace vexa {
class OutputController;
class PlaybackController;
} // namespace vexa

// The main window's keys and mouse wheel, and the keys the map windows pass on: space plays or
// pauses, Enter goes to full screen (or switches its camera there), Esc leaves it, 1 and 2
// mirror a camera, "." and "," step a picture; the wheel moves the level slider used last.
class WindowKeys : public QObject
{
    Q_OBJECT
public:
    WindowKeys(QWidget *window, vexa::PlaybackController &playback, VideoWindows *videoWindows,
               RecordingListWindow *list, TransportSliders *sliders, std::function<void()> fullScreenCommand);

    void mapKey(int key);
    // Evidence clips: "[" and "]" mark the clip's range, Esc inside it clears it.
    void setClipMarks(vexa::OutputController *output) { m_clipMarks = output; }
    // Ctrl+1..6: the camera the main picture shows.
    void setCameraKeys(std::function<bool(int camera)> choose) { m_chooseCamera = std::move(choose); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handleKey(QKeyEvent *event);
    bool isOpen() const;

    QWidget *m_window;
    vexa::PlaybackController &m_playback;
    VideoWindows *m_videoWindows;
    RecordingListWindow *m_list;
    TransportSliders *m_sliders;
    std::function<void()> m_fullScreen;
    vexa::OutputController *m_clipMarks = nullptr;
    std::function<bool(int camera)> m_chooseCamera;
};
