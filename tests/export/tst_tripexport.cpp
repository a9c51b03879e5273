// SPDX-License-Identifier: GPL-3.0-or-later
#include "devconfig/SetupFile.h"
#include "export/TripWriter.h"
#include "playback/Player.h"
#include "playback/TestFrameSink.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;

// Trips and track files through vexa-tool, over a folder of three recordings that continue one
// drive (and a fourth that starts too late to join), and over a card image holding them.
class TstTripExport : public QObject
{
    Q_OBJECT
private slots:
    // Makes four 3-second recordings with two cameras each. The first three start 3 s apart and so
    // continue one drive, while the fourth starts at 15:30, too late to join. Each route offset
    // moves on by the length of a recording. The trip is built from the middle recording, so the
    // tool must gather both its earlier and its later neighbour; the summary line confirms 3 × 3 s
    // = 9 s.
    void initTestCase();
    void listsTheTrip();
    void tripFile();
    void tripPlaysToTheEnd();
    void ffmpegDecodesTheTrip();
    void telemetryMovesOn();
    void tripTrack();
    void unwritableFolderLeavesNothing();
    void recordingsThatDoNotFitAreRefused();
    void exportFromCardAndFolderAgree_data();
    void exportFromCardAndFolderAgree();

private:
    QStringList telemetryLines(const QString &recording);

    QTemporaryDir m_dir;
    QString m_folder;
    QString m_card;
    QString m_trip;
    QString m_tripGpx;
    QStringList m_names;
    // The per-recording figures that the expected counts below are built from: 3 recordings × 3 s
    // × 30 fps = 270 frames per camera.
    static constexpr int kSeconds = 3;
    static constexpr int kFps = 30;
};

void TstTripExport::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_folder = m_dir.filePath(u"folder"_qs);
    QVERIFY(QDir().mkpath(m_folder));
    m_names = QStringList{u"20151023_081500_NF.vexa"_qs, u"20151023_081503_NF.vexa"_qs, u"20151023_081506_NF.vexa"_qs,
                          u"20151023_081530_NF.vexa"_qs};
    for (int i = 0; i < m_names.size(); ++i) {
        QVERIFY(testsupport::synth(QDir(m_folder).filePath(m_names[i]), kSeconds, 2, u"aac"_qs,
                                   {u"--fps"_qs, QString::number(kFps), u"--route-offset"_qs,
                                    QString::number(60 + i * kSeconds)}));
    }
    m_trip = m_dir.filePath(u"trip.avi"_qs);
    m_tripGpx = m_dir.filePath(u"trip.gpx"_qs);
    QByteArray out, err;
    // The trip and its GPX are written once here. The later tests only read them.
    QCOMPARE(testsupport::runTool({u"trip"_qs, m_folder, m_names[1], m_trip, u"--gpx"_qs, m_tripGpx}, &out, &err), 0);
    QVERIFY2(out.startsWith("3 recordings, 9.000 s"), out.constData());

    // The same recordings on a card image beside a "setup.xml" of another offset.
    const QString cardFolder = m_dir.filePath(u"card"_qs);
    QVERIFY(QDir().mkpath(cardFolder));
    m_card = cardFolder;
    SetupRecord setup;
    // GMT = 1 differs from the nine-hour default used for the folder, so the card export shows
    // different UTC times.
    setup.GMT = 1;
    QVERIFY(writeSetupFile(setup, QDir(cardFolder).filePath(u"setup.xml"_qs)));
    const QString image = QDir(cardFolder).filePath(u"card.img"_qs);
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, image, u"--size"_qs, u"64"_qs}), 0);
    for (const QString &name : m_names) {
        // The --name option keeps the folder's file names on the card, so a recording can be
        // matched by name in both places.
        QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, QDir(m_folder).filePath(name),
                                       u"--name"_qs, name}),
                 0);
    }
}

