// SPDX-License-Identifier: GPL-3.0-or-later
// The longest stall of the user-interface thread while the main window opens a recording, seeks
// ten times and opens the next one: a 5 ms timer's worst lateness. Run with the slow reader
// preloaded (see run) for a card whose every read waits.
#include "app/window/MainIds.h"
#include "app/window/MainWindow.h"
#include "core/AppPaths.h"
#include "streamsource/StreamDataSource.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <gst/gst.h>

namespace {

constexpr int kProbeMs = 5;
constexpr int kSeekGapMs = 400;

// How late a 5 ms timer fires, worst case, while it runs.
class StallProbe : public QObject
{
public:
    StallProbe()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kProbeMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, double(now - m_last) / 1e6 - kProbeMs);
            m_last = now;
        });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The worst lateness, counting the wait since the last tick: a stall may still be on.
    double stop()
    {
        m_timer.stop();
        return std::max(m_worst, double(m_clock.nsecsElapsed() - m_last) / 1e6 - kProbeMs);
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitOpened(QSignalSpy &spy)
{
    return !spy.isEmpty() || spy.wait(60000);
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    if (argc < 2) {
        QTextStream(stderr) << "usage: bench_uistall CARD-FOLDER\n";
        return 2;
    }
    if (!vexa::registerStreamSource()) {
        QTextStream(stderr) << "bench_uistall: the stream source is missing\n";
        return 1;
    }
    QTemporaryDir home;
    vexa::PathEnvironment env{home.filePath(u"config"_qs), home.filePath(u"pics"_qs), home.path(), home.path()};
    MainWindow::StartOptions options;
    options.paths = vexa::AppPaths::derive(home.filePath(u"vexa-player"_qs), env);
    options.paths.tempFolder = vexa::ensurePrivateFolder(options.paths.tempFolder);
    options.language = 1;
    options.source = QString::fromLocal8Bit(argv[1]);
    MainWindow window(options);
    QSignalSpy loaded(&window, &MainWindow::catalogueLoaded);
    window.show();
    if (!loaded.wait(120000)) {
        QTextStream(stderr) << "bench_uistall: the card did not load\n";
        return 1;
    }

    StallProbe probe;
    QElapsedTimer total;
    total.start();
    probe.start();
    QSignalSpy opened(&window, &MainWindow::recordingOpened);
    window.openListLine(0);
    if (!waitOpened(opened) || !opened.first().first().toBool()) {
        QTextStream(stderr) << "bench_uistall: the first recording did not open\n";
        return 1;
    }
    const qint64 openMs = total.elapsed();
    waitFor(500); // what follows an open on its heels
    const double openStall = probe.stop();

    probe.start();
    for (int i = 0; i < 10; ++i) {
        window.onCommand(i % 2 == 0 ? mainid::StepForward : mainid::StepBack);
        waitFor(kSeekGapMs);
    }
    const double seekStall = probe.stop();

    probe.start();
    opened.clear();
    window.onCommand(mainid::NextFile);
    if (!waitOpened(opened) || !opened.first().first().toBool()) {
        QTextStream(stderr) << "bench_uistall: the next recording did not open\n";
        return 1;
    }
    waitFor(500);
    const double nextStall = probe.stop();

    QTextStream(stdout) << QString::asprintf("ui stall, slow reader: open %.1f ms (opened in %lld ms), ten seeks "
                                             "%.1f ms, next recording %.1f ms; worst %.1f ms (goal <= 50)\n",
                                             openStall, openMs, seekStall, nextStall,
                                             std::max({openStall, seekStall, nextStall}));
    return 0;
}
