// SPDX-License-Identifier: GPL-3.0-or-later
// Other recorders' folders, one table row per family, driven through NowPlaying and the
// controllers as the window drives them: the list, each camera's first picture, playing at 1x,
// 4x and 8x, back steps, the speed and place of a second as the sidecar says, and the hard stop
// found as an event. Pictures are compared with ffmpeg's decoding of the same files.
#include "app/NowPlaying.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "catalogue/Footage.h"
#include "export/ClipExport.h"
#include "playback/StreamTime.h"
#include "playback/TestFrameSink.h"
#include "playback/TransportRules.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <cmath>

using namespace vexa;

namespace {

// Positions are counted in these units: one second is 10,000,000 ticks. kBrakeAt is the second at
// which the generator is told to begin the hard stop.
constexpr qint64 kSecond = 10000000; // 100-ns units
constexpr int kSeconds = 24;
constexpr int kBrakeAt = 14;

// Decodes the file's first video frame to a PNG in a temporary folder. Returns a null image if
// ffmpeg fails or runs past 60 s, which difference then scores as 255.
QImage ffmpegFirstPicture(const QString &file)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"p.png"_qs);
    QProcess p;
    p.start(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, file, u"-frames:v"_qs, u"1"_qs, out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute per-channel difference, from 0 to 255. Null or differently sized images score 255.
// For example, one channel off by 18 on every pixel gives 18 / 3 = 6, just failing the < 6 checks.
double difference(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                   std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

// The RMC sentences of an NMEA sidecar read by a pattern of the test's own: second from the
// first fix, speed in km/h (truncated, as the speed readout shows it), latitude, longitude.
struct SidecarFix
{
    int second;
    int kmh;
    double latitude;
    double longitude;
};
// Keeps only RMC sentences with status A. Time is turned into seconds after the first such fix. A
// degrees-and-minutes field such as 4807.038 becomes 48 + 7.038 / 60 = 48.1173. S and W make the
// value negative. The speed in knots × 1.852 is truncated, so 10 knots gives 18 km/h.
std::vector<SidecarFix> rmcFixes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression rmc(
        uR"(\$G.RMC,(\d\d)(\d\d)(\d\d)[.\d]*,A,(\d\d)(\d\d\.\d+),([NS]),(\d\d\d)(\d\d\.\d+),([EW]),([\d.]+),)"_qs);
    std::vector<SidecarFix> fixes;
    int first = -1;
    for (const QString &line : QString::fromLatin1(f.readAll()).split(u'\n')) {
        const QRegularExpressionMatch m = rmc.match(line);
        if (!m.hasMatch())
            continue;
        const int t = m.captured(1).toInt() * 3600 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
        if (first < 0)
            first = t;
        double lat = m.captured(4).toDouble() + m.captured(5).toDouble() / 60;
        double lon = m.captured(7).toDouble() + m.captured(8).toDouble() / 60;
        if (m.captured(6) == u"S")
            lat = -lat;
        if (m.captured(9) == u"W")
            lon = -lon;
        fixes.push_back({t - first, int(m.captured(10).toDouble() * 1.852), lat, lon});
    }
    return fixes;
}

// Rounds a position to the nearest picture number, or -1 for a negative position. For example, 5 s
// + 7/15 s at 15 fps gives 5 × 15 + 7 = 82.
int pictureAt(qint64 position, int fps)
{
    return position < 0 ? -1 : int((position * fps + kSecond / 2) / kSecond);
}

} // namespace

class TstFootageFamilies : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void familyPlays_data();
    void familyPlays();

private:
    QTemporaryDir m_dir;
    QTemporaryDir m_home;
    AppPaths m_paths;
    ProgramSettings m_settings;
    std::unique_ptr<NowPlaying> m_now;
    std::unique_ptr<PlaybackController> m_playback;
    std::unique_ptr<SourceController> m_sources;
    TestFrameSink m_front, m_rear, m_fullFront, m_fullRear;
};

void TstFootageFamilies::initTestCase()
{
    QVERIFY(registerStreamSource());
    PathEnvironment env{m_home.filePath(u"config"_qs), m_home.filePath(u"pics"_qs), m_home.path(), m_home.path()};
    m_paths = AppPaths::derive(m_home.filePath(u"vexa-player"_qs), env);
    m_paths.tempFolder = ensurePrivateFolder(m_paths.tempFolder);
    // Redirects the user data folder into the temporary home, so nothing is written outside it.
    qputenv("XDG_DATA_HOME", m_home.filePath(u"data"_qs).toUtf8());
}

void TstFootageFamilies::cleanup()
{
    // Reset in reverse order of building, since the controllers refer to *m_now.
    m_sources.reset();
    m_playback.reset();
    m_now.reset();
}

