// SPDX-License-Identifier: GPL-3.0-or-later
// Other recorders' footage as the catalogue lists it, from folders of files whose names alone
// matter (empty files), and the pairing of camera files into recordings.
#include "catalogue/CameraArrangement.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/FolderScan.h"
#include "catalogue/Footage.h"
#include "catalogue/FootageLoader.h"
#include "catalogue/FootagePairing.h"
#include "catalogue/FootageTimes.h"
#include "catalogue/VexaDevice.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

using namespace vexa;

namespace {

// Creates parent folders first. The result is true only when the file opens and every byte is
// written, so the empty default makes an empty file.
bool touch(const QString &path, const QByteArray &bytes = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file whose name is raw bytes (not always UTF-8).
bool touchRaw(const QString &folder, const QByteArray &name)
{
    // Opens the name as raw bytes through POSIX open, so that names which do not decode can be
    // made. The file is left empty and closed.
    const int fd = ::open((QFile::encodeName(folder) + '/' + name).constData(), O_CREAT | O_WRONLY, 0644);
    return fd >= 0 && ::close(fd) == 0;
}

// "2023-05-01 12:00:00 event saved front@0,back@1000 | sidecar,..."
QString describe(const RecordingRecord &r)
{
    // Only for records with footage. Vexa records have none, and describeAll lists those by name
    // instead.
    const Footage &f = *r.footage;
    QStringList cameras;
    for (const CameraFile &c : f.cameras)
        cameras << u"%1@%2"_qs.arg(c.label).arg(c.offsetMs);
    // kindClass indexes normal, event and motion. Then come the footage's kind name and each
    // camera as label@offsetMs, e.g. "2023-05-01 12:00:00 normal normal front@0,rear@0".
    QString line = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d ", r.year(), r.month(), r.day(), r.hour(), r.minute(),
                                     r.second()) +
                   QStringList{u"normal"_qs, u"event"_qs, u"motion"_qs}[r.kindClass] + u' ' + f.kindName + u' ' +
                   cameras.join(u',');
    // Sidecars follow after " | " only when there are any, as in the first time-kind-camera row.
    if (!f.sidecars.isEmpty())
        line += u" | "_qs + f.sidecars.join(u',');
    return line;
}

// Footage records use describe(). Other records are shown as folder plus file name, as in
// vexaFolderUnchanged.
QStringList describeAll(const Catalogue &c)
{
    QStringList out;
    for (const RecordingRecord &r : c.records())
        out << (r.footage ? describe(r) : r.folder + r.fileName());
    return out;
}

// A movie header alone: what the start of a file without a time in its name is read from.
QByteArray movieWithHeader(qint64 creationSecondsSince1970, quint32 durationMs)
{
    // An mvhd box of 108 bytes: an 8-byte size and type, then a body left zero except for the
    // fields written below.
    QByteArray mvhd(8 + 100, '\0');
    qToBigEndian<quint32>(quint32(mvhd.size()), mvhd.data());
    mvhd.replace(4, 4, "mvhd");
    // A zero start leaves both times zero, which clip.MOV uses as a header without a time.
    const quint32 created = creationSecondsSince1970 ? quint32(creationSecondsSince1970 + 2082844800LL) : 0;
    // Creation goes at offset 12, modification at 16, timescale 1000 at 20 and duration at 24, so
    // the duration is counted in milliseconds.
    qToBigEndian<quint32>(created, mvhd.data() + 12);
    qToBigEndian<quint32>(created, mvhd.data() + 16);
    qToBigEndian<quint32>(1000, mvhd.data() + 20);
    qToBigEndian<quint32>(durationMs, mvhd.data() + 24);
    // The moov box wraps the mvhd: 8 + 108 = 116 bytes.
    QByteArray moov(8, '\0');
    qToBigEndian<quint32>(quint32(8 + mvhd.size()), moov.data());
    moov.replace(4, 4, "moov");
    // A 20-byte ftyp box comes first, then moov, as at the start of an MP4 file.
    return QByteArray("\0\0\0\x14" "ftypisom\0\0\0\0isom", 20) + moov + mvhd;
}

// A time on the recorder's clock: ms since 1970 read as UTC.
qint64 clock(const char *text)
{
    // Parses "yyyy-MM-dd HH:mm:ss" and treats it as UTC, so the result holds the written wall time
    // with no zone shift: "2023-05-01 12:00:00" gives 1682942400000.
    QDateTime t = QDateTime::fromString(QString::fromLatin1(text), u"yyyy-MM-dd HH:mm:ss"_qs);
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch();
}

// A footage file of the normal kind, with the role's own name as label. Scope defaults to empty,
// so files differ in scope only when given one.
FootageFile file(const QString &path, CameraRole role, qint64 startMs, const QString &scope = {})
{
    FootageFile f;
    f.path = path;
    f.kindName = u"normal"_qs;
    f.scope = scope;
    f.role = role;
    f.label = cameraRoleName(role);
    f.startClockMs = startMs;
    return f;
}

} // namespace

