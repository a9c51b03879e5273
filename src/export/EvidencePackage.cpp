// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/EvidencePackage.h"

#include "catalogue/Footage.h"
#include "catalogue/RecordingTelemetry.h"
#include "catalogue/Trips.h"
#include "export/EvidencePage.h"
#include "export/PictureReader.h"
#include "export/RecordingExport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <zip.h>

#include <algorithm>

namespace vexa {

namespace {

constexpr qint64 kWhole = 1000; // progress: thousandths
constexpr qint64 kHashShare = 150;
constexpr qint64 kClipShare = 750;

QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3) + u" s"_qs;
}

QString clockText(const QDateTime &t)
{
    return t.isValid() ? t.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : u"unknown"_qs;
}

QString pcClockText(const QDateTime &now)
{
    const int offset = now.offsetFromUtc();
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    return clockText(now.toUTC()) + u" UTC ("_qs + clockText(now) + u" UTC"_qs + zone + u')';
}

EvidenceResult failed(TripStatus status, const QString &why)
{
    EvidenceResult r;
    r.status = status;
    r.error = why;
    return r;
}

// The clip's first and last picture, decoded from the clip itself.
void clipPictures(const QString &clip, qint64 durationMs, QImage *first, QImage *last)
{
    PictureReader reader;
    CameraSource source;
    source.path = clip;
    source.isFile = true;
    if (!reader.open(source))
        return;
    const auto image = [](const Picture &p) {
        return QImage(p.bgr, p.size.width(), p.size.height(), p.stride, QImage::Format_BGR888).copy();
    };
    reader.read(0, 1'000'000'000, [&](const Picture &p) {
        *first = image(p);
        return false;
    });
    const qint64 endNs = durationMs * 1'000'000;
    reader.read(std::max<qint64>(0, endNs - 1'000'000'000), endNs + 1'000'000'000, [&](const Picture &p) {
        *last = image(p);
        return true;
    });
}

} // namespace

QString blurredLine(const QString &recording, const BlurTrack &track)
{
    QStringList keys;
    for (const BlurKey &key : track.keys) {
        keys << (key.ends() ? QStringLiteral("ends at %1").arg(seconds(key.timeNs / 1'000'000))
                            : QStringLiteral("%1 at %2,%3 %4x%5")
                                  .arg(seconds(key.timeNs / 1'000'000))
                                  .arg(key.box.x())
                                  .arg(key.box.y())
                                  .arg(key.box.width())
                                  .arg(key.box.height()));
    }
    QString line = QStringLiteral("%1 box %2: camera %3, %4, keys %5")
                       .arg(recording)
                       .arg(track.id)
                       .arg(track.camera + 1)
                       .arg(track.found ? u"found by the face finder"_qs : u"drawn"_qs, keys.join(u"; "_qs));
    if (track.trackedToNs > track.trackedFromNs)
        line += QStringLiteral(", followed over %1 - %2")
                    .arg(seconds(track.trackedFromNs / 1'000'000), seconds(track.trackedToNs / 1'000'000));
    return line;
}

bool zipFolder(const QString &folder, const QString &target, QString *error)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    const QString top = QFileInfo(folder).fileName();
    bool ok = zip_dir_add(zip, top.toUtf8().constData(), ZIP_FL_ENC_UTF_8) >= 0;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo &file : files) {
        if (!ok)
            break;
        zip_source_t *source = zip_source_file(zip, QFile::encodeName(file.filePath()).constData(), 0, -1);
        const zip_int64_t index =
            source ? zip_file_add(zip, (top + u'/' + file.fileName()).toUtf8().constData(), source, ZIP_FL_ENC_UTF_8)
                   : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        // Pictures and PDFs are compressed already.
        if (file.suffix() == u"mp4" || file.suffix() == u"pdf")
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (!ok || zip_close(zip) < 0) {
        *error = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        QFile::remove(target);
        return false;
    }
    return true;
}

