// SPDX-License-Identifier: GPL-3.0-or-later
// The footage folders vexa-tool writes, one row per family: listed as that family, and read by
// readers that are not ours (ffprobe and ffmpeg for the camera files, gpsbabel for the sidecars).
#include "catalogue/CatalogueLoader.h"
#include "catalogue/Footage.h"
#include "catalogue/VexaDevice.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cmath>

using namespace vexa;

namespace {

constexpr int kSeconds = 3;
constexpr int kRecordings = 2;
constexpr double kBrakeAt = 3;
constexpr double kKmhPerMs = 3.6;

// Runs a program and returns its standard output. If the program doesn't finish within 60 s,
// crashes or exits non-zero, it warns with the program's stderr and returns an empty array, so
// callers get no data rather than an error.
QByteArray run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return {};
    }
    return p.readAllStandardOutput();
}

// ffprobe's streams of a file, each with the file's creation time.
QList<QMap<QString, QString>> probe(const QString &path)
{
    // Asks ffprobe, as JSON, only for each stream's type, codec, size and duration, plus the
    // container's creation_time tag.
    const QJsonObject out = QJsonDocument::fromJson(run(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs,
                                                                        u"stream=codec_type,codec_name,width,height,duration:format_tags=creation_time"_qs,
                                                                        u"-of"_qs, u"json"_qs, path}))
                                .object();
    // The creation time is a container tag, not a stream field, so it is read once and copied into
    // every stream's map. It stays empty when the container carries none, as in the MPEG-TS row.
    const QString created = out.value(u"format"_qs).toObject().value(u"tags"_qs).toObject().value(u"creation_time"_qs).toString();
    QList<QMap<QString, QString>> streams;
    for (const QJsonValue &stream : out.value(u"streams"_qs).toArray()) {
        QMap<QString, QString> fields{{u"creation_time"_qs, created}};
        const QJsonObject o = stream.toObject();
        for (auto it = o.begin(); it != o.end(); ++it)
            fields.insert(it.key(), it.value().isDouble() ? QString::number(it.value().toDouble()) : it.value().toString());
        streams << fields;
    }
    return streams;
}

// The first picture in grey, as ffmpeg decodes it.
QByteArray firstPicture(const QString &path)
{
    // Decodes one frame as 8-bit grey raw video to stdout, so a 160×120 picture comes back as
    // exactly 19200 bytes, one per pixel.
    return run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, path, u"-frames:v"_qs, u"1"_qs, u"-f"_qs, u"rawvideo"_qs,
                              u"-pix_fmt"_qs, u"gray"_qs, u"-"_qs});
}

// One position as read from gpsbabel's CSV output.
struct Fix
{
    double latitude = 0;
    double longitude = 0;
    double speed = -1; // m/s; -1 when the file has none
    QString time;      // hh:mm:ss UTC
};

// gpsbabel's reading of a track file.
QList<Fix> babel(const QString &format, const QString &path)
{
    // -t reads tracks, and unicsv with time and speed fields goes to stdout. The first line is a
    // header, and columns are found by name because their order is not fixed.
    const QByteArray csv = run(u"gpsbabel"_qs, {u"-t"_qs, u"-i"_qs, format, u"-f"_qs, path, u"-o"_qs,
                                                u"unicsv,fields=time+speed"_qs, u"-F"_qs, u"-"_qs});
    QList<Fix> fixes;
    const QList<QByteArray> lines = csv.split('\n');
    if (lines.isEmpty())
        return fixes;
    const QList<QByteArray> header = lines.first().trimmed().split(',');
    for (const QByteArray &line : lines.mid(1)) {
        const QList<QByteArray> f = line.trimmed().split(',');
        // A line whose field count differs from the header's is skipped, including the empty piece
        // after the final newline.
        if (f.size() != header.size())
            continue;
        Fix fix;
        fix.latitude = f[header.indexOf("Latitude")].toDouble();
        fix.longitude = f[header.indexOf("Longitude")].toDouble();
        // Speed is set only when the column exists and the cell is non-empty, so a track without
        // speeds keeps -1.
        if (header.contains("Speed") && !f[header.indexOf("Speed")].isEmpty())
            fix.speed = f[header.indexOf("Speed")].toDouble();
        fix.time = QString::fromLatin1(f[header.indexOf("Time")]);
        fixes << fix;
    }
    return fixes;
}

} // namespace

