// SPDX-License-Identifier: GPL-3.0-or-later
// The picture on screen against the position the graph reports, every rate of the speed table
// on a full-size recording, and a view and its graph torn down in either order.
#include "core/TextTable.h"
#include "playback/Player.h"
#include "playback/TransportRules.h"
#include "playback/window/VideoView.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"
#include "support/SoundServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace vexa;
using testsupport::SoundServer;

namespace {

constexpr qint64 kSecond = 10000000; // 100-ns units
constexpr qint64 kFrame = kSecond / 30;

// How far the reported position is from the picture on screen, as the median over a few
// pictures while playing (one reading while paused).
qint64 lagBehindPosition(VideoView &view, GraphContext &graph, int pictures = 9)
{
    QSignalSpy shown(&view, &VideoView::frameShown);
    std::vector<qint64> lags;
    while (int(lags.size()) < pictures) {
        if (!shown.wait(5000))
            return std::numeric_limits<qint64>::max();
        lags.push_back(graph.currentPosition() - view.frame().position());
    }
    std::nth_element(lags.begin(), lags.begin() + pictures / 2, lags.end());
    return lags[size_t(pictures / 2)];
}

QByteArray describe(qint64 lag)
{
    return QByteArray::number(double(lag) / kSecond, 'f', 3) + " s";
}

} // namespace

class TstVideoView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void pictureAndPositionAgree_data();
    void pictureAndPositionAgree();
    void everyRateAdvances_data();
    void everyRateAdvances();
    void viewGoesFirst();
    void graphGoesFirst();

private:
    void useSound(bool server);

    QTemporaryDir m_dir;
    QString m_small;
    QString m_large;
    std::unique_ptr<SoundServer> m_sound;
};

void TstVideoView::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_small = m_dir.filePath(u"small.vexa"_qs);
    m_large = m_dir.filePath(u"large.vexa"_qs);
    QVERIFY(testsupport::synth(m_small, 10, 2, u"aac"_qs, {u"--fps"_qs, u"30"_qs}));
    // A real recorder's sizes: what fast playback stalled on.
    // Long enough for 3 s at 8x from its first second.
    QVERIFY(testsupport::runTool({u"record"_qs, u"synth"_qs, m_large, u"--seconds"_qs, u"28"_qs, u"--cameras"_qs,
                                  u"2"_qs, u"--size"_qs, u"1920x1080,1280x720"_qs, u"--fps"_qs, u"30"_qs}) == 0);
}

void TstVideoView::cleanup()
{
    m_sound.reset();
    qputenv("VEXA_AUDIO_SINK", "fakesink");
    qunsetenv("PULSE_SERVER");
}

void TstVideoView::useSound(bool server)
{
    if (server) {
        m_sound = std::make_unique<SoundServer>();
        QVERIFY2(m_sound->start(), "the PulseAudio null server did not start");
    } else {
        SoundServer::useNoDevice();
    }
}

void TstVideoView::pictureAndPositionAgree_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("rearShown");
    QTest::newRow("null sound server, rear camera not shown") << true << false;
    QTest::newRow("null sound server, both cameras shown") << true << true;
    QTest::newRow("no sound device, rear camera not shown") << false << false;
    QTest::newRow("no sound device, both cameras shown") << false << true;
}

void TstVideoView::pictureAndPositionAgree()
{
    QFETCH(bool, server);
    QFETCH(bool, rearShown);
    useSound(server);
    VideoView front(u"Video window 1"_qs), rear(u"Video window 2"_qs);
    Player player;
    player.setUp(4, &front, rearShown ? &rear : nullptr);
    QVERIFY(player.open(m_small, nullptr, -1));
    GraphContext &g = *player.graph();
    QSignalSpy errors(&player, &Player::errorOccurred);

    QCOMPARE(g.run(), GraphContext::kOk);
    qint64 lag = lagBehindPosition(front, g);
    QVERIFY2(lag >= -kFrame && lag <= 2 * kFrame, "playing: " + describe(lag));

    g.seek(5 * kSecond);
    QTRY_VERIFY(front.frame().position() >= 5 * kSecond);
    lag = lagBehindPosition(front, g);
    QVERIFY2(lag >= -kFrame && lag <= 2 * kFrame, "after a seek: " + describe(lag));

    g.pause();
    QVERIFY(g.settle());
    QTRY_VERIFY(qAbs(g.currentPosition() - front.frame().position()) <= kFrame);
    const qint64 pausedAt = g.currentPosition();
    QCOMPARE(g.run(), GraphContext::kOk);
    lag = lagBehindPosition(front, g);
    QVERIFY2(lag >= -kFrame && lag <= 2 * kFrame, "after pause and play: " + describe(lag));
    QVERIFY(g.currentPosition() >= pausedAt);

    for (float rate : {1.5f, 2.0f, 0.5f}) {
        player.setRate(rate);
        lag = lagBehindPosition(front, g);
        const qint64 bound = qint64(2 * kFrame * std::max(rate, 1.0f));
        QVERIFY2(lag >= -kFrame && lag <= bound, "at rate " + QByteArray::number(rate) + ": " + describe(lag));
    }

    // Stepping while paused: the picture and the time text show the same second.
    g.pause();
    g.seek(3 * kSecond);
    QVERIFY(g.settle());
    QTRY_COMPARE(front.frame().position(), 3 * kSecond);
    QCOMPARE(g.currentPosition(), 3 * kSecond);
    QVERIFY(errors.isEmpty());
}

