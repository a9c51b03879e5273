// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/DecoderParams.h"
#include "playback/Player.h"
#include "streamsource/StreamDataSource.h"
#include "playback/TestFrameSink.h"
#include "support/MediaFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/gst.h>

#include <set>

using namespace vexa;

namespace {

// True when an element of that name lies anywhere in the pipeline, since the lookup recurses into
// child bins. Only presence matters, so the reference the lookup adds is dropped at once.
bool hasElement(GstElement *pipeline, const char *name)
{
    GstElement *e = gst_bin_get_by_name(GST_BIN(pipeline), name);
    if (e)
        gst_object_unref(e);
    return e != nullptr;
}

// Matches by the factory an element was made from rather than by its name, so it finds an element
// whatever the graph calls it. The walk goes through nested bins and does not stop at the first
// match.
bool hasFactory(GstElement *pipeline, const char *factory)
{
    bool found = false;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElement *e = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *f = gst_element_get_factory(e);
        if (f && g_str_equal(GST_OBJECT_NAME(f), factory))
            found = true;
        // Releases the reference the iterator put in the value before the next item is fetched
        // into it.
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

} // namespace

// Each slot opens its own Player on recordings made once in initTestCase. The two sinks are shared
// by all slots, so a frame from an earlier slot stays in a view until a new one arrives.
class TstPlayer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneChannelBuild();
    void twoChannelBuild();
    void pcmGoesStraightToTheRenderer();
    void runAtTheEndRestarts();
    void positionIsTheSeekTargetAtOnce_data();
    void positionIsTheSeekTargetAtOnce();
    void rateClampAndNextRun_data();
    void rateClampAndNextRun();
    void brightness_data();
    void brightness();
    void mirrorFlipsThePicture();
    void pictureStageJoinsWhilePlaying();
    void picturesOfBothCameras();
    void badFilesFailCleanly_data();
    void badFilesFailCleanly();
    void suspendedGraphCatchesUp();
    void framesStepBothWays();
    void backStepsMatchAccurateSeeks();
    void scrubbingFollowsTheThumb();
    void hiddenCameraIsNotDecoded();

private:
    QString m_two;
    QString m_one;
    QString m_pcm;
    QString m_tenFps;
    QString m_thirtyFps;
    QString m_twentySeconds;
    QTemporaryDir m_dir;
    TestFrameSink m_view1;
    TestFrameSink m_view2;
};

void TstPlayer::initTestCase()
{
    // Checked before any recording is opened, because every slot below opens recordings.
    QVERIFY(registerStreamSource());
    m_two = m_dir.filePath(u"two.vexa"_qs);
    m_one = m_dir.filePath(u"one.vexa"_qs);
    m_pcm = m_dir.filePath(u"pcm.vexa"_qs);
    // Later checks bear out the arguments: m_one lasts 4 s with one camera, m_two has two cameras,
    // and m_twentySeconds lasts 20 s.
    QVERIFY(testsupport::synth(m_two, 6, 2, u"aac"_qs));
    QVERIFY(testsupport::synth(m_one, 4, 1, u"aac"_qs));
    QVERIFY(testsupport::synth(m_pcm, 3, 2, u"pcm"_qs));
    m_tenFps = m_dir.filePath(u"ten.vexa"_qs);
    QVERIFY(testsupport::synth(m_tenFps, 3, 2, u"aac"_qs, {u"--fps"_qs, u"10"_qs}));
    m_thirtyFps = m_dir.filePath(u"thirty.vexa"_qs);
    QVERIFY(testsupport::synth(m_thirtyFps, 3, 2, u"aac"_qs, {u"--fps"_qs, u"30"_qs}));
    m_twentySeconds = m_dir.filePath(u"twenty.vexa"_qs);
    QVERIFY(testsupport::synth(m_twentySeconds, 20, 2, u"aac"_qs, {u"--fps"_qs, u"10"_qs}));
    // Stops the run here if the graph lacks an element, instead of letting every slot fail on its
    // own.
    QVERIFY(Player::missingElements().isEmpty());
}

