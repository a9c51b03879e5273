// SPDX-License-Identifier: GPL-3.0-or-later
// Entering full screen, in one run on one machine: from the command to the full-screen
// window's first picture of its own graph, against a bare accurate seek of the same file to the
// same second (a prerolled pipeline decoding both cameras, to camera 1's first picture), as a
// ratio. Goal <= 1.3.
//
// The command does what the main window does: the window is shown on camera 1, the full-screen
// graph, suspended since the open, is seeked to the main graph's position and woken, and both
// graphs play. That graph decodes only the camera its window shows; while playing, switching
// to the other camera (Enter) is timed as well.
// Measured with the main graph paused and with it playing; the bare seek runs beside the same
// main graph in the same state, so both sides share the machine alike.
#include "playback/BenchSupport.h"
#include "playback/Player.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/VideoView.h"
#include "streamsource/StreamDataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTextStream>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <vector>

using namespace vexa;

namespace {

constexpr qint64 kSecond = 10000000; // 100-ns units

// Both cameras decoded; camera 1's sink reports its pictures, as the full-screen window shows
// camera 1 first.
GstElement *barePipeline(const QString &file)
{
    const QString description =
        QStringLiteral("filesrc location=\"%1\" ! avidemux name=d "
                       "d.video_0 ! queue ! h264parse ! avdec_h264 ! fakesink name=camera1 sync=true "
                       "signal-handoffs=true "
                       "d.video_1 ! queue ! h264parse ! avdec_h264 ! fakesink sync=true")
            .arg(file);
    return bench::launch(description);
}

// When camera 1's sink got its first picture after the clock was armed (ns on the monotonic clock).
struct FirstPicture
{
    std::atomic<bool> armed{false};
    std::atomic<qint64> at{0};
};

void onPicture(GstElement *, GstBuffer *, GstPad *, gpointer data)
{
    auto *first = static_cast<FirstPicture *>(data);
    if (first->armed.exchange(false))
        first->at = g_get_monotonic_time() * 1000;
}

// Runs the event loop until the view shows a picture; false after the timeout.
bool waitForPicture(VideoView &view, int timeoutMs)
{
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&view, &VideoView::frameShown, &loop, [&] {
        shown = true;
        loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return shown;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_fullscreen RECORDING (two cameras, at least 40 s)\n";
        return 2;
    }
    registerStreamSource();
    const QString file = QString::fromLocal8Bit(argv[1]);

    QWidget owner;
    owner.resize(1024, 700);
    VideoView view1(u"Video window 1"_qs, &owner), view2(u"Video window 2"_qs);
    FullScreenWindow fullScreen(&owner, 1);
    Player main, full;
    main.setUp(4, &view1, &view2);
    full.setUp(2, fullScreen.view(1), fullScreen.view(2));
    full.setInstanceFlag(1);
    fullScreen.setPlayer(&full);

    for (bool playing : {false, true}) {
        std::vector<double> ours, bare, ratios, switches;
        bool exact = true;
        for (int round = 0; round < 21; ++round) {
            const int second = 5 + (round * 7) % 30;
            // As the main window opens a recording: both graphs, the full-screen one suspended.
            if (!main.open(file, nullptr, -1) || !full.open(file, nullptr, -1)) {
                out << "open failed: " << main.lastError() << full.lastError() << "\n";
                return 1;
            }
            full.graph()->setSuspended(true);
            main.graph()->seek(qint64(second) * kSecond);
            main.graph()->settle();
            main.graph()->run();
            full.graph()->run();
            if (!playing) {
                main.graph()->pause();
                full.graph()->pause();
            }
            main.graph()->settle();
            bench::waitFor(300);
            // Nothing of the open stands in the views: the first picture is the graph's after the command.
            fullScreen.view(1)->clearFrame();
            fullScreen.view(2)->clearFrame();

            // Ours: the command, up to the full-screen graph's first picture.
            QElapsedTimer t;
            t.start();
            const qint64 target = main.graph()->currentPosition();
            fullScreen.showOverOwner();
            full.graph()->seek(target);
            full.graph()->setSuspended(false);
            main.graph()->run();
            full.graph()->run();
            if (!waitForPicture(*fullScreen.view(1), 10000)) {
                out << "no full-screen picture\n";
                return 1;
            }
            ours.push_back(t.nsecsElapsed() / 1e6);
            exact = exact && std::abs(fullScreen.view(1)->frame().position() - target) < kSecond / 10;
            if (playing) {
                // Enter while playing: camera 2 is decoded from the key frame before the place.
                bench::waitFor(200);
                QElapsedTimer s;
                s.start();
                fullScreen.switchCamera();
                if (!waitForPicture(*fullScreen.view(2), 10000)) {
                    out << "no picture after switching cameras\n";
                    return 1;
                }
                switches.push_back(s.nsecsElapsed() / 1e6);
                fullScreen.switchCamera();
                waitForPicture(*fullScreen.view(1), 10000);
            }
            fullScreen.hide();
            full.graph()->setSuspended(true);

            // Bare: the same second, a prerolled pipeline, beside the main graph in the same state.
            if (playing)
                main.graph()->run();
            else
                main.graph()->pause();
            GstElement *p = barePipeline(file);
            FirstPicture first;
            GstElement *camera1 = gst_bin_get_by_name(GST_BIN(p), "camera1");
            g_signal_connect(camera1, "preroll-handoff", G_CALLBACK(onPicture), &first);
            g_signal_connect(camera1, "handoff", G_CALLBACK(onPicture), &first);
            gst_element_set_state(p, GST_STATE_PAUSED);
            gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
            first.armed = true;
            const qint64 seekAt = g_get_monotonic_time() * 1000;
            gst_element_seek_simple(p, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                    target * 100);
            gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
            bare.push_back(double(first.at - seekAt) / 1e6);
            gst_element_set_state(p, GST_STATE_NULL);
            gst_object_unref(camera1);
            gst_object_unref(p);
            if (round == 0) {
                ours.clear();
                bare.clear();
            } else {
                ratios.push_back(ours.back() / bare.back());
            }
        }
        out << QString::asprintf("fullscreen_%s: command_to_picture_ms=%.1f bare_seek_ms=%.1f ratio=%.3f "
                                 "(median of %d paired rounds; first picture at the main position: %s) goal<=1.3\n",
                                 playing ? "playing" : "paused", bench::median(ours), bench::median(bare), bench::median(ratios),
                                 int(ratios.size()), exact ? "yes" : "NO");
        if (!switches.empty())
            out << QString::asprintf("camera_switch_playing_ms=%.1f max=%.1f (median of %d; no goal)\n",
                                     bench::median(switches), *std::max_element(switches.begin(), switches.end()),
                                     int(switches.size()));
        out.flush();
    }
    return 0;
}
