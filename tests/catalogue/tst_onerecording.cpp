// SPDX-License-Identifier: GPL-3.0-or-later
// One recording type, whatever made the recording: a Vexa recording on the card or in a PC
// folder, and another recorder's camera files with a sidecar, answer the same questions.
#include "CopyTestSupport.h"

#include "catalogue/CopyRecording.h"
#include "catalogue/Recording.h"
#include "catalogue/VexaDevice.h"
#include "streamsource/ByteSource.h"
#include "vexa/zu_vexa.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

using namespace vexa;
using namespace copytest;

namespace {

// The card recording is an event and the PC one a normal recording, two minutes apart.
const QString kCardName = QStringLiteral("20150723_143005_EF.vexa");
const QString kPcName = QStringLiteral("20150723_143205_NF.vexa");

} // namespace

class TestRecording : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The path of the card image built in initTestCase, which m_device keeps open for all rows.
    QString m_image;
    // The file ids makeCard reports for the files it wrote; the card rows use the first one.
    QList<int> m_ids;
    VexaDevice m_device;

    // The PC folder, with its trailing slash, used as the source root for the folder and camera
    // rows.
    QString pc() const { return m_dir.filePath(QStringLiteral("pc/")); }

    // The record of a row, and what its source gives.
    Recording recordingOf(const QString &row)
    {
        // Both card rows share the card file. Only "card" gets the open device's handle, so "card
        // not open" has no device to read from.
        if (row.startsWith(u"card")) {
            std::optional<RecordingEntry> d = parseRecordingName(kCardName);
            d->fileId = m_ids[0];
            return Recording(RecordingRecord::fromDescriptor(*d), {pc(), row == u"card" ? m_device.handle() : nullptr});
        }
        if (row == u"pc file") {
            // A PC recording is a Vexa name with no card id (-1) plus the folder it sits in.
            std::optional<RecordingEntry> d = parseRecordingName(kPcName);
            d->fileId = -1;
            d->folder = QStringLiteral("EVENT");
            return Recording(RecordingRecord::fromDescriptor(*d), {pc()});
        }
        // Any other row is another recorder's footage under Record/: a front file at offset 0, a
        // rear file 1500 later and a GPS sidecar.
        auto footage = std::make_shared<Footage>();
        footage->cameras = {{CameraRole::Front, u"F"_qs, u"Record/20240517_143000_NF.mp4"_qs, 0},
                            {CameraRole::Rear, u"R"_qs, u"Record/20240517_143000_NR.mp4"_qs, 1500}};
        footage->sidecars = {u"Record/20240517_143000_N.gps"_qs};
        RecordingRecord record;
        record.folder = u"Record/"_qs;
        record.baseName = u"20240517_143000_NF"_qs;
        record.extension = u".mp4"_qs;
        record.fileId = -1;
        const int start[] = {0, 30, 14, 17, 5, 2024}; // second, minute, hour, day, month, year
        std::copy(std::begin(start), std::end(start), record.time);
        record.footage = footage;
        // The third value, 180, sets the recorder's clock against UTC: the 14:30 start gives 11:30
        // UTC, as startInUtcFollowsTheRecordersClock checks.
        return Recording(record, {pc(), {}, 180});
    }