void TstPlayer::oneChannelBuild()
{
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    // A nullptr and -1 are passed on every open in this file.
    QVERIFY(player.open(m_one, nullptr, -1));
    GraphContext *g = player.graph();
    QCOMPARE(g->channelCount(), 1);
    // Opening builds the graph but leaves it stopped; a later run() starts it.
    QCOMPARE(g->state(), GraphContext::Stopped);
    for (const char *name : {"ZuStreamParseFilter", "Mixing Renderer9", "FFDShow Decoder1", "Color Space Convertor 1",
                             "COREAAC AUDIO", "DirectSound Audio Renderer"})
        QVERIFY2(hasElement(g->pipeline(), name), name);
    // With one camera only the unsuffixed renderer exists; the -1 and -2 suffixes appear in
    // two-camera builds.
    QVERIFY(!hasElement(g->pipeline(), "Mixing Renderer9-1"));
    QCOMPARE(g->nativeSize(), QSize(160, 120));
    // The duration is in 100-ns units: dividing by 10000 gives milliseconds and by 1000 gives
    // seconds. The integer division truncates, so 4.0 to 4.999 s all compare as 4.
    QCOMPARE(g->duration() / 10000 / 1000, 4);
}

void TstPlayer::twoChannelBuild()
{
    Player main;
    main.setUp(4, &m_view1, &m_view2);
    QVERIFY(main.open(m_two, nullptr, -1));
    for (const char *name : {"Mixing Renderer9-1", "Mixing Renderer9-2", "FFDShow Decoder2", "CoreAAC Decoder"})
        QVERIFY2(hasElement(main.graph()->pipeline(), name), name);
    QCOMPARE(main.channelCount(), 2);
    // channelCount is the recording's camera count; builtChannels counts the cameras the graph
    // actually decodes.
    QCOMPARE(main.graph()->builtChannels(), 2);

    // Only as many cameras as the player has windows for.
    Player single;
    // Set up with one window and no second sink, so the second camera of m_two is left unbuilt
    // (726).
    single.setUp(1, &m_view1, nullptr);
    QVERIFY(single.open(m_two, nullptr, -1));
    QCOMPARE(single.channelCount(), 2);
    QCOMPARE(single.graph()->builtChannels(), 1);

    // The full-screen graph has no sound.
    Player full;
    full.setUp(2, &m_view1, &m_view2);
    // Flag 1 makes this the full-screen graph.
    full.setInstanceFlag(1);
    QVERIFY(full.open(m_two, nullptr, -1));
    QVERIFY(!full.graph()->hasAudio());
    QVERIFY(!hasElement(full.graph()->pipeline(), "DirectSound Audio Renderer"));
}

void TstPlayer::pcmGoesStraightToTheRenderer()
{
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_pcm, nullptr, -1));
    QVERIFY(player.graph()->audioIsPcm());
    QVERIFY(hasElement(player.graph()->pipeline(), "DirectSound Audio Renderer"));
    // Checked by factory rather than name, so no AAC decoder may sit anywhere in the graph,
    // whatever it is called. PCM needs no decoding.
    QVERIFY(!hasFactory(player.graph()->pipeline(), "avdec_aac"));
}

void TstPlayer::runAtTheEndRestarts()
{
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_one, nullptr, -1));
    GraphContext *g = player.graph();
    QCOMPARE(g->run(), GraphContext::kOk);                       // stopped graphs run
    QCOMPARE(g->run(), GraphContext::kWrongState);                  // running graphs refuse
    QSignalSpy ended(&player, &Player::endOfStream);
    // With m_one lasting 4 s, this seeks to 38,000,000 of 40,000,000 units.
    g->seek(g->duration() - 2000000); // 0.2 s before the end
    QVERIFY(ended.wait(10000));
    // At end of stream the reported position is exactly the duration, not the last picture's
    // start.
    QCOMPARE(g->currentPosition(), g->duration());
    g->pause();
    // Running after the end, even from pause, starts again from the beginning; 762 checks that the
    // position is under 1 s (10,000,000 units).
    QCOMPARE(g->run(), GraphContext::kOk);
    QVERIFY(g->settle());
    QVERIFY(g->currentPosition() < 10000000);
}

void TstPlayer::positionIsTheSeekTargetAtOnce_data()
{
    QTest::addColumn<bool>("playing");
    QTest::newRow("playing") << true;
    QTest::newRow("paused") << false;
}