// Each test slot runs vexa-tool into its own subfolder of one shared temporary directory, loads
// that folder through the catalogue, and checks the listing against what external readers make of
// the files.
class TstFootageFixtures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void families_data();
    void families();
    void sidecars();
    void carMakerEvent();

private:
    // Created with the object; QTemporaryDir removes it and everything the tests wrote when the
    // object is destroyed.
    QTemporaryDir m_dir;
};

// Stops the whole run early when the scratch directory couldn't be made or the tool isn't an
// executable file.
void TstFootageFixtures::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(testsupport::toolPath()).isExecutable());
}

void TstFootageFixtures::families_data()
{
    QTest::addColumn<QStringList>("args");    // after "footage FAMILY DIR"
    QTest::addColumn<QString>("family");
    QTest::addColumn<QStringList>("cameras"); // labels@offset of each recording
    // Expected kindClass of every recording, stored as int so it can be compared with
    // int(r.kindClass).
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("codec");       // as ffprobe names it
    QTest::addColumn<bool>("header");         // the movie header carries the recorder's clock

    QTest::newRow("time-kind-camera") << QStringList{u"--kind"_qs, u"parking"_qs} << u"time-kind-camera"_qs
                                      << QStringList{u"front@0"_qs, u"rear@0"_qs} << int(KindMotion) << u"h264"_qs << true;
    // The tool is given --offset-ms 1500, yet the listing is expected as rear@1000. The
    // creation-time check below adds the listed offset, not 1500.
    QTest::newRow("chipset, HEVC, counters, the rear 1.5 s late")
        << QStringList{u"--codec"_qs, u"h265"_qs, u"--counter"_qs, u"--offset-ms"_qs, u"1500"_qs, u"--kind"_qs, u"locked"_qs}
        << u"chipset"_qs << QStringList{u"front@0"_qs, u"rear@1000"_qs} << int(KindEvent) << u"hevc"_qs << true;
    QTest::newRow("car-maker") << QStringList{u"--kind"_qs, u"sentry"_qs} << u"car-maker"_qs
                               << QStringList{u"front@0"_qs, u"back@0"_qs, u"left_repeater@0"_qs, u"right_repeater@0"_qs}
                               << int(KindEvent) << u"h264"_qs << true;
    // Cameras are passed as front,rear,interior, but the listing is expected to label the second
    // one back.
    QTest::newRow("prefix") << QStringList{u"--cameras"_qs, u"front,rear,interior"_qs, u"--kind"_qs, u"timelapse"_qs}
                            << u"prefix"_qs << QStringList{u"front@0"_qs, u"back@0"_qs, u"interior@0"_qs}
                            << int(KindMotion) << u"h264"_qs << true;
    QTest::newRow("folder-kind: the start from the movie header")
        << QStringList{u"--kind"_qs, u"saved"_qs} << u"folder-kind"_qs << QStringList{u"front@0"_qs} << int(KindEvent)
        << u"h264"_qs << true;
    // No --kind is passed, and header is false, so the creation-time check is skipped for this
    // row.
    QTest::newRow("other, MPEG-TS") << QStringList{u"--container"_qs, u"ts"_qs} << u"other"_qs
                                    << QStringList{u"front@0"_qs, u"rear@0"_qs} << int(KindNormal) << u"h264"_qs << false;
    QTest::newRow("other, MOV, HEVC") << QStringList{u"--container"_qs, u"mov"_qs, u"--codec"_qs, u"h265"_qs, u"--kind"_qs,
                                                     u"manual"_qs}
                                      << u"other"_qs << QStringList{u"front@0"_qs, u"rear@0"_qs} << int(KindEvent)
                                      << u"hevc"_qs << true;
}

