// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/CaptureFiles.h"
#include "catalogue/CardIndex.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/CopyRecording.h"
#include "catalogue/VexaDevice.h"
#include "core/IniFile.h"
#include "export/ClipExport.h"
#include "export/RecordingExport.h"
#include "notes/NotesStore.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"
#include "support/SmallDisk.h"
#include "telemetry/TrackExport.h"

#include <QCryptographicHash>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <cstring>
#include <functional>

using namespace vexa;
using testsupport::SmallDisk;

namespace {

// What a writer said: whether it wrote, and why not.
struct Outcome
{
    bool ok = false;
    QString error;
};

// Gives the SHA-256 of the whole file, or an empty array if the file can't be opened. Even an
// empty file gets a 32-byte hash, so an empty result can only mean the file is missing or
// unreadable.
QByteArray digest(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
}

// The fixed seed 3 gives the same picture on every run. Random pixels compress poorly, so the JPEG
// saved from it is far larger than the room that is left on the disk.
QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate());
    return image;
}

} // namespace

// Every writer of the program on a disk that has no room left, or room for only the start of
// what it writes: the write fails and says the system's reason, nothing half-written stays
// under the final name, and the file that was there before is unchanged.
class TstFullDisk : public QObject
{
    Q_OBJECT
private slots:
    // Builds the one source recording that every row reads: 59 seconds with two cameras and AAC
    // sound, carrying a per-second telemetry file. The catalogue is loaded once and shared by all
    // rows.
    void initTestCase();
    void fullDiskKeepsWhatWasThere_data();
    void fullDiskKeepsWhatWasThere();

private:
    QTemporaryDir m_dir;
    QString m_source;
    // Filled once in initTestCase and only read by the rows afterwards. Record 0 is the source of
    // every writer.
    Catalogue m_catalogue;
    VexaDevice m_device;
};

void TstFullDisk::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_source = m_dir.filePath(u"source/"_qs);
    QVERIFY(QDir().mkpath(m_source + u"INFINITE"_qs));
    // A minute with a fix every second: its GPX fills more than a page of the disk.
    const QString fixes = m_dir.filePath(u"fixes.txt"_qs);
    // The 59 here and in synth below must agree, so that each second of the recording has its fix.
    QVERIFY(testsupport::writeFixedTelemetry(fixes, 59));
    QVERIFY(testsupport::synth(m_source + u"INFINITE/20151023_081500_NF.vexa"_qs, 59, 2, u"aac"_qs,
                               {u"--fps"_qs, u"10"_qs, u"--telemetry"_qs, fixes}));
    loadCatalogue(chooseSource(m_source), m_device, m_catalogue);
    QCOMPARE(m_catalogue.count(), 1);
}

void TstFullDisk::fullDiskKeepsWhatWasThere_data()
{
    QTest::addColumn<QString>("target"); // the file that was there before, in the disk's root
    QTest::addColumn<QString>("reason"); // what the failure says
    QTest::addColumn<qint64>("room");    // bytes left free: the first writes fit, a later one fails
    // The system's own text for ENOSPC in the local encoding, so the expected reason follows the
    // locale. The clip rows expect a fixed English phrase instead, and the memo and index rows
    // expect "full". All of these are matched case-insensitively as substrings at the end of the
    // test.
    const QString noSpace = QString::fromLocal8Bit(std::strerror(ENOSPC));
    QTest::newRow("capture") << u"20151023_081500_front.jpg"_qs << noSpace << qint64(0);
    QTest::newRow("report pdf") << u"report.pdf"_qs << noSpace << qint64(0);
    QTest::newRow("gpx") << u"track.gpx"_qs << noSpace << qint64(0);
    QTest::newRow("csv") << u"track.csv"_qs << noSpace << qint64(0);
    QTest::newRow("copy") << u"copy.avi"_qs << noSpace << qint64(0);
    QTest::newRow("trip") << u"trip.avi"_qs << noSpace << qint64(0);
    QTest::newRow("clip") << u"clip.mp4"_qs << u"No space left"_qs << qint64(0);
    QTest::newRow("settings") << u"vexa-player.ini"_qs << noSpace << qint64(0);
    // These two writers make their own earlier file in the test body, not ten thousand plain
    // bytes.
    QTest::newRow("memo") << u"info"_qs << u"full"_qs << qint64(0);
    QTest::newRow("index") << u"card-index.sqlite"_qs << u"full"_qs << qint64(0);
    // Room for the start: the disk fills up in the middle of the file, behind a buffer.
    QTest::newRow("gpx, later write") << u"track.gpx"_qs << noSpace << qint64(4096);
    // 64 << 10 is 65536 bytes free. Each of the recordings below is larger than that, so the disk
    // fills partway through.
    QTest::newRow("copy, later write") << u"copy.avi"_qs << noSpace << qint64(64 << 10);
    QTest::newRow("trip, later write") << u"trip.avi"_qs << noSpace << qint64(64 << 10);
    QTest::newRow("clip, later write") << u"clip.mp4"_qs << u"No space left"_qs << qint64(64 << 10);
}