void TstPlayer::positionIsTheSeekTargetAtOnce()
{
    // Steps read the position right after the previous step's seek: it must be that target.
    QFETCH(bool, playing);
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_two, nullptr, -1));
    GraphContext *g = player.graph();
    QCOMPARE(g->run(), GraphContext::kOk);
    if (!playing)
        g->pause();
    QVERIFY(g->settle());
    g->seek(40000000);
    QCOMPARE(g->currentPosition(), qint64(40000000));
    // 40,000,000 − 30,000,000 = 10,000,000, which is 1 s. This only holds because the first seek's
    // target is already the position.
    g->seek(g->currentPosition() - 30000000);
    QCOMPARE(g->currentPosition(), qint64(10000000));
    QVERIFY(g->settle());
    // The picture shown must be the one that starts within [1 s, 2 s).
    QTRY_VERIFY(m_view1.frame().position() >= 10000000 && m_view1.frame().position() < 20000000);
    // While playing, the position may have moved past the target after settle, hence >= rather
    // than equality.
    QVERIFY(g->currentPosition() >= 10000000);
}

void TstPlayer::rateClampAndNextRun_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<float>("runs");
    QTest::newRow("0.125") << 0.125f << 0.125f;
    QTest::newRow("0.5") << 0.5f << 0.5f;
    QTest::newRow("8.0") << 8.0f << 8.0f;
    // Rates above 8 are clamped to 8 when the graph runs, while rate() still reports the stored 16
    // before the run (815).
    QTest::newRow("16.0 is held at 8.0") << 16.0f << 8.0f;
}

void TstPlayer::rateClampAndNextRun()
{
    QFETCH(float, rate);
    QFETCH(float, runs);
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_one, nullptr, -1));
    GraphContext *g = player.graph();
    QCOMPARE(g->run(), GraphContext::kOk);
    g->pause();
    // While paused the rate is only stored; the next run uses it.
    player.setRate(rate);
    QCOMPARE(g->rate(), rate);
    QCOMPARE(g->state(), GraphContext::Paused);
    QCOMPARE(g->run(), GraphContext::kOk);
    QCOMPARE(g->rate(), runs);
}

void TstPlayer::brightness_data()
{
    QTest::addColumn<int>("brightness");
    QTest::addColumn<int>("offset");
    // The rows fit offset = (brightness − 50) × 3: 0 gives −150, 50 gives 0 and 100 gives +150.
    QTest::newRow("0") << 0 << -150;
    QTest::newRow("50") << 50 << 0;
    QTest::newRow("100") << 100 << 150;
}

void TstPlayer::brightness()
{
    QFETCH(int, brightness);
    QFETCH(int, offset);
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_two, nullptr, -1));
    // Mirroring makes the decoder build its picture stage, so the balance element looked up below
    // exists even at brightness 50.
    player.setMirror(2, true); // the stage is there whatever the brightness
    player.setBrightness(2, brightness);
    QCOMPARE(DecoderParams(player.graph()->decoder(2)).luminanceOffset(), offset);
    GstElement *balance = gst_bin_get_by_name(GST_BIN(player.graph()->decoder(2)), "balance");
    // Starts far from any expected brightness, so a read that wrote nothing fails the check.
    gdouble value = 9;
    g_object_get(balance, "brightness", &value, nullptr);
    gst_object_unref(balance);
    // The balance element gets the offset scaled by 255; for example +150 becomes about 0.588.
    QVERIFY(qAbs(value - offset / 255.0) < 1e-9);
}

