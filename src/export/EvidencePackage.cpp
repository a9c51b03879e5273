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

// Progress is reported in thousandths: source hashing fills 0–150, the clip export 150–900, the
// pictures add 20, the page brings it to 950, and the manifest and zip finish at 1000.
constexpr qint64 kWhole = 1000; // progress: thousandths
constexpr qint64 kHashShare = 150;
constexpr qint64 kClipShare = 750;

// Milliseconds as seconds with three decimals: 2000 gives "2.000 s", 1500 gives "1.500 s".
QString seconds(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 3) + u" s"_qs;
}

// An invalid time, such as a start clock the recording lacks, is written as "unknown" rather than
// left empty.
QString clockText(const QDateTime &t)
{
    return t.isValid() ? t.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : u"unknown"_qs;
}

QString pcClockText(const QDateTime &now)
{
    // The offset from UTC in seconds becomes a ±hh:mm suffix: -12600 gives "-03:30", since 12600 /
    // 3600 = 3 hours and 12600 % 3600 / 60 = 30 minutes.
    const int offset = now.offsetFromUtc();
    const QString zone = QStringLiteral("%1%2:%3")
                             .arg(QChar(offset < 0 ? u'-' : u'+'))
                             .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                             .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    // The UTC time comes first, then the local time with its offset in brackets, so one can be
    // checked against the other.
    return clockText(now.toUTC()) + u" UTC ("_qs + clockText(now) + u" UTC"_qs + zone + u')';
}

// A failed result with only status and reason; its manifest and zip path stay empty unless the
// caller fills them.
EvidenceResult notWritten(TripStatus status, const QString &why)
{
    EvidenceResult r;
    r.status = status;
    r.error = why;
    return r;
}

// Each file of a source recording hashed into `sources`; Written, or why not.
TripStatus hashSources(const Recording &recording, std::vector<ManifestEntry> *sources, QString *error,
                       const std::atomic_bool *cancel)
{
    // Each file of the recording is hashed in the order openFiles gives, and appended to the list
    // that collects the files of every part of the range. A null stream skips hashing and counts
    // as a failure.
    for (const auto &[name, bytes] : recording.openFiles(error)) {
        ManifestEntry entry;
        if (!bytes || !hashBytes(*bytes, &entry, error, cancel)) {
            // The cancel flag is read after the failure, so any failure once cancel is set is
            // reported as Cancelled instead of as the read error.
            const bool cancelled = cancel && cancel->load();
            *error = cancelled ? u"cancelled"_qs : name + u": "_qs + *error;
            return cancelled ? TripStatus::Cancelled : TripStatus::SourceFailed;
        }
        // The name comes from the recording, not from hashBytes, so sources are listed by the
        // names catalogueSources matches them with.
        entry.name = name;
        sources->push_back(entry);
    }
    return TripStatus::Written;
}

