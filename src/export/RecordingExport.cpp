// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/RecordingExport.h"

#include "catalogue/Trips.h"

namespace vexa {

bool exportRecordingTrack(const Recording &recording, TrackFormat format, const QString &target, SpeedUnit unit,
                          QString *error)
{
    RecordingTelemetry telemetry;
    // On failure readTelemetry fills the error, and no target is touched.
    if (!recording.readTelemetry(-1, &telemetry, error))
        return false;
    TrackHeader header;
    header.name = recording.record().baseName;
    header.startUtc = recording.startUtc();
    const TelemetryData &perSecond = telemetry.drive.perSecond;
    // The speed unit only matters for CSV; GPX is built without it.
    const QByteArray content =
        format == TrackFormat::Gpx ? gpxBytes(perSecond, header) : csvBytes(perSecond, header, unit);
    // Nothing is written until the whole content has been built in memory.
    return writeFileCompletely(target, content, error);
}

} // namespace vexa

namespace vexa {

int findRecording(const Catalogue &catalogue, const QString &idOrName)
{
    bool isNumber = false;
    // A text that parses as a number is matched only against file ids, never against names; any
    // other text, empty included, is compared with file names.
    const int id = idOrName.toInt(&isNumber);
    for (int i = 0; i < catalogue.count(); ++i) {
        const RecordingRecord &r = catalogue.record(i);
        // The first matching record wins, so duplicates after it are never returned.
        if (isNumber ? r.fileId == id : r.fileName() == idOrName)
            return i;
    }
    return -1;
}

} // namespace vexa

namespace vexa {

std::vector<int> catalogueTrip(const Catalogue &catalogue, int index, const SourceAccess &access)
{
    // Durations are fetched lazily: tripAround calls the lambda for an index, which opens that
    // recording to read its length.
    return tripAround(catalogue, index, [&](int i) { return Recording(catalogue.record(i), access).durationMs(); });
}

TripResult exportTrip(const Catalogue &catalogue, const std::vector<int> &trip, const SourceAccess &access,
                      const QString &target, const QString &gpxTarget, const TripProgress &progress,
                      const std::atomic_bool *cancel)
{
    TripResult result;
    std::vector<std::shared_ptr<rec::ByteSource>> parts;
    for (int index : trip) {
        // A trip is one Vexa recording made of several; other recorders' files have no such form
        // (their clips do the same for them).
        const Recording recording(catalogue.record(index), access);
        // The first recording that cannot be joined ends the export before any file is written.
        if (!recording.joinable()) {
            result.error = recording.name() + QStringLiteral(": not a Vexa recording; use a clip");
            return result;
        }
        QString error;
        parts.push_back(recording.openBytes(&error));
        if (!parts.back()) {
            result.error = error;
            return result;
        }
    }
    if (parts.empty()) {
        result.error = QStringLiteral("no recording");
        return result;
    }
    // The track is taken from the joined file rather than from the parts, because writeTrip has
    // already moved each part's telemetry times on.
    result = writeTrip(parts, target, progress, cancel);
    if (!result.ok() || gpxTarget.isEmpty())
        return result;

    QString error;
    RecordingTelemetry written;
    // The trip file is written at this point; a failure here only changes the status and error,
    // and leaves that file in place.
    if (!Recording::vexaFile(target).readTelemetry(-1, &written, &error)) {
        result.status = TripStatus::SourceFailed;
        result.error = error;
        return result;
    }
    // `trip` cannot be empty here: every index added a part, and parts is not empty.
    const Recording first(catalogue.record(trip.front()), access);
    TrackHeader header;
    header.name = first.record().baseName;
    header.startUtc = first.startUtc();
    // A GPX failure reports TargetFailed, although the joined recording stays written.
    if (!writeFileCompletely(gpxTarget, gpxBytes(written.drive.perSecond, header), &error)) {
        result.status = TripStatus::TargetFailed;
        result.error = error;
    }
    return result;
}

} // namespace vexa