// Each test builds folders of files, lists them through the catalogue or through listFootage, and
// compares what comes out line by line.
class TstFootage : public QObject
{
    Q_OBJECT
private slots:
    void families_data();
    void families();
    void carMakerEvent();
    void pairing_data();
    void pairing();
    void otherStartSources();
    void refusedNames();
    void unreadable();
    void vexaFolderUnchanged();
    void eventDescription_data();
    void eventDescription();
    void timesInNames_data();
    void timesInNames();
    void arrangement_data();
    void arrangement();
};

void TstFootage::families_data()
{
    QTest::addColumn<QStringList>("files");    // under the temporary folder
    QTest::addColumn<QString>("chosen");       // the source, relative to it
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("listed");   // describe() of each, in catalogue order
    QTest::addColumn<QString>("firstFile");    // folder + file name of the first record
    QTest::addColumn<QStringList>("problems");

    // N, E and P give normal, event and parking, and F and R give the cameras. The .gps and .3gf
    // files join the 12:00:00 recording as sidecars, and the .thm file is not listed. The EFS file
    // at 12:01:00 is a second front, reported and left out.
    QTest::newRow("time-kind-camera")
        << QStringList{u"Record/20230501_120000_NF.mp4"_qs, u"Record/20230501_120000_NR.mp4"_qs,
                       u"Record/20230501_120000_N.gps"_qs,  u"Record/20230501_120000_N.3gf"_qs,
                       u"Record/20230501_120000_NF.thm"_qs, u"Record/20230501_120100_EF.mp4"_qs,
                       u"Record/20230501_120100_ER.mp4"_qs, u"Record/20230501_120100_EFS.mp4"_qs,
                       u"Record/20230501_130000_PF.mp4"_qs}
        << QString() << u"time-kind-camera"_qs
        << QStringList{u"2023-05-01 12:00:00 normal normal front@0,rear@0 | Record/20230501_120000_N.3gf,Record/20230501_120000_N.gps"_qs,
                       u"2023-05-01 12:01:00 event event front@0,rear@0"_qs,
                       u"2023-05-01 13:00:00 motion parking front@0"_qs}
        << u"Record/20230501_120000_NF.mp4"_qs
        << QStringList{u"Record/20230501_120100_EF.mp4: a second front camera file at the same time, left out: Record/20230501_120100_EFS.mp4"_qs};
    // Chosen at the Record folder, paths become relative to it, so the first file has no folder
    // part.
    QTest::newRow("time-kind-camera chosen at Record")
        << QStringList{u"Record/20230501_120000_NF.mp4"_qs, u"Record/20230501_120000_NR.mp4"_qs}
        << u"Record"_qs << u"time-kind-camera"_qs
        << QStringList{u"2023-05-01 12:00:00 normal normal front@0,rear@0"_qs} << u"20230501_120000_NF.mp4"_qs
        << QStringList();
    // The 12:00:00 front and the 12:00:01 rear pair, with the rear 1000 ms later. Files in RO are
    // locked events and Parking gives parking. An E file in Movie is a plain event, and the Photo
    // folder's JPG is not listed.
    QTest::newRow("chipset: counters and a second apart pair; RO is locked")
        << QStringList{u"DCIM/Movie/2023_0501_120000_000101F.MP4"_qs, u"DCIM/Movie/2023_0501_120001_000201R.MP4"_qs,
                       u"DCIM/Movie/2023_0501_120100_000102F.MP4"_qs, u"DCIM/Movie/2023_0501_120100_000202R.MP4"_qs,
                       u"DCIM/Movie/RO/2023_0501_120200_000103EF.MP4"_qs, u"DCIM/Movie/RO/2023_0501_120200_000203ER.MP4"_qs,
                       u"DCIM/Movie/Parking/2023_0501_130000_PF.MP4"_qs, u"DCIM/Movie/2023_0501_120300_EF.MP4"_qs,
                       u"DCIM/Photo/2023_0501_120000_F.JPG"_qs}
        << QString() << u"chipset"_qs
        << QStringList{u"2023-05-01 12:00:00 normal normal front@0,rear@1000"_qs,
                       u"2023-05-01 12:01:00 normal normal front@0,rear@0"_qs,
                       u"2023-05-01 12:02:00 event locked front@0,rear@0"_qs,
                       u"2023-05-01 12:03:00 event event front@0"_qs,
                       u"2023-05-01 13:00:00 motion parking front@0"_qs}
        << u"DCIM/Movie/2023_0501_120000_000101F.MP4"_qs << QStringList();
    // Chosen inside RO, its file is still a locked event.
    QTest::newRow("chipset chosen at Movie/RO")
        << QStringList{u"DCIM/Movie/RO/2023_0501_120200_F.MP4"_qs} << u"DCIM/Movie/RO"_qs << u"chipset"_qs
        << QStringList{u"2023-05-01 12:02:00 event locked front@0"_qs} << u"2023_0501_120200_F.MP4"_qs << QStringList();

    // Recent clips carry all six cameras, and the saved and sentry events carry four each. The
    // thumbnail is not listed.
    const QStringList six = {u"front"_qs, u"back"_qs, u"left_repeater"_qs, u"right_repeater"_qs, u"left_pillar"_qs,
                             u"right_pillar"_qs};
    QStringList tesla;
    for (const QString &camera : six)
        tesla << u"TeslaCam/RecentClips/2023-05-01_12-00-00-"_qs + camera + u".mp4"_qs;
    // The saved and sentry event folders are named after the event's time, yet the recordings
    // start at their clips' times, 12:05:00 and 21:59:00.
    for (const QString &camera : six.mid(0, 4))
        tesla << u"TeslaCam/SavedClips/2023-05-01_12-05-30/2023-05-01_12-05-00-"_qs + camera + u".mp4"_qs
              << u"TeslaCam/SentryClips/2023-05-01_22-00-10/2023-05-01_21-59-00-"_qs + camera + u".mp4"_qs;
    tesla << u"TeslaCam/SavedClips/2023-05-01_12-05-30/thumb.png"_qs;
    const QStringList teslaListed = {
        u"2023-05-01 12:00:00 normal normal front@0,back@0,left_repeater@0,right_repeater@0,left_pillar@0,right_pillar@0"_qs,
        u"2023-05-01 12:05:00 event saved front@0,back@0,left_repeater@0,right_repeater@0"_qs,
        u"2023-05-01 21:59:00 event sentry front@0,back@0,left_repeater@0,right_repeater@0"_qs};
    // The same three recordings are found whether the source is the folder above the car-maker
    // tree or the tree itself; only the paths change.
    QTest::newRow("car-maker from the folder that holds TeslaCam")
        << tesla << QString() << u"car-maker"_qs << teslaListed
        << u"TeslaCam/RecentClips/2023-05-01_12-00-00-front.mp4"_qs << QStringList();
    QTest::newRow("car-maker from TeslaCam") << tesla << u"TeslaCam"_qs << u"car-maker"_qs << teslaListed
                                             << u"RecentClips/2023-05-01_12-00-00-front.mp4"_qs << QStringList();
    // Chosen at SavedClips, only the saved event is listed.
    QTest::newRow("car-maker from SavedClips")
        << tesla << u"TeslaCam/SavedClips"_qs << u"car-maker"_qs << QStringList{teslaListed[1]}
        << u"2023-05-01_12-05-30/2023-05-01_12-05-00-front.mp4"_qs << QStringList();

    // NO, EV, LA and PA give normal, event, timelapse and parking, and the cameras come from the
    // Front and Back folders. The event's front at 12:01:30 and back at 12:01:31 pair as
    // back@1000. The lone 12:01:00 front is reported.
    QTest::newRow("prefix: cameras in folders of their own")
        << QStringList{u"Normal/Front/NO20230501-120000F.MP4"_qs, u"Normal/Back/NO20230501-120000B.MP4"_qs,
                       u"Event/Front/EV20230501-120130-1F.MP4"_qs, u"Event/Back/EV20230501-120131-1B.MP4"_qs,
                       u"Lapse/Front/LA20230501-230000F.MP4"_qs, u"Parking/Front/PA20230501-233000F.MP4"_qs,
                       u"Normal/Front/NO20230501-120100F.MP4"_qs}
        << QString() << u"prefix"_qs
        << QStringList{u"2023-05-01 12:00:00 normal normal front@0,back@0"_qs,
                       u"2023-05-01 12:01:00 normal normal front@0"_qs,
                       u"2023-05-01 12:01:30 event event front@0,back@1000"_qs,
                       u"2023-05-01 23:00:00 motion timelapse front@0"_qs,
                       u"2023-05-01 23:30:00 motion parking front@0"_qs}
        << u"Normal/Front/NO20230501-120000F.MP4"_qs
        << QStringList{u"Normal/Front/NO20230501-120100F.MP4: no back camera file"_qs};

    // Kinds come from the REC and EVT prefixes and from the cont_rec, evt_rec and park_rec
    // folders. Same-named files in the front and rear folders pair. The .gpx and .nmea files
    // sharing the front file's stem join its recording.
    QTest::newRow("other: pairs by name, kind by prefix and folder")
        << QStringList{u"cont_rec/REC_20230501_120000_F.MP4"_qs, u"cont_rec/REC_20230501_120000_R.MP4"_qs,
                       u"evt_rec/EVT_20230501_120500_F.MOV"_qs,  u"evt_rec/EVT_20230501_120500_R.MOV"_qs,
                       u"park_rec/20230501-230000.ts"_qs,        u"front/2023-05-01_13-00-00.mp4"_qs,
                       u"rear/2023-05-01_13-00-00.mp4"_qs,       u"cont_rec/REC_20230501_120000_F.gpx"_qs,
                       u"cont_rec/REC_20230501_120000_F.nmea"_qs}
        << QString() << u"other"_qs
        << QStringList{u"2023-05-01 12:00:00 normal normal front@0,rear@0 | cont_rec/REC_20230501_120000_F.gpx,cont_rec/REC_20230501_120000_F.nmea"_qs,
                       u"2023-05-01 12:05:00 event event front@0,rear@0"_qs,
                       u"2023-05-01 13:00:00 normal normal front@0,rear@0"_qs,
                       u"2023-05-01 23:00:00 motion parking front@0"_qs}
        << u"cont_rec/REC_20230501_120000_F.MP4"_qs << QStringList();
}