// The route, speeds, G and drive events of the range, joined over its recordings, from the
// range's start.
void addRangeTelemetry(const Catalogue &catalogue, const ClipParts &parts, qint64 fromMs, const SourceAccess &access,
                       EvidencePageFacts *facts)
{
    // Offset of the current part's start from the first recording's start, the clock fromMs and
    // parts.toMs are counted on. Durations 60000 and 60000 with the range 50000–70000 take seconds
    // 50–59 of the first part and 0–9 of the second, twenty samples in all.
    qint64 partStartMs = 0;
    for (size_t p = 0; p < parts.indexes.size(); ++p) {
        const Recording recording(catalogue.record(parts.indexes[p]), access);
        RecordingTelemetry telemetry;
        if (recording.readTelemetry(-1, &telemetry)) {
            const TelemetryData &t = telemetry.drive.perSecond;
            // Parts after the first start at their own second 0; the last part stops at the
            // range's end, the others at their own length.
            const qint64 firstSecond = std::max<qint64>(0, fromMs - partStartMs) / 1000;
            const qint64 lastSecond = std::min(parts.toMs - partStartMs, parts.durationsMs[p]) / 1000;
            for (qint64 s = firstSecond; s < lastSecond; ++s) {
                // A second without a fix gets an empty position and speed -1, which paintRoute and
                // paintCurves draw as gaps; missing G counts as 0. One entry per second goes into
                // each of the three lists, so they stay the same length; a part whose telemetry
                // cannot be read adds none.
                const bool fix =
                    t.isSecondValid(int(s)) && size_t(s) < t.positions.size() && t.positions[size_t(s)].isValid();
                facts->route.push_back(fix ? t.positions[size_t(s)] : GeoPosition{});
                facts->speedsKmh.push_back(fix ? t.speeds[size_t(s)] : -1);
                facts->gMagnitude.push_back(size_t(s) < t.gMagnitude.size() ? t.gMagnitude[size_t(s)] : 0);
            }
            for (const DriveEvent &e : findDriveEvents(telemetry.drive, recording.record().kindClass == KindEvent)) {
                if (e.second >= firstSecond && e.second < lastSecond) {
                    DriveEvent shifted = e;
                    // Event seconds move from the part's clock to the range's: second 3 of a part
                    // starting 60000 ms in, with fromMs 50000, becomes (60000 + 3000 - 50000) /
                    // 1000 = 13.
                    shifted.second = int((partStartMs + qint64(e.second) * 1000 - fromMs) / 1000);
                    facts->events.push_back(shifted);
                }
            }
        }
        // Advanced for every part, read or not, so later parts stay placed by the durations.
        partStartMs += parts.durationsMs[p];
    }
}

// The manifest's heading: the program, the recording, the range on its clock and the PC's.
void describeRange(const RecordingRecord &first, const EvidenceRequest &request, qint64 fromMs, qint64 toMs,
                   EvidenceManifest *m)
{
    // An invalid exportedAt means now, read once so the manifest and the page show the same time.
    const QDateTime now = request.exportedAt.isValid() ? request.exportedAt : QDateTime::currentDateTime();
    m->program = request.program;
    m->recording = first.fileName();
    m->range = seconds(fromMs) + u" - "_qs + seconds(toMs);
    // The recorder's clock is the first recording's start plus the range offsets; without a start
    // clock the whole field is "unknown".
    const QDateTime start = recordingStartClock(first);
    m->recorderClock = start.isValid() ? clockText(start.addMSecs(fromMs)) + u" - "_qs +
                                            clockText(start.addMSecs(toMs))
                                      : u"unknown"_qs;
    m->pcClock = pcClockText(now);
}

// What the page says of the package, as its manifest says it.
EvidencePageFacts pageFacts(int language, const EvidenceManifest &m, SpeedUnit unit)
{
    // Only the manifest's heading fields are copied; telemetry, pictures and the hash list are
    // added by writeEvidence afterwards.
    EvidencePageFacts facts;
    facts.language = language;
    facts.recording = m.recording;
    facts.range = m.range;
    facts.recorderClock = m.recorderClock;
    facts.pcClock = m.pcClock;
    facts.program = m.program;
    facts.unit = unit;
    facts.blurred = m.blurred;
    return facts;
}