void TstFootageFamilies::familyPlays_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("cameras");
    // What cameraLabels must report. The prefix row generates cameras front and rear but expects
    // the labels front and back.
    QTest::addColumn<QString>("expectedLabels");
    QTest::addColumn<QString>("sidecars"); // beside the front camera's file; the family's own when empty
    QTest::newRow("time-kind-camera, H.265, .gps and .3gf") << u"time-kind-camera"_qs << u"h265"_qs << u"front,rear"_qs
                                                           << u"front,rear"_qs << QString();
    QTest::newRow("chipset, H.264, NMEA and 3gf") << u"chipset"_qs << u"h264"_qs << u"front,rear"_qs << u"front,rear"_qs
                                                  << u"nmea,3gf"_qs;
    QTest::newRow("car maker, four cameras, GPX alone")
        << u"car-maker"_qs << u"h264"_qs << u"front,back,left_repeater,right_repeater"_qs
        << u"front,back,left_repeater,right_repeater"_qs << u"gpx"_qs;
    QTest::newRow("prefix-named, H.265") << u"prefix"_qs << u"h265"_qs << u"front,rear"_qs << u"front,back"_qs
                                         << u"nmea,3gf"_qs;
}

void TstFootageFamilies::familyPlays()
{
    QFETCH(QString, family);
    QFETCH(QString, codec);
    QFETCH(QString, cameras);
    QFETCH(QString, expectedLabels);
    QFETCH(QString, sidecars);
    constexpr int kFps = 15;
    const QString folder = m_dir.filePath(family + u'-' + codec);
    QStringList args{u"footage"_qs, family, folder, u"--seconds"_qs, QString::number(kSeconds), u"--codec"_qs, codec,
                     u"--cameras"_qs, cameras, u"--size"_qs, u"320x240"_qs, u"--fps"_qs, QString::number(kFps),
                     u"--brake-at"_qs, QString::number(kBrakeAt), u"--start"_qs, u"2023-05-01 12:00:00"_qs};
    // With no sidecars the option is left out, and the generator writes the family's own.
    if (!sidecars.isEmpty())
        args << u"--sidecars"_qs << sidecars;
    // runTool returns 0 when the generator succeeded.
    QCOMPARE(testsupport::runTool(args), 0);

    // The list.
    m_settings = ProgramSettings();
    m_settings.recorderClockOffsetMinutes = 9 * 60; // the fixtures' recorder keeps Korean time
    m_now = std::make_unique<NowPlaying>();
    m_playback = std::make_unique<PlaybackController>(*m_now, m_settings);
    m_playback->attachViews(&m_front, &m_rear, &m_fullFront, &m_fullRear);
    m_sources = std::make_unique<SourceController>(*m_now, m_settings, m_paths, 1);
    QVERIFY(m_sources->choose(folder).isEmpty());
    // Each generated folder holds exactly one recording.
    QCOMPARE(m_sources->load(), 1);
    m_sources->refreshList();
    m_playback->enterState(TransportState::CatalogueLoaded);
    const int index = m_sources->recordingOfLine(0);
    const RecordingRecord &record = m_now->catalogue().record(index);
    QVERIFY(record.footage);
    QCOMPARE(record.footage->family, family);
    QCOMPARE(cameraLabels(*record.footage), expectedLabels);
    // The fixture starts at 12:00:00, and with the clock offset set above the listed hour stays
    // 12.
    QCOMPARE(record.hour(), 12);
    QCOMPARE(record.kindClass, KindNormal);

    // Each camera's first picture.
    QSignalSpy opened(m_playback.get(), &PlaybackController::opened);
    m_sources->markOpenLine(0, index);
    QVERIFY(m_playback->open(index));
    QVERIFY(opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
    GraphContext *g = m_playback->mainPlayer()->graph();
    QCOMPARE(m_playback->cameraCount(), int(record.footage->cameras.size()));
    QVERIFY(g->problems().isEmpty());
    // Both sinks must have shown a frame before the graph is paused and seeked to the start.
    QTRY_VERIFY(!m_front.frame().isNull() && !m_rear.frame().isNull());
    m_playback->pause();
    g->seek(0);
    QVERIFY(g->settle());
    QTRY_COMPARE(pictureAt(m_front.frame().position(), kFps), 0);
    QTRY_COMPARE(pictureAt(m_rear.frame().position(), kFps), 0);
    const QString front = footageFilePath(m_now->sourcePath(), record.footage->cameras[0]);
    const QString rear = footageFilePath(m_now->sourcePath(), record.footage->cameras[1]);
    // Both cameras at picture 0 must match ffmpeg's own first picture to a mean difference below
    // 6.
    QVERIFY2(difference(m_front.currentFrame(), ffmpegFirstPicture(front)) < 6, "front");
    QVERIFY2(difference(m_rear.currentFrame(), ffmpegFirstPicture(rear)) < 6, "rear");

    // Back steps from the middle of a group equal accurate seeks.
    const qint64 middle = 5 * kSecond + 7 * kSecond / kFps;
    g->seek(middle + 10);
    QVERIFY(g->settle());
    QTRY_COMPARE(pictureAt(m_front.frame().position(), kFps), pictureAt(middle, kFps));
    std::vector<std::pair<qint64, QImage>> stepped;
    for (int i = 1; i <= 3; ++i) {
        // stepFrame(-1) returns the new position. Three steps must reach pictures 81, 80 and 79.
        QCOMPARE(pictureAt(g->stepFrame(-1), kFps), pictureAt(middle, kFps) - i);
        QTRY_COMPARE(pictureAt(m_front.frame().position(), kFps), pictureAt(middle, kFps) - i);
        stepped.emplace_back(m_front.frame().position(), m_front.currentFrame());
    }
    // Seeking straight to each stepped position must give the identical picture, so a back step
    // and an accurate seek agree.
    for (const auto &[position, picture] : stepped) {
        g->seek(position + 10);
        QVERIFY(g->settle());
        QTRY_COMPARE(pictureAt(m_front.frame().position(), kFps), pictureAt(position, kFps));
        QVERIFY(m_front.currentFrame() == picture);
    }

    // 1x: the second on the screen and the picture in step, as the time text shows it.
    g->seek(0);
    QVERIFY(g->settle());
    m_playback->play();
    QTRY_VERIFY_WITH_TIMEOUT(m_now->second() >= 5, 10000);
    m_playback->pause();
    QVERIFY(g->settle());
    // After a pause, the picture shown lies within half a second of the graph's position.
    QVERIFY(std::abs(m_front.frame().position() - g->currentPosition()) < kSecond / 2);
    // The time text follows the position once a tick (a second).
    QVERIFY(std::abs(m_now->second() - StreamTime(g->currentPosition()).wholeSeconds()) <= 1);

    // 4x and 8x keep their rate.
    for (const float rate : {4.0f, 8.0f}) {
        g->seek(kSecond);
        QVERIFY(g->settle());
        m_playback->mainPlayer()->setRate(rate);
        QCOMPARE(g->run(), GraphContext::kOk);
        QTRY_VERIFY(g->currentPosition() > kSecond);
        const qint64 from = g->currentPosition();
        QElapsedTimer wall;
        wall.start();
        // Waits for 1.5 × rate seconds of stream. For example, at 4x that is 6 s of stream, about
        // 1.5 s of wall time, and the measured rate must lie within 10% of 4.
        QTRY_VERIFY_WITH_TIMEOUT(g->currentPosition() >= from + qint64(rate * 1.5 * kSecond), 6000);
        const double measured = double(g->currentPosition() - from) / kSecond / (double(wall.elapsed()) / 1000);
        QVERIFY2(measured > rate * 0.9 && measured < rate * 1.1, qPrintable(QStringLiteral("%1").arg(measured)));
        g->pause();
        // The graph is paused and reset to 1x, so the next rate starts from the same point.
        m_playback->mainPlayer()->setRate(1.0f);
    }

    // The telemetry: the speed and place of a second as the sidecar says, the hard stop an event.
    const TelemetryData &t = m_now->telemetry();
    QVERIFY(t.hasArrays());
    // Where the folder has NMEA beside the video, its RMC sentences are the truth.
    QDirIterator nmea(folder, {u"*.gps"_qs, u"*.nmea"_qs}, QDir::Files, QDirIterator::Subdirectories);
    if (nmea.hasNext()) {
        const std::vector<SidecarFix> fixes = rmcFixes(nmea.next());
        QVERIFY(fixes.size() >= size_t(kSeconds - 1));
        for (int s : {3, 10, 20}) {
            // Seconds 3, 10 and 20 index both the telemetry arrays and the sidecar fixes, so the
            // two must begin at the same second.
            QCOMPARE(t.speeds[size_t(s)], fixes[size_t(s)].kmh);
            QVERIFY(std::abs(t.positions[size_t(s)].latitude - fixes[size_t(s)].latitude) < 1e-5);
            QVERIFY(std::abs(t.positions[size_t(s)].longitude - fixes[size_t(s)].longitude) < 1e-5);
        }
    }
    // The stop begins at kBrakeAt; the fixes show it within the two seconds after.
    bool braking = false;
    for (const DriveEvent &e : m_now->driveEvents())
        braking = braking || (e.kind == DriveEventKind::Braking && e.second >= kBrakeAt && e.second <= kBrakeAt + 2);
    QVERIFY2(braking, "the hard stop is an event");

    // A clip of the range, both cameras placed, decoded clean by ffmpeg.
    ClipRequest clip;
    // Milliseconds 3000 to 9000 of this recording, a six-second clip laid out picture-in-picture.
    clip.range = {index, 3000, 9000};
    clip.options.layout = ClipLayout::Pip;
    clip.target = m_dir.filePath(family + u".mp4"_qs);
    // Runs synchronously here, unlike the TripJob used by the controllers test.
    const TripResult written =
        exportClip(m_now->catalogue(), clip, {m_now->sourcePath(), {}, m_settings.recorderClockOffsetMinutes});
    QVERIFY2(written.ok(), qPrintable(written.error));
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, clip.target, u"-f"_qs, u"null"_qs, u"-"_qs});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    // With -v error, any decoding fault would be written to stderr, so an empty stderr means the
    // clip decoded cleanly.
    QCOMPARE(ffmpeg.readAllStandardError(), QByteArray());
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QGuiApplication app(argc, argv);
    TstFootageFamilies t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_footagefamilies.moc"