void TstFootageFixtures::families()
{
    QFETCH(QStringList, args);
    QFETCH(QString, family);
    QFETCH(QStringList, cameras);
    QFETCH(int, kind);
    QFETCH(QString, codec);
    QFETCH(bool, header);

    // Each row gets its own folder named from its data tag, with every run of non-alphanumerics
    // turned into '-'; "other, MPEG-TS" becomes "other-MPEG-TS".
    const QString dir = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QRegularExpression(u"[^a-zA-Z0-9]+"_qs), u"-"_qs));
    QByteArray err;
    // The command line is "footage FAMILY DIR --recordings 2 --seconds 3" followed by the row's
    // args. The tool must exit 0 and write nothing to stderr.
    QCOMPARE(testsupport::runTool(QStringList{u"footage"_qs, family, dir, u"--recordings"_qs, QString::number(kRecordings),
                                              u"--seconds"_qs, QString::number(kSeconds)} + args, nullptr, &err), 0);
    QCOMPARE(err, QByteArray());

    VexaDevice device;
    Catalogue catalogue;
    // source.sourcePath is also the base that footageFilePath resolves each camera file against
    // below.
    const SourceChoice source = chooseSource(dir);
    const LoadReport report = loadCatalogue(source, device, catalogue);
    QCOMPARE(report.family, family);
    QCOMPARE(report.problems, QStringList());
    QCOMPARE(catalogue.count(), kRecordings);
    for (int i = 0; i < kRecordings; ++i) {
        const RecordingRecord &r = catalogue.record(i);
        QCOMPARE(int(r.kindClass), kind);
        // Consecutive recordings from 2023-05-01 12:00:00 on.
        QCOMPARE(r.key, 20230501120000.0 + i * kSeconds);
        QStringList listed;
        for (const CameraFile &c : r.footage->cameras)
            listed << u"%1@%2"_qs.arg(c.label).arg(c.offsetMs);
        QCOMPARE(listed, cameras);

        QList<QByteArray> pictures;
        for (size_t c = 0; c < r.footage->cameras.size(); ++c) {
            const CameraFile &camera = r.footage->cameras[c];
            const QList<QMap<QString, QString>> streams = probe(footageFilePath(source.sourcePath, camera));
            // streams[0] must be the video. Only the first camera's file also carries an AAC sound
            // stream, at streams[1].
            QCOMPARE(streams.size(), c == 0 ? 2 : 1); // sound in the first camera's file only
            QCOMPARE(streams[0].value(u"codec_type"_qs), u"video"_qs);
            QCOMPARE(streams[0].value(u"codec_name"_qs), codec);
            QCOMPARE(streams[0].value(u"width"_qs), u"160"_qs);
            QCOMPARE(streams[0].value(u"height"_qs), u"120"_qs);
            // Allows 0.15 s either way around 3 s, and prints the measured duration on failure.
            QVERIFY2(std::abs(streams[0].value(u"duration"_qs).toDouble() - kSeconds) < 0.15,
                     qPrintable(streams[0].value(u"duration"_qs)));
            if (c == 0)
                QCOMPARE(streams[1].value(u"codec_name"_qs), u"aac"_qs);
            if (header) {
                // The camera's own start, to the second, on the recorder's clock.
                const QDateTime start = QDateTime::fromString(u"2023-05-01T12:00:00Z"_qs, Qt::ISODate)
                                            .addMSecs(qint64(i) * kSeconds * 1000 + camera.offsetMs);
                QVERIFY2(streams[0].value(u"creation_time"_qs).startsWith(start.toString(u"yyyy-MM-ddTHH:mm:ss"_qs)),
                         qPrintable(streams[0].value(u"creation_time"_qs)));
            }
            pictures << firstPicture(footageFilePath(source.sourcePath, camera));
            QCOMPARE(pictures.last().size(), 160 * 120);
        }
        // Each camera shows a picture of its own.
        for (qsizetype a = 0; a < pictures.size(); ++a) {
            for (qsizetype b = a + 1; b < pictures.size(); ++b) {
                int differing = 0;
                for (qsizetype k = 0; k < pictures[a].size(); ++k)
                    differing += std::abs(int(uchar(pictures[a][k])) - int(uchar(pictures[b][k]))) > 32;
                QVERIFY2(differing > pictures[a].size() / 4, qPrintable(u"cameras %1 and %2"_qs.arg(a).arg(b)));
            }
        }
    }
}

