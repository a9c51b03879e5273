// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/Recording.h"
#include "core/SpeedUnit.h"
#include "export/ClipGraph.h"

#include <QDateTime>
#include <QString>

#include <atomic>
#include <map>
#include <vector>

namespace vexa {

// What the overlay shows for one second.
struct ClipOverlayFacts
{
    QDateTime clock; // the recorder's clock
    QString name;    // the recording's
    int speedKmh = -1; // below 0: no fix
    int gMagnitude = 0;
    GeoPosition position; // invalid: no fix
};
// Two lines: the date, time and name; the speed in the unit, the G value and the place.
QString clipOverlayText(const ClipOverlayFacts &facts, SpeedUnit unit);

// A range of a trip: from `fromMs` after the start of the recording at `index` to `toMs` after
// it, which may lie in the recordings that join it.
struct ClipRange
{
    int index = -1;
    qint64 fromMs = 0;
    qint64 toMs = 0;
};

struct ClipRequest
{
    ClipRange range;
    ClipOptions options;
    SpeedUnit unit = SpeedUnit::Kmh;
    QString target;
    QString gpxTarget; // empty: no track beside the clip
    // Boxes to hide, by catalogue index of the recording they were drawn on, each on its own
    // recording's time line (tracked over the range before).
    std::map<int, BlurSet> blur;
    // Faces found in the range are added to the kept boxes before (by whoever prepares them).
    bool findFaces = false;
};

// The recordings a range needs: the one it starts in and those of its trip that it runs into.
// Their indexes into `parts` and the range's end, cut to the trip's end.
struct ClipParts
{
    std::vector<int> indexes;
    std::vector<qint64> durationsMs;
    qint64 toMs = 0; // from the start of the first
};
ClipParts clipParts(const Catalogue &catalogue, const ClipRange &range, const SourceAccess &access);

// The overlay's text for every second of the parts' telemetry (joined when there are several).
std::vector<QString> overlayTexts(const Catalogue &catalogue, const ClipParts &parts,
                                  const RecordingTelemetry &telemetry, SpeedUnit unit);

// Cuts the clip of a catalogue recording's range; a range across recordings of one trip is
// joined first (in a private temporary folder). Writes the track beside it when asked.
TripResult exportClip(const Catalogue &catalogue, const ClipRequest &request, const SourceAccess &access,
                      const TripProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

} // namespace vexa
