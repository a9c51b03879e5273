// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/RecordingExport.h"

#include "catalogue/Footage.h"
#include "catalogue/RecordingTelemetry.h"
#include "catalogue/Trips.h"
#include "container/CameraFileProbe.h"
#include "devconfig/SetupFile.h"
#include "streamsource/VexaByteSource.h"

#include <QDir>

namespace vexa {
namespace {

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

} // namespace

std::shared_ptr<rec::ByteSource> openRecordingBytes(const RecordingRecord &record, const QString &sourcePath,
                                                    const CardHandle &device, QString *error)
{
    std::string reason;
    std::shared_ptr<rec::ByteSource> bytes;
    if (recordingPlace(record) == RecordingPlace::PcFolder) {
        bytes = rec::FileByteSource::open(QFile::encodeName(pcFilePath(record, sourcePath)).toStdString(), &reason);
    } else if (!device) {
        reason = "the card is not open";
    } else {
        bytes = rec::VexaByteSource::open(device, record.fileId, &reason);
    }
    if (!bytes)
        setError(error, record.fileName() + QStringLiteral(": ") + QString::fromStdString(reason));
    return bytes;
}

int recorderGmtOffset(const QString &sourcePath)
{
    SetupRecord setup;
    applySetupDefaults(setup);
    readSetupFile(setup, QDir(sourcePath).filePath(QStringLiteral("setup.xml")));
    return setup.GMT;
}

QDateTime recordingStartUtc(const RecordingRecord &record, int gmtOffsetHours)
{
    // The recorder's clock reads UTC plus its offset.
    const QDateTime clock = recordingStartClock(record);
    return clock.isValid() ? clock.addSecs(-qint64(gmtOffsetHours) * 3600) : QDateTime();
}

int recordingLengthSeconds(const rec::RecordingInfo &info)
{
    return int(info.durationNs / 1'000'000'000ull);
}

bool loadRecordingTrack(const std::shared_ptr<rec::ByteSource> &bytes, RecordingTrack &track, QString *error)
{
    std::string reason;
    if (!rec::readRecordingInfo(*bytes, track.info, &reason)) {
        setError(error, QString::fromStdString(reason));
        return false;
    }
    track.telemetry = vexaTelemetry(bytes, track.info, recordingLengthSeconds(track.info)).drive.perSecond;
    return true;
}

bool exportRecordingTrack(const RecordingRecord &record, const QString &sourcePath, const CardHandle &device, TrackFormat format,
                          const QString &target, SpeedUnit unit, QString *error, int recorderUtcOffsetMinutes)
{
    const auto open = [&](const RecordingRecord &r, QString *why) { return openRecordingBytes(r, sourcePath, device, why); };
    RecordingTelemetry telemetry;
    if (!readRecordingTelemetry(record, sourcePath, open, -1, recorderUtcOffsetMinutes, &telemetry, error))
        return false;
    TrackHeader header;
    header.name = record.baseName;
    if (record.footage) {
        const QDateTime clock = recordingStartClock(record);
        header.startUtc = clock.isValid() ? clock.addSecs(-qint64(recorderUtcOffsetMinutes) * 60) : QDateTime();
    } else {
        header.startUtc = recordingStartUtc(record, recorderGmtOffset(sourcePath));
    }
    const TelemetryData &perSecond = telemetry.drive.perSecond;
    const QByteArray content =
        format == TrackFormat::Gpx ? gpxBytes(perSecond, header) : csvBytes(perSecond, header, unit);
    return writeFileCompletely(target, content, error);
}

} // namespace vexa

namespace vexa {

int findRecording(const Catalogue &catalogue, const QString &idOrName)
{
    bool isNumber = false;
    const int id = idOrName.toInt(&isNumber);
    for (int i = 0; i < catalogue.count(); ++i) {
        const RecordingRecord &r = catalogue.record(i);
        if (isNumber ? r.fileId == id : r.fileName() == idOrName)
            return i;
    }
    return -1;
}

qint64 recordingDurationMs(const RecordingRecord &record, const QString &sourcePath, const CardHandle &device)
{
    if (record.footage) {
        const CameraFileProbe probe =
            probeCameraFile(footageFilePath(sourcePath, record.footage->cameras.front()));
        return probe.playable() && probe.durationMs > 0 ? probe.durationMs : -1;
    }
    const std::shared_ptr<rec::ByteSource> bytes = openRecordingBytes(record, sourcePath, device);
    rec::RecordingInfo info;
    if (!bytes || !rec::readRecordingInfo(*bytes, info, nullptr))
        return -1;
    return qint64(info.durationNs / 1'000'000);
}

} // namespace vexa

namespace vexa {

std::vector<int> catalogueTrip(const Catalogue &catalogue, int index, const QString &sourcePath, const CardHandle &device)
{
    return tripAround(catalogue, index, [&](int i) { return recordingDurationMs(catalogue.record(i), sourcePath, device); });
}

TripResult exportTrip(const Catalogue &catalogue, const std::vector<int> &trip, const QString &sourcePath,
                      const CardHandle &device, const QString &target, const QString &gpxTarget, const TripProgress &progress,
                      const std::atomic_bool *cancel)
{
    TripResult result;
    std::vector<std::shared_ptr<rec::ByteSource>> parts;
    for (int index : trip) {
        // A trip is one Vexa recording made of several; other recorders' files have no such form
        // (their clips do the same for them).
        if (catalogue.record(index).footage) {
            result.error = catalogue.record(index).fileName() + QStringLiteral(": not a Vexa recording; use a clip");
            return result;
        }
        QString error;
        parts.push_back(openRecordingBytes(catalogue.record(index), sourcePath, device, &error));
        if (!parts.back()) {
            result.error = error;
            return result;
        }
    }
    if (parts.empty()) {
        result.error = QStringLiteral("no recording");
        return result;
    }
    result = writeTrip(parts, target, progress, cancel);
    if (!result.ok() || gpxTarget.isEmpty())
        return result;

    QString error;
    std::string reason;
    std::shared_ptr<rec::ByteSource> written = rec::FileByteSource::open(QFile::encodeName(target).toStdString(), &reason);
    RecordingTrack track;
    if (!written || !loadRecordingTrack(written, track, &error)) {
        result.status = TripStatus::SourceFailed;
        result.error = written ? error : QString::fromStdString(reason);
        return result;
    }
    const RecordingRecord &first = catalogue.record(trip.front());
    TrackHeader header;
    header.name = first.baseName;
    header.startUtc = recordingStartUtc(first, recorderGmtOffset(sourcePath));
    if (!writeFileCompletely(gpxTarget, gpxBytes(track.telemetry, header), &error)) {
        result.status = TripStatus::TargetFailed;
        result.error = error;
    }
    return result;
}

} // namespace vexa