// For each row the folder is loaded as a catalogue and checked record by record. It is then listed
// as the catalogue's own list would show it.
void TstFootage::families()
{
    QFETCH(QStringList, files);
    QFETCH(QString, chosen);
    QFETCH(QString, family);
    QFETCH(QStringList, listed);
    QFETCH(QString, firstFile);
    QFETCH(QStringList, problems);

    QTemporaryDir dir;
    // Sidecars hold something: an empty one is a problem of its own.
    for (const QString &f : files)
        QVERIFY(touch(dir.filePath(f), SidecarIndex::isSidecarName(f) ? QByteArray("$") : QByteArray()));
    // No layout is given, and a plain folder is expected to be taken as a folder source.
    const SourceChoice source = chooseSource(dir.filePath(chosen));
    QCOMPARE(source.mode, SourceMode::Folder);
    VexaDevice device;
    Catalogue catalogue;
    const LoadReport report = loadCatalogue(source, device, catalogue);
    QCOMPARE(report.family, family);
    QCOMPARE(describeAll(catalogue), listed);
    QCOMPARE(report.listed, int(listed.size()));
    QCOMPARE(report.problems, problems);

    // The recording is named by its first camera's file, which is where it is.
    const RecordingRecord &first = catalogue.record(0);
    QCOMPARE(first.folder + first.fileName(), firstFile);
    QCOMPARE(first.footage->cameras.front().path, firstFile);
    // A footage record's PC path is its first camera's file, so it can be opened like any other
    // folder recording.
    QCOMPARE(pcFilePath(first, source.sourcePath), footageFilePath(source.sourcePath, first.footage->cameras.front()));
    QVERIFY(QFile::exists(pcFilePath(first, source.sourcePath)));
    // File ids must all differ, one per record.
    QSet<int> ids;
    for (const RecordingRecord &r : catalogue.records()) {
        QCOMPARE(recordingPlace(r), RecordingPlace::PcFolder);
        QCOMPARE(r.footage->family, family);
        ids.insert(r.fileId);
    }
    QCOMPARE(ids.size(), catalogue.count());

    // The list is the Vexa list: same lines, filters and order.
    catalogue.refresh({false, true, false}, true, 1);
    for (int index : catalogue.indexList())
        QCOMPARE(catalogue.record(index).kindClass, KindEvent);
    // With no filter, all recordings are listed. The first line is the last record's, so the list
    // runs from the catalogue's end.
    const RecordingList all = catalogue.refresh({}, false, 1);
    QCOMPARE(all.lines.size(), listed.size());
    QCOMPARE(all.lines.constFirst(), Catalogue::listLine(catalogue.record(catalogue.count() - 1), 1));
}

