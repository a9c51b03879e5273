// SPDX-License-Identifier: GPL-3.0-or-later
// Other recorders' camera files played as one recording: each camera's own pictures, on one
// clock by their start offsets, every transport feature as on a Vexa recording. The pictures are
// checked against ffmpeg's decoding of the same files, not against our own code.
#include "playback/Player.h"
#include "playback/TestFrameSink.h"
#include "playback/TransportRules.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <cmath>

using namespace vexa;

namespace {

constexpr qint64 kSecond = 10000000; // 100-ns units
constexpr int kFps = 30;
constexpr int kSeconds = 16;
constexpr qint64 kRearOffsetNs = 1000000000; // the rear file starts a second after the front

bool ffmpeg(const QStringList &args)
{
    QProcess p;
    p.start(u"ffmpeg"_qs, QStringList{u"-v"_qs, u"error"_qs, u"-y"_qs} + args);
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        qWarning("ffmpeg %s: %s", qPrintable(args.join(u' ')), p.readAllStandardError().constData());
        return false;
    }
    return true;
}

// The picture ffmpeg decodes at a time of a file that starts at 0.
QImage ffmpegPicture(const QString &file, double seconds)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"p.png"_qs);
    if (!ffmpeg({u"-ss"_qs, QString::number(seconds, 'f', 4), u"-i"_qs, file, u"-frames:v"_qs, u"1"_qs, out}))
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Mean difference per channel, 0..255: decoders and colour converters round differently.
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

int pictureAt(qint64 position)
{
    return position < 0 ? -1 : int((position * kFps + kSecond / 2) / kSecond);
}

} // namespace

class TstFootagePlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsTheCameraFiles_data();
    void playsTheCameraFiles();
    void speedsKeepTheirRate_data();
    void speedsKeepTheirRate();
    void damagedCameraFiles();
    void fullScreenGraphWithoutSound();

private:
    struct Pair
    {
        QString front;
        QString rear;
    };
    Pair pair(const QString &codec, const QString &extension);
    // The master's picture at a time of the recording, as the front camera or (mirrored, a
    // second later in its own file) the rear camera shows it.
    QImage masterPicture(double seconds, bool rear) const
    {
        const QImage picture = ffmpegPicture(m_master, seconds);
        return rear ? picture.mirrored(true, false) : picture;
    }
    Recording input(const Pair &files) const
    {
        return Recording::ofCameraFiles({{files.front, 0}, {files.rear, kRearOffsetNs}});
    }

    QTemporaryDir m_dir;
    QString m_master;
    TestFrameSink m_front;
    TestFrameSink m_rear;
};

void TstFootagePlayer::initTestCase()
{
    gst_init(nullptr, nullptr);
    // A moving picture a second longer than the files: the rear file is its seconds 1..17, as a
    // rear camera that started a second late (and mirrored, so the cameras differ).
    m_master = m_dir.filePath(u"master.mkv"_qs);
    QVERIFY(ffmpeg({u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                    QStringLiteral("testsrc2=size=320x240:rate=%1:duration=%2").arg(kFps).arg(kSeconds + 1),
                    u"-c:v"_qs, u"ffv1"_qs, m_master}));
}

TstFootagePlayer::Pair TstFootagePlayer::pair(const QString &codec, const QString &extension)
{
    const QString encoder = codec == u"h265" ? u"libx265"_qs : u"libx264"_qs;
    const QStringList common{u"-c:v"_qs, encoder, u"-g"_qs, QString::number(kFps), u"-pix_fmt"_qs, u"yuv420p"_qs,
                             u"-t"_qs, QString::number(kSeconds)};
    Pair p{m_dir.filePath(codec + u"_front."_qs + extension), m_dir.filePath(codec + u"_rear."_qs + extension)};
    if (QFile::exists(p.front))
        return p;
    const QStringList x265quiet = codec == u"h265" ? QStringList{u"-x265-params"_qs, u"log-level=error"_qs} : QStringList{};
    if (!ffmpeg(QStringList{u"-i"_qs, m_master, u"-f"_qs, u"lavfi"_qs, u"-i"_qs, u"sine=frequency=440"_qs} + common +
                x265quiet + QStringList{u"-c:a"_qs, u"aac"_qs, u"-shortest"_qs, p.front}) ||
        !ffmpeg(QStringList{u"-ss"_qs, u"1"_qs, u"-i"_qs, m_master, u"-vf"_qs, u"hflip"_qs} + common + x265quiet +
                QStringList{p.rear}))
        return {};
    return p;
}

