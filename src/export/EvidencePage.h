// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SpeedUnit.h"
#include "export/EvidenceManifest.h"
#include "telemetry/DriveEvents.h"
#include "telemetry/Telemetry.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;
class QRectF;

namespace vexa {

// What the one-page summary of an evidence package shows. Per-second arrays run over the
// range, second 0 first.
struct EvidencePageFacts
{
    int language = 0; // 0 Korean; every other index gets the English labels
    QString recording;
    QString range;
    QString recorderClock;
    QString pcClock;
    QString program;
    std::vector<GeoPosition> route; // an invalid position: no fix that second
    std::vector<int> speedsKmh;     // below 0: no fix
    std::vector<int> gMagnitude;
    SpeedUnit unit = SpeedUnit::Kmh;
    std::vector<DriveEvent> events; // seconds into the range
    QImage first, last;             // the clip's first and last picture
    QStringList blurred;
    std::vector<ManifestEntry> files; // the clip, the track, the sources
};

// The speed axis of the page's graph: its top and the step between its labelled ticks, for the
// highest speed of the range (in the unit shown).
struct SpeedAxis
{
    int top = 0;
    int step = 0;
};
SpeedAxis speedAxis(int highest);

// Paints the page: facts, the route drawn to scale, speed and G over the range, the events, the
// first and last picture and the hashes. Text from the recording is drawn as text, never read as
// markup.
void paintEvidencePage(QPainter &painter, const QRectF &page, const EvidencePageFacts &facts);

// The page as a one-page A4 PDF at `path`; false with the reason. Needs a QGuiApplication (the
// offscreen platform will do).
bool writeEvidencePdf(const QString &path, const EvidencePageFacts &facts, QString *error);

} // namespace vexa
