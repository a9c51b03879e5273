// SPDX-License-Identifier: GPL-3.0-or-later
// The graph's parts that decide on plain values: what fast play leaves out, what the step cache
// keeps across drops, and which preroll or end belongs to which seek.
#include "playback/SeekTracker.h"
#include "playback/StepCache.h"
#include "playback/TrickFilter.h"

#include <QTest>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <vector>

using namespace vexa;
using transport::TrickMode;

namespace {

constexpr std::uint64_t kFrameNs = 33'333'333;

// One access unit in byte-stream form whose first slice has the NAL header byte(s) given.
std::vector<std::uint8_t> unit(VideoCodec codec, std::vector<std::uint8_t> header)
{
    // An access unit delimiter first, as encoders write them.
    std::vector<std::uint8_t> bytes = codec == VideoCodec::H264 ? std::vector<std::uint8_t>{0, 0, 0, 1, 0x09, 0xf0, 0, 0, 1}
                                                                : std::vector<std::uint8_t>{0, 0, 0, 1, 0x46, 0x01, 0x50, 0, 0, 1};
    bytes.insert(bytes.end(), header.begin(), header.end());
    bytes.insert(bytes.end(), {0x88, 0x84, 0x00});
    return bytes;
}

// Plays a group pattern through the filter: K key, R referred to, N not referred to.
QString passed(VideoCodec codec, TrickMode mode, const QString &pattern)
{
    TrickFilter filter;
    filter.setCodec(codec);
    filter.setMode(mode);
    QString out;
    std::uint64_t pts = 0;
    for (QChar c : pattern) {
        std::vector<std::uint8_t> bytes;
        if (codec == VideoCodec::H264)
            bytes = unit(codec, {std::uint8_t(c == u'K' ? 0x65 : c == u'R' ? 0x41 : 0x01)});
        else // IDR_W_RADL 19, TRAIL_R 1, TRAIL_N 0
            bytes = unit(codec, {std::uint8_t((c == u'K' ? 19 : c == u'R' ? 1 : 0) << 1), 1});
        const TrickFilter::Decision d = filter.decide(c == u'K', pts, bytes.data(), bytes.size());
        out += d.pass ? c : u'-';
        pts += kFrameNs;
    }
    return out;
}

// A picture of a camera at a position (100 ns) that lasts one frame.
VideoFrame frameAt(qint64 position100ns)
{
    GstVideoInfo info;
    gst_video_info_set_format(&info, GST_VIDEO_FORMAT_I420, 16, 16);
    GstCaps *caps = gst_video_info_to_caps(&info);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GST_BUFFER_PTS(buffer) = GstClockTime(position100ns * 100);
    GST_BUFFER_DURATION(buffer) = kFrameNs;
    GstSegment segment;
    gst_segment_init(&segment, GST_FORMAT_TIME);
    GstSample *sample = gst_sample_new(buffer, caps, &segment, nullptr);
    VideoFrame frame = VideoFrame::fromSample(sample);
    gst_sample_unref(sample);
    gst_buffer_unref(buffer);
    gst_caps_unref(caps);
    return frame;
}

constexpr qint64 kFrame100ns = kFrameNs / 100;

} // namespace

class TstGraphParts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { gst_init(nullptr, nullptr); }
    void fastPlayLeavesOut_data();
    void fastPlayLeavesOut();
    void keyFramesStandUntilTheNext();
    void stepCacheGathers();
    void dropDuringAGather();
    void stepCacheBound();
    void seeksKnowTheirPrerollAndEnd();
};

void TstGraphParts::fastPlayLeavesOut_data()
{
    QTest::addColumn<int>("codec");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("shown");
    const int h264 = int(VideoCodec::H264), h265 = int(VideoCodec::H265);
    const int none = int(TrickMode::None), skip = int(TrickMode::SkipNonReference), keys = int(TrickMode::KeyFramesOnly);
    QTest::newRow("1x shows all") << h264 << none << u"KRNRNKRN"_qs << u"KRNRNKRN"_qs;
    QTest::newRow("H.264 4x: pictures nothing refers to go") << h264 << skip << u"KNRNRKNR"_qs << u"K-R-RK-R"_qs;
    // Every picture referred to (as recorders write): key frames only, from the first group on.
    QTest::newRow("H.264 4x, IPPP") << h264 << skip << u"KRRRKRRR"_qs << u"K---K---"_qs;
    QTest::newRow("H.264 8x: key frames only") << h264 << keys << u"KNRNKRRN"_qs << u"K---K---"_qs;
    QTest::newRow("H.265 4x: _N pictures go") << h265 << skip << u"KNRNRKNR"_qs << u"K-R-RK-R"_qs;
    QTest::newRow("H.265 8x") << h265 << keys << u"KRRRKNRR"_qs << u"K---K---"_qs;
}

void TstGraphParts::fastPlayLeavesOut()
{
    QFETCH(int, codec);
    QFETCH(int, mode);
    QFETCH(QString, pattern);
    QFETCH(QString, shown);
    QCOMPARE(passed(VideoCodec(codec), TrickMode(mode), pattern), shown);
}

