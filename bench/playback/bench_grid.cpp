// SPDX-License-Identifier: GPL-3.0-or-later
// Four camera files of another recorder (1280x960, 36 fps H.264) in the full-screen grid, on one
// machine in one run:
//   shown   distinct pictures shown per second over the four cells at 1x, against the files'
//           rate (goal >= 0.97)
//   cpu     process CPU per wall second at 1x against a bare pipeline decoding the same four
//           files in time (filesrc ! qtdemux ! h264parse ! avdec_h264 ! fakesink sync=true)
//           (goal <= 1.15)
//   rate    the position's rate at 4x and 8x with all four shown (goal within 10 % of the label)
#include "playback/BenchSupport.h"
#include "playback/Player.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/VideoView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QWidget>

#include <gst/gst.h>
#include <sys/resource.h>

#include <array>
#include <vector>

using namespace vexa;

namespace {

constexpr qint64 kSecond = 10000000; // 100-ns units
constexpr int kCameras = 4;

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct Played
{
    double cpuPerSecond = 0;
    double shownPerSecond = 0; // over all cells
    double positionRate = 0;
};

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2 + kCameras) {
        out << "usage: bench_grid FPS CAMERA-FILE x4 (1280x960 H.264, 30 s or more)\n";
        return 2;
    }
    const double fps = QString::fromLocal8Bit(argv[1]).toDouble();
    std::vector<std::pair<QString, qint64>> files;
    for (int k = 0; k < kCameras; ++k)
        files.push_back({QString::fromLocal8Bit(argv[2 + k]), 0});
    const Recording input = Recording::ofCameraFiles(files);

    // The full-screen window's grid as the program lays it out.
    QWidget screen;
    screen.resize(1280, 1024);
    const std::vector<QRect> cells = videowindow::gridCells(videowindow::fullScreenLayout(screen.size()).views, 2, 2);
    std::vector<std::unique_ptr<VideoView>> views;
    std::vector<FrameSink *> sinks;
    std::array<qint64, kCameras> last{};
    int shown = 0;
    for (int k = 0; k < kCameras; ++k) {
        views.push_back(std::make_unique<VideoView>(QStringLiteral("Video window %1").arg(k + 1), &screen));
        views.back()->setGeometry(cells[size_t(k)]);
        sinks.push_back(views.back().get());
        VideoView *v = views.back().get();
        QObject::connect(v, &VideoView::frameShown, v, [&, v, k] {
            if (v->frame().position() != last[size_t(k)])
                ++shown;
            last[size_t(k)] = v->frame().position();
        });
    }
    screen.show();

    const auto play = [&](float rate, qint64 from, int ms) {
        Played p;
        Player player;
        player.setViews(6, sinks);
        player.showCameras({1, 2, 3, 4});
        player.setInstanceFlag(1); // the full-screen graph: no sound
        if (!player.open(input)) {
            out << "open failed: " << player.lastError() << "\n";
            return p;
        }
        player.setRate(rate);
        player.graph()->seek(from);
        player.graph()->settle();
        bench::waitFor(300);
        shown = 0;
        const qint64 start = player.graph()->currentPosition();
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        player.graph()->run();
        bench::waitFor(ms);
        const double seconds = wall.nsecsElapsed() / 1e9;
        p.cpuPerSecond = (cpuSeconds() - before) / seconds;
        p.shownPerSecond = shown / seconds;
        p.positionRate = double(player.graph()->currentPosition() - start) / kSecond / seconds;
        return p;
    };
    // `scaled`: the bare pipeline also converts each picture to the cell's size in RGB, as a
    // view must before it can paint it.
    const auto bare = [&](int ms, bool scaled) {
        QString description;
        const QString toCell = scaled ? QStringLiteral("videoconvert ! videoscale ! video/x-raw,format=BGRx,width=%1,height=%2 ! ")
                                            .arg(cells[0].width())
                                            .arg(cells[0].height())
                                      : QString();
        for (const CameraInput &f : input.cameraFiles()) {
            description += QStringLiteral("filesrc location=\"%1\" ! qtdemux ! h264parse ! avdec_h264 ! %2fakesink sync=true ")
                               .arg(f.path, toCell);
        }
        GstElement *p = bench::launch(description);
        if (!p)
            return 0.0;
        gst_element_set_state(p, GST_STATE_PAUSED);
        gst_element_get_state(p, nullptr, nullptr, 10 * GST_SECOND);
        const double before = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        gst_element_set_state(p, GST_STATE_PLAYING);
        bench::waitFor(ms);
        const double perSecond = (cpuSeconds() - before) / (wall.nsecsElapsed() / 1e9);
        gst_element_set_state(p, GST_STATE_NULL);
        gst_object_unref(p);
        return perSecond;
    };

    // Rounds of the grid and the bare pipeline alternate, so that the machine's other work
    // falls on both alike.
    constexpr int kRounds = 3;
    constexpr int kPlayMs = 8000;
    double gridCpu = 0, bareCpu = 0, scaledCpu = 0, shownRate = 0;
    for (int round = 0; round < kRounds; ++round) {
        const Played p = play(1.0f, qint64(round) * 2 * kSecond, kPlayMs);
        gridCpu += p.cpuPerSecond / kRounds;
        shownRate += p.shownPerSecond / kRounds;
        bareCpu += bare(kPlayMs, false) / kRounds;
        scaledCpu += bare(kPlayMs, true) / kRounds;
    }
    out << QString::asprintf("grid_1x_shown=%.1f pictures/s of %.1f ratio=%.3f goal>=0.97\n", shownRate,
                             fps * kCameras, shownRate / (fps * kCameras));
    out << QString::asprintf("grid_1x_cpu=%.3f s/s bare=%.3f s/s ratio=%.3f goal<=1.15\n", gridCpu, bareCpu,
                             gridCpu / bareCpu);
    out << QString::asprintf("bare_with_cell_conversion=%.3f s/s grid_ratio_to_it=%.3f\n", scaledCpu, gridCpu / scaledCpu);
    out.flush();
    for (const float rate : {4.0f, 8.0f}) {
        const Played p = play(rate, kSecond, 4000);
        out << QString::asprintf("grid_%gx_position_rate=%.2f goal %.1f..%.1f; shown=%.1f pictures/s cpu=%.3f s/s\n",
                                 double(rate), p.positionRate, rate * 0.9, rate * 1.1, p.shownPerSecond,
                                 p.cpuPerSecond);
        out.flush();
    }
    return 0;
}