void TstPlayer::mirrorFlipsThePicture()
{
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_two, nullptr, -1));
    GraphContext *g = player.graph();
    QSignalSpy shown(&m_view1, &TestFrameSink::frameShown);
    g->seek(20000000);
    QVERIFY(g->settle());
    QImage before;
    // setMirror and setBrightness number cameras from 1, but currentPicture numbers them from 0.
    // Mirroring camera 1 therefore changes picture 0.
    QVERIFY(player.currentPicture(0, &before));

    player.setMirror(1, true);
    // Seeking to the same position decodes the picture again, this time through the new mirror
    // stage.
    g->seek(20000000); // the same picture again, now through the mirror
    QVERIFY(g->settle());
    QImage after;
    QVERIFY(player.currentPicture(0, &after));
    QCOMPARE(after.size(), before.size());
    QCOMPARE(after, before.mirrored(true, false));
    // Guards against a left-right symmetric picture, which would pass the mirror comparison
    // without anything being flipped.
    QVERIFY(after != before);

    // Brightness reaches the picture the same way.
    auto luma = [](const QImage &image) {
        qint64 sum = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                sum += qGray(image.pixel(x, y));
        // The mean grey level over all pixels, in integer arithmetic.
        return sum / (image.width() * image.height());
    };
    player.setBrightness(1, 100);
    g->seek(20000000);
    QVERIFY(g->settle());
    QImage brighter;
    QVERIFY(player.currentPicture(0, &brighter));
    // Brightness 100 maps to an offset of +150, so the mean must rise by more than 60 grey levels.
    QVERIFY2(luma(brighter) > luma(after) + 60, qPrintable(QStringLiteral("%1 %2").arg(luma(brighter)).arg(luma(after))));
}

void TstPlayer::pictureStageJoinsWhilePlaying()
{
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_two, nullptr, -1));
    QSignalSpy errors(&player, &Player::errorOccurred);
    QCOMPARE(player.graph()->run(), GraphContext::kOk);
    QSignalSpy shown(&m_view2, &TestFrameSink::frameShown);
    // A first frame proves the graph is playing before the stage is added.
    QVERIFY(shown.wait(5000));
    player.setMirror(2, true);
    player.setBrightness(2, 80);
    shown.clear();
    // Five frames after the change show that pictures keep flowing once the stage joins mid-play.
    while (shown.count() < 5)
        QVERIFY(shown.wait(5000));
    QVERIFY(DecoderParams::hasStage(player.graph()->decoder(2)));
    // Only the camera whose settings changed gets a stage; decoder 1 stays without one.
    QVERIFY(!DecoderParams::hasStage(player.graph()->decoder(1)));
    QVERIFY(errors.isEmpty());
}

void TstPlayer::picturesOfBothCameras()
{
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_two, nullptr, -1));
    QImage front, rear, third;
    QVERIFY(player.currentPicture(0, &front));
    QVERIFY(player.currentPicture(1, &rear));
    // Camera index 2 does not exist in a two-camera recording, so the call fails.
    QVERIFY(!player.currentPicture(2, &third));
    QCOMPARE(front.format(), QImage::Format_RGB32);
    QCOMPARE(front.size(), QSize(160, 120));
    QVERIFY(front != rear);
    // The views get the frames too.
    QTRY_VERIFY(!m_view1.currentFrame().isNull());
    QTRY_VERIFY(!m_view2.currentFrame().isNull());

    Player none;
    QImage empty;
    // A Player with nothing open reports success and gives a null image.
    QVERIFY(none.currentPicture(0, &empty));
    QVERIFY(empty.isNull());
}

void TstPlayer::badFilesFailCleanly_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("keep");
    // keep −1 means no file is written at all. keep 0 writes content as given. A positive keep
    // with empty content copies that many leading bytes of m_two.
    QTest::newRow("missing") << QByteArray() << -1;
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("text") << QByteArray("this is not a recording at all") << 0;
    QTest::newRow("truncated header") << QByteArray() << 200;
}

void TstPlayer::badFilesFailCleanly()
{
    QFETCH(QByteArray, content);
    QFETCH(int, keep);
    const QString path = m_dir.filePath(u"bad.vexa"_qs);
    // Removes the previous row's file, so the missing row really has no file.
    QFile::remove(path);
    if (keep >= 0) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        if (content.isEmpty() && keep > 0) {
            QFile good(m_two);
            QVERIFY(good.open(QIODevice::ReadOnly));
            content = good.read(keep);
        }
        f.write(content);
    }
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(!player.open(path, nullptr, -1));
    // A failed open leaves either no graph or one that was never built.
    QVERIFY(!player.graph() || player.graph()->state() == GraphContext::NotBuilt);
    QVERIFY(!player.lastError().isEmpty());

    Player noWindow;
    // A Player never given setUp cannot open even a good recording.
    QVERIFY(!noWindow.open(m_two, nullptr, -1));
}