// At 8x the position moves on while a key frame stands: it stands for the key frames' interval,
// once that is known.
void TstGraphParts::keyFramesStandUntilTheNext()
{
    TrickFilter filter;
    filter.setMode(TrickMode::KeyFramesOnly);
    const std::vector<std::uint8_t> key = unit(VideoCodec::H264, {0x65});
    QCOMPARE(filter.decide(true, 0, key.data(), key.size()).stretchTo, TrickFilter::kNoTime);
    QCOMPARE(filter.decide(true, 30 * kFrameNs, key.data(), key.size()).stretchTo, 30 * kFrameNs);
    // A gap past the longest interval (a seek) teaches nothing.
    QCOMPARE(filter.decide(true, 30 * kFrameNs + 20'000'000'000ull, key.data(), key.size()).stretchTo, 30 * kFrameNs);
    filter.reset();
    QCOMPARE(filter.mode(), TrickMode::None);
}

void TstGraphParts::stepCacheGathers()
{
    StepCache cache;
    cache.startGather(1, 10 * kFrame100ns);
    QVERIFY(cache.gathering(1));
    QVERIFY(!cache.gathering(2));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(cache.offer(1, frameAt(i * kFrame100ns)), StepCache::Offer::Hide);
    // The picture wanted goes to the renderer and ends the gather.
    QCOMPARE(cache.offer(1, frameAt(10 * kFrame100ns)), StepCache::Offer::Show);
    QVERIFY(!cache.gathering(1));
    QCOMPARE(cache.offer(1, frameAt(11 * kFrame100ns)), StepCache::Offer::Show);
    QCOMPARE(cache.find(1, 4 * kFrame100ns + 10).position(), 4 * kFrame100ns);
    QVERIFY(cache.find(2, 4 * kFrame100ns).isNull());
    QVERIFY(cache.find(1, 12 * kFrame100ns).isNull());
    cache.drop();
    QVERIFY(cache.find(1, 4 * kFrame100ns).isNull());
    QCOMPARE(cache.bytes(), qint64(0));
}

// A picture setting or a speed change drops the cache while a back step gathers: what was decoded
// before the drop is not kept, and the gather still keeps its pictures off the screen until its
// target, so the step ends on the picture it asked for.
void TstGraphParts::dropDuringAGather()
{
    StepCache cache;
    cache.startGather(1, 10 * kFrame100ns);
    QCOMPARE(cache.offer(1, frameAt(0)), StepCache::Offer::Hide);
    cache.drop();
    for (int i = 1; i < 10; ++i)
        QCOMPARE(cache.offer(1, frameAt(i * kFrame100ns)), StepCache::Offer::Hide);
    QCOMPARE(cache.offer(1, frameAt(10 * kFrame100ns)), StepCache::Offer::Show);
    QCOMPARE(cache.bytes(), qint64(0));
    QVERIFY(cache.find(1, 5 * kFrame100ns).isNull());

    // A new gather after the drop keeps again.
    cache.startGather(1, 3 * kFrame100ns);
    QCOMPARE(cache.offer(1, frameAt(2 * kFrame100ns)), StepCache::Offer::Hide);
    QVERIFY(!cache.find(1, 2 * kFrame100ns).isNull());
    cache.stopGathers();
    QCOMPARE(cache.offer(1, frameAt(4 * kFrame100ns)), StepCache::Offer::Show);
}

void TstGraphParts::stepCacheBound()
{
    StepCache cache;
    const qint64 each = frameAt(0).byteSize();
    const int fit = int(StepCache::kBytes / each);
    cache.startGather(1, qint64(fit + 10) * kFrame100ns);
    for (int i = 0; i < fit + 5; ++i)
        cache.offer(1, frameAt(i * kFrame100ns));
    QVERIFY(cache.bytes() <= StepCache::kBytes);
    QCOMPARE(cache.peakBytes(), qint64(fit) * each);
    // The pictures furthest back went first.
    QVERIFY(cache.find(1, 0).isNull());
    QVERIFY(!cache.find(1, qint64(fit + 4) * kFrame100ns).isNull());
}

void TstGraphParts::seeksKnowTheirPrerollAndEnd()
{
    SeekTracker seeks;
    // Before any seek every end counts (the opening's segment).
    QVERIFY(seeks.ended(77));
    QVERIFY(seeks.atEnd());

    seeks.sent(50, 100);
    QVERIFY(!seeks.atEnd());
    QVERIFY(seeks.inFlight() && seeks.unsettled());
    QCOMPARE(seeks.target(), qint64(50));
    seeks.sent(60, 101);
    // The first seek's preroll and end are stale: the second one is under way.
    QVERIFY(!seeks.prerolled(100));
    QVERIFY(!seeks.ended(100));
    QVERIFY(seeks.inFlight());
    QVERIFY(seeks.prerolled(101));
    QVERIFY(!seeks.inFlight());
    QVERIFY(seeks.unsettled()); // until this thread has heard it
    seeks.heard();
    QVERIFY(!seeks.unsettled());
    // Nothing under way: a second preroll (a pause) finishes nothing.
    QVERIFY(!seeks.prerolled(101));
    // Demuxers that do not number their end: it counts once the seek has prerolled.
    QVERIFY(seeks.ended(5));
    QVERIFY(seeks.atEnd());
    seeks.sent(-5, 102);
    QCOMPARE(seeks.target(), qint64(0));
    seeks.refused();
    QVERIFY(!seeks.unsettled());
}

QTEST_GUILESS_MAIN(TstGraphParts)
#include "tst_graphparts.moc"