// An event.json beside a sentry clip gives that recording its event details; a clip in RecentClips
// at the same time gets none.
void TstFootage::carMakerEvent()
{
    QTemporaryDir dir;
    const QString event = u"TeslaCam/SentryClips/2023-05-01_22-00-10/"_qs;
    QVERIFY(touch(dir.filePath(event + u"2023-05-01_21-59-00-front.mp4"_qs)));
    QVERIFY(touch(dir.filePath(event + u"event.json"_qs),
                  R"({"timestamp":"2023-05-01T22:00:10","city":"Seoul <b>Jung-gu</b>\u0007","est_lat":"37.5759",)"
                  R"("est_lon":126.9769,"reason":"sentry_aware_object_detection","camera":"0"})"));
    QVERIFY(touch(dir.filePath(u"TeslaCam/RecentClips/2023-05-01_21-59-00-front.mp4"_qs)));
    // listFootage takes the root with a trailing slash, as every call here does.
    const FootageListing listing = listFootage(dir.path() + u'/');
    QCOMPARE(listing.recordings.size(), 2);
    const Footage &recent = *listing.recordings[0].footage;
    const Footage &sentry = *listing.recordings[1].footage;
    QCOMPARE(recent.kindName, u"normal"_qs);
    QVERIFY(!recent.event);
    QCOMPARE(sentry.kindName, u"sentry"_qs);
    QVERIFY(sentry.event);
    QCOMPARE(sentry.event->timestamp, u"2023-05-01T22:00:10"_qs);
    // Kept as plain text: markup stays text for whoever shows it, control bytes go.
    QCOMPARE(sentry.event->city, u"Seoul <b>Jung-gu</b>"_qs);
    QCOMPARE(*sentry.event->latitude, 37.5759);
    QCOMPARE(*sentry.event->longitude, 126.9769);
    QCOMPARE(sentry.event->reason, u"sentry_aware_object_detection"_qs);
}