// The clip's first and last picture, decoded from the clip itself.
void clipPictures(const QString &clip, qint64 durationMs, QImage *first, QImage *last)
{
    // The written clip is opened again as a one-file recording, so the pictures show what the
    // package holds; if it cannot be opened both images stay null and the page draws empty frames.
    PictureReader reader;
    if (!reader.open(Recording::ofCameraFiles({{clip, 0}}).camera(0)))
        return;
    const auto image = [](const Picture &p) {
        // The copy detaches the image from the picture's buffer, which this QImage constructor
        // only wraps.
        return QImage(p.bgr, p.size.width(), p.size.height(), p.stride, QImage::Format_BGR888).copy();
    };
    // The first read covers the first second, and its callback returns false after keeping the
    // first picture. The second covers the last second before the end and one past it, returning
    // true and overwriting, so the latest picture read is kept: with durationMs 8000 that window
    // is 7e9 to 9e9 ns.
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

// Keys join as "2.000 s at 10,20 40x40; ends at 5.000 s", and the line reads like "name box 3:
// camera 1, drawn, keys ..."; cameras are counted from 1, so camera 0 prints as 1.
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
    // The followed span is added only when tracking covered a non-empty time.
    if (track.trackedToNs > track.trackedFromNs)
        line += QStringLiteral(", followed over %1 - %2")
                    .arg(seconds(track.trackedFromNs / 1'000'000), seconds(track.trackedToNs / 1'000'000));
    return line;
}

// The archive holds one folder entry named after the folder and, under it, the non-hidden files
// directly inside it in name order; subfolders are not entered.
bool zipFolder(const QString &folder, const QString &target, QString *error)
{
    int code = 0;
    zip_t *zip = zip_open(QFile::encodeName(target).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        // libzip's open error code is turned into its message.
        zip_error_t e;
        zip_error_init_with_code(&e, code);
        *error = QString::fromUtf8(zip_error_strerror(&e));
        zip_error_fini(&e);
        return false;
    }
    const QString top = QFileInfo(folder).fileName();
    // Once ok is false the remaining files are skipped and the archive is discarded below.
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
            // A source that zip_file_add did not take stays the caller's to free.
            if (source)
                zip_source_free(source);
            ok = false;
            break;
        }
        // Pictures and PDFs are compressed already.
        if (file.suffix() == u"mp4" || file.suffix() == u"pdf")
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    // zip_close is where the files are read and the archive written; on any failure the archive is
    // discarded and the target removed, so no half-written zip is left.
    if (!ok || zip_close(zip) < 0) {
        *error = QString::fromUtf8(zip_strerror(zip));
        zip_discard(zip);
        QFile::remove(target);
        return false;
    }
    return true;
}

// Each file name of every record maps to a closure holding its own copy of the Recording, so
// nothing is opened until verify asks; the multimap keeps a name that several records share.
EvidenceSources catalogueSources(const Catalogue &catalogue, const SourceAccess &access)
{
    EvidenceSources sources;
    for (const RecordingRecord &record : catalogue.records()) {
        const Recording recording(record, access);
        for (const QString &name : recording.fileNames())
            sources.emplace(name, [recording, name](QString *error) { return recording.openFile(name, error); });
    }
    return sources;
}

