// SPDX-License-Identifier: GPL-3.0-or-later
// Fast play, back steps and scrubbing on a 1080p + 720p recording, on one machine in one run:
//   cpu    process CPU per wall second at 4x and 8x against 1x (goal <= 1.3 each); rounds of
//          the three rates alternate so that the machine's other work falls on all alike
//   step   paused back steps after the first one into a group of pictures, against forward
//          steps (goal: median <= 2x the forward median, max <= 40 ms), and the kept pictures'
//          peak memory
//   scrub  pictures shown per second while the thumb is dragged across the recording in 2 s
//          (goal >= 10)
#include "playback/BenchSupport.h"
#include "playback/Player.h"
#include "playback/TransportRules.h"
#include "playback/window/VideoView.h"
#include "streamsource/StreamDataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTextStream>
#include <QTimer>

#include <gst/gst.h>
#include <sys/resource.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

using namespace vexa;

namespace {

constexpr qint64 kSecond = 10000000; // 100-ns units

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double maxOf(const std::vector<double> &v)
{
    return *std::max_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_speeds HD-RECORDING (60 s, 1080p + 720p, 30 fps)\n";
        return 2;
    }
    registerStreamSource();
    const QString hd = QString::fromLocal8Bit(argv[1]);
    VideoView view1(u"Video window 1"_qs), view2(u"Video window 2"_qs);
    VideoView full1(u"Video window 1"_qs), full2(u"Video window 2"_qs);

    // CPU per wall second: the main graph playing both cameras and the sound, the full-screen
    // graph built and asleep, as the program has them.
    constexpr int kPlayMs = 4000;
    const std::vector<float> rates{1.0f, 4.0f, 8.0f};
    std::map<float, double> cpu, wall, media;
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < rates.size(); ++i) {
            const float rate = rates[(i + size_t(round)) % rates.size()];
            Player main, full;
            main.setUp(4, &view1, &view2);
            full.setUp(2, &full1, &full2);
            full.setInstanceFlag(1);
            if (!main.open(hd, nullptr, -1) || !full.open(hd, nullptr, -1)) {
                out << "open failed: " << main.lastError() << "\n";
                return 1;
            }
            full.graph()->setSuspended(true);
            main.setRate(rate);
            full.setRate(rate);
            const qint64 from = qint64(round) * 5 * kSecond;
            main.graph()->seek(from);
            main.graph()->settle();
            const double before = cpuSeconds();
            QElapsedTimer t;
            t.start();
            main.graph()->run();
            full.graph()->run();
            bench::waitFor(kPlayMs);
            cpu[rate] += cpuSeconds() - before;
            wall[rate] += t.nsecsElapsed() / 1e9;
            media[rate] += double(main.graph()->currentPosition() - from) / kSecond;
        }
    }
    const double base = cpu[1.0f] / wall[1.0f];
    for (float rate : rates) {
        const double perSecond = cpu[rate] / wall[rate];
        out << QString::asprintf("cpu_%gx=%.3f s/s ratio=%.3f%s played=%.2f s/s\n", double(rate), perSecond,
                                 perSecond / base, rate == 1.0f ? "" : " goal<=1.3", media[rate] / wall[rate]);
    }
    out.flush();

    // Steps, paused, in the middle of groups of pictures (a key frame every second).
    {
        Player player;
        player.setUp(4, &view1, &view2);
        player.open(hd, nullptr, -1);
        GraphContext *graph = player.graph();
        QSignalSpy shown(&view1, &VideoView::frameShown);
        auto step = [&](int direction) -> double {
            shown.clear();
            QElapsedTimer t;
            t.start();
            if (graph->stepFrame(direction) < 0 || !shown.wait(5000))
                return -1;
            return t.nsecsElapsed() / 1e6;
        };
        std::vector<double> forward, firstBack, back;
        for (int start : {20, 30, 40}) {
            // Back from the middle of a group: the first step decodes and keeps the pictures
            // from its key frame on, the other 14 come from them.
            graph->seek(start * kSecond + kSecond / 2);
            graph->settle();
            bench::waitFor(200);
            for (int i = 0; i < 15; ++i) {
                const double ms = step(-1);
                if (ms < 0)
                    return 1;
                (i == 0 ? firstBack : back).push_back(ms);
            }
            // Forward from the same place, after a seek: the renderers take the decoded pictures.
            graph->seek(start * kSecond + kSecond / 2);
            graph->settle();
            bench::waitFor(200);
            for (int i = 0; i < 15; ++i) {
                const double ms = step(1);
                if (ms < 0)
                    return 1;
                forward.push_back(ms);
            }
        }
        out << QString::asprintf("step_forward_ms=%.1f (max %.1f) step_back_ms=%.1f (max %.1f) goal: median<=%.1f "
                                 "max<=40; first back step into a group %.1f ms (max %.1f); kept pictures peak "
                                 "%.1f MB (bound %lld MB)\n",
                                 bench::median(forward), maxOf(forward), bench::median(back), maxOf(back),
                                 2 * bench::median(forward), bench::median(firstBack), maxOf(firstBack),
                                 double(graph->stepCachePeakBytes()) / (1 << 20),
                                 GraphContext::kStepCacheBytes >> 20);
        out.flush();
    }

    // Scrubbing: the thumb across the whole recording in 2 s, a move every 10 ms.
    {
        Player player;
        player.setUp(4, &view1, &view2);
        player.open(hd, nullptr, -1);
        GraphContext *graph = player.graph();
        const qint64 length = graph->duration();
        graph->run();
        graph->pause();
        graph->settle();
        std::set<qint64> pictures;
        int shownWhileDragging = 0;
        QTimer thumb;
        thumb.setInterval(10);
        QElapsedTimer dragged;
        QObject::connect(&view1, &VideoView::frameShown, &thumb, [&] {
            if (thumb.isActive() && pictures.insert(view1.frame().position()).second)
                ++shownWhileDragging;
        });
        QObject::connect(&thumb, &QTimer::timeout, &thumb, [&] {
            const qint64 ms = std::min<qint64>(dragged.elapsed(), 2000);
            graph->scrub(length * ms / 2000);
            if (ms >= 2000)
                thumb.stop();
        });
        dragged.start();
        thumb.start();
        while (thumb.isActive())
            bench::waitFor(50);
        out << QString::asprintf("scrub_pictures_per_s=%.1f (%d distinct pictures in %.2f s over %.0f s) goal>=10\n",
                                 shownWhileDragging / (dragged.elapsed() / 1000.0), shownWhileDragging,
                                 dragged.elapsed() / 1000.0, double(length) / kSecond);
    }
    return 0;
}
