// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndexReading.h"

#include "streamsource/ByteSource.h"

#include <algorithm>

namespace vexa {

// bytesRead is added to, not overwritten, so one counter can total many recordings. readFailed is
// overwritten on each call. Both are set before the result is checked, so even a read that returns
// false reports its cost and whether it failed.
bool readIndexedRecording(const OpenedRecording &opened, const DriveEventThresholds &thresholds,
                          IndexedRecording *indexed, long long *bytesRead, bool *readFailed, std::string *error)
{
    RecordingTelemetry telemetry;
    QString why;
    Recording::ReadCost cost;
    const bool ok = opened.recording.readTelemetry(-1, &telemetry, &why, &cost);
    if (bytesRead)
        *bytesRead += cost.bytes;
    if (readFailed)
        *readFailed = cost.failed;
    if (!ok) {
        if (error)
            *error = why.toStdString();
        return false;
    }
    const DriveTelemetry &drive = telemetry.drive;
    // A negative per-second length is stored as 0 seconds.
    indexed->length = std::max(drive.perSecond.length, 0);
    indexed->route = simplifyRoute(drive.perSecond);
    indexed->extent = routeExtent(indexed->route);
    // Whether the record's kind class is KindEvent is passed to findDriveEvents.
    indexed->events = findDriveEvents(drive, opened.recording.record().kindClass == KindEvent, thresholds);
    return true;
}

RecordingOpener sourceOpener(const SourceChoice &source, const CardHandle &device, int recorderUtcOffsetMinutes)
{
    const SourceAccess access{source.sourcePath, device, recorderUtcOffsetMinutes};
    // The lambda captures access by value, so every call of the opener builds its Recording from
    // the same source path, device and offset.
    return [access](const RecordingRecord &record) -> OpenedRecording {
        OpenedRecording opened;
        opened.recording = Recording(record, access);
        opened.bytes = opened.recording.openBytes();
        opened.place = opened.recording.placeKey();
        return opened;
    };
}

} // namespace vexa
