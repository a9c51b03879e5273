// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>

class QWidget;
class SkinSlider;
class SkinToolTip;

namespace vexa {
class NowPlaying;
class PlaybackController;
struct ProgramSettings;
} // namespace vexa

// The main window's three sliders: the position under the picture (pressing picks a second,
// dragging the thumb follows it, releasing seeks), the volume and the brightness, each with
// its tip; and the mouse wheel, which moves whichever of the last two was used last.
class TransportSliders : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPositionLeft = 92;
    static constexpr int kPositionWidth = 715;
    static constexpr int kRedrawDelayMs = 100;

    TransportSliders(QWidget *owner, int language, vexa::NowPlaying &now, vexa::PlaybackController &playback,
                     vexa::ProgramSettings &settings);

    SkinSlider *slider(int id) const;
    // The thumb at a second: at once from the position timer, soon after a jump.
    void showTick(int second);
    void showSecondSoon(int second);
    void reset();
    void wheel(int delta);
    // A line of the list was chosen: the wheel no longer moves the volume.
    void dropVolumeFocus() { m_volumeHasFocus = false; }

signals:
    // The position slider let go at a second (sought when a recording is open).
    void released(int second);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pressed(int id);
    void dragged(int id);
    void releasedAt(int id);
    void redrawSoon() { m_redrawTimer.start(); }
    void redraw();

    QWidget *m_owner;
    vexa::NowPlaying &m_now;
    vexa::PlaybackController &m_playback;
    vexa::ProgramSettings &m_settings;
    SkinSlider *m_position = nullptr;
    SkinSlider *m_volume = nullptr;
    SkinSlider *m_brightness = nullptr;
    SkinToolTip *m_positionTip = nullptr;
    SkinToolTip *m_volumeTip = nullptr;
    SkinToolTip *m_brightnessTip = nullptr;
    int m_pendingSecond = 0;
    int m_scrubbedSecond = -1; // where the pictures were last sent while dragging
    int m_thumbPixel = 0;
    bool m_dragging = false;
    bool m_volumeHasFocus = false;
    bool m_brightnessHasFocus = false;
    QTimer m_redrawTimer;
};
