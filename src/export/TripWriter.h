// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/ByteSource.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace vexa {

enum class TripStatus
{
    Written,
    Cancelled,
    SourceFailed, // a recording could not be read, or the recordings do not fit together
    TargetFailed, // the file could not be written
};

struct TripResult
{
    TripStatus status = TripStatus::SourceFailed;
    QString error;
    // Written, but short of something (a clip without its time and place stamped): what and why.
    QString warning;
    qint64 bytesRead = 0;
    qint64 durationMs = 0; // of the trip written
    bool ok() const { return status == TripStatus::Written; }
};

// A job that ended without its file, and why.
inline TripResult failed(TripStatus status, const QString &error)
{
    TripResult r;
    r.status = status;
    r.error = error;
    return r;
}

using TripProgress = std::function<void(qint64 done, qint64 total)>;

// Joins recordings (in time order, same cameras and sound) into one recording at `target` by
// copying their streams as they are: pictures, sound and telemetry, the telemetry's times moved
// on by the length of the recordings before it. The first recording must start with a key
// frame. The file appears under its name only when complete; any failure or a cancel leaves
// nothing behind.
TripResult writeTrip(const std::vector<std::shared_ptr<rec::ByteSource>> &parts, const QString &target,
                     const TripProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

// Whether an H.264 access unit (Annex B) holds an IDR picture.
bool isKeyAccessUnit(const uint8_t *data, size_t size);

} // namespace vexa
