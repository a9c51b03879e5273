// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/TransportSliders.h"

#include "app/NowPlaying.h"
#include "app/PlaybackController.h"
#include "app/window/MainIds.h"
#include "skin/SkinSlider.h"
#include "skin/SkinStyle.h"
#include "skin/SkinToolTip.h"

#include <QCursor>
#include <QEvent>
#include <QWidget>

using namespace vexa;

namespace {
constexpr SkinBitmap kPositionBitmap = SkinBitmap::PositionSliderChannel;
constexpr SkinBitmap kLevelBitmap = SkinBitmap::ValueSliderChannel;
// Range of both the volume and the brightness sliders.
constexpr int kLevelRange = 99;
// Tips are drawn this many pixels above the cursor.
constexpr int kTipLift = 8;
} // namespace

TransportSliders::TransportSliders(QWidget *owner, int language, NowPlaying &now, PlaybackController &playback,
                                   ProgramSettings &settings)
    : QObject(owner), m_owner(owner), m_now(now), m_playback(playback), m_settings(settings)
{
    // Builds one slider. Its channel bitmap is cut to the slider's own size with an 8-pixel thumb,
    // the whole range is selected, fill and thumb start at the given value, and it takes no
    // keyboard focus. Press, drag and release all go to shared handlers that tell the sliders
    // apart by id.
    auto make = [this, owner](int id, const QRect &rect, SkinBitmap channel, int range, int position) {
        auto *s = new SkinSlider(owner, id);
        s->setGeometry(rect);
        s->loadSliderBitmaps(channel, rect.width(), rect.height(), 8, rect.height());
        s->setSliderRange(range);
        s->setSliderSelection(range);
        s->setFillPosition(position);
        s->setThumbPosition(position, true);
        s->setFocusPolicy(Qt::NoFocus);
        connect(s, &SkinSlider::pressed, this, &TransportSliders::pressed);
        connect(s, &SkinSlider::dragged, this, &TransportSliders::dragged);
        connect(s, &SkinSlider::released, this, &TransportSliders::releasedAt);
        return s;
    };
    // The position slider's range equals its width, so its positions are pixels; the seek bar maps
    // them to and from seconds.
    m_position = make(mainid::PositionSlider, {kPositionLeft, 515, kPositionWidth, 14}, kPositionBitmap,
                      kPositionWidth, 0);
    m_volume = make(mainid::VolumeSlider, {735, 609, 80, 14}, kLevelBitmap, kLevelRange, m_settings.volume);
    m_brightness = make(mainid::BrightnessSlider, {615, 609, 80, 14}, kLevelBitmap, kLevelRange, m_settings.brightness);
    // A press that ends without moving the thumb reports no release: the drag ends on every
    // button release, or the position timer would leave the thumb standing until the next one.
    m_position->installEventFilter(this);

    // Every tip is 20 pixels high; the widths differ: 46 for minutes and seconds, narrower for the
    // level numbers.
    auto tip = [owner, language](int width) {
        auto *t = new SkinToolTip(width, 20, owner);
        t->setTextColor(Qt::white);
        t->setBackgroundColor(fromColorRef(0x333333));
        t->setFont(mainWindowFont(1, language));
        return t;
    };
    m_positionTip = tip(46);
    m_volumeTip = tip(20);
    m_brightnessTip = tip(30);

    // Each redrawSoon() restarts this single-shot timer, so a burst of calls within 100 ms draws
    // once.
    m_redrawTimer.setInterval(kRedrawDelayMs);
    m_redrawTimer.setSingleShot(true);
    connect(&m_redrawTimer, &QTimer::timeout, this, &TransportSliders::redraw);
}

SkinSlider *TransportSliders::slider(int id) const
{
    switch (id) {
    case mainid::PositionSlider:
        return m_position;
    case mainid::VolumeSlider:
        return m_volume;
    case mainid::BrightnessSlider:
        return m_brightness;
    default:
        return nullptr;
    }
}

bool TransportSliders::eventFilter(QObject *watched, QEvent *event)
{
    // Ends the drag on any button release over the position slider; the event itself still goes on
    // to the slider.
    if (watched == m_position && event->type() == QEvent::MouseButtonRelease)
        m_dragging = false;
    return QObject::eventFilter(watched, event);
}

void TransportSliders::showTick(int second)
{
    // Ignored during a drag so the timer does not pull the thumb away from the user.
    if (m_dragging)
        return;
    // entry() maps a second to a pixel on the position slider.
    m_thumbPixel = m_now.seekBar().entry(second);
    m_position->setFillPosition(m_thumbPixel);
    m_position->setThumbPosition(m_thumbPixel, true);
}

void TransportSliders::showSecondSoon(int second)
{
    if (m_dragging)
        return;
    // Only the stored pixel changes here; the slider moves when the redraw timer fires.
    m_thumbPixel = m_now.seekBar().entry(second);
    redrawSoon();
}

void TransportSliders::reset()
{
    m_thumbPixel = 0;
    redrawSoon();
}

