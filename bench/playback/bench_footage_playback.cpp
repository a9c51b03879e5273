// SPDX-License-Identifier: GPL-3.0-or-later
// Another recorder's camera pair against a bare GStreamer pipeline with the same demuxer and
// decoders, on one machine in one run:
//   open   time from open to both cameras' first pictures (goal <= 1.1)
//   cpu    CPU time for 20 s of real-time play, the full-screen graph present (goal <= 1.15)
#include "playback/window/VideoView.h"
#include "playback/BenchSupport.h"
#include "playback/Player.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <gst/gst.h>
#include <sys/resource.h>

#include <vector>

using namespace vexa;

namespace {

// RUSAGE_SELF covers every thread of the process, so GStreamer's streaming threads count too;
// seconds and microseconds are summed apart, which stays right when the microsecond sum passes one
// million, e.g. 1.4 s user plus 0.7 s system gives 2.1.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

QString demuxerOf(const QString &file)
{
    // Chosen by suffix alone, case ignored: "a.TS" gets tsdemux, any other suffix or none gets
    // qtdemux.
    return QFileInfo(file).suffix().compare(u"ts"_qs, Qt::CaseInsensitive) == 0 ? u"tsdemux"_qs : u"qtdemux"_qs;
}

// Both cameras decoded, each file through its own demuxer; with sound, camera 1's too.
GstElement *barePipeline(const QString &front, const QString &rear, const QString &codec, bool sync, bool sound)
{
    const QString s = sync ? u"true"_qs : u"false"_qs;
    QString description;
    int n = 0;
    for (const QString &file : {front, rear}) {
        // Each file gets its own demuxer named d0 or d1 whose first video pad feeds the sink; the
        // codec argument names both parser and decoder, so "h264" gives h264parse and avdec_h264,
        // and %5 sets every sink's sync.
        description += QStringLiteral("filesrc location=\"%1\" ! %2 name=d%3 d%3.video_0 ! queue ! %4parse ! "
                                      "avdec_%4 ! fakesink sync=%5 ")
                           .arg(file, demuxerOf(file))
                           .arg(n)
                           .arg(codec, s);
        ++n;
    }
    if (sound)
        description += QStringLiteral("d0.audio_0 ! queue ! aacparse ! avdec_aac ! audioconvert ! fakesink sync=%1").arg(s);
    return bench::launch(description);
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 4) {
        out << "usage: bench_footage_playback FRONT-FILE REAR-FILE h264|h265\n";
        return 2;
    }
    const QString front = QString::fromLocal8Bit(argv[1]);
    const QString rear = QString::fromLocal8Bit(argv[2]);
    const QString codec = QString::fromLocal8Bit(argv[3]);
    const Recording input = Recording::ofCameraFiles({{front, 0}, {rear, 0}});
    VideoView view1(u"Video window 1"_qs), view2(u"Video window 2"_qs);
    VideoView full1(u"Video window 1"_qs), full2(u"Video window 2"_qs);

    // Open to both first pictures; rounds alternate which side goes first, the first round
    // only warms the caches.
    std::vector<double> ours, bare, ratios;
    // The Player is destroyed when the lambda returns, after the time is read, so teardown is not
    // counted; -1 marks a failed open and ends the program with 1.
    auto openOurs = [&]() -> double {
        QElapsedTimer t;
        t.start();
        Player player;
        player.setUp(4, &view1, &view2);
        if (!player.open(input)) {
            out << "open failed: " << player.lastError() << "\n";
            return -1;
        }
        return t.nsecsElapsed() / 1e6;
    };
    // Times the pipeline reaching PAUSED, which needs a decoded buffer in each sink, waiting up to
    // 10 s; teardown follows the measurement.
    auto openBare = [&]() -> double {
        QElapsedTimer t;
        t.start();
        GstElement *p = barePipeline(front, rear, codec, false, false);
        gst_element_set_state(p, GST_STATE_PAUSED);
        gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
        const double ms = t.nsecsElapsed() / 1e6;
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
        return ms;
    };
    // 42 rounds with the warm-up round dropped leave 41 pairs, so each median is the 21st value.
    for (int run = 0; run < 42; ++run) {
        double oursMs = 0, bareMs = 0;
        for (int side = 0; side < 2; ++side) {
            view1.clearFrame();
            view2.clearFrame();
            QCoreApplication::processEvents();
            // Even rounds open ours first and the bare pipeline second, odd rounds the reverse;
            // the views are cleared and events run before every open.
            if ((side == 0) == (run % 2 == 0))
                oursMs = openOurs();
            else
                bareMs = openBare();
        }
        if (oursMs < 0)
            return 1;
        if (run == 0)
            continue;
        ours.push_back(oursMs);
        bare.push_back(bareMs);
        ratios.push_back(oursMs / bareMs);
    }
    out << QString::asprintf("open_ms=%.1f bare_preroll_ms=%.1f ratio=%.3f (median of %d paired rounds) goal<=1.1\n",
                             bench::median(ours), bench::median(bare), bench::median(ratios), int(ratios.size()));
    out.flush();

    // Four rounds of 5 s make the 20 s of play, each round starting 5 s further in: ours seeks in
    // 100-ns units (round 1 is 50000000), the bare pipelines in nanoseconds to the same second.
    constexpr int kRounds = 4;
    constexpr int kPlayMs = 5000;
    double oursCpu = 0, bareCpu = 0, bareVideoCpu = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            // The inner scope destroys both Players before the bare pipelines play, so their
            // threads cannot add to the bare CPU readings.
            Player main, full;
            main.setUp(4, &view1, &view2);
            full.setUp(2, &full1, &full2);
            full.setInstanceFlag(1);
            main.open(input);
            full.open(input);
            full.graph()->setSuspended(true);
            main.graph()->seek(qint64(round) * kPlayMs * 10000);
            main.graph()->settle();
            // Read after the seek has settled, so opening and seeking are left out and only
            // playing is charged.
            const double before = cpuSeconds();
            main.graph()->run();
            full.graph()->run();
            bench::waitFor(kPlayMs);
            oursCpu += cpuSeconds() - before;
        }
        // The run with sound feeds the goal's denominator; the run without it is reported beside
        // it for comparison.
        for (bool sound : {true, false}) {
            GstElement *p = barePipeline(front, rear, codec, true, sound);
            gst_element_set_state(p, GST_STATE_PAUSED);
            gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
            gst_element_seek_simple(p, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    gint64(round) * kPlayMs * GST_MSECOND);
            gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
            const double before = cpuSeconds();
            gst_element_set_state(p, GST_STATE_PLAYING);
            bench::waitFor(kPlayMs);
            (sound ? bareCpu : bareVideoCpu) += cpuSeconds() - before;
            gst_element_set_state(p, GST_STATE_NULL);
            gst_object_unref(p);
        }
    }
    // Each ratio divides our total by a bare total, e.g. 9.2 s against 8.4 s prints 1.095.
    out << QString::asprintf("play_cpu_s=%.2f bare_cpu_s=%.2f ratio=%.3f goal<=1.15 (bare without sound decoding: "
                             "%.2f s, ratio %.3f)\n",
                             oursCpu, bareCpu, oursCpu / bareCpu, bareVideoCpu, oursCpu / bareVideoCpu);
    return 0;
}