void TstFootage::pairing_data()
{
    QTest::addColumn<std::vector<FootageFile>>("files");
    QTest::addColumn<QStringList>("recordings"); // labels@offsets of each, in start order
    QTest::addColumn<QStringList>("problems");

    // All rows start at noon on the recorder's clock; the offsets below are in milliseconds.
    const qint64 t = clock("2023-05-01 12:00:00");
    using R = CameraRole;
    // A front and rear up to 2000 ms apart pair, as the 1500 and 2000 rows show. At 2500 ms each
    // stands alone and both are reported.
    QTest::newRow("1.5 s apart pairs") << std::vector{file(u"f"_qs, R::Front, t), file(u"r"_qs, R::Rear, t + 1500)}
                                       << QStringList{u"front@0,rear@1500"_qs} << QStringList();
    QTest::newRow("2 s apart pairs") << std::vector{file(u"f"_qs, R::Front, t), file(u"r"_qs, R::Rear, t + 2000)}
                                     << QStringList{u"front@0,rear@2000"_qs} << QStringList();
    QTest::newRow("2.5 s apart does not")
        << std::vector{file(u"f"_qs, R::Front, t), file(u"r"_qs, R::Rear, t + 2500)}
        << QStringList{u"front@0"_qs, u"rear@0"_qs}
        << QStringList{u"f: no rear camera file"_qs, u"r: no front camera file"_qs};
    // The front stays camera 1 even when the rear starts first, so the rear's offset is negative.
    QTest::newRow("a rear that starts first: negative offset, the front is camera 1")
        << std::vector{file(u"f"_qs, R::Front, t + 1000), file(u"r"_qs, R::Rear, t)}
        << QStringList{u"front@0,rear@-1000"_qs} << QStringList();
    QTest::newRow("a minute apart, one camera missing")
        << std::vector{file(u"f1"_qs, R::Front, t), file(u"r1"_qs, R::Rear, t), file(u"f2"_qs, R::Front, t + 60000)}
        << QStringList{u"front@0,rear@0"_qs, u"front@0"_qs} << QStringList{u"f2: no rear camera file"_qs};
    // Files in different scopes are never paired, even at the same time.
    QTest::newRow("scopes never pair")
        << std::vector{file(u"a/f"_qs, R::Front, t, u"a"_qs), file(u"b/r"_qs, R::Rear, t, u"b"_qs)}
        << QStringList{u"front@0"_qs, u"rear@0"_qs}
        << QStringList{u"a/f: no rear camera file"_qs, u"b/r: no front camera file"_qs};
    // The later front within the window is dropped, and the problem names the kept file first.
    QTest::newRow("a second front within the window is left out")
        << std::vector{file(u"f"_qs, R::Front, t), file(u"r"_qs, R::Rear, t), file(u"f-again"_qs, R::Front, t + 1000)}
        << QStringList{u"front@0,rear@0"_qs}
        << QStringList{u"f: a second front camera file at the same time, left out: f-again"_qs};
    // Eight cameras start together. Six are kept in the order front, rear, interior, left, right,
    // left pillar, whatever order the files came in. The right pillar and the other camera are
    // reported.
    QTest::newRow("display order, six at most")
        << std::vector{file(u"o"_qs, R::Other, t), file(u"rp"_qs, R::RightPillar, t), file(u"lp"_qs, R::LeftPillar, t),
                       file(u"r"_qs, R::Right, t), file(u"l"_qs, R::Left, t), file(u"i"_qs, R::Interior, t),
                       file(u"b"_qs, R::Rear, t), file(u"f"_qs, R::Front, t)}
        << QStringList{u"front@0,rear@0,interior@0,left@0,right@0,left_pillar@0"_qs}
        << QStringList{u"f: more than 6 cameras, left out: rp"_qs, u"f: more than 6 cameras, left out: o"_qs};
}

// An empty temporary folder is scanned only to get a SidecarIndex with no sidecars. Problems from
// both the scan and the pairing go into said.
void TstFootage::pairing()
{
    QFETCH(std::vector<FootageFile>, files);
    QFETCH(QStringList, recordings);
    QFETCH(QStringList, problems);

    QTemporaryDir dir;
    ProblemList said;
    const FolderScan scan = scanFolder(dir.path(), said);
    const std::vector<Footage> paired = pairCameras(files, u"test"_qs, dir.path() + u'/', SidecarIndex(scan), said);
    QStringList listed;
    for (const Footage &f : paired) {
        QStringList cameras;
        for (const CameraFile &c : f.cameras)
            cameras << u"%1@%2"_qs.arg(c.label).arg(c.offsetMs);
        listed << cameras.join(u',');
        // The recording starts when its first camera does.
        for (const FootageFile &source : files) {
            if (source.path == f.cameras.front().path)
                QCOMPARE(f.startClockMs, source.startClockMs);
        }
    }
    QCOMPARE(listed, recordings);
    QCOMPARE(said.texts(), problems);
}

