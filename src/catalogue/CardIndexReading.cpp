// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndexReading.h"

#include "streamsource/ByteSource.h"
#include "streamsource/RecordingReader.h"
#include "streamsource/VexaByteSource.h"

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
    rec::RecordingInfo info;
    if (!readRecordingInfo(*source, info, error))
        return false;
    const int length = int(info.durationNs / uint64_t(kNanosPerSecond));
    DriveTelemetryBuilder builder(length);
    rec::TelemetryReader reader(source, info);
    rec::TelemetryPacket packet;
    std::vector<unsigned char> buffer;
    while (reader.next(packet)) {
        // The per-second parser reads text up to a terminator, as the player's buffer has one.
        buffer.assign(packet.data.begin(), packet.data.end());
        buffer.push_back(0);
        builder.addPacket(buffer.data(), int(packet.data.size()), packet.timeMs);
    }
    *telemetry = builder.finish();
    return true;
}

bool readIndexedRecording(const std::shared_ptr<rec::ByteSource> &bytes, const RecordingRecord &record,
                          const DriveEventThresholds &thresholds, IndexedRecording *indexed, long long *bytesRead,
                          bool *readFailed, std::string *error)
{
    DriveTelemetry telemetry;
    bool failed = false;
    const bool ok = readDriveTelemetry(std::make_shared<CountingByteSource>(bytes, bytesRead, &failed), &telemetry,
                                       error);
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

RecordingOpener sourceOpener(const SourceChoice &source, const CardHandle &device)
{
    const QString sourcePath = source.sourcePath;
    return [sourcePath, device](const RecordingRecord &record) -> OpenedRecording {
        std::string why;
        OpenedRecording opened;
        if (recordingPlace(record) == RecordingPlace::Card) {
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