void TstPlayer::suspendedGraphCatchesUp()
{
    Player full;
    full.setUp(2, &m_view1, &m_view2);
    full.setInstanceFlag(1);
    QVERIFY(full.open(m_two, nullptr, -1));
    GraphContext *g = full.graph();
    // While suspended, run() still reports success but the pipeline is held in PAUSED (974).
    g->setSuspended(true);
    QCOMPARE(g->run(), GraphContext::kOk);
    g->seek(30000000);
    // The position takes the seek target at once, even though nothing is decoded.
    QCOMPARE(g->currentPosition(), qint64(30000000));
    GstState state = GST_STATE_VOID_PENDING;
    // A zero timeout reads the current state without waiting for any pending change.
    gst_element_get_state(g->pipeline(), &state, nullptr, 0);
    QCOMPARE(state, GST_STATE_PAUSED); // not decoding while hidden
    g->setSuspended(false);
    // Lifting the suspension lets the graph reach PLAYING and decode from the target onwards.
    QVERIFY(g->settle());
    gst_element_get_state(g->pipeline(), &state, nullptr, 0);
    QCOMPARE(state, GST_STATE_PLAYING);
    QVERIFY(g->currentPosition() >= 30000000);
}

// Ten pictures a second and a key frame every second: picture 9 is the last before a key frame.
// A position may lie anywhere inside its picture (a seek shows the picture it lands in).
void TstPlayer::framesStepBothWays()
{
    // One picture at 10 per second, that is 0.1 s.
    constexpr qint64 kFrame = 1000000; // 100-ns units
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_tenFps, nullptr, -1));
    GraphContext *g = player.graph();
    // Truncates, so any position inside a picture counts as that picture; negative positions
    // become −1.
    auto picture = [](qint64 position) { return position < 0 ? -1 : int(position / kFrame); };
    auto shown = [&](const TestFrameSink &view) { return picture(view.frame().position()); };

    g->seek(9 * kFrame);
    QTRY_COMPARE(shown(m_view1), 9);
    const QImage beforeKey = m_view1.currentFrame();

    // stepFrame returns the new position at once, before the picture is shown (999).
    QCOMPARE(picture(g->stepFrame(1)), 10);
    QTRY_COMPARE(shown(m_view1), 10);
    const QImage key = m_view1.currentFrame();
    QVERIFY(key != beforeKey);
    QCOMPARE(picture(g->stepFrame(1)), 11);
    QTRY_COMPARE(shown(m_view1), 11);
    QCOMPARE(picture(g->currentPosition()), 11);
    QTRY_COMPARE(shown(m_view2), 11); // the other camera steps along

    // Back from just after a key frame, then across it: decoded again, the same pictures.
    QCOMPARE(picture(g->stepFrame(-1)), 10);
    QTRY_COMPARE(shown(m_view1), 10);
    QVERIFY(m_view1.currentFrame() == key);
    QCOMPARE(picture(g->stepFrame(-1)), 9);
    QTRY_COMPARE(shown(m_view1), 9);
    QVERIFY(m_view1.currentFrame() == beforeKey);
    QCOMPARE(picture(g->currentPosition()), 9);

    // Steps asked for faster than they are shown add up.
    for (int i = 0; i < 4; ++i)
        g->stepFrame(-1);
    // 9 − 4 = 5: the four quick back steps each count from the position the one before set.
    QCOMPARE(picture(g->currentPosition()), 5);
    QTRY_COMPARE(shown(m_view1), 5);

    // No picture before the first one; running goes on from the stepped picture.
    g->seek(0);
    QTRY_COMPARE(m_view1.frame().position(), qint64(0));
    // Stepping back from picture 0 is refused and returns −1.
    QCOMPARE(g->stepFrame(-1), qint64(-1));
    QCOMPARE(picture(g->stepFrame(1)), 1);
    QTRY_COMPARE(shown(m_view1), 1);
    QCOMPARE(g->run(), GraphContext::kOk);
    QTRY_VERIFY(shown(m_view1) > 2);
    // Stepping forward is refused while running and returns −1.
    QCOMPARE(g->stepFrame(1), qint64(-1)); // not while running
}