// A file's start comes first from a time in its name, then from its movie header, then from its
// modification time less the header's duration. The .ts stream uses its modification time alone.
void TstFootage::otherStartSources()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    // Seconds since 1970 for the header, so the expected start is header * 1000.
    const qint64 header = clock("2022-11-02 08:30:00") / 1000;
    const qint64 named = clock("2023-05-01 12:00:00");
    // Set in local time. modifiedClock reads the same date and time as UTC, matching how every
    // recorder clock here is read.
    const QDateTime modified(QDate(2024, 2, 3), QTime(4, 5, 6), Qt::LocalTime);
    QVERIFY(touch(root + u"drive_20230501_120000.mp4"_qs, movieWithHeader(header, 60000)));
    QVERIFY(touch(root + u"GX010123.MP4"_qs, movieWithHeader(header, 60000)));
    QVERIFY(touch(root + u"clip.MOV"_qs, movieWithHeader(0, 60000)));
    // A .ts file with no movie header, so only its file time can give a start.
    QVERIFY(touch(root + u"stream.ts"_qs, QByteArray(188, 'G')));
    // Only these two files fall back to the file time. Each file is opened so that its time can be
    // set.
    for (const QString &name : {u"clip.MOV"_qs, u"stream.ts"_qs}) {
        QFile f(root + name);
        QVERIFY(f.open(QIODevice::ReadWrite) && f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    const qint64 modifiedClock =
        QDateTime(modified.date(), modified.time(), Qt::UTC).toMSecsSinceEpoch();

    const FootageListing listing = listFootage(root);
    // With names like these, the folder is taken as the other family.
    QCOMPARE(listing.family, u"other"_qs);
    QMap<QString, qint64> starts;
    for (const RecordingEntry &e : listing.recordings)
        starts.insert(e.name, e.footage->startClockMs);
    QCOMPARE(starts.value(u"drive_20230501_120000.mp4"_qs), named);   // the name first
    QCOMPARE(starts.value(u"GX010123.MP4"_qs), header * 1000);         // then the movie header
    QCOMPARE(starts.value(u"clip.MOV"_qs), modifiedClock - 60000);     // then the file's end less its length
    QCOMPARE(starts.value(u"stream.ts"_qs), modifiedClock);            // a stream has no header
    QCOMPARE(listing.problems, QStringList());

    QCOMPARE(startOfUnnamedFile(root + u"GX010123.MP4"_qs)->source, StartSource::MovieHeader);
    QCOMPARE(startOfUnnamedFile(root + u"clip.MOV"_qs)->source, StartSource::FileTime);
}

// Names with markup, a double dot, control bytes or bytes that do not decode are refused, and so
// are links that leave the folder. A link within the folder is followed.
void TstFootage::refusedNames()
{
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path() + u'/';
    QVERIFY(touch(root + u"REC_20230501_120000_F.mp4"_qs));
    QVERIFY(touch(root + u"REC_20230501_120000_R.mp4"_qs));
    QVERIFY(touch(root + u"<img src=x>_20230501_120100_F.mp4"_qs));
    QVERIFY(touch(root + u"REC..20230501_120200_F.mp4"_qs));
    QVERIFY(touchRaw(dir.path(), "REC\x1b[2J_20230501_120300_F.mp4"));
    QVERIFY(touchRaw(dir.path(), "REC_\xff\xfe_20230501_120400_F.mp4"));
    QVERIFY(touch(outside.filePath(u"REC_20230501_120500_F.mp4"_qs)));
    QVERIFY(QFile::link(outside.filePath(u"REC_20230501_120500_F.mp4"_qs), root + u"REC_20230501_120500_F.mp4"_qs));
    QVERIFY(QFile::link(outside.path(), root + u"elsewhere"_qs));
    // A link from the folder back to itself; the exact count below shows it adds no problem.
    QVERIFY(QFile::link(root, root + u"loop"_qs));
    // A link that stays inside is followed.
    QVERIFY(touch(root + u"kept/REC_20230501_120600_F.mp4"_qs));
    // The rear file is a link to the front file in the same folder, so kept holds a pair.
    QVERIFY(QFile::link(root + u"kept/REC_20230501_120600_F.mp4"_qs, root + u"kept/REC_20230501_120600_R.mp4"_qs));

    VexaDevice device;
    Catalogue catalogue;
    const LoadReport report = loadCatalogue(chooseSource(dir.path()), device, catalogue);
    QCOMPARE(describeAll(catalogue), QStringList({u"2023-05-01 12:00:00 normal normal front@0,rear@0"_qs,
                                                  u"2023-05-01 12:06:00 normal normal front@0,rear@0"_qs}));
    QCOMPARE(catalogue.record(1).footage->cameras[1].path, u"kept/REC_20230501_120600_R.mp4"_qs);
    // Control bytes and undecodable bytes are shown as \x escapes in the problem text.
    const QStringList refused = {u"name refused: <img src=x>_20230501_120100_F.mp4"_qs,
                                 u"name refused: REC..20230501_120200_F.mp4"_qs,
                                 u"name refused: REC\\x1b[2J_20230501_120300_F.mp4"_qs,
                                 u"name refused: REC_\\xff\\xfe_20230501_120400_F.mp4"_qs,
                                 u"link out of the folder refused: REC_20230501_120500_F.mp4"_qs,
                                 u"link out of the folder refused: elsewhere"_qs};
    for (const QString &problem : refused)
        QVERIFY2(report.problems.contains(problem), qPrintable(report.problems.join(u'\n')));
    // No other problem may appear, so neither the loop link nor the kept link reports anything.
    QCOMPARE(report.problems.size(), refused.size());
    // Qt cannot name what does not decode to remove it.
    QCOMPARE(::unlink((QFile::encodeName(dir.path()) + "/REC_\xff\xfe_20230501_120400_F.mp4").constData()), 0);
}

void TstFootage::unreadable()
{
    if (::geteuid() == 0)
        QSKIP("root reads what the modes forbid");
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QVERIFY(touch(root + u"Record/20230501_120000_NF.mp4"_qs));
    QVERIFY(touch(root + u"Record/20230501_120000_N.gps"_qs));
    QVERIFY(touch(root + u"Locked/20230501_120100_NF.mp4"_qs));
    // Empty permissions make the sidecar unreadable and the Locked folder unlistable.
    QFile::setPermissions(root + u"Record/20230501_120000_N.gps"_qs, QFileDevice::Permissions());
    QFile::setPermissions(root + u"Locked"_qs, QFileDevice::Permissions());
    const FootageListing listing = listFootage(root);
    // Permissions are given back right after listing so that the temporary folder can be removed.
    QFile::setPermissions(root + u"Locked"_qs, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The unreadable sidecar is reported and left off the recording. The locked folder is
    // reported, with the system's reason after its name.
    QCOMPARE(listing.recordings.size(), 1);
    QCOMPARE(listing.recordings[0].footage->sidecars, QStringList());
    QCOMPARE(listing.problems.size(), 2);
    QVERIFY(listing.problems[0].startsWith(u"folder cannot be read: Locked: "_qs));
    QCOMPARE(listing.problems[1], u"sidecar cannot be read: Record/20230501_120000_N.gps"_qs);
}

// A folder holding .vexa files is taken as the vexa family even with other recorders' files beside
// it. Those other files are then neither listed nor reported.
void TstFootage::vexaFolderUnchanged()
{
    QTemporaryDir dir;
    QVERIFY(touch(dir.filePath(u"20151023_080001_NF.vexa"_qs)));
    QVERIFY(touch(dir.filePath(u"EVENT/20151023_080002_EF.vexa"_qs)));
    QVERIFY(touch(dir.filePath(u"Record/20230501_120000_NF.mp4"_qs)));
    QVERIFY(touch(dir.filePath(u"REC_20230501_120000_F.mp4"_qs)));
    VexaDevice device;
    Catalogue catalogue;
    const LoadReport report = loadCatalogue(chooseSource(dir.path()), device, catalogue);
    QCOMPARE(report.family, u"vexa"_qs);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(describeAll(catalogue), QStringList({u"20151023_080001_NF.vexa"_qs, u"EVENT/20151023_080002_EF.vexa"_qs}));
    for (const RecordingRecord &r : catalogue.records())
        QVERIFY(!r.footage);

    QTemporaryDir empty;
    // A folder with no recordings at all gives no family.
    QCOMPARE(loadCatalogue(chooseSource(empty.path()), device, catalogue).family, QString());
}

void TstFootage::eventDescription_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("read");
    QTest::addColumn<QString>("city");
    QTest::addColumn<bool>("placed");

    // Text and number values are both accepted. A place needs a latitude in range and values that
    // are not nan. Objects and arrays where text is expected are ignored without failing the whole
    // file.
    QTest::newRow("as written") << QByteArray(R"({"city":"Seoul","est_lat":"37.5","est_lon":"127.0"})") << true
                                << u"Seoul"_qs << true;
    QTest::newRow("numbers") << QByteArray(R"({"city":42,"est_lat":37.5,"est_lon":127})") << true << u"42"_qs << true;
    QTest::newRow("latitude out of range") << QByteArray(R"({"est_lat":"97.5","est_lon":"127.0"})") << true
                                           << QString() << false;
    QTest::newRow("not a number") << QByteArray(R"({"est_lat":"nan","est_lon":"127.0"})") << true << QString() << false;
    QTest::newRow("objects where text goes") << QByteArray(R"({"city":{"a":1},"est_lat":[1]})") << true << QString()
                                             << false;
    // A city longer than 256 characters is cut to 256.
    QTest::newRow("long text is cut") << QByteArray(R"({"city":")" + QByteArray(1000, 'x') + R"("})") << true
                                      << QString(256, u'x') << false;
    // Only a complete JSON object is read. The too-large row fails, while a 1000-character city
    // still succeeds.
    QTest::newRow("an array") << QByteArray("[1,2]") << false << QString() << false;
    QTest::newRow("cut short") << QByteArray(R"({"city":"Seo)") << false << QString() << false;
    QTest::newRow("too large") << QByteArray(R"({"city":")" + QByteArray(70000, 'x') + R"("})") << false << QString()
                               << false;
}

void TstFootage::eventDescription()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, read);
    QFETCH(QString, city);
    QFETCH(bool, placed);
    const std::optional<FootageEvent> event = parseFootageEvent(json);
    QCOMPARE(bool(event), read);
    if (!event)
        return;
    QCOMPARE(event->city, city);
    // A place needs both coordinates.
    QCOMPARE(bool(event->latitude) && bool(event->longitude), placed);
}