// Returns an empty list when the tool fails, so value() in the callers yields empty strings and
// the comparisons fail.
QStringList TstTripExport::telemetryLines(const QString &recording)
{
    QByteArray out;
    if (testsupport::runTool({u"telemetry"_qs, recording}, &out) != 0)
        return {};
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

void TstTripExport::listsTheTrip()
{
    QByteArray out;
    // Starting from the third recording lists the first three. Each line is an id, a tab and a
    // name, and section keeps everything from the name on.
    QCOMPARE(testsupport::runTool({u"trip"_qs, m_folder, m_names[2], u"--list"_qs}, &out), 0);
    QStringList names;
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
        names << line.section(u'\t', 1);
    QCOMPARE(names, m_names.mid(0, 3));
    QCOMPARE(testsupport::runTool({u"trip"_qs, m_folder, m_names[3], u"--list"_qs}, &out), 0);
    // The late fourth recording forms a trip of its own, which is one line.
    QCOMPARE(QString::fromUtf8(out).count(u'\n'), 1);
}

void TstTripExport::tripFile()
{
    QByteArray out;
    QCOMPARE(testsupport::runTool({u"record"_qs, u"info"_qs, m_trip}, &out), 0);
    const QString info = QString::fromUtf8(out);
    QVERIFY2(info.contains(u"160x120"_qs), qPrintable(info));
    // ffprobe: both cameras and the sound, and camera 1 lasts the three recordings.
    QProcess probe;
    // With csv=p=0 each stream prints codec_type, duration and nb_frames, giving
    // "video,9.000000,270" for each camera.
    probe.start(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs, u"stream=codec_type,nb_frames,duration"_qs, u"-of"_qs,
                                 u"csv=p=0"_qs, m_trip});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    // Any decoder complaint, even when the exit code is 0, fails the test.
    QCOMPARE(probe.readAllStandardError(), QByteArray());
    const QStringList streams = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(streams.size(), 3);
    QCOMPARE(streams[0].trimmed(), u"video,9.000000,%1"_qs.arg(3 * kSeconds * kFps));
    QCOMPARE(streams[1].trimmed(), u"video,9.000000,%1"_qs.arg(3 * kSeconds * kFps));
    // The sound of each recording stops short of its pictures by less than one AAC frame (64 ms
    // here); the joins are filled, so the whole trip is short by less than one frame too, and
    // never longer.
    QVERIFY(streams[2].startsWith(u"audio,"_qs));
    const double sound = streams[2].section(u',', 1, 1).toDouble();
    // With the 64 ms bound this means 8.936 < sound ≤ 9.0.
    QVERIFY2(sound > 9.0 - 0.064 && sound <= 9.0, qPrintable(streams[2]));
}

void TstTripExport::tripPlaysToTheEnd()
{
    TestFrameSink view1, view2;
    Player player;
    player.setUp(4, &view1, &view2);
    QVERIFY(player.open(m_trip, nullptr, -1));
    GraphContext *g = player.graph();
    QCOMPARE(g->channelCount(), 2);
    // Within one frame of the three recordings together (100-ns units).
    const qint64 sum = 3LL * kSeconds * 10000000;
    QVERIFY2(qAbs(g->duration() - sum) <= 10000000 / kFps, qPrintable(QString::number(g->duration())));
    QSignalSpy ended(&player, &Player::endOfStream);
    QSignalSpy errors(&player, &Player::errorOccurred);
    // Playing at twice the speed lets the 9-second trip end well inside the 30-second wait.
    player.setRate(2.0);
    QCOMPARE(g->run(), GraphContext::kOk);
    QVERIFY(ended.wait(30000));
    QCOMPARE(errors.count(), 0);
    // At the end of the stream the position must reach the full duration, not stop short of it.
    QCOMPARE(g->currentPosition(), g->duration());
    QVERIFY(!view1.currentFrame().isNull());
    QVERIFY(!view2.currentFrame().isNull());
}