EvidenceResult writeEvidence(const Catalogue &catalogue, const EvidenceRequest &request, const SourceAccess &access,
                             const TripProgress &progress, const std::atomic_bool *cancel)
{
    // The folder must exist and be empty, hidden entries included, so the package and its zip hold
    // only what this export writes.
    const QDir dir(request.folder);
    if (!QDir().mkpath(request.folder))
        return notWritten(TripStatus::TargetFailed, request.folder + u": the folder cannot be made"_qs);
    if (!dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty())
        return notWritten(TripStatus::TargetFailed, request.folder + u": the folder is not empty"_qs);
    const ClipRange &range = request.clip.range;
    // The range's first recording must be in the catalogue, and the parts must reach past fromMs,
    // before anything is written.
    if (range.index < 0 || range.index >= catalogue.count())
        return notWritten(TripStatus::SourceFailed, u"no such recording"_qs);
    const ClipParts parts = clipParts(catalogue, range, access);
    if (parts.indexes.empty() || parts.toMs <= range.fromMs)
        return notWritten(TripStatus::SourceFailed, u"the range holds no picture"_qs);
    // Progress is clamped to 0–1000 and sent only when a callback was given.
    const auto report = [&](qint64 done) {
        if (progress)
            progress(std::clamp<qint64>(done, 0, kWhole), kWhole);
    };

    EvidenceResult result;
    EvidenceManifest &m = result.manifest;
    describeRange(catalogue.record(range.index), request, range.fromMs, parts.toMs, &m);

    // The sources first: what the clip is cut from, as it is now.
    QString error;
    // Sources are hashed part by part before the clip is cut; two parts report 75 and then 150.
    for (size_t p = 0; p < parts.indexes.size(); ++p) {
        const TripStatus hashed = hashSources(Recording(catalogue.record(parts.indexes[p]), access), &m.sources,
                                              &error, cancel);
        if (hashed != TripStatus::Written)
            return notWritten(hashed, error);
        report(kHashShare * qint64(p + 1) / qint64(parts.indexes.size()));
    }

    // The caller's clip request is copied and its targets pointed into the package folder under
    // the fixed names.
    ClipRequest clip = request.clip;
    clip.target = dir.filePath(QLatin1String(kEvidenceClip));
    clip.gpxTarget = dir.filePath(QLatin1String(kEvidenceTrack));
    // The clip's own progress fills 150–900: half done reports 150 + 750 / 2 = 525.
    const TripResult written = exportClip(catalogue, clip, access, [&](qint64 done, qint64 total) {
        report(kHashShare + (total > 0 ? kClipShare * done / total : 0));
    }, cancel);
    if (!written.ok()) {
        // The failed result keeps the heading and the source hashes gathered so far.
        EvidenceResult r = notWritten(written.status, written.error);
        r.manifest = m;
        return r;
    }
    // Blur lines are written only once the clip exists, one per track of each recording's set.
    for (const auto &[index, set] : clip.blur) {
        for (const BlurTrack &track : set.tracks)
            m.blurred << blurredLine(catalogue.record(index).fileName(), track);
    }

    // The page: telemetry of the range, joined over its recordings.
    EvidencePageFacts facts = pageFacts(request.language, m, clip.unit);
    addRangeTelemetry(catalogue, parts, range.fromMs, access, &facts);
    clipPictures(clip.target, written.durationMs, &facts.first, &facts.last);
    report(kHashShare + kClipShare + 20);

    // The clip and track are hashed as written; a failure here is a target failure, since these
    // are the package's own files.
    for (const char *name : {kEvidenceClip, kEvidenceTrack}) {
        ManifestEntry entry;
        if (!hashFile(dir.filePath(QLatin1String(name)), &entry, &error, cancel))
            return notWritten(TripStatus::TargetFailed, QLatin1String(name) + u": "_qs + error);
        m.files.push_back(entry);
    }
    // The page lists the package files and the sources but cannot list its own hash; that goes
    // only into the manifest, which is written after it.
    facts.files = m.files;
    facts.files.insert(facts.files.end(), m.sources.begin(), m.sources.end());
    const QString page = dir.filePath(QLatin1String(kEvidencePage));
    ManifestEntry pageEntry;
    if (!writeEvidencePdf(page, facts, &error) || !hashFile(page, &pageEntry, &error))
        return notWritten(TripStatus::TargetFailed, page + u": "_qs + error);
    m.files.push_back(pageEntry);
    report(kWhole - 50);

    // The manifest comes last among the folder's files so every entry it lists is final; it does
    // not list itself.
    const QString manifest = dir.filePath(QLatin1String(kManifestName));
    if (!writeFileCompletely(manifest, manifestText(m), &error))
        return notWritten(TripStatus::TargetFailed, manifest + u": "_qs + error);
    if (request.zip) {
        // The zip sits beside the folder, not in it: "out/case/" gives "out/case.zip", so zipping
        // the folder does not take in the archive.
        result.zip = QDir::cleanPath(request.folder) + u".zip"_qs;
        if (!zipFolder(request.folder, result.zip, &error))
            return notWritten(TripStatus::TargetFailed, result.zip + u": "_qs + error);
    }
    report(kWhole);
    result.status = TripStatus::Written;
    return result;
}

} // namespace vexa