void TstFootagePlayer::playsTheCameraFiles_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");
    QTest::newRow("H.264 in MP4") << u"h264"_qs << u"mp4"_qs;
    QTest::newRow("H.265 in MP4") << u"h265"_qs << u"mp4"_qs;
    QTest::newRow("H.264 in MPEG-TS") << u"h264"_qs << u"ts"_qs;
    QTest::newRow("H.265 in MOV") << u"h265"_qs << u"mov"_qs;
}

void TstFootagePlayer::playsTheCameraFiles()
{
    QFETCH(QString, codec);
    QFETCH(QString, extension);
    const Pair files = pair(codec, extension);
    QVERIFY(!files.front.isEmpty());
    Player player;
    player.setUp(2, &m_front, &m_rear);
    QSignalSpy opened(&player, &Player::opened);
    QVERIFY(player.openAsync(input(files)));
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.first().first().toBool(), true);
    GraphContext *g = player.graph();
    QCOMPARE(g->channelCount(), 2);
    QVERIFY(g->problems().isEmpty());
    QVERIFY(std::abs(g->duration() - kSeconds * kSecond) < kSecond / 10);
    QCOMPARE(g->nativeSize(), QSize(320, 240));
    QVERIFY(g->hasAudio());

    // Each camera's own first picture.
    QTRY_VERIFY(!m_front.frame().isNull() && !m_rear.frame().isNull());
    QVERIFY2(difference(m_front.currentFrame(), masterPicture(0, false)) < 6, "front");
    QVERIFY2(difference(m_rear.currentFrame(), masterPicture(1, true)) < 6, "rear");

    // An accurate seek: each camera at its own file's time for that moment of the recording.
    const qint64 at = 4 * kSecond + kSecond / 2;
    g->seek(at + 10);
    QVERIFY(g->settle());
    QTRY_COMPARE(pictureAt(m_front.frame().position()), pictureAt(at));
    QTRY_COMPARE(pictureAt(m_rear.frame().position()), pictureAt(at));
    QVERIFY2(difference(m_front.currentFrame(), masterPicture(4.5, false)) < 6, "front after the seek");
    QVERIFY2(difference(m_rear.currentFrame(), masterPicture(4.5, true)) < 6, "rear after the seek");

    // Back steps, the first gathering the group and the rest from memory, equal accurate seeks.
    struct Stepped
    {
        qint64 position;
        QImage front;
        QImage rear;
    };
    std::vector<Stepped> stepped;
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(pictureAt(g->stepFrame(-1)), pictureAt(at) - i);
        QTRY_COMPARE(pictureAt(m_front.frame().position()), pictureAt(at) - i);
        QTRY_COMPARE(pictureAt(m_rear.frame().position()), pictureAt(at) - i);
        stepped.push_back({m_front.frame().position(), m_front.currentFrame(), m_rear.currentFrame()});
    }
    QVERIFY(g->stepCacheBytes() > 0);
    for (const Stepped &s : stepped) {
        g->seek(s.position + 10);
        QVERIFY(g->settle());
        QTRY_COMPARE(pictureAt(m_front.frame().position()), pictureAt(s.position));
        QTRY_COMPARE(pictureAt(m_rear.frame().position()), pictureAt(s.position));
        QVERIFY2(m_front.currentFrame() == s.front, qPrintable(QString::number(pictureAt(s.position))));
        QVERIFY2(m_rear.currentFrame() == s.rear, qPrintable(QString::number(pictureAt(s.position))));
    }

    // Playing: the position moves, the pictures with it, and the end comes once.
    g->seek(12 * kSecond);
    QVERIFY(g->settle());
    QSignalSpy ended(g, &GraphContext::endOfStream);
    QCOMPARE(g->run(), GraphContext::kOk);
    QTRY_VERIFY_WITH_TIMEOUT(g->currentPosition() > 13 * kSecond, 5000);
    g->pause();
    QVERIFY(g->settle());
    QVERIFY(std::abs(pictureAt(m_front.frame().position()) - pictureAt(g->currentPosition())) <= 1);
    QCOMPARE(g->run(), GraphContext::kOk);
    QVERIFY(ended.wait(10000));
    QCOMPARE(ended.count(), 1);
}