void TstTripExport::ffmpegDecodesTheTrip()
{
    QProcess ffmpeg;
    // "-map 0" decodes every stream into the null muxer, so a broken join in any stream shows up
    // on stderr.
    ffmpeg.start(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, m_trip, u"-map"_qs, u"0"_qs, u"-f"_qs, u"null"_qs, u"-"_qs});
    QVERIFY(ffmpeg.waitForFinished(120000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QCOMPARE(ffmpeg.readAllStandardError(), QByteArray());
}

void TstTripExport::telemetryMovesOn()
{
    // Each second of the trip is that second of the recording it came from.
    const QStringList trip = telemetryLines(m_trip);
    // The first line gives the trip's length, L = 9.
    QCOMPARE(trip.value(0), u"L=%1"_qs.arg(3 * kSeconds));
    for (int part = 0; part < 3; ++part) {
        const QStringList lines = telemetryLines(QDir(m_folder).filePath(m_names[part]));
        QVERIFY(lines.size() >= 4 + kSeconds);
        for (int s = 0; s < kSeconds; ++s) {
            // Everything after the first space-separated field is compared.
            const QString expected = lines[4 + s].section(u' ', 1);
            QCOMPARE(trip.value(4 + part * kSeconds + s).section(u' ', 1), expected);
        }
    }
}

void TstTripExport::tripTrack()
{
    QFile gpx(m_tripGpx);
    QVERIFY(gpx.open(QIODevice::ReadOnly));
    const QByteArray track = gpx.readAll();
    // The recorder's clock 08:15:00 at its default offset of nine hours.
    QVERIFY(track.contains("<time>2015-10-22T23:15:00Z</time>"));
    // There are more than six points, and the last one is at 23:15:08, the ninth second of the
    // trip.
    QVERIFY(track.count("<trkpt ") > 2 * kSeconds);
    QVERIFY(track.contains("T23:15:08Z</time>"));
}

void TstTripExport::unwritableFolderLeavesNothing()
{
    // Root writes anywhere; a folder that is really a file stops everyone.
    const QString blocker = m_dir.filePath(u"blocker"_qs);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    const QStringList before = QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QByteArray err;
    // The tool must exit with 1, print a reason and leave the folder and the blocker (still 0
    // bytes) as they were.
    QCOMPARE(testsupport::runTool({u"trip"_qs, m_folder, m_names[0], blocker + u"/trip.avi"_qs}, nullptr, &err), 1);
    QVERIFY(!err.isEmpty());
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    QCOMPARE(QFileInfo(blocker).size(), 0);
}

void TstTripExport::recordingsThatDoNotFitAreRefused()
{
    // One camera after two: the trip cannot hold both.
    const QString single = m_dir.filePath(u"single.vexa"_qs);
    // This recording has two seconds and one camera, while the folder's recordings have two
    // cameras.
    QVERIFY(testsupport::synth(single, 2, 1, u"aac"_qs));
    std::vector<std::shared_ptr<rec::ByteSource>> parts;
    for (const QString &path : {QDir(m_folder).filePath(m_names[0]), single}) {
        std::string error;
        parts.push_back(rec::FileByteSource::open(QFile::encodeName(path).toStdString(), &error));
        QVERIFY(parts.back());
    }
    const QString target = m_dir.filePath(u"mixed.avi"_qs);
    const TripResult result = writeTrip(parts, target);
    // The mismatch is reported as a source failure, and no target file is made.
    QCOMPARE(result.status, TripStatus::SourceFailed);
    QVERIFY(!result.error.isEmpty());
    QVERIFY(!QFileInfo::exists(target));
}

void TstTripExport::exportFromCardAndFolderAgree_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("gpx") << u"--gpx"_qs;
    QTest::newRow("csv") << u"--csv"_qs;
}

void TstTripExport::exportFromCardAndFolderAgree()
{
    QFETCH(QString, option);
    // The recording's file id on the card, as the trip lists it.
    QByteArray out;
    // Finds the card's id for the second recording from the line that ends with its name.
    QCOMPARE(testsupport::runTool({u"trip"_qs, m_card, m_names[1], u"--list"_qs}, &out), 0);
    QString cardId;
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.endsWith(m_names[1]))
            cardId = line.section(u'\t', 0, 0);
    }
    QVERIFY(cardId.toInt() >= 0);
    const QString fromFolder = m_dir.filePath(u"folder-export"_qs), fromCard = m_dir.filePath(u"card-export"_qs);
    QCOMPARE(testsupport::runTool({u"export"_qs, m_folder, m_names[1], option, fromFolder}), 0);
    QCOMPARE(testsupport::runTool({u"export"_qs, m_card, cardId, option, fromCard}), 0);
    QFile a(fromFolder), b(fromCard);
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    QString folderText = QString::fromUtf8(a.readAll()), cardText = QString::fromUtf8(b.readAll());
    // Without a "setup.xml" the recorder's offset is nine hours; the card's says one.
    QVERIFY(folderText.contains(u"2015-10-22T23:15:03Z"_qs));
    QVERIFY(cardText.contains(u"2015-10-23T07:15:03Z"_qs));
    // Every timestamp is replaced by "T", so after that the only thing the two exports may differ
    // in is their times.
    const QRegularExpression time(u"\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ"_qs);
    folderText.replace(time, u"T"_qs);
    cardText.replace(time, u"T"_qs);
    QVERIFY(folderText.count(u'\n') > kSeconds);
    QCOMPARE(cardText, folderText);
    // Exporting a recording that isn't in the folder exits with 1.
    QCOMPARE(testsupport::runTool({u"export"_qs, m_folder, u"20990101_000000_NF.vexa"_qs, option, fromFolder}), 1);
}

int main(int argc, char **argv)
{
    // GStreamer is set up before QTest parses the arguments, because the player test and the tool
    // runs depend on it.
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    TstTripExport t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_tripexport.moc"