private slots:
    void initTestCase()
    {
        Zu_Vexa_Start();
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("card.img"));
        // The card holds one 3000-byte EVENT file, and its id goes into m_ids.
        QVERIFY(makeCard(m_image, {{"EVENT", kCardName, bytes(3000)}}, &m_ids));
        QVERIFY(m_device.open(m_image));
        QDir().mkpath(pc() + u"EVENT"_qs);
        QDir().mkpath(pc() + u"Record"_qs);
        // Every PC file, meaning the Vexa one plus the camera and sidecar files, gets 2000 bytes
        // of content.
        for (const QString &name : {u"EVENT/"_qs + kPcName, u"Record/20240517_143000_NF.mp4"_qs,
                                    u"Record/20240517_143000_NR.mp4"_qs, u"Record/20240517_143000_N.gps"_qs}) {
            QFile f(pc() + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes(2000));
        }
    }
    void cleanupTestCase()
    {
        m_device.close();
        Zu_Vexa_Stop();
    }

    // For each row: whether its source can be reached, which files open, the copy targets, how
    // many camera files it owns and the start of its place key.
    void answersWhateverMadeIt_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QStringList>("files");    // openFiles: name, or "-name" when it does not open
        QTest::addColumn<QStringList>("copied");   // copyFiles' targets' names
        QTest::addColumn<int>("ownCameraFiles");
        QTest::addColumn<QString>("placeKey");    // its start, as the card index has kept it
        QTest::newRow("card") << u"card"_qs << true << QStringList{kCardName} << QStringList{u"copy.avi"_qs} << 0
                              << u"card:"_qs;
        QTest::newRow("card not open") << u"card not open"_qs << false << QStringList{u"-"_qs + kCardName}
                                       << QStringList{u"copy.avi"_qs} << 0 << u"card:"_qs;
        QTest::newRow("pc file") << u"pc file"_qs << true << QStringList{kPcName} << QStringList{u"copy.avi"_qs} << 0
                                 << u"pc:EVENT/@"_qs;
        QTest::newRow("camera files") << u"camera files"_qs << true
                                      << QStringList{u"20240517_143000_NF.mp4"_qs, u"20240517_143000_NR.mp4"_qs}
                                      << QStringList{u"copy.avi"_qs, u"20240517_143000_NR.mp4"_qs,
                                                     u"20240517_143000_N.gps"_qs}
                                      << 2 << u"footage:Record/@"_qs;
    }
    void answersWhateverMadeIt()
    {
        QFETCH(QString, row);
        QFETCH(bool, reachable);
        QFETCH(QStringList, files);
        QFETCH(QStringList, copied);
        QFETCH(int, ownCameraFiles);
        QFETCH(QString, placeKey);
        const Recording recording = recordingOf(row);
        QCOMPARE(recording.reachable(), reachable);

        QStringList opened;
        for (const Recording::OpenedFile &f : recording.openFiles())
            opened << (f.bytes ? f.name : u"-"_qs + f.name);
        QCOMPARE(opened, files);
        // Only a reachable recording has to give a copy source.
        if (reachable)
            QVERIFY(recording.copySource());

        QStringList targets;
        for (const CopyFile &f : recording.copyFiles(m_dir.filePath(u"out/copy.avi"_qs))) {
            QCOMPARE(QFileInfo(f.target).dir().dirName(), u"out"_qs); // nothing leads the copy elsewhere
            // The main file takes the chosen target name, while the rear file and the sidecar keep
            // their own names beside it.
            targets << QFileInfo(f.target).fileName();
        }
        QCOMPARE(targets, copied);

        // A Vexa recording owns no camera files; camera footage owns one per camera.
        const std::vector<CameraInput> cameras = recording.cameraFiles();
        QCOMPARE(int(cameras.size()), ownCameraFiles);
        if (ownCameraFiles > 1) {
            // The rear offset of 1500 in the footage comes out as 1 500 000 000 ns, so that offset
            // is in milliseconds.
            QCOMPARE(cameras[1].offsetNs, qint64(1'500'000'000));
            QCOMPARE(recording.camera(1).path, pc() + u"Record/20240517_143000_NR.mp4"_qs);
            // Only two cameras exist, so index 2 gives a null camera.
            QVERIFY(recording.camera(2).isNull());
        } else {
            // Every camera of a Vexa recording is a stream of its one file.
            QCOMPARE(recording.camera(1).stream, 1);
            QCOMPARE(recording.camera(1).ownFile, false);
        }
        // On failure the message prints the actual key.
        QVERIFY2(recording.placeKey().startsWith(placeKey), qPrintable(recording.placeKey()));
    }

    // Another recorder's start is on its own clock; its UTC follows the clock the source was given.
    void startInUtcFollowsTheRecordersClock()
    {
        const Recording recording = recordingOf(u"camera files"_qs);
        QCOMPARE(recording.startClock(), QDateTime(QDate(2024, 5, 17), QTime(14, 30, 0), Qt::UTC));
        QCOMPARE(recording.startUtc(), QDateTime(QDate(2024, 5, 17), QTime(11, 30, 0), Qt::UTC));
    }
};

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_onerecording.moc"
