// SPDX-License-Identifier: GPL-3.0-or-later
// Print command to preview shown, and the memory the print path adds, from the real main window
// (see run). Memory is the proportional set size (shared pages split between their users) of
// the program and every process it started, before the first print and once each preview shows.
#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "capture/window/PrintPreview.h"
#include "playback/BenchSupport.h"
#include "playback/Player.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/TileServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QSignalSpy>
#include <QTextStream>

#include <gst/gst.h>
#include <unistd.h>

using namespace vexa;

namespace {

// Collects every descendant of pid, depth first: each thread's children file lists the processes
// that thread started, and each child is followed down before the next. The pid itself is not
// included. A task whose file cannot be opened, for example because it has just exited, is
// skipped.
QList<int> childrenOf(int pid)
{
    QList<int> out;
    const QStringList tasks = QDir(u"/proc/%1/task"_qs.arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &task : tasks) {
        QFile f(u"/proc/%1/task/%2/children"_qs.arg(pid).arg(task));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The children file holds pids separated by spaces, with a trailing space, so the empty
        // last word fails toInt and the ok check drops it.
        for (const QByteArray &word : f.readAll().split(' ')) {
            bool ok = false;
            const int child = word.trimmed().toInt(&ok);
            if (ok)
                out << child << childrenOf(child);
        }
    }
    return out;
}

// kB of Pss (or Rss) from /proc/<pid>/smaps_rollup.
qint64 rollup(int pid, const QByteArray &field)
{
    // Returns 0 when the process has gone or the field is absent, so a vanished child only lowers
    // the sum.
    QFile f(u"/proc/%1/smaps_rollup"_qs.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        // The colon in the match keeps "Pss" from matching "Pss_Anon:" and similar lines. From
        // "Pss:   1234 kB" the text after the colon is trimmed and its first word, 1234, is
        // returned.
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Totals summed over this process and all its descendants at one moment.
struct Memory
{
    qint64 pssKb = 0;
    qint64 rssKb = 0;
    int processes = 0;
};

Memory memoryNow()
{
    Memory m;
    // This process comes first and its descendants follow, so processes counts this process too.
    QList<int> all{int(::getpid())};
    all << childrenOf(::getpid());
    for (int pid : all) {
        m.pssKb += rollup(pid, "Pss");
        m.rssKb += rollup(pid, "Rss");
    }
    m.processes = int(all.size());
    return m;
}

} // namespace

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    // Qt reads this attribute only if it is set before the application object is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The count is checked after gst_init and QApplication have removed the options they recognise
    // from argc and argv.
    if (argc != 3) {
        QTextStream(stderr) << "usage: bench_print SOURCE HOME\n";
        return 2;
    }
    registerStreamSource();
    const QString home = QString::fromLocal8Bit(argv[2]);
    QDir().mkpath(home);
    PathEnvironment env{home + u"/config"_qs, home + u"/pics"_qs, home, home};
    MainWindow::StartOptions options;
    options.paths = AppPaths::derive(home + u"/vexa-player"_qs, env);
    options.paths.tempFolder = ensurePrivateFolder(options.paths.tempFolder);
    options.language = 1;
    // The maps draw from a tile server of our own: nothing leaves the machine.
    testsupport::TileServer tiles;
    // The settings file is written before the window is built, so the window reads these map URLs.
    // If the file cannot be opened, the window starts with the settings it finds.
    QFile settings(options.paths.settingsFile);
    if (settings.open(QIODevice::WriteOnly)) {
        const QString url = tiles.base() + u"/{z}/{x}/{y}.png"_qs;
        QString ini = u"[MAPS]\n"_qs;
        for (const char16_t *key : {u"SERVICE0_ROAD", u"SERVICE0_HYBRID", u"SERVICE1_ROAD", u"SERVICE1_HYBRID"})
            ini += QString::fromUtf16(key) + u'=' + url + u'\n';
        settings.write(ini.toUtf8());
        settings.close();
    }
    options.source = QString::fromLocal8Bit(argv[1]);
    MainWindow dlg(options);
    // The spy is made before show so that a signal emitted early is still recorded.
    QSignalSpy loaded(&dlg, &MainWindow::catalogueLoaded);
    dlg.show();
    if (!loaded.wait(60000))
        return 1;
    QSignalSpy opened(&dlg, &MainWindow::recordingOpened);
    dlg.openListLine(0);
    // openListLine may emit recordingOpened before returning, so a signal already caught counts
    // without waiting.
    if (opened.isEmpty() && !opened.wait(60000))
        return 1;
    bench::waitFor(3000); // playing, both cameras on screen
    BoxAnswerer boxes;
    QTextStream out(stdout);

    // Taken once, before round 1, so round 2's figures include whatever round 1 left in memory.
    const Memory before = memoryNow();
    for (int round = 1; round <= 2; ++round) {
        qint64 shownAt = -1;
        qint64 loadedAt = -1;
        qint64 pdfAt = -1;
        QElapsedTimer clock;
        // One context object for all three connections, so they can be cut together before the
        // lambdas' references to this round's locals go stale.
        QObject hooks;
        bool hooked = false;
        // The print window may not exist yet when the command starts. Hooking happens once, on the
        // first check that finds it.
        auto hookPreview = [&] {
            if (hooked || !dlg.printWindow())
                return;
            hooked = true;
            QObject::connect(dlg.printWindow(), &PrintPreview::pageLoaded, &hooks, [&] { loadedAt = clock.elapsed(); });
            QObject::connect(dlg.printWindow(), &PrintPreview::pdfReady, &hooks, [&] { pdfAt = clock.elapsed(); });
            QObject::connect(dlg.printWindow(), &PrintPreview::previewShown, &hooks, [&] { shownAt = clock.elapsed(); });
        };
        hookPreview();
        clock.start();
        // Returns once the first step has taken the notice away; the print window comes later.
        dlg.onCommand(mainid::Print);
        // Polls every 2 ms, hooking the window as soon as it appears, until previewShown sets
        // shownAt or 30 s pass.
        while (shownAt < 0 && clock.elapsed() < 30000) {
            hookPreview();
            bench::waitFor(2);
        }
        QObject::disconnect(&hooks, nullptr, nullptr, nullptr);
        if (dlg.printWindow())
            QObject::disconnect(dlg.printWindow(), nullptr, &hooks, nullptr);
        if (shownAt < 0) {
            out << "print " << round << ": no preview within 30 s\n";
            return 1;
        }
        bench::waitFor(300); // the preview has painted its page
        const Memory after = memoryNow();
        // VEXA_SCREENSHOT_DIR: keep the first report's PDF and a picture of its preview.
        const QString shots = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
        // Files are kept only for round 1, and only when the directory is set and a preview
        // exists.
        if (round == 1 && !shots.isEmpty() && dlg.printWindow()->preview()) {
            dlg.printWindow()->preview()->grab().save(shots + u"/preview.png"_qs);
            QFile pdf(shots + u"/report.pdf"_qs);
            if (pdf.open(QIODevice::WriteOnly))
                pdf.write(dlg.printWindow()->pdf());
        }
        // The kB differences are divided by 1024 in integers, so 157000 kB prints as 153 MB.
        out << "print " << round << ": page loaded at " << loadedAt << " ms, PDF at " << pdfAt
            << " ms; command to preview shown " << shownAt << " ms (goal <= 2500); memory added "
            << (after.pssKb - before.pssKb) / 1024 << " MB PSS, " << (after.rssKb - before.rssKb) / 1024
            << " MB RSS (goal <= 150 MB), " << after.processes - before.processes << " processes started\n";
        out.flush();
        if (dlg.printWindow()->preview())
            dlg.printWindow()->preview()->close();
        // The next round starts only after the window is no longer busy with this print.
        while (dlg.isBusy())
            bench::waitFor(50);
    }
    return 0;
}