// Applies the stored position pixel and puts the volume and brightness thumbs back to the
// settings.
void TransportSliders::redraw()
{
    m_position->setFillPosition(m_thumbPixel);
    m_position->setThumbPosition(m_thumbPixel, true);
    m_volume->setThumbPosition(m_settings.volume, true);
    m_brightness->setThumbPosition(m_settings.brightness, true);
    m_position->update();
    m_volume->update();
    m_brightness->update();
}

void TransportSliders::wheel(int delta)
{
    // Only a single notch up raises; anything else lowers.
    const int step = delta == 120 ? 1 : -1;
    // Volume takes precedence when both flags are set: a brightness drag clears the volume flag,
    // but a volume drag leaves the brightness flag. A delta of 240 or -120 lowers by 1.
    if (m_volumeHasFocus) {
        m_settings.volume = std::clamp(m_settings.volume + step, 0, 100);
        m_volume->setFillPosition(m_settings.volume);
        m_volume->setThumbPosition(m_settings.volume, false);
        // Any wheel change of the volume also turns sound on.
        m_playback.setSoundOn(true);
    } else if (m_brightnessHasFocus) {
        m_settings.brightness = std::clamp(m_settings.brightness + step, 0, 100);
        m_brightness->setFillPosition(m_settings.brightness);
        m_brightness->setThumbPosition(m_settings.brightness, false);
        m_playback.applyBrightness();
    }
}

void TransportSliders::pressed(int id)
{
    // Handled as a drag while m_dragging is still false, so the cursor's x picks the second; the
    // following drags follow the thumb. A drag starts only once a length is known (0 or more).
    dragged(id);
    if (id == mainid::PositionSlider && m_now.length() >= 0) {
        m_dragging = true;
        // -1 makes the first drag step scrub, even to second 0.
        m_scrubbedSecond = -1;
    }
}

void TransportSliders::dragged(int id)
{
    const QPoint cursor = m_owner->mapFromGlobal(QCursor::pos());
    // Tips show only while the cursor is over the owner window.
    const bool inside = m_owner->rect().contains(cursor);
    const QPoint tipAt = QCursor::pos() - QPoint(0, kTipLift);
    auto showTip = [inside, tipAt](SkinToolTip *tip, const QString &text) {
        if (inside)
            tip->showTip(text, tipAt.y(), tipAt.x());
        else
            tip->hideTip();
    };
    if (id == mainid::VolumeSlider) {
        m_settings.volume = m_volume->thumbPosition();
        m_volume->setFillPosition(m_settings.volume);
        m_volume->update();
        m_volumeHasFocus = true;
        m_playback.setSoundOn(true);
        showTip(m_volumeTip, QString::number(m_settings.volume));
        return;
    }
    if (id == mainid::BrightnessSlider) {
        m_settings.brightness = m_brightness->thumbPosition();
        m_brightness->setFillPosition(m_settings.brightness);
        m_brightness->update();
        m_brightnessHasFocus = true;
        m_volumeHasFocus = false;
        m_playback.applyBrightness();
        // The brightness tip shows the setting's luminance offset, not the raw value.
        showTip(m_brightnessTip, QString::number(transport::luminanceOffset(m_settings.brightness)));
        return;
    }
    const int length = m_now.length();
    if (id != mainid::PositionSlider || length < 0)
        return;
    // While pressing, the cursor picks the second; while dragging, the thumb does.
    const int x = m_dragging ? m_position->thumbPosition() : cursor.x() - kPositionLeft;
    // Turns the pixel into a second with the seek bar and the length; x is relative to the
    // slider's left edge.
    m_pendingSecond = transport::secondAtPixel(m_now.seekBar(), x, length);
    m_thumbPixel = m_now.seekBar().entry(m_pendingSecond);
    // The fill follows the real thumb at once; the thumb is redrawn later at the pixel of the
    // chosen second.
    m_position->setFillPosition(m_position->thumbPosition());
    redrawSoon();
    // A press shows its tip even outside the window; a drag outside hides it.
    if (inside || !m_dragging)
        m_positionTip->showTip(transport::minutesSeconds(m_pendingSecond), tipAt.y(), tipAt.x());
    else
        m_positionTip->hideTip();
    // The picture follows the dragged thumb; the release then seeks exactly.
    if (m_dragging && m_pendingSecond != m_scrubbedSecond) {
        // Scrubbing only when the second changes, so pixel moves within one second send no extra
        // pictures.
        m_scrubbedSecond = m_pendingSecond;
        m_playback.scrubTo(m_pendingSecond);
    }
}

void TransportSliders::releasedAt(int id)
{
    // Volume and brightness releases are handled as one last drag.
    if (id != mainid::PositionSlider) {
        dragged(id);
        return;
    }
    if (m_now.length() < 0)
        return;
    m_dragging = false;
    // Capped before the seek: a pending 305 with length 300 seeks to 300.
    m_pendingSecond = std::min(m_pendingSecond, m_now.length());
    m_thumbPixel = m_now.seekBar().entry(m_pendingSecond);
    redrawSoon();
    m_playback.seekTo(m_pendingSecond);
    emit released(m_pendingSecond);
}
