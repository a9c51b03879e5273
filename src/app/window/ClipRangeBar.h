// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

namespace vexa {
class NowPlaying;
class OutputController;
} // namespace vexa

// The clip's range drawn over a strip of the main window that maps seconds to the seek bar's
// pixels: a handle band above the position slider, whose ends (or the whole range) can be
// dragged, or a tint over the G strip that lets every press through to the strip.
class ClipRangeBar : public QWidget
{
    Q_OBJECT
public:
    enum class Style
    {
        Handles,
        Tint,
    };
    static constexpr int kHandleHeight = 6;

    // `track` is the strip whose width the seconds spread over; the bar follows its geometry.
    ClipRangeBar(QWidget *owner, QWidget *track, Style style, vexa::NowPlaying &now, vexa::OutputController &output);

    // The second nearest to a pixel of the track.
    int secondAt(int x) const;
    int pixelOf(int second) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();

    enum class Grip
    {
        None,
        Start,
        End,
        Whole,
    };
    QWidget *m_track;
    Style m_style;
    vexa::NowPlaying &m_now;
    vexa::OutputController &m_output;
    Grip m_grip = Grip::None;
    int m_pressSecond = 0;
    std::pair<int, int> m_pressRange{-1, -1};
};