void TstFootageFixtures::sidecars()
{
    const QString dir = m_dir.filePath(u"sidecars"_qs);
    QCOMPARE(testsupport::runTool({u"footage"_qs, u"time-kind-camera"_qs, dir, u"--recordings"_qs, QString::number(kRecordings),
                                   u"--seconds"_qs, QString::number(kSeconds), u"--sidecars"_qs, u"gps,3gf,nmea,gpx"_qs,
                                   u"--brake-at"_qs, QString::number(kBrakeAt)}),
             0);
    VexaDevice device;
    Catalogue catalogue;
    const SourceChoice source = chooseSource(dir);
    loadCatalogue(source, device, catalogue);
    QCOMPARE(catalogue.count(), kRecordings);

    QList<Fix> drive;
    for (int i = 0; i < kRecordings; ++i) {
        // With i = 0 the base is …_120000_N, and with i = 1 it is …_120003_N. The single %1 digit
        // holds because i * kSeconds is only 0 or 3.
        const QString base = source.sourcePath + u"Record/20230501_12000%1_N"_qs.arg(i * kSeconds);
        const QString relative = base.mid(source.sourcePath.size());
        // Sidecars are listed relative to sourcePath, in the order .3gf, .gps, .gpx, .nmea.
        QCOMPARE(catalogue.record(i).footage->sidecars,
                 QStringList({relative + u".3gf"_qs, relative + u".gps"_qs, relative + u".gpx"_qs, relative + u".nmea"_qs}));

        // One fix a second, on GPS time: 9 hours behind the recorder's clock.
        const QList<Fix> nmea = babel(u"nmea"_qs, base + u".nmea"_qs);
        QCOMPARE(nmea.size(), kSeconds);
        // 12:00:00 on the recorder's clock is 03:00:00 GPS time, so recording 1 starts at
        // 03:00:03.
        QCOMPARE(nmea.first().time, u"03:00:0%1"_qs.arg(i * kSeconds));
        // The same fixes in GPX 1.1 and behind the .gps file's time prefixes.
        const QList<Fix> gpx = babel(u"gpx"_qs, base + u".gpx"_qs);
        QFile gps(base + u".gps"_qs);
        QVERIFY(gps.open(QIODevice::ReadOnly));
        QByteArray stripped;
        // Captures the digits inside the leading brackets and the NMEA sentence that follows,
        // starting at '$'.
        static const QRegularExpression prefix(u"^\\[(\\d+)\\](\\$.*)$"_qs);
        int lines = 0;
        for (const QByteArray &line : gps.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QRegularExpressionMatch m = prefix.match(QString::fromLatin1(line));
            QVERIFY2(m.hasMatch(), line.constData());
            const qint64 expected = QDateTime::fromString(u"2023-05-01T03:00:00Z"_qs, Qt::ISODate).toMSecsSinceEpoch() +
                                    (i * kSeconds + lines / 2) * 1000LL;
            QCOMPARE(m.captured(1).toLongLong(), expected);
            stripped += m.captured(2).toLatin1() + '\n';
            ++lines;
        }
        // The unprefixed sentences go to a scratch file so gpsbabel can read them as plain NMEA.
        QTemporaryDir scratch;
        QFile plain(scratch.filePath(u"gps.nmea"_qs));
        QVERIFY(plain.open(QIODevice::WriteOnly) && plain.write(stripped) == stripped.size());
        plain.close();
        const QList<Fix> fromGps = babel(u"nmea"_qs, plain.fileName());
        QCOMPARE(gpx.size(), nmea.size());
        QCOMPARE(fromGps.size(), nmea.size());
        for (qsizetype k = 0; k < nmea.size(); ++k) {
            QCOMPARE(gpx[k].time, nmea[k].time);
            // GPX coordinates may differ from NMEA by up to 1e-5 degrees, while the fixes from the
            // stripped .gps file must match NMEA exactly, speed included.
            QVERIFY(std::abs(gpx[k].latitude - nmea[k].latitude) < 1e-5 && std::abs(gpx[k].longitude - nmea[k].longitude) < 1e-5);
            QCOMPARE(fromGps[k].latitude, nmea[k].latitude);
            QCOMPARE(fromGps[k].speed, nmea[k].speed);
        }
        // After both recordings, drive holds 6 fixes, and the index equals the seconds since
        // 12:00:00.
        drive += nmea;

        // Ten G samples a second, 10 bytes each; at rest on the level, 1 g up.
        QFile g(base + u".3gf"_qs);
        QVERIFY(g.open(QIODevice::ReadOnly));
        const QByteArray samples = g.readAll();
        // Expected size: 3 s × 10 samples × 10 bytes = 300.
        QCOMPARE(samples.size(), kSeconds * 10 * 10);
        // The last sample starts 10 bytes from the end. Its first four bytes, read big-endian,
        // must be (30 − 1) × 100 = 2900.
        QCOMPARE(qFromBigEndian<quint32>(samples.constData() + samples.size() - 10), quint32((kSeconds * 10 - 1) * 100));
        // In the first sample, the signed 16-bit big-endian value at byte 8 must be 128, the
        // resting 1 g above.
        QCOMPARE(qFromBigEndian<qint16>(samples.constData() + 8), qint16(128));
    }
    // The hard stop: more than 12 km/h lost within the second after it, standing still after.
    const int brake = int(kBrakeAt);
    QVERIFY2(drive[brake].speed - drive[brake + 1].speed > 12 / kKmhPerMs,
             qPrintable(u"%1 -> %2 m/s"_qs.arg(drive[brake].speed).arg(drive[brake + 1].speed)));
    QCOMPARE(drive.last().speed, 0.0);
    // The fix at 12:00:02 must be above 10 m/s (36 km/h), so the car is moving before the brake.
    QVERIFY(drive[brake - 1].speed > 10);
}

