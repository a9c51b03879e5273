// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

namespace vexa {

// A place or a length in a recording, counted in the 100-ns ticks of the recording format and
// of the graph's positions. Whole seconds are what the transport and the windows show.
class StreamTime
{
public:
    static constexpr qint64 kTicksPerSecond = 10'000'000;
    static constexpr qint64 kNanosecondsPerTick = 100; // GStreamer counts in nanoseconds

    constexpr StreamTime() = default;
    constexpr explicit StreamTime(qint64 ticks) : m_ticks(ticks) {}
    static constexpr StreamTime fromSeconds(int seconds) { return StreamTime(qint64(seconds) * kTicksPerSecond); }
    // A GStreamer time, rounded to the nearest tick.
    static constexpr StreamTime fromNanoseconds(qint64 ns) { return StreamTime((ns + kNanosecondsPerTick / 2) / kNanosecondsPerTick); }
    constexpr qint64 nanoseconds() const { return m_ticks * kNanosecondsPerTick; }

    constexpr qint64 ticks() const { return m_ticks; }
    // Whole seconds, rounded down; nothing before the start.
    constexpr int wholeSeconds() const { return m_ticks > 0 ? int(m_ticks / kTicksPerSecond) : 0; }

private:
    qint64 m_ticks = 0;
};

} // namespace vexa
