// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndexReading.h"

#include "catalogue/Footage.h"
#include "catalogue/RecordingTelemetry.h"
#include "streamsource/ByteSource.h"
#include "streamsource/RecordingReader.h"
#include "streamsource/VexaByteSource.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vexa {
namespace {

constexpr long long kNanosPerSecond = 1000000000LL;

// Counts what a recording costs to index, and whether a read failed.
class CountingByteSource final : public rec::ByteSource
{
public:
    CountingByteSource(std::shared_ptr<rec::ByteSource> inner, long long *counter, bool *failed)
        : m_inner(std::move(inner)), m_counter(counter), m_failed(failed)
    {
    }
    int64_t size() const override { return m_inner->size(); }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override
    {
        const int64_t n = m_inner->readAt(offset, buffer, length);
        if (n > 0 && m_counter)
            *m_counter += n;
        if (n < 0 && m_failed)
            *m_failed = true;
        return n;
    }

private:
    std::shared_ptr<rec::ByteSource> m_inner;
    long long *m_counter;
    bool *m_failed;
};

} // namespace

bool readDriveTelemetry(const std::shared_ptr<rec::ByteSource> &source, DriveTelemetry *telemetry, std::string *error)
{
    RecordingTelemetry read;
    QString why;
    if (!vexaTelemetry(source, -1, &read, &why)) {
        if (error)
            *error = why.toStdString();
        return false;
    }
    *telemetry = std::move(read.drive);
    return true;
}

bool readIndexedRecording(const OpenedRecording &opened, const RecordingRecord &record,
                          const DriveEventThresholds &thresholds, IndexedRecording *indexed, long long *bytesRead,
                          bool *readFailed, std::string *error)
{
    DriveTelemetry telemetry;
    bool failed = false;
    bool ok = false;
    if (record.footage) {
        // Another recorder's: the boxes and sidecars that hold its telemetry, not the pictures.
        RecordingTelemetry read;
        QString why;
        long long cost = 0;
        ok = footageTelemetry(record, opened.sourcePath, -1, opened.recorderUtcOffsetMinutes, &read, &why, &cost);
        if (bytesRead)
            *bytesRead += cost;
        if (!ok && error)
            *error = why.toStdString();
        telemetry = std::move(read.drive);
    } else {
        ok = readDriveTelemetry(std::make_shared<CountingByteSource>(opened.bytes, bytesRead, &failed), &telemetry,
                                error);
    }
    if (readFailed)
        *readFailed = failed;
    // Telemetry cut short by a failed read is not the recording's.
    if (!ok || failed)
        return false;
    indexed->length = std::max(telemetry.perSecond.length, 0);
    indexed->route = simplifyRoute(telemetry.perSecond);
    indexed->extent = routeExtent(indexed->route);
    indexed->events = findDriveEvents(telemetry, record.kindClass == KindEvent, thresholds);
    return true;
}

RecordingOpener sourceOpener(const SourceChoice &source, const CardHandle &device, int recorderUtcOffsetMinutes)
{
    const QString sourcePath = source.sourcePath;
    return [sourcePath, device, recorderUtcOffsetMinutes](const RecordingRecord &record) -> OpenedRecording {
        std::string why;
        OpenedRecording opened;
        opened.sourcePath = sourcePath;
        opened.recorderUtcOffsetMinutes = recorderUtcOffsetMinutes;
        if (record.footage) {
            // Camera 1's file stands for the recording; a changed sidecar changes the place too.
            const QString front = footageFilePath(sourcePath, record.footage->cameras.front());
            opened.bytes = rec::FileByteSource::open(QFile::encodeName(front).toStdString(), &why);
            QString place = u"footage:"_qs + record.folder + u'@' +
                            QString::number(QFileInfo(front).lastModified().toMSecsSinceEpoch());
            for (const QString &sidecar : record.footage->sidecars)
                place += u'+' + QString::number(QFileInfo(sourcePath + sidecar).lastModified().toMSecsSinceEpoch());
            // Another clock offset puts its fixes elsewhere: read again.
            opened.place = place + u'~' + QString::number(recorderUtcOffsetMinutes);
        } else if (recordingPlace(record) == RecordingPlace::Card) {
            if (device)
                opened.bytes = rec::VexaByteSource::open(device, record.fileId, &why);
            opened.place = QStringLiteral("card:%1").arg(record.fileId);
        } else {
            const QString path = pcFilePath(record, sourcePath);
            opened.bytes = rec::FileByteSource::open(path.toStdString(), &why);
            opened.place = QStringLiteral("pc:%1@%2")
                               .arg(record.folder)
                               .arg(QFileInfo(path).lastModified().toMSecsSinceEpoch());
        }
        return opened;
    };
}

} // namespace vexa
