// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "streamsource/ByteSource.h"
#include "streamsource/CardHandle.h"
#include "streamsource/RecordingReader.h"
#include "telemetry/TrackExport.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace vexa {

// The bytes of a catalogue recording: the card through the open device, or the PC file. Null,
// with a reason, when it cannot be opened.
std::shared_ptr<rec::ByteSource> openRecordingBytes(const RecordingRecord &record, const QString &sourcePath,
                                                    const CardHandle &device, QString *error = nullptr);

// The recorder's offset from UTC in hours: GMT of the card's "setup.xml" (in the source folder)
// when it is there and readable, otherwise the recorder's default.
int recorderGmtOffset(const QString &sourcePath);

// The recording's start (the recorder's clock, from its name) in UTC; invalid for an impossible
// date.
QDateTime recordingStartUtc(const RecordingRecord &record, int gmtOffsetHours);

// Whole seconds of a recording as the player counts them (camera 1's duration, cut down).
int recordingLengthSeconds(const rec::RecordingInfo &info);

// The per-second telemetry of a recording, read from its bytes as the player reads it.
struct RecordingTrack
{
    rec::RecordingInfo info;
    TelemetryData telemetry;
};
bool loadRecordingTrack(const std::shared_ptr<rec::ByteSource> &bytes, RecordingTrack &track, QString *error);

enum class TrackFormat
{
    Gpx,
    Csv,
};

// Reads a catalogue recording, whatever its family, and writes its track file; false with a
// reason on any failure (the target is then left as it was). Another recorder's clock is
// `recorderUtcOffsetMinutes` ahead of UTC; a Vexa card's offset is in its "setup.xml".
bool exportRecordingTrack(const RecordingRecord &record, const QString &sourcePath, const CardHandle &device, TrackFormat format,
                          const QString &target, SpeedUnit unit = SpeedUnit::Kmh, QString *error = nullptr,
                          int recorderUtcOffsetMinutes = 0);

} // namespace vexa

namespace vexa {

// The catalogue index of the recording named by `idOrName`: its file id (the card's, or the
// negative one of a PC file) or its file name. -1 when there is none.
int findRecording(const Catalogue &catalogue, const QString &idOrName);

// Milliseconds a catalogue recording lasts, from its header; -1 when it cannot be read.
qint64 recordingDurationMs(const RecordingRecord &record, const QString &sourcePath, const CardHandle &device);

} // namespace vexa

#include "export/TripWriter.h"

namespace vexa {

// The catalogue indexes of the trip that holds `index` (see tripAround), durations read from the
// recordings' headers.
std::vector<int> catalogueTrip(const Catalogue &catalogue, int index, const QString &sourcePath, const CardHandle &device);

// Writes the trip's recordings as one recording at `target` and, when `gpxTarget` is given, its
// track. The track's time starts at the first recording's start.
TripResult exportTrip(const Catalogue &catalogue, const std::vector<int> &trip, const QString &sourcePath,
                      const CardHandle &device, const QString &target, const QString &gpxTarget = QString(),
                      const TripProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

} // namespace vexa