// Back steps inside a group of pictures are shown from the pictures kept on the way: the same
// pictures, pixel for pixel, as accurate seeks to them.
void TstPlayer::backStepsMatchAccurateSeeks()
{
    constexpr qint64 kSecond = 10000000; // 100-ns units
    // Rounds to the nearest of 30 pictures a second. For example 15,000,000 gives (450,000,000 +
    // 5,000,000) / 10,000,000 = 45.
    auto picture = [](qint64 position) { return position < 0 ? -1 : int((position * 30 + kSecond / 2) / kSecond); };
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_thirtyFps, nullptr, -1));
    GraphContext *g = player.graph();
    // Picture 45: the middle of the group that starts with the key frame at 1 s.
    g->seek(45 * kSecond / 30 + 10);
    QVERIFY(g->settle());
    QTRY_COMPARE(picture(m_view1.frame().position()), 45);

    struct Stepped
    {
        qint64 position;
        QImage front;
        QImage rear;
    };
    std::vector<Stepped> stepped;
    qint64 keptAfterFirst = 0;
    for (int i = 1; i <= 10; ++i) {
        QCOMPARE(picture(g->stepFrame(-1)), 45 - i);
        QTRY_COMPARE(picture(m_view1.frame().position()), 45 - i);
        QTRY_COMPARE(picture(m_view2.frame().position()), 45 - i);
        stepped.push_back({m_view1.frame().position(), m_view1.currentFrame(), m_view2.currentFrame()});
        // The cache size is read after the first step, which has to decode from the group's key
        // frame.
        if (i == 1)
            keptAfterFirst = g->stepCacheBytes();
    }
    // The first step kept the group's pictures; the other nine came from them.
    QVERIFY(keptAfterFirst > 0);
    // The size stays unchanged over the next nine steps, so nothing more was decoded into the
    // cache.
    QCOMPARE(g->stepCacheBytes(), keptAfterFirst);
    QVERIFY(keptAfterFirst <= GraphContext::kStepCacheBytes);

    for (const Stepped &s : stepped) {
        // 1 us in: a picture's start rounded to 100 ns may lie inside the one before it.
        g->seek(s.position + 10);
        QCOMPARE(g->stepCacheBytes(), qint64(0)); // any seek drops them
        QVERIFY(g->settle());
        QTRY_COMPARE(picture(m_view1.frame().position()), picture(s.position));
        QTRY_COMPARE(picture(m_view2.frame().position()), picture(s.position));
        // The pixels must be identical, not merely close, between the cached picture and the
        // freshly decoded one.
        QVERIFY2(m_view1.currentFrame() == s.front, qPrintable(QString::number(picture(s.position))));
        QVERIFY2(m_view2.currentFrame() == s.rear, qPrintable(QString::number(picture(s.position))));
    }
}

// A thumb dragged across the recording in 2 s: the pictures follow it, and the release shows
// the exact picture of its second.
void TstPlayer::scrubbingFollowsTheThumb()
{
    constexpr qint64 kSecond = 10000000;
    Player player;
    player.setUp(4, &m_view1, &m_view2);
    QVERIFY(player.open(m_twentySeconds, nullptr, -1));
    GraphContext *g = player.graph();
    QVERIFY(g->run() == GraphContext::kOk);
    g->pause();
    QVERIFY(g->settle());

    std::set<int> secondsShown;
    QObject watcher;
    // The watcher is the context of both connections, so they end with this function even though
    // m_view1 and the timer outlive the drag.
    connect(&m_view1, &TestFrameSink::frameShown, &watcher,
            [&] { secondsShown.insert(int(m_view1.frame().position() / kSecond)); });
    // The thumb moves every 10 ms, as a mouse reports it.
    QTimer thumb;
    thumb.setInterval(10);
    QElapsedTimer dragged;
    connect(&thumb, &QTimer::timeout, &watcher, [&] {
        // Maps 0 to 2000 ms of drag onto 0 to 20 s of recording; for example 1000 ms gives 10 s.
        // Past 2000 ms it stays at 20 s.
        const qint64 at = std::min<qint64>(dragged.elapsed(), 2000) * 20 * kSecond / 2000;
        // Clamped to 19.5 s, so the scrub never targets the very end.
        g->scrub(std::min(at, 19 * kSecond + kSecond / 2));
        // The timer stops only once the drag has lasted 2000 ms, when the unclamped value reaches
        // 20 s.
        if (at >= 20 * kSecond)
            thumb.stop();
    });
    dragged.start();
    thumb.start();
    QTRY_VERIFY_WITH_TIMEOUT(!thumb.isActive(), 10000);
    // At least 10 different whole seconds must have been shown during the 2 s drag.
    QVERIFY2(secondsShown.size() >= 10, qPrintable(QString::number(secondsShown.size())));

    // Released at 13.7 s, between key frames.
    const qint64 release = 137 * kSecond / 10;
    g->seek(release);
    QVERIFY(g->settle());
    // An exact match: at 10 pictures a second, 13.7 s is the start of a picture.
    QTRY_COMPARE(m_view1.frame().position(), release);
    QTRY_COMPARE(m_view2.frame().position(), release);
    QCOMPARE(g->currentPosition(), release);
}

