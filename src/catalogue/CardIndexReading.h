// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/SourceProbe.h"
#include "streamsource/CardHandle.h"
#include "telemetry/DriveEvents.h"
#include "telemetry/DriveRoute.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vexa::rec {
class ByteSource;
}

// What the card index reads of one recording: its telemetry through the trailer, made into a
// simplified route, its drive events and its extent.
namespace vexa {

// A recording's telemetry read through its trailer (a small part of the file): false, with a
// reason, for a recording whose header cannot be read.
bool readDriveTelemetry(const std::shared_ptr<rec::ByteSource> &source, DriveTelemetry *telemetry,
                        std::string *error);

// What the index knows about one recording of the catalogue.
struct IndexedRecording
{
    int record = -1; // index into the catalogue's records
    int length = 0;  // seconds
    std::vector<RoutePiece> route;
    std::vector<DriveEvent> events;
    RouteExtent extent;
};

// Reads one recording into what the index keeps; false, with a reason, when it cannot be read.
// `readFailed` tells a read that failed (a card pulled, an I/O error: the recording may be whole)
// from a recording that is damaged; `bytesRead` counts what it cost.
// A recording's bytes and where it lies (with a PC file's modification time, so that a file
// replaced under the same name and size is still read again). Another recorder's recording is
// its camera 1's file; its telemetry is read beside it in the source folder, its GPS times put on
// its clock by the offset from UTC.
struct OpenedRecording
{
    std::shared_ptr<rec::ByteSource> bytes; // null when it cannot be opened: counted as damaged
    QString place;
    QString sourcePath;
    int recorderUtcOffsetMinutes = 0;
};
using RecordingOpener = std::function<OpenedRecording(const RecordingRecord &)>;

bool readIndexedRecording(const OpenedRecording &opened, const RecordingRecord &record,
                          const DriveEventThresholds &thresholds, IndexedRecording *indexed, long long *bytesRead,
                          bool *readFailed, std::string *error);

// Opens the recordings of a source: PC files under its folder, or files of the card, which the
// opener holds open for as long as it lives when the handle shares it.
RecordingOpener sourceOpener(const SourceChoice &source, const CardHandle &device, int recorderUtcOffsetMinutes = 0);

} // namespace vexa
