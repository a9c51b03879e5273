// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/ClipRangeBar.h"

#include "app/NowPlaying.h"
#include "app/OutputController.h"
#include "skin/SkinStyle.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cstdlib>

using namespace vexa;

namespace {
// A press within 5 pixels of an end grabs that end.
constexpr int kGripPixels = 5;
}

ClipRangeBar::ClipRangeBar(QWidget *owner, QWidget *track, Style style, NowPlaying &now, OutputController &output)
    : QWidget(owner), m_track(track), m_style(style), m_now(now), m_output(output)
{
    // The tint is drawn over the strip but lets every press through to it.
    if (style == Style::Tint)
        setAttribute(Qt::WA_TransparentForMouseEvents);
    // Watching the track keeps the bar on it through moves, resizes, showing and hiding.
    track->installEventFilter(this);
    // A new range or a new recording can move the bar, show it or hide it.
    connect(&output, &OutputController::clipRangeChanged, this, [this] {
        follow();
        update();
    });
    connect(&now, &NowPlaying::recordingOpened, this, [this] {
        follow();
        update();
    });
    follow();
}

bool ClipRangeBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_track && (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
                               event->type() == QEvent::Show || event->type() == QEvent::Hide))
        follow();
    // Returns false, so the track still handles every event itself.
    return false;
}

void ClipRangeBar::follow()
{
    const QRect track = m_track->geometry();
    // Handles sit in a kHandleHeight band just above the track, as wide as it is. The tint covers
    // the track exactly.
    if (m_style == Style::Handles)
        setGeometry(track.left(), track.top() - kHandleHeight, track.width(), kHandleHeight);
    else
        setGeometry(track);
    // The bar shows only with a visible track and a range, start >= 0. It is raised so siblings do
    // not cover it.
    const bool shown = m_track->isVisible() && m_output.shownClipRange().first >= 0;
    setVisible(shown);
    if (shown)
        raise();
}

int ClipRangeBar::pixelOf(int second) const
{
    const SeekBarTable &table = m_now.seekBar();
    // The table spreads the seconds over the seek bar's width; this strip may be another.
    const int tableWidth = table.entries.empty() ? 1 : std::max(1, table.entries.back());
    return table.entry(second) * width() / tableWidth;
}

int ClipRangeBar::secondAt(int x) const
{
    const int length = m_now.length();
    int best = 0;
    // Every second from 0 to length is tried, and the nearest pixel wins. On a tie the earlier
    // second stays.
    for (int s = 1; s <= length; ++s) {
        if (std::abs(pixelOf(s) - x) < std::abs(pixelOf(best) - x))
            best = s;
    }
    return best;
}

void ClipRangeBar::paintEvent(QPaintEvent *)
{
    const auto [start, end] = m_output.shownClipRange();
    if (start < 0)
        return;
    QPainter painter(this);
    // Drawn at least one pixel wide, even when start and end map to the same pixel.
    const int left = pixelOf(start), right = std::max(pixelOf(end), left + 1);
    QColor accent(skin::kAccent);
    if (m_style == Style::Tint) {
        accent.setAlpha(70);
        painter.fillRect(QRect(left, 0, right - left, height()), accent);
        return;
    }
    // The accent band is inset one pixel top and bottom, with a 2-pixel white mark at each end.
    painter.fillRect(QRect(left, 1, right - left, height() - 2), accent);
    painter.fillRect(QRect(left, 0, 2, height()), Qt::white);
    painter.fillRect(QRect(right - 2, 0, 2, height()), Qt::white);
}

void ClipRangeBar::mousePressEvent(QMouseEvent *event)
{
    const auto range = m_output.shownClipRange();
    if (event->button() != Qt::LeftButton || range.first < 0)
        return;
    const int x = int(event->position().x());
    m_pressRange = range;
    m_pressSecond = secondAt(x);
    // The start is tested first, so when both ends lie within reach the start wins. A press
    // between the ends moves the whole range; one outside both does nothing.
    if (std::abs(x - pixelOf(range.first)) <= kGripPixels)
        m_grip = Grip::Start;
    else if (std::abs(x - pixelOf(range.second)) <= kGripPixels)
        m_grip = Grip::End;
    else if (x > pixelOf(range.first) && x < pixelOf(range.second))
        m_grip = Grip::Whole;
    else
        m_grip = Grip::None;
    event->accept();
}

void ClipRangeBar::mouseMoveEvent(QMouseEvent *event)
{
    if (m_grip == Grip::None)
        return;
    const int second = secondAt(int(event->position().x()));
    // Each move starts again from the range at press time, so moves do not add up on each other.
    auto [start, end] = m_pressRange;
    const int length = m_now.length();
    if (m_grip == Grip::Start) {
        // Each end stops one second short of the other, so the range never becomes empty or
        // reversed.
        start = std::min(second, end - 1);
    } else if (m_grip == Grip::End) {
        end = std::max(second, start + 1);
    } else {
        // The shift is clamped to keep the range inside 0..length. With start 10, end 40 and
        // length 60 it stays within -10..20.
        const int shift = std::clamp(second - m_pressSecond, -start, length - end);
        start += shift;
        end += shift;
    }
    m_output.moveClipRange(start, end);
}

void ClipRangeBar::mouseReleaseEvent(QMouseEvent *)
{
    m_grip = Grip::None;
}