// Five written orders of date and time are recognised. An impossible day or hour, digits that
// belong to a longer number, or a counter give no time.
void TstFootage::timesInNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("time"); // empty: none

    QTest::newRow("YYYYMMDD_HHMMSS") << u"REC_20230501_120000_F.MP4"_qs << u"2023-05-01 12:00:00"_qs;
    QTest::newRow("YYYYMMDD-HHMMSS") << u"NO20230501-120000F.MP4"_qs << u"2023-05-01 12:00:00"_qs;
    QTest::newRow("YYYY_MMDD_HHMMSS") << u"2023_0501_120000_000123F.MP4"_qs << u"2023-05-01 12:00:00"_qs;
    QTest::newRow("YYYY-MM-DD_HH-MM-SS") << u"2023-05-01_12-00-00-front.mp4"_qs << u"2023-05-01 12:00:00"_qs;
    QTest::newRow("YYYYMMDDHHMMSS") << u"20230501120000.mp4"_qs << u"2023-05-01 12:00:00"_qs;
    QTest::newRow("no such day") << u"20230231_120000.mp4"_qs << QString();
    QTest::newRow("no such hour") << u"20230501_250000.mp4"_qs << QString();
    QTest::newRow("a longer number") << u"120230501_120000.mp4"_qs << QString();
    QTest::newRow("a counter") << u"FILE0001.MP4"_qs << QString();
    // 20231301 has month 13, so the search goes on to the next time in the name.
    QTest::newRow("the first real time wins") << u"20231301_000000_20230501_120000.mp4"_qs << u"2023-05-01 12:00:00"_qs;
}

