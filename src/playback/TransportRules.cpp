// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/TransportRules.h"

#include <algorithm>
#include <cstdlib>

namespace vexa::transport {

// The step is clamped into the table before indexing, so any int is accepted: step 9 gives 8x and
// step -1 gives 1/8x.
float speedRate(int step)
{
    return kSpeedRates[std::clamp(step, 0, kFastestStep)];
}

float clampedRate(float rate)
{
    return std::clamp(rate, kSpeedRates[kSlowestStep], kSpeedRates[kFastestStep]);
}

TrickMode trickModeFor(float rate, int decodedCameras)
{
    constexpr int kMostCamerasAt4x = 2;
    // Rates are compared against the table's entries, not against the step, so any rate at or
    // above 8x drops to key frames, and a rate between 4x and 8x counts as 4x.
    if (rate >= kSpeedRates[kFastestStep])
        return TrickMode::KeyFramesOnly;
    if (rate >= kSpeedRates[kFastestStep - 1])
        return decodedCameras > kMostCamerasAt4x ? TrickMode::KeyFramesOnly : TrickMode::SkipNonReference;
    return TrickMode::None;
}

int stepBack(int position)
{
    // Positions are in whole seconds and clamp at both ends, so a step back from second 3 lands on
    // 0 and a step forward never passes the length.
    return std::max(position - kStepSeconds, 0);
}

int stepForward(int position, int length)
{
    return std::min(position + kStepSeconds, length);
}

int previousBookmark(const std::vector<std::uint8_t> &flags, int position)
{
    // The search starts two seconds behind the position, so from second 10 a bookmark at 9 is
    // passed over and the first candidate is 8; the loop stops at 1, so second 0 never matches.
    int i = position - kBookmarkMargin;
    if (i <= 0)
        return -1;
    for (; i > 0; --i) {
        // Seconds beyond the flag table count as unflagged, and only the value 1 marks a bookmark.
        if (size_t(i) < flags.size() && flags[size_t(i)] == 1)
            return i;
    }
    return -1;
}

int nextBookmark(const std::vector<std::uint8_t> &flags, int position, int length)
{
    // From second 10 the search starts at 12, so a bookmark at 11 is passed over; the start is
    // clamped at 0 and the search ends before the length.
    for (int i = std::max(position + kBookmarkMargin, 0); i < length; ++i) {
        if (size_t(i) < flags.size() && flags[size_t(i)] == 1)
            return i;
    }
    return -1;
}

int secondAtPixel(const SeekBarTable &table, int x, int length)
{
    const int half = int(table.step / 2);
    int i = 1;
    // The loop walks the entries until an entry plus half a step reaches x. With step 4 and
    // entries 0, 4, 8, the value x = 5 stops at entry 1 (4 + 2 is not below 5), giving second 1. A
    // length under 2 always gives 0, and the result is capped at length - 1.
    while (length >= 2 && table.entry(i - 1) + half < x) {
        ++i;
        if (i >= length)
            break;
    }
    return i - 1;
}

std::uint32_t waveOutVolume(int volume)
{
    // The int cast truncates: volume 100 gives 65535 and 50 gives 32767 (from 32767.5). The mask
    // keeps out-of-range volumes to 16 bits, and the same value goes into both halves.
    const std::uint32_t v = std::uint32_t(int(volume * 655.35)) & 0xFFFF;
    return (v << 16) | v;
}

double playerVolume(int volume)
{
    return std::clamp(volume, 0, 100) / 100.0;
}

int luminanceOffset(int brightness)
{
    return (brightness - 50) * 3;
}

QString minutesSeconds(int second)
{
    // The width 2 is only a minimum, so second 125 reads "02:05" and 6000 reads "100:00".
    return QStringLiteral("%1:%2").arg(second / 60, 2, 10, QLatin1Char('0')).arg(second % 60, 2, 10, QLatin1Char('0'));
}

QString timeText(int second, int length)
{
    return minutesSeconds(second) + u'/' + minutesSeconds(length);
}

bool soundAt(int step, bool halfToDouble)
{
    return step == kNormalSpeedStep || (halfToDouble && std::abs(step - kNormalSpeedStep) == 1);
}

SpeedChange slower(int step, bool halfToDouble)
{
    // At either end of the table the step stays put and neither the volume nor the sound is
    // touched.
    if (step > kSlowestStep) {
        --step;
        return {step, true, soundAt(step, halfToDouble)};
    }
    return {step, false, false};
}

SpeedChange faster(int step, bool halfToDouble)
{
    if (step < kFastestStep) {
        ++step;
        return {step, true, soundAt(step, halfToDouble)};
    }
    return {step, false, false};
}

SpeedEnabling speedEnablingAfter(SpeedCommand command, int step)
{
    // Normal returns to 1x, the middle of the table, so the label goes off and both directions
    // stay available.
    if (command == SpeedCommand::Normal)
        return {false, true, true};
    return {step != kNormalSpeedStep, step > kSlowestStep, step < kFastestStep};
}

std::optional<KindsOn> kindsAfterPress(KindsOn on, KindButton pressed)
{
    switch (pressed) {
    case KindButton::NormalOn:
        // Each "on" press is refused when the other two kinds are already off, so at least one
        // kind always stays on; "off" presses are never refused.
        if (!on.event && !on.motion)
            return std::nullopt;
        on.normal = false;
        break;
    case KindButton::EventOn:
        if (!on.normal && !on.motion)
            return std::nullopt;
        on.event = false;
        break;
    case KindButton::MotionOn:
        if (!on.normal && !on.event)
            return std::nullopt;
        on.motion = false;
        break;
    case KindButton::NormalOff:
        on.normal = true;
        break;
    case KindButton::EventOff:
        on.event = true;
        break;
    case KindButton::MotionOff:
        on.motion = true;
        break;
    }
    return on;
}

Enabling enablingFor(TransportState state, bool fullScreenShown, bool haveBookmarks)
{
    Enabling e;
    const bool open = state == Playing || state == Paused;
    e.captureAndPrint = open && !fullScreenShown;
    e.fullScreen = open;
    e.transport = open;
    e.bookmarks = open && haveBookmarks;
    // A loaded catalogue without an open recording enables only the kind filter and the order
    // controls.
    e.kindsAndOrder = state != NoSource;
    return e;
}

std::vector<int> speedDigits(int kmh)
{
    // Readings are clamped to 0..999 first, so 57 gives 0, 5, 7 and 1234 gives 9, 9, 9.
    const int v = std::clamp(kmh, 0, 999);
    return {v / 100, v / 10 % 10, v % 10};
}

} // namespace vexa::transport
