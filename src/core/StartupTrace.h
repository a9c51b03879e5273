// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>

namespace vexa {

// Runs `then` once, when `window` has been painted for the first time and the event loop is free
// again, so that the picture has gone to the screen before the work starts.
void afterFirstPaint(QObject *window, std::function<void()> then);

// Moments of a start, for bench/startup: with VEXA_STARTUP_TRACE naming a file, each moment is
// appended to it as "<moment> <CLOCK_MONOTONIC nanoseconds>". Without it nothing is done.
void traceStartup(const char *moment);

} // namespace vexa