void TstFullDisk::fullDiskKeepsWhatWasThere()
{
    QFETCH(QString, target);
    QFETCH(QString, reason);
    QFETCH(qint64, room);
    // Each row gets a fresh tmpfs of 4 << 20 = 4 MiB, so what one row leaves behind can't affect
    // the next.
    SmallDisk disk(4 << 20);
    if (!disk.mounted())
        QSKIP("no tmpfs can be mounted here");
    const QString path = disk.filePath(target);
    const RecordingRecord &record = m_catalogue.record(0);
    const double key = record.key;
    QStringList before;
    std::function<Outcome()> write;
    // Keeps the data tag up to its first comma, so "gpx, later write" chooses the same writer as
    // "gpx".
    const QString row = QString::fromLatin1(QTest::currentDataTag()).section(u',', 0, 0);

    // What was there: a file of the writer's own kind where it can be made here, else bytes.
    if (row == u"memo") {
        NotesStore notes;
        // The memo of this recording is saved through the store itself, so the earlier file has
        // the store's own layout.
        notes.loadNotes(disk.path() + u'/', key, 4);
        QVERIFY(notes.saveMemo(u"the memo written before"_qs));
        notes.closeNotes();
        write = [&] {
            NotesStore again;
            again.loadNotes(disk.path() + u'/', key, 4);
            Outcome o;
            // 200000 characters is more than the room that is left. The error comes from
            // lastError, because saveMemo gives only a bool.
            o.ok = again.saveMemo(QString(200000, u'm'));
            o.error = again.lastError();
            again.closeNotes();
            return o;
        };
    } else if (row == u"index") {
        {
            CardIndex earlier(path);
            QString error;
            QVERIFY(earlier.open(&error));
        }
        write = [&] {
            CardIndex index(path);
            std::vector<IndexedRecording> out;
            const IndexReport report = index.update(u"folder:test"_qs, m_catalogue.records(),
                                                    sourceOpener(chooseSource(m_source), {}), &out);
            // The answer stands whole; only keeping it failed.
            if (out.size() != 1)
                qWarning("the index answered %d recordings", int(out.size()));
            // Success requires both no failed writes and nothing in notKept. The reason is the
            // store's error followed by the notKept text.
            return Outcome{report.failedWrites == 0 && report.notKept.isEmpty(),
                           report.storeError + report.notKept};
        };
    } else {
        // Every other row starts from 10000 bytes of 'e'. The QFile closes at the end of the
        // block, before the digest reads the file.
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write(QByteArray(10000, 'e'));
    }
    // Taken after the earlier file exists and before the disk is filled. Any temporary file the
    // writer leaves behind therefore shows up as an extra name.
    before = disk.names();
    const QByteArray earlierBytes = digest(path);
    QVERIFY(!earlierBytes.isEmpty());

    if (row == u"capture") {
        write = [&] {
            const capture::Result r = capture::save(disk.path() + u'/', QDateTime(QDate(2015, 10, 23), QTime(8, 15)),
                                                    noise(320, 240), QImage());
            // A capture counts as written only if it names at least one written file.
            return Outcome{!r.written.isEmpty(), r.error};
        };
    } else if (row == u"report pdf") {
        write = [&] {
            Outcome o;
            // 200000 bytes is several times the 65536 bytes that the largest room leaves free.
            o.ok = writeFileCompletely(path, QByteArray(200000, 'p'), &o.error);
            return o;
        };
    } else if (row == u"gpx" || row == u"csv") {
        write = [&] {
            Outcome o;
            o.ok = exportRecordingTrack(Recording(record, {m_source, {}}),
                                        row == u"gpx" ? TrackFormat::Gpx : TrackFormat::Csv, path, SpeedUnit::Kmh,
                                        &o.error);
            return o;
        };
    } else if (row == u"copy") {
        write = [&] {
            const std::unique_ptr<CopySource> source = Recording(record, {m_source, {}}).copySource();
            const CopyResult r = copyRecording(*source, path);
            return Outcome{r.ok(), r.error};
        };
    } else if (row == u"trip") {
        write = [&] {
            const TripResult r = exportTrip(m_catalogue, {0}, {m_source, {}}, path);
            return Outcome{r.ok(), r.error};
        };
    } else if (row == u"clip") {
        write = [&] {
            ClipRequest request;
            request.range = {0, 0, 3000};
            request.target = path;
            const TripResult r = exportClip(m_catalogue, request, {m_source, {}});
            return Outcome{r.ok(), r.error};
        };
    } else if (row == u"settings") {
        write = [&] {
            Outcome o;
            // The handler is static. It is cleared right after the write because it refers to o,
            // which is local to this lambda.
            IniFile::setWriteFailureHandler([&o](const QString &, const QString &why) { o.error = why; });
            // The 50000-character value makes the settings file too big for the room that is left.
            o.ok = IniFile(path).setValue(u"SYSTEM"_qs, u"DIR"_qs, u"/media/card/"_qs + QString(50000, u'd'));
            IniFile::setWriteFailureHandler({});
            return o;
        };
    }
    // An unknown data tag leaves write empty and fails here, so a row can't pass without running a
    // writer.
    QVERIFY(write);

    // The disk is filled only after the earlier file and the names list exist, so these are taken
    // while there is still room.
    QVERIFY(disk.fill(room));
    const Outcome outcome = write();
    // On an unexpected success the message shows whatever the writer said.
    QVERIFY2(!outcome.ok, qPrintable(outcome.error));
    QVERIFY2(outcome.error.contains(reason, Qt::CaseInsensitive), qPrintable(outcome.error));
    // Nothing lost, nothing left behind.
    QCOMPARE(digest(path), earlierBytes);
    // The names must match exactly, so a temporary or partial file left under any name fails the
    // row.
    QCOMPARE(disk.names(), before);
}

int main(int argc, char **argv)
{
    // GStreamer is set up before Qt and QTest read the arguments, and gst_init takes out the
    // options it knows.
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    TstFullDisk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_fulldisk.moc"