void TstFootageFixtures::carMakerEvent()
{
    const QString dir = m_dir.filePath(u"event"_qs);
    // A saved car-maker clip with only front and back cameras and braking at 2 s. The event file
    // is expected in the SavedClips folder named 2023-05-01_12-00-02.
    QCOMPARE(testsupport::runTool({u"footage"_qs, u"car-maker"_qs, dir, u"--kind"_qs, u"saved"_qs, u"--cameras"_qs,
                                   u"front,back"_qs, u"--brake-at"_qs, u"2"_qs}),
             0);
    QFile json(dir + u"/TeslaCam/SavedClips/2023-05-01_12-00-02/event.json"_qs);
    QVERIFY(json.open(QIODevice::ReadOnly));
    const QJsonObject event = QJsonDocument::fromJson(json.readAll()).object();
    QCOMPARE(event.value(u"timestamp"_qs).toString(), u"2023-05-01T12:00:02"_qs);
    VexaDevice device;
    Catalogue catalogue;
    loadCatalogue(chooseSource(dir), device, catalogue);
    QCOMPARE(catalogue.count(), 1);
    const Footage &footage = *catalogue.record(0).footage;
    QVERIFY(footage.event);
    QCOMPARE(footage.event->timestamp, event.value(u"timestamp"_qs).toString());
    // est_lat and est_lon are strings in event.json, so they are converted before comparing with
    // the catalogue's optional coordinates, which are dereferenced here.
    QCOMPARE(*footage.event->latitude, event.value(u"est_lat"_qs).toString().toDouble());
    QCOMPARE(*footage.event->longitude, event.value(u"est_lon"_qs).toString().toDouble());
}

// Runs the test slots without a GUI application object.
QTEST_GUILESS_MAIN(TstFootageFixtures)
#include "tst_footagefixtures.moc"