void TstFootage::timesInNames()
{
    QFETCH(QString, name);
    QFETCH(QString, time);
    const std::optional<NameTime> found = findTimeInName(name);
    QCOMPARE(bool(found), !time.isEmpty());
    // The found time is compared with a UTC reading of the expected text, like every recorder
    // clock here.
    if (found)
        QCOMPARE(found->clockMs, clock(time.toLatin1().constData()));
}

// Cells are listed row by row, each holding a 1-based camera number or 0 for an empty cell. For
// example, the 2x2 result {2,4,1,3} for interior,front,other,rear puts front and rear on top and
// interior and other below.
void TstFootage::arrangement_data()
{
    QTest::addColumn<QString>("roles"); // the cameras' roles in camera order, by their words
    QTest::addColumn<bool>("carMaker");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("cells");
    QTest::newRow("one camera") << u"front"_qs << false << 1 << 1 << QList<int>{1};
    QTest::newRow("two side by side") << u"front,rear"_qs << false << 2 << 1 << QList<int>{1, 2};
    QTest::newRow("three: 2x2, the last cell empty") << u"front,rear,interior"_qs << false << 2 << 2
                                                      << QList<int>{1, 2, 3, 0};
    QTest::newRow("four by role, not by camera") << u"interior,front,other,rear"_qs << false << 2 << 2
                                                  << QList<int>{2, 4, 1, 3};
    QTest::newRow("five: 3x2") << u"front,rear,interior,left,right"_qs << false << 3 << 2
                               << QList<int>{1, 2, 3, 4, 5, 0};
    // With the car-maker layout, front sits top centre and back below it between the repeaters.
    // The pillars, when present, sit beside the front.
    QTest::newRow("car maker, four: no pillars") << u"front,back,left_repeater,right_repeater"_qs << true << 3 << 2
                                                 << QList<int>{0, 1, 0, 3, 2, 4};
    QTest::newRow("car maker, six as on the car")
        << u"front,back,left_repeater,right_repeater,left_pillar,right_pillar"_qs << true << 3 << 2
        << QList<int>{5, 1, 6, 3, 2, 4};
    // A second front goes to the first free cell, top left, here as camera 2.
    QTest::newRow("car maker, a second front takes a free cell") << u"front,front,back"_qs << true << 3 << 2
                                                                 << QList<int>{2, 1, 0, 0, 3, 0};
}

void TstFootage::arrangement()
{
    QFETCH(QString, roles);
    QFETCH(bool, carMaker);
    QFETCH(int, columns);
    QFETCH(int, rows);
    QFETCH(QList<int>, cells);
    std::vector<CameraRole> cameras;
    for (const QString &word : roles.split(u','))
        cameras.push_back(cameraRoleOfWord(word).value_or(CameraRole::Other));
    const CameraArrangement a = cameraArrangement(cameras, carMaker);
    QCOMPARE(a.columns, columns);
    QCOMPARE(a.rows, rows);
    QCOMPARE(QList<int>(a.cells.begin(), a.cells.end()), cells);
}

QTEST_GUILESS_MAIN(TstFootage)
#include "tst_footage.moc"
