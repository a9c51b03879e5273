// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"

#include <QDateTime>

#include <functional>
#include <vector>

namespace vexa {

// How far apart one recording's end and the next one's start may be for a drive cut into
// files to count as one trip.
inline constexpr qint64 kTripJoinMs = 2000;

// A recording's start on the recorder's clock (no offset applied); invalid for an impossible date.
QDateTime recordingStartClock(const RecordingRecord &record);

// Milliseconds a recording lasts; less than 0 when it cannot be read (the trip stops there).
using RecordingDuration = std::function<qint64(int index)>;

// The catalogue indexes of the trip that holds `index`, in time order: the recordings of its kind
// before and after it, each starting within kTripJoinMs of the previous one's end. Just `index`
// when nothing joins it; empty for an index out of range.
std::vector<int> tripAround(const Catalogue &catalogue, int index, const RecordingDuration &durationMs);

} // namespace vexa