EvidenceSources catalogueSources(const Catalogue &catalogue, const QString &sourcePath, const CardHandle &device)
{
    EvidenceSources sources;
    for (const RecordingRecord &record : catalogue.records()) {
        if (record.footage) {
            for (const CameraFile &camera : record.footage->cameras) {
                const QString path = footageFilePath(sourcePath, camera);
                sources.emplace(QFileInfo(path).fileName(), [path](QString *error) {
                    std::string why;
                    std::shared_ptr<rec::ByteSource> bytes =
                        rec::FileByteSource::open(QFile::encodeName(path).toStdString(), &why);
                    if (!bytes)
                        *error = QString::fromStdString(why);
                    return bytes;
                });
            }
        } else {
            sources.emplace(record.fileName(), [record, sourcePath, device](QString *error) {
                return openRecordingBytes(record, sourcePath, device, error);
            });
        }
    }
    return sources;
}

EvidenceResult writeEvidence(const Catalogue &catalogue, const EvidenceRequest &request, const QString &sourcePath,
                             const CardHandle &device, const TripProgress &progress, const std::atomic_bool *cancel)
{
    const QDir dir(request.folder);
    if (!QDir().mkpath(request.folder))
        return failed(TripStatus::TargetFailed, request.folder + u": the folder cannot be made"_qs);
    if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        return failed(TripStatus::TargetFailed, request.folder + u": the folder is not empty"_qs);
    const ClipRange &range = request.clip.range;
    if (range.index < 0 || range.index >= catalogue.count())
        return failed(TripStatus::SourceFailed, u"no such recording"_qs);
    const ClipParts parts = clipParts(catalogue, range, sourcePath, device);
    if (parts.indexes.empty() || parts.toMs <= range.fromMs)
        return failed(TripStatus::SourceFailed, u"the range holds no picture"_qs);
    const auto report = [&](qint64 done) {
        if (progress)
            progress(std::clamp<qint64>(done, 0, kWhole), kWhole);
    };

    EvidenceResult result;
    EvidenceManifest &m = result.manifest;
    const RecordingRecord &first = catalogue.record(range.index);
    const QDateTime now = request.exportedAt.isValid() ? request.exportedAt : QDateTime::currentDateTime();
    m.program = request.program;
    m.recording = first.fileName();
    m.range = seconds(range.fromMs) + u" - "_qs + seconds(parts.toMs);
    const QDateTime start = recordingStartClock(first);
    m.recorderClock = start.isValid() ? clockText(start.addMSecs(range.fromMs)) + u" - "_qs +
                                            clockText(start.addMSecs(parts.toMs))
                                      : u"unknown"_qs;
    m.pcClock = pcClockText(now);

    // The sources first: what the clip is cut from, as it is now.
    QString error;
    for (size_t p = 0; p < parts.indexes.size(); ++p) {
        const RecordingRecord &record = catalogue.record(parts.indexes[p]);
        std::vector<std::pair<QString, std::shared_ptr<rec::ByteSource>>> files;
        if (record.footage) {
            for (const CameraFile &camera : record.footage->cameras) {
                const QString path = footageFilePath(sourcePath, camera);
                std::string why;
                files.emplace_back(QFileInfo(path).fileName(),
                                   rec::FileByteSource::open(QFile::encodeName(path).toStdString(), &why));
                if (!files.back().second)
                    error = path + u": "_qs + QString::fromStdString(why);
            }
        } else {
            files.emplace_back(record.fileName(), openRecordingBytes(record, sourcePath, device, &error));
        }
        for (const auto &[name, bytes] : files) {
            ManifestEntry entry;
            if (!bytes || !hashBytes(*bytes, &entry, &error, cancel)) {
                const bool cancelled = cancel && cancel->load();
                return failed(cancelled ? TripStatus::Cancelled : TripStatus::SourceFailed,
                              cancelled ? u"cancelled"_qs : name + u": "_qs + error);
            }
            entry.name = name;
            m.sources.push_back(entry);
        }
        report(kHashShare * qint64(p + 1) / qint64(parts.indexes.size()));
    }

    ClipRequest clip = request.clip;
    clip.target = dir.filePath(QLatin1String(kEvidenceClip));
    clip.gpxTarget = dir.filePath(QLatin1String(kEvidenceTrack));
    const TripResult written = exportClip(catalogue, clip, sourcePath, device, [&](qint64 done, qint64 total) {
        report(kHashShare + (total > 0 ? kClipShare * done / total : 0));
    }, cancel);
    if (!written.ok()) {
        EvidenceResult r = failed(written.status, written.error);
        r.manifest = m;
        return r;
    }
    for (const auto &[index, set] : clip.blur) {
        for (const BlurTrack &track : set.tracks)
            m.blurred << blurredLine(catalogue.record(index).fileName(), track);
    }

    // The page: telemetry of the range, joined over its recordings.
    EvidencePageFacts facts;
    facts.language = request.language;
    facts.recording = m.recording;
    facts.range = m.range;
    facts.recorderClock = m.recorderClock;
    facts.pcClock = m.pcClock;
    facts.program = m.program;
    facts.unit = clip.unit;
    facts.blurred = m.blurred;
    qint64 partStartMs = 0;
    const auto opener = [&](const RecordingRecord &r, QString *why) { return openRecordingBytes(r, sourcePath, device, why); };
    for (size_t p = 0; p < parts.indexes.size(); ++p) {
        const RecordingRecord &record = catalogue.record(parts.indexes[p]);
        RecordingTelemetry telemetry;
        QString why;
        if (readRecordingTelemetry(record, sourcePath, opener, -1, clip.recorderUtcOffsetMinutes, &telemetry, &why)) {
            const TelemetryData &t = telemetry.drive.perSecond;
            const qint64 firstSecond = std::max<qint64>(0, range.fromMs - partStartMs) / 1000;
            const qint64 lastSecond = std::min(parts.toMs - partStartMs, parts.durationsMs[p]) / 1000;
            for (qint64 s = firstSecond; s < lastSecond; ++s) {
                const bool fix = t.isSecondValid(int(s)) && size_t(s) < t.positions.size() && t.positions[size_t(s)].isValid();
                facts.route.push_back(fix ? t.positions[size_t(s)] : GeoPosition{});
                facts.speedsKmh.push_back(fix ? t.speeds[size_t(s)] : -1);
                facts.gMagnitude.push_back(size_t(s) < t.gMagnitude.size() ? t.gMagnitude[size_t(s)] : 0);
            }
            for (const DriveEvent &e : findDriveEvents(telemetry.drive, record.kindClass == KindEvent)) {
                const qint64 at = (partStartMs + qint64(e.second) * 1000 - range.fromMs) / 1000;
                if (e.second >= firstSecond && e.second < lastSecond) {
                    DriveEvent shifted = e;
                    shifted.second = int(at);
                    facts.events.push_back(shifted);
                }
            }
        }
        partStartMs += parts.durationsMs[p];
    }
    clipPictures(clip.target, written.durationMs, &facts.first, &facts.last);
    report(kHashShare + kClipShare + 20);

    for (const char *name : {kEvidenceClip, kEvidenceTrack}) {
        ManifestEntry entry;
        if (!hashFile(dir.filePath(QLatin1String(name)), &entry, &error, cancel))
            return failed(TripStatus::TargetFailed, QLatin1String(name) + u": "_qs + error);
        m.files.push_back(entry);
    }
    facts.files = m.files;
    facts.files.insert(facts.files.end(), m.sources.begin(), m.sources.end());
    const QString page = dir.filePath(QLatin1String(kEvidencePage));
    ManifestEntry pageEntry;
    if (!writeEvidencePdf(page, facts, &error) || !hashFile(page, &pageEntry, &error))
        return failed(TripStatus::TargetFailed, page + u": "_qs + error);
    m.files.push_back(pageEntry);
    report(kWhole - 50);

    QFile manifest(dir.filePath(QLatin1String(kManifestName)));
    const QByteArray text = manifestText(m);
    if (!manifest.open(QIODevice::WriteOnly) || manifest.write(text) != text.size() || !manifest.flush())
        return failed(TripStatus::TargetFailed, manifest.fileName() + u": "_qs + manifest.errorString());
    manifest.close();
    if (request.zip) {
        result.zip = QDir::cleanPath(request.folder) + u".zip"_qs;
        if (!zipFolder(request.folder, result.zip, &error))
            return failed(TripStatus::TargetFailed, result.zip + u": "_qs + error);
    }
    report(kWhole);
    result.status = TripStatus::Written;
    return result;
}

} // namespace vexa
