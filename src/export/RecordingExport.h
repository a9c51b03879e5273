// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/Recording.h"
#include "telemetry/TrackExport.h"

#include <QString>

#include <memory>

namespace vexa {

enum class TrackFormat
{
    Gpx,
    Csv,
};

// Reads a recording, whatever its family, and writes its track file; false with a reason on any
// failure (the target is then left as it was).
bool exportRecordingTrack(const Recording &recording, TrackFormat format, const QString &target,
                          SpeedUnit unit = SpeedUnit::Kmh, QString *error = nullptr);

} // namespace vexa

namespace vexa {

// The catalogue index of the recording named by `idOrName`: its file id (the card's, or the
// negative one of a PC file) or its file name. -1 when there is none.
int findRecording(const Catalogue &catalogue, const QString &idOrName);

} // namespace vexa

#include "export/TripWriter.h"

namespace vexa {

// The catalogue indexes of the trip that holds `index` (see tripAround), durations read from the
// recordings' headers.
std::vector<int> catalogueTrip(const Catalogue &catalogue, int index, const SourceAccess &access);

// Writes the trip's recordings as one recording at `target` and, when `gpxTarget` is given, its
// track. The track's time starts at the first recording's start.
TripResult exportTrip(const Catalogue &catalogue, const std::vector<int> &trip, const SourceAccess &access,
                      const QString &target, const QString &gpxTarget = QString(),
                      const TripProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

} // namespace vexa
