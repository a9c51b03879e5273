// SPDX-License-Identifier: GPL-3.0-or-later
// Playback costs on one machine in one run, each as a ratio to a bare GStreamer pipeline:
//   open   time from open to both cameras' first pictures (goal <= 1.1)
//   cpu    CPU time for 20 s of real-time play, main graph playing and the full-screen graph
//          present, against a bare pipeline decoding the same streams (goal <= 1.15)
//   telemetry  extraction of every packet of a long recording (goal <= 100 ms)
//   step   paused frame steps on the 1080p camera, from the key to the new picture in its view
#include "playback/window/VideoView.h"
#include "playback/BenchSupport.h"
#include "playback/Player.h"
#include "playback/StreamPacketSource.h"
#include "streamsource/StreamDataSource.h"
#include "telemetry/Telemetry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTextStream>
#include <QTimer>

#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <vector>

using namespace vexa;

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Both cameras decoded; with sound the sound is decoded too, as the player does.
GstElement *barePipeline(const QString &file, bool sync, bool sound)
{
    QString description = QStringLiteral("filesrc location=\"%1\" ! avidemux name=d "
                                         "d.video_0 ! queue ! h264parse ! avdec_h264 ! fakesink sync=%2 "
                                         "d.video_1 ! queue ! h264parse ! avdec_h264 ! fakesink sync=%2 ")
                              .arg(file, sync ? u"true"_qs : u"false"_qs);
    if (sound)
        description += QStringLiteral("d.audio_0 ! queue ! aacparse ! avdec_aac ! audioconvert ! fakesink sync=%1")
                           .arg(sync ? u"true"_qs : u"false"_qs);
    return bench::launch(description);
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 3) {
        out << "usage: bench_playback HD-RECORDING LONG-RECORDING\n";
        return 2;
    }
    registerStreamSource();
    const QString hd = QString::fromLocal8Bit(argv[1]);
    const QString longOne = QString::fromLocal8Bit(argv[2]);
    VideoView view1(u"Video window 1"_qs), view2(u"Video window 2"_qs);
    VideoView full1(u"Video window 1"_qs), full2(u"Video window 2"_qs);

    // Open to both first pictures; the first round of each only warms the caches. Which side
    // goes first alternates, and each starts with no picture of the other held: an open costs
    // mostly the page faults of fresh picture memory, and a side that always came second
    // would find the memory the first one just freed.
    std::vector<double> ours, bare, bareSound, ratios;
    auto openOurs = [&]() -> double {
        QElapsedTimer t;
        t.start();
        Player player;
        player.setUp(4, &view1, &view2);
        if (!player.open(hd, nullptr, -1)) {
            out << "open failed: " << player.lastError() << "\n";
            return -1;
        }
        return t.nsecsElapsed() / 1e6;
    };
    auto openBare = [&](bool sound) -> double {
        QElapsedTimer t;
        t.start();
        GstElement *p = barePipeline(hd, false, sound);
        gst_element_set_state(p, GST_STATE_PAUSED);
        gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
        const double ms = t.nsecsElapsed() / 1e6;
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
        return ms;
    };
    for (int run = 0; run < 82; ++run) {
        double oursMs = 0, bareMs = 0;
        for (int side = 0; side < 2; ++side) {
            view1.clearFrame();
            view2.clearFrame();
            QCoreApplication::processEvents();
            if ((side == 0) == (run % 2 == 0))
                oursMs = openOurs();
            else
                bareMs = openBare(false);
        }
        // The player prerolls its sound too: the bare pipeline with sound, for comparison.
        const double bareSoundMs = openBare(true);
        if (oursMs < 0)
            return 1;
        if (run == 0)
            continue;
        ours.push_back(oursMs);
        bare.push_back(bareMs);
        bareSound.push_back(bareSoundMs);
        ratios.push_back(oursMs / bareMs);
    }
    out << QString::asprintf("open_ms=%.1f bare_preroll_ms=%.1f ratio=%.3f (median of %d paired rounds) goal<=1.1; "
                             "bare preroll with its sound %.1f ms\n",
                             bench::median(ours), bench::median(bare), bench::median(ratios), int(ratios.size()),
                             bench::median(bareSound));
    out.flush();

    // Real-time play: the main graph playing, the full-screen graph built and waiting. Rounds
    // alternate between the two so that the machine's other work falls on both alike.
    constexpr int kRounds = 4;
    constexpr int kPlayMs = 5000; // 4 x 5 s = 20 s each
    double oursCpu = 0, bareCpu = 0, bareVideoCpu = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            Player main, full;
            main.setUp(4, &view1, &view2);
            full.setUp(2, &full1, &full2);
            full.setInstanceFlag(1);
            main.open(hd, nullptr, -1);
            full.open(hd, nullptr, -1);
            full.graph()->setSuspended(true);
            main.graph()->seek(qint64(round) * kPlayMs * 10000);
            main.graph()->settle();
            const double before = cpuSeconds();
            main.graph()->run();
            full.graph()->run();
            bench::waitFor(kPlayMs);
            oursCpu += cpuSeconds() - before;
        }
        for (bool sound : {true, false}) {
            GstElement *p = barePipeline(hd, true, sound);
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
    out << QString::asprintf("play_cpu_s=%.2f bare_cpu_s=%.2f ratio=%.3f goal<=1.15 (bare without sound decoding: "
                             "%.2f s, ratio %.3f)\n",
                             oursCpu, bareCpu, oursCpu / bareCpu, bareVideoCpu, oursCpu / bareVideoCpu);
    out.flush();

    // Frame steps, paused, from the middle of a recording: forward takes the next decoded
    // picture, back decodes from the key frame before the picture wanted.
    {
        Player player;
        player.setUp(4, &view1, &view2);
        player.open(hd, nullptr, -1);
        GraphContext *graph = player.graph();
        graph->seek(qint64(20) * 10000000);
        graph->settle();
        bench::waitFor(200);
        QSignalSpy shown(&view1, &VideoView::frameShown);
        std::vector<double> forward, back;
        for (int direction : {1, -1}) {
            for (int step = 0; step < 45; ++step) {
                shown.clear();
                QElapsedTimer t;
                t.start();
                if (graph->stepFrame(direction) < 0 || !shown.wait(5000))
                    break;
                (direction > 0 ? forward : back).push_back(t.nsecsElapsed() / 1e6);
            }
        }
        if (forward.empty() || back.empty()) {
            out << "frame steps failed\n";
            return 1;
        }
        out << QString::asprintf("step_forward_ms=%.1f (max %.1f) step_back_ms=%.1f (max %.1f) over %d and %d "
                                 "steps, 1080p key frame every 30 pictures\n",
                                 bench::median(forward), *std::max_element(forward.begin(), forward.end()),
                                 bench::median(back), *std::max_element(back.begin(), back.end()),
                                 int(forward.size()), int(back.size()));
        out.flush();
    }

    // Telemetry of a long recording, from load to the last per-second value.
    std::vector<double> times;
    int length = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        GstElement *element = gst_element_factory_make(kStreamSourceFactory, nullptr);
        gst_object_ref_sink(element);
        StreamDataSource data(element);
        data.SetInstanceFlag(0);
        data.SetVexaSource(nullptr, -1);
        if (!data.Load(longOne.toUtf8().constData())) {
            out << "cannot load " << longOne << "\n";
            return 1;
        }
        length = int(data.duration() / GST_SECOND);
        StreamPacketSource source(element);
        const TelemetryData telemetry = loadTelemetry(source, length);
        times.push_back(t.nsecsElapsed() / 1e6);
        gst_object_unref(element);
        if (!telemetry.hasArrays())
            return 1;
    }
    out << QString::asprintf("telemetry_ms=%.1f seconds=%d goal<=100\n", bench::median(times), length);
    return 0;
}