void TstFootagePlayer::speedsKeepTheirRate_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<int>("step");
    QTest::newRow("H.264 at 4x") << u"h264"_qs << 5;
    QTest::newRow("H.264 at 8x") << u"h264"_qs << 6;
    QTest::newRow("H.265 at 4x") << u"h265"_qs << 5;
    QTest::newRow("H.265 at 8x") << u"h265"_qs << 6;
}

void TstFootagePlayer::speedsKeepTheirRate()
{
    QFETCH(QString, codec);
    QFETCH(int, step);
    const Pair files = pair(codec, u"mp4"_qs);
    QVERIFY(!files.front.isEmpty());
    Player player;
    player.setUp(2, &m_front, &m_rear);
    QVERIFY(player.open(input(files)));
    GraphContext &g = *player.graph();
    const float rate = transport::speedRate(step);
    g.setVolume(0);
    player.setRate(rate);
    g.seek(kSecond);
    QCOMPARE(g.run(), GraphContext::kOk);
    QVERIFY(g.settle());
    QTRY_VERIFY(g.currentPosition() > kSecond);
    const qint64 from = g.currentPosition();
    QElapsedTimer wall;
    wall.start();
    const qint64 wanted = from + qint64(rate * 1.5 * kSecond);
    QTRY_VERIFY_WITH_TIMEOUT(g.currentPosition() >= wanted, 6000);
    const double measured = double(g.currentPosition() - from) / kSecond / (double(wall.elapsed()) / 1000);
    QVERIFY2(measured > rate * 0.9 && measured < rate * 1.1, qPrintable(QStringLiteral("%1 s a second").arg(measured)));
    QVERIFY(m_front.frame().position() > from);
    QVERIFY(m_rear.frame().position() > from);
}

// A camera file cut short or not a video at all: the rest of the recording plays and the graph
// says what could not; without its first camera nothing opens.
void TstFootagePlayer::damagedCameraFiles()
{
    const Pair files = pair(u"h264"_qs, u"mp4"_qs);
    QVERIFY(!files.front.isEmpty());
    const QString cut = m_dir.filePath(u"cut.mp4"_qs);
    {
        QFile in(files.rear), out(cut);
        QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly));
        // mp4mux-style files keep their index at the end: the first half has none.
        out.write(in.read(in.size() / 2));
    }
    const QString text = m_dir.filePath(u"notes.mp4"_qs);
    {
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a video at all\n");
    }
    for (const QString &bad : {cut, text}) {
        Player player;
        player.setUp(2, &m_front, &m_rear);
        QVERIFY(player.open(Recording::ofCameraFiles({{files.front, 0}, {bad, 0}})));
        QCOMPARE(player.graph()->problems().size(), 1);
        QVERIFY(player.graph()->problems().first().startsWith(QFileInfo(bad).fileName()));
        QCOMPARE(player.graph()->run(), GraphContext::kOk);
        QTRY_VERIFY(player.graph()->currentPosition() > kSecond / 2);

        Player nothing;
        nothing.setUp(2, &m_front, &m_rear);
        QSignalSpy opened(&nothing, &Player::opened);
        if (nothing.openAsync(Recording::ofCameraFiles({{bad, 0}, {files.front, 0}}))) {
            QVERIFY(opened.wait(10000));
            QCOMPARE(opened.first().first().toBool(), false);
        }
    }
}

// The full-screen graph plays no sound: the front file's sound is dropped where it leaves the
// demuxer, and the pictures of both cameras still come.
void TstFootagePlayer::fullScreenGraphWithoutSound()
{
    const Pair files = pair(u"h264"_qs, u"mp4"_qs);
    QVERIFY(!files.front.isEmpty());
    Player player;
    player.setUp(2, &m_front, &m_rear);
    player.setInstanceFlag(1);
    QSignalSpy opened(&player, &Player::opened);
    QVERIFY(player.openAsync(input(files)));
    QVERIFY(opened.wait(20000));
    QCOMPARE(opened.first().first().toBool(), true);
    QVERIFY(!player.graph()->hasAudio());
    QTRY_VERIFY(!m_front.frame().isNull() && !m_rear.frame().isNull());
    QCOMPARE(player.graph()->run(), GraphContext::kOk);
    QTRY_VERIFY(player.graph()->currentPosition() > kSecond / 2);
}

QTEST_GUILESS_MAIN(TstFootagePlayer)
#include "tst_footageplayer.moc"