// The full-screen graph decodes only the camera it shows. Turning cameras off and on, at rest,
// while running and in the middle of a seek, never leaves the graph waiting for a picture.
void TstPlayer::hiddenCameraIsNotDecoded()
{
    constexpr qint64 kSecond = 10000000;
    // Fresh sinks, so rearShown counts only this slot's rear pictures.
    TestFrameSink front, rear;
    QSignalSpy rearShown(&rear, &TestFrameSink::frameShown);
    Player full;
    full.setUp(2, &front, &rear);
    full.setInstanceFlag(1);
    // Set before open and applied when the graph is built; 1135 checks it.
    full.setCameraDecoded(2, false);
    QVERIFY(full.open(m_two, nullptr, -1));
    GraphContext *g = full.graph();
    QVERIFY(!g->isCameraDecoded(2));
    QTRY_VERIFY(!front.frame().isNull());

    QCOMPARE(g->run(), GraphContext::kOk);
    QTRY_VERIFY(front.frame().position() > kSecond / 2);
    g->pause();
    g->seek(2 * kSecond);
    QVERIFY(g->settle());
    QTRY_COMPARE(front.frame().position(), 2 * kSecond);
    // The rear camera produced no picture at all while it was off.
    QCOMPARE(rearShown.count(), 0);

    // On again: it starts at a key frame, at the picture where the graph stands.
    g->setCameraDecoded(2, true);
    QVERIFY(g->settle());
    QTRY_COMPARE(rear.frame().position(), 2 * kSecond);
    QCOMPARE(g->currentPosition(), 2 * kSecond);

    // Camera 1 off while running: the position now follows camera 2.
    QCOMPARE(g->run(), GraphContext::kOk);
    g->setCameraDecoded(1, false);
    // Taken right after camera 1 is turned off; its view must then stay within 0.2 s of this
    // (1158), for pictures already on the way.
    const qint64 frontStopped = front.frame().position();
    QTRY_VERIFY(rear.frame().position() > frontStopped + kSecond / 2);
    QVERIFY(g->currentPosition() > frontStopped + kSecond / 2);
    QVERIFY(front.frame().position() <= frontStopped + kSecond / 5);

    // Off in the middle of a seek.
    g->pause();
    g->setCameraDecoded(1, true);
    g->seek(kSecond);
    // Camera 2 is turned off after the seek is sent but before it settles, and settle must still
    // finish.
    g->setCameraDecoded(2, false);
    QVERIFY(g->settle());
    QTRY_COMPARE(front.frame().position(), kSecond);
    QCOMPARE(g->currentPosition(), kSecond);

    // Kept for the next recording.
    QVERIFY(full.open(m_two, nullptr, -1));
    QVERIFY(full.graph()->isCameraDecoded(1));
    QVERIFY(!full.graph()->isCameraDecoded(2));
}

int main(int argc, char **argv)
{
    // GStreamer is started before the application and test runner see the arguments, so it can
    // take its own options out of them.
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    TstPlayer t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_player.moc"
