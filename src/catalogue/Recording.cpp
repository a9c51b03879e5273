// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Recording.h"

#include "catalogue/CopyRecording.h"
#include "catalogue/RecordingCopier.h"
#include "catalogue/Trips.h"
#include "container/CameraFileProbe.h"
#include "devconfig/SetupFile.h"
#include "streamsource/RecordingReader.h"
#include "streamsource/VexaByteSource.h"

#include <QDir>
#include <QFileInfo>

namespace vexa {
namespace {

// Counts what a reading costs, and whether a read failed.
class CountingByteSource final : public rec::ByteSource
{
public:
    // The ReadCost is borrowed, not owned, and is written on every read, so it must outlive this
    // wrapper.
    CountingByteSource(std::shared_ptr<rec::ByteSource> inner, Recording::ReadCost *cost)
        : m_inner(std::move(inner)), m_cost(cost)
    {
    }
    int64_t size() const override { return m_inner->size(); }
    // The read passes through unchanged. Only a positive count is added to bytes, and a zero read
    // changes nothing. Any negative result sets failed, which stays set even if later reads
    // succeed.
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override
    {
        const int64_t n = m_inner->readAt(offset, buffer, length);
        if (n > 0)
            m_cost->bytes += n;
        if (n < 0)
            m_cost->failed = true;
        return n;
    }

private:
    std::shared_ptr<rec::ByteSource> m_inner;
    Recording::ReadCost *m_cost;
};

} // namespace

// Defaults go in first, so a missing or unreadable setup.xml leaves GMT at the default; the result
// of readSetupFile is not checked.
int recorderGmtOffset(const QString &sourcePath)
{
    SetupRecord setup;
    applySetupDefaults(setup);
    readSetupFile(setup, QDir(sourcePath).filePath(QStringLiteral("setup.xml")));
    return setup.GMT;
}

Recording::Recording(const RecordingRecord &record, SourceAccess access)
    : m_record(record), m_access(std::move(access))
{
}

// A name the recording parser accepts fills the record from its descriptor, with the folder
// cleared. Any other name is split at its last dot, and a dot at position 0 counts as no
// extension: ".avi" gives base ".avi" and an empty extension. A card with a file id of 0 or more
// is read by that id. Otherwise fileId is -1 and the file's absolute folder, with a trailing
// slash, becomes the access path.
Recording Recording::vexaFile(const QString &path, CardHandle card, int fileId)
{
    const QFileInfo info(path);
    RecordingRecord record;
    const QString name = info.fileName();
    // A recorder's name says its start and kind.
    if (const std::optional<RecordingEntry> entry = parseRecordingName(name)) {
        record = RecordingRecord::fromDescriptor(*entry);
        record.folder.clear();
    } else {
        const qsizetype dot = name.lastIndexOf(u'.');
        record.baseName = dot > 0 ? name.left(dot) : name;
        record.extension = dot > 0 ? name.mid(dot) : QString();
    }
    SourceAccess access;
    if (card && fileId >= 0) {
        record.fileId = fileId;
        access.card = std::move(card);
    } else {
        record.fileId = -1;
        access.path = info.absolutePath() + u'/';
    }
    return Recording(record, access);
}

// File k takes the role whose number is k, and every file from Other's number onward takes Other.
// Nanosecond offsets are divided down to milliseconds with truncation: 2,500,000 ns becomes 2 ms.
// The record is named after camera 1's file, and the access is left default, so its path is empty.
Recording Recording::ofCameraFiles(const std::vector<std::pair<QString, qint64>> &files)
{
    auto footage = std::make_shared<Footage>();
    for (size_t k = 0; k < files.size(); ++k) {
        CameraFile camera;
        camera.role = CameraRole(std::min<size_t>(k, size_t(CameraRole::Other)));
        camera.label = cameraRoleName(camera.role);
        camera.path = files[k].first;
        camera.offsetMs = files[k].second / 1'000'000;
        footage->cameras.push_back(std::move(camera));
    }
    RecordingRecord record;
    if (!files.empty()) {
        const QString name = QFileInfo(files.front().first).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        record.baseName = dot > 0 ? name.left(dot) : name;
        record.extension = dot > 0 ? name.mid(dot) : QString();
    }
    record.footage = std::move(footage);
    return Recording(record, SourceAccess());
}

QString Recording::name() const
{
    return m_record.fileName();
}

// Footage with no cameras gives an empty path. A card recording answers with its file name, and a
// PC recording joins its folder and name through pcFilePath.
QString Recording::path() const
{
    if (m_record.footage)
        return m_record.footage->cameras.empty() ? QString()
                                                 : footageFilePath(m_access.path, m_record.footage->cameras.front());
    if (recordingPlace(m_record) == RecordingPlace::Card)
        return m_record.fileName();
    return pcFilePath(m_record, m_access.path);
}

// A card recording counts as reachable whenever a card handle is held, and its file id is not
// checked. Anything else, footage included, needs path() to be an existing regular file.
bool Recording::reachable(QString *why) const
{
    const bool onCard = !m_record.footage && recordingPlace(m_record) == RecordingPlace::Card;
    if (onCard ? bool(m_access.card) : QFileInfo(path()).isFile())
        return true;
    if (why)
        *why = name() + (onCard ? u": the card is not open"_qs : u": no such file"_qs);
    return false;
}

// Footage and PC recordings open path() as a plain file, which for footage is camera 1's file. A
// card recording is read through the card by file id. The opener's reason is put after the
// recording's name in the error.
std::shared_ptr<rec::ByteSource> Recording::openBytes(QString *error) const
{
    std::string reason;
    std::shared_ptr<rec::ByteSource> bytes;
    if (m_record.footage || recordingPlace(m_record) == RecordingPlace::PcFolder) {
        const QString file = path();
        if (file.isEmpty())
            reason = "no camera file";
        else
            bytes = rec::FileByteSource::open(QFile::encodeName(file).toStdString(), &reason);
    } else if (!m_access.card) {
        reason = "the card is not open";
    } else {
        bytes = rec::VexaByteSource::open(m_access.card, m_record.fileId, &reason);
    }
    if (!bytes && error)
        *error = name() + u": "_qs + QString::fromStdString(reason);
    return bytes;
}

// Files are opened in fileNames order and share one error pointer, so when several fail it holds
// only the last failure's message.
std::vector<Recording::OpenedFile> Recording::openFiles(QString *error) const
{
    std::vector<OpenedFile> files;
    for (const QString &file : fileNames())
        files.push_back({file, openFile(file, error)});
    return files;
}

// A one-file recording lists just its name. Footage lists each camera's bare file name, so two
// cameras with the same name in different folders give duplicates.
QStringList Recording::fileNames() const
{
    QStringList names;
    if (!m_record.footage)
        return {name()};
    for (const CameraInput &camera : cameraFiles())
        names << QFileInfo(camera.path).fileName();
    return names;
}

// A one-file recording opens only for its exact name; any other name gives null without touching
// error. For footage, the first camera whose bare file name matches is opened from its full path,
// so with duplicate names a later camera is never reached.
std::shared_ptr<rec::ByteSource> Recording::openFile(const QString &file, QString *error) const
{
    if (!m_record.footage)
        return file == name() ? openBytes(error) : nullptr;
    for (const CameraInput &camera : cameraFiles()) {
        if (QFileInfo(camera.path).fileName() != file)
            continue;
        std::string why;
        std::shared_ptr<rec::ByteSource> bytes =
            rec::FileByteSource::open(QFile::encodeName(camera.path).toStdString(), &why);
        if (!bytes && error)
            *error = camera.path + u": "_qs + QString::fromStdString(why);
        return bytes;
    }
    if (error)
        *error = file + u": not a file of "_qs + name();
    return nullptr;
}

// The same split as openBytes: a file source on path(), or a card source by file id. It returns
// null with no reason when the card is not open.
std::unique_ptr<CopySource> Recording::copySource() const
{
    if (m_record.footage || recordingPlace(m_record) == RecordingPlace::PcFolder)
        return makeFileSource(path());
    if (!m_access.card)
        return nullptr;
    return makeCardSource(m_access.card, m_record.fileId);
}

// Without footage, or with footage but no cameras, only path() is copied, to the given target.
// Otherwise camera 1 goes to the target, and cameras 2 onward and the sidecars go into the
// target's folder, their sources resolved against the access path.
std::vector<CopyFile> Recording::copyFiles(const QString &cameraOneTarget) const
{
    std::vector<CopyFile> files;
    if (!m_record.footage || m_record.footage->cameras.empty()) {
        files.push_back({path(), cameraOneTarget});
        return files;
    }
    const QDir targetFolder = QFileInfo(cameraOneTarget).dir();
    const auto beside = [&](const QString &relative) {
        // Only the file's own name is kept: a name from the folder never leads the copy elsewhere.
        files.push_back({QDir(m_access.path).filePath(relative), targetFolder.filePath(QFileInfo(relative).fileName())});
    };
    files.push_back({path(), cameraOneTarget});
    for (size_t i = 1; i < m_record.footage->cameras.size(); ++i)
        beside(m_record.footage->cameras[i].path);
    for (const QString &sidecar : m_record.footage->sidecars)
        beside(sidecar);
    return files;
}

// Footage suggests camera 1's file name unchanged; a Vexa recording gets ".avi" after its base
// name, so base "trip" gives "trip.avi".
QString Recording::suggestedCopyName() const
{
    if (m_record.footage && !m_record.footage->cameras.empty())
        return QFileInfo(m_record.footage->cameras.front().path).fileName();
    return m_record.baseName + u".avi"_qs;
}

// Stored millisecond offsets become nanoseconds here (40 ms gives 40,000,000 ns), and ownFile is
// set for each camera.
std::vector<CameraInput> Recording::cameraFiles() const
{
    std::vector<CameraInput> cameras;
    if (!m_record.footage)
        return cameras;
    for (const CameraFile &file : m_record.footage->cameras) {
        CameraInput camera;
        camera.role = file.role;
        camera.path = footageFilePath(m_access.path, file);
        camera.ownFile = true;
        camera.offsetNs = file.offsetMs * 1'000'000;
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

// For footage the index picks from cameraFiles, and null is returned when it is out of range. For
// a one-file recording only negative indexes are refused. cameraRoles is asked for index + 1 roles
// and the one at index is taken, so index 2 asks for three and takes the third. Card and file id
// are filled in only for a card recording.
CameraInput Recording::camera(int index) const
{
    if (m_record.footage) {
        const std::vector<CameraInput> files = cameraFiles();
        return index >= 0 && size_t(index) < files.size() ? files[size_t(index)] : CameraInput();
    }
    CameraInput camera;
    if (index < 0)
        return camera;
    const std::vector<CameraRole> roles = cameraRoles(index + 1);
    camera.role = roles[size_t(index)];
    camera.path = path();
    camera.stream = index;
    if (recordingPlace(m_record) == RecordingPlace::Card) {
        camera.card = m_access.card;
        camera.fileId = m_record.fileId;
    }
    return camera;
}

// Footage counts its camera files. A Vexa recording opens its bytes again on each call and reads
// the video count from the header, giving 0 if opening or parsing fails.
int Recording::cameraCount() const
{
    if (m_record.footage)
        return int(m_record.footage->cameras.size());
    const std::shared_ptr<rec::ByteSource> bytes = openBytes();
    rec::RecordingInfo info;
    if (!bytes || !rec::readRecordingInfo(*bytes, info, nullptr))
        return 0;
    return info.videoCount;
}

std::vector<CameraRole> Recording::cameraRoles(int cameraCount) const
{
    return vexa::cameraRoles(m_record.footage.get(), cameraCount);
}

CameraArrangement Recording::arrangement(int cameraCount) const
{
    return cameraArrangement(m_record.footage.get(), cameraCount);
}

QString Recording::cameraLabels() const
{
    return m_record.footage ? vexa::cameraLabels(*m_record.footage) : QString();
}

// Cost is added to and never reset. For footage, the bytes that footageTelemetry counts are added.
// A Vexa recording is wrapped in CountingByteSource only when a cost is wanted. A ReadCost passed
// in with failed already set makes this return false even when the read succeeds.
bool Recording::readTelemetry(int lengthSeconds, RecordingTelemetry *out, QString *error, ReadCost *cost) const
{
    if (m_record.footage) {
        long long bytesRead = 0;
        const bool ok = footageTelemetry(m_record, m_access.path, lengthSeconds, m_access.recorderUtcOffsetMinutes, out,
                                         error, &bytesRead);
        if (cost)
            cost->bytes += bytesRead;
        return ok;
    }
    std::shared_ptr<rec::ByteSource> bytes = openBytes(error);
    if (bytes && cost)
        bytes = std::make_shared<CountingByteSource>(std::move(bytes), cost);
    // Telemetry cut short by a failed read is not the recording's.
    return vexaTelemetry(bytes, lengthSeconds, out, error) && !(cost && cost->failed);
}

// Footage uses the probe of camera 1 and gives -1 unless the file is playable with a positive
// length. A Vexa recording's header duration is truncated from ns to ms, so 1,999,999 ns gives 1
// ms.
qint64 Recording::durationMs() const
{
    if (m_record.footage) {
        const CameraFileProbe probe = probeCameraFile(path());
        return probe.playable() && probe.durationMs > 0 ? probe.durationMs : -1;
    }
    const std::shared_ptr<rec::ByteSource> bytes = openBytes();
    rec::RecordingInfo info;
    if (!bytes || !rec::readRecordingInfo(*bytes, info, nullptr))
        return -1;
    return qint64(info.durationNs / 1'000'000);
}

QDateTime Recording::startClock() const
{
    return recordingStartClock(m_record);
}

// The clock is moved back by how far the recorder runs ahead of UTC: 60 s per offset minute for
// footage, 3600 s per GMT hour for Vexa. GMT 9 and a clock of 09:00 give 00:00 UTC. setup.xml is
// read again on every call.
QDateTime Recording::startUtc() const
{
    const QDateTime clock = startClock();
    if (!clock.isValid())
        return clock;
    // Another recorder's clock runs at the offset the source was given; a Vexa card's is in its
    // "setup.xml".
    const qint64 aheadSeconds = m_record.footage ? qint64(m_access.recorderUtcOffsetMinutes) * 60
                                                 : qint64(recorderGmtOffset(m_access.path)) * 3600;
    return clock.addSecs(-aheadSeconds);
}

// Footage keys join the folder, camera 1's modification time in ms, each sidecar's time and the
// clock offset. A card recording keys on its file id alone, so new bytes under the same id keep
// the old key. A PC file keys on its folder and modification time.
QString Recording::placeKey() const
{
    const auto modified = [](const QString &file) {
        return QString::number(QFileInfo(file).lastModified().toMSecsSinceEpoch());
    };
    if (m_record.footage) {
        // Camera 1's file stands for the recording; a changed sidecar changes the place too.
        QString place = u"footage:"_qs + m_record.folder + u'@' + modified(path());
        for (const QString &sidecar : m_record.footage->sidecars)
            place += u'+' + modified(m_access.path + sidecar);
        // Another clock offset puts its fixes elsewhere.
        return place + u'~' + QString::number(m_access.recorderUtcOffsetMinutes);
    }
    if (recordingPlace(m_record) == RecordingPlace::Card)
        return QStringLiteral("card:%1").arg(m_record.fileId);
    return QStringLiteral("pc:%1@%2").arg(m_record.folder, modified(path()));
}

NotesPlace Recording::notesPlace() const
{
    return vexa::notesPlace(m_record, m_access.path);
}

} // namespace vexa