void TstVideoView::everyRateAdvances_data()
{
    QTest::addColumn<bool>("server");
    QTest::addColumn<bool>("halfToDouble"); // sound at 1/2x-2x, its pitch kept
    QTest::newRow("null sound server") << true << false;
    QTest::newRow("no sound device") << false << false;
    QTest::newRow("null sound server, sound at 1/2x-2x") << true << true;
}

void TstVideoView::everyRateAdvances()
{
    QFETCH(bool, server);
    QFETCH(bool, halfToDouble);
    useSound(server);
    VideoView front(u"Video window 1"_qs), rear(u"Video window 2"_qs);
    Player player;
    player.setUp(4, &front, &rear);
    player.setKeepPitch(halfToDouble);
    QVERIFY(player.open(m_large, nullptr, -1));
    GraphContext &g = *player.graph();
    QCOMPARE(g.run(), GraphContext::kOk);

    // Every step as the speed buttons reach it, each at the rate its label says; the sound as
    // the program sets it.
    for (int step : {3, 4, 5, 6, 2, 1, 0}) {
        const float rate = transport::speedRate(step);
        const QString label = speedLabel(step);
        g.pause();
        g.seek(kSecond);
        g.setVolume(transport::soundAt(step, halfToDouble) ? 1.0 : 0.0);
        player.setRate(rate);
        QCOMPARE(g.run(), GraphContext::kOk);
        QVERIFY(g.settle());
        QTRY_VERIFY(g.currentPosition() > kSecond); // moving
        const qint64 from = g.currentPosition();
        QElapsedTimer wall;
        wall.start();
        const qint64 wanted = from + qint64(rate * 3 * kSecond);
        QTRY_VERIFY2_WITH_TIMEOUT(g.currentPosition() >= wanted,
                                  qPrintable(QStringLiteral("%1 stands at %2 s").arg(label).arg(
                                      double(g.currentPosition()) / kSecond)),
                                  6000);
        const double measured = double(g.currentPosition() - from) / kSecond / (double(wall.elapsed()) / 1000);
        QVERIFY2(measured > rate * 0.9 && measured < rate * 1.1,
                 qPrintable(QStringLiteral("%1: %2 s a second").arg(label).arg(measured)));
        // Both cameras' pictures move along.
        QVERIFY(front.frame().position() > from - kSecond);
        QVERIFY(rear.frame().position() > from - kSecond);
    }
}

void TstVideoView::viewGoesFirst()
{
    auto front = std::make_unique<VideoView>(u"Video window 1"_qs);
    VideoView rear(u"Video window 2"_qs);
    Player player;
    player.setUp(4, front.get(), &rear);
    QVERIFY(player.open(m_small, nullptr, -1));
    QCOMPARE(player.graph()->run(), GraphContext::kOk);
    QSignalSpy frontShown(front.get(), &VideoView::frameShown);
    QVERIFY(frontShown.wait(5000));

    // The front view goes while its camera streams on; the rear camera keeps playing.
    front.reset();
    QSignalSpy rearShown(&rear, &VideoView::frameShown);
    for (int i = 0; i < 10; ++i)
        QVERIFY(rearShown.wait(5000));
    QImage picture;
    QVERIFY(player.currentPicture(0, &picture)); // the graph still has its own picture
    player.tearDown();

    // A player whose first window is gone opens nothing.
    Player orphan;
    {
        VideoView gone(u"Video window 1"_qs);
        orphan.setUp(4, &gone, nullptr);
    }
    QVERIFY(!orphan.open(m_small, nullptr, -1));
}

void TstVideoView::graphGoesFirst()
{
    VideoView front(u"Video window 1"_qs);
    {
        Player player;
        player.setUp(4, &front, nullptr);
        QVERIFY(player.open(m_small, nullptr, -1));
        QCOMPARE(player.graph()->run(), GraphContext::kOk);
        QSignalSpy shown(&front, &VideoView::frameShown);
        QVERIFY(shown.wait(5000));
    } // frames may still be queued to the view
    QCoreApplication::processEvents();
    QVERIFY(!front.frame().isNull());
    front.resize(64, 48);
    QVERIFY(!front.grab().toImage().isNull()); // the kept frame paints
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    TstVideoView t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_videoview.moc"
