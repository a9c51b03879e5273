// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/Recording.h"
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

// What the index knows about one recording of the catalogue.
struct IndexedRecording
{
    int record = -1; // index into the catalogue's records
    int length = 0;  // seconds
    std::vector<RoutePiece> route;
    std::vector<DriveEvent> events;
    RouteExtent extent;
};

// A recording as the index reads it: its bytes (null when they cannot be opened: counted as
// damaged) and where they lie (Recording::placeKey), so that a file replaced under the same name
// and size is still read again.
struct OpenedRecording
{
    Recording recording;
    std::shared_ptr<rec::ByteSource> bytes;
    QString place;
};
using RecordingOpener = std::function<OpenedRecording(const RecordingRecord &)>;

// Reads one recording into what the index keeps; false, with a reason, when it cannot be read.
// `readFailed` tells a read that failed (a card pulled, an I/O error: the recording may be whole)
// from a recording that is damaged; `bytesRead` counts what it cost.
bool readIndexedRecording(const OpenedRecording &opened, const DriveEventThresholds &thresholds,
                          IndexedRecording *indexed, long long *bytesRead, bool *readFailed, std::string *error);

// Opens the recordings of a source: PC files under its folder, or files of the card, which the
// opener holds open for as long as it lives when the handle shares it.
RecordingOpener sourceOpener(const SourceChoice &source, const CardHandle &device, int recorderUtcOffsetMinutes = 0);

} // namespace vexa
