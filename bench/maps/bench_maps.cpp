// SPDX-License-Identifier: GPL-3.0-or-later
// The maps' costs: program start to the small map's page loaded (each start in its own process,
// as a user meets it), and the memory (PSS) of the program and its web engine processes with the
// three map windows loaded while a recording plays. Tiles come from a server inside the benchmark.
#include "core/IniFile.h"
#include "app/window/MainWindow.h"
#include "e2e/MainWindowStart.h"
#include "maps/window/MapBrowser.h"
#include "maps/window/SmallMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/MapEngine.h"
#include "playback/BenchSupport.h"
#include "streamsource/StreamDataSource.h"
#include "support/TileServer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <gst/gst.h>

using namespace vexa;

namespace {

// Shared by the start and memory runs; in a --start-once child the parent parses only the last
// line this stream writes, so the elapsed milliseconds must be the final line.
QTextStream out(stdout);

// Points the road, hybrid and labels layers of services 0 and 1 at the benchmark's tile server,
// e.g. SERVICE0_ROAD becomes base + "/road/{z}/{x}/{y}.png", with the placeholders left for the
// map to fill; both callers write this before constructing MainWindow from the same options.
void useTileServer(const QString &settingsFile, const testsupport::TileServer &tiles)
{
    IniFile ini(settingsFile);
    for (const QString &n : {u"0"_qs, u"1"_qs}) {
        ini.setValue(u"MAPS"_qs, u"SERVICE"_qs + n + u"_ROAD"_qs, tiles.base() + u"/road/{z}/{x}/{y}.png"_qs);
        ini.setValue(u"MAPS"_qs, u"SERVICE"_qs + n + u"_HYBRID"_qs, tiles.base() + u"/hybrid/{z}/{x}/{y}.png"_qs);
        ini.setValue(u"MAPS"_qs, u"SERVICE"_qs + n + u"_LABELS"_qs, tiles.base() + u"/labels/{z}/{x}/{y}.png"_qs);
    }
}

// Proportional set size of a process, in kB.
long pssOf(int pid)
{
    // smaps_rollup sums the process's mappings; a line such as "Pss:   123456 kB" becomes "123456
    // kB" after mid(4) and trimming, whose first word gives 123456. An unreadable file (a process
    // gone) or a missing Pss line yields 0, so it adds nothing to a total.
    QFile f(u"/proc/%1/smaps_rollup"_qs.arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    return 0;
}

// Finds children by scanning every numeric /proc entry for a parent id equal to pid, then recurses
// to collect grandchildren too; each call rescans /proc.
QList<int> descendantsOf(int pid)
{
    QList<int> found;
    for (const QString &entry : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        bool ok = false;
        const int child = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(u"/proc/%1/stat"_qs.arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray s = stat.readAll();
        // The command name in stat may hold spaces or parentheses, so fields start two characters
        // past the last ')'; for "42 (web engine) S 17 ..." this gives "S", "17", ... and
        // fields[1] is the parent id 17.
        const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == pid)
            found << child << descendantsOf(child);
    }
    return found;
}

// One start: main() to the small map's page loaded.
int startOnce(const QElapsedTimer &sinceMain)
{
    QTemporaryDir home;
    testsupport::TileServer tiles;
    MainWindow::StartOptions options = e2eStartOptions(home, QString());
    useTileServer(options.paths.settingsFile, tiles);
    MainWindow dlg(options);
    dlg.show();
    // The browser exists once the window has been painted.
    while ((!dlg.smallMap()->explorer() || dlg.smallMap()->explorer()->readyState() < MapBrowser::Interactive)
           && sinceMain.elapsed() < 60000)
        bench::waitFor(2);
    // Time since this child's main() began, so library and application set-up count; the loop
    // gives up at 60000 ms, so a value near 60000 means the page never reached Interactive.
    out << sinceMain.elapsed() << "\n";
    return 0;
}

int memory(const QString &folder)
{
    QTemporaryDir home;
    testsupport::TileServer tiles;
    MainWindow::StartOptions options = e2eStartOptions(home, folder);
    useTileServer(options.paths.settingsFile, tiles);
    MainWindow dlg(options);
    dlg.show();
    // Polls every 50 ms, at most 600 times, until the startup phase reaches 2 and the catalogue
    // lists something; after that it goes on regardless.
    for (int i = 0; i < 600 && (dlg.startupPhase() < 2 || dlg.nowPlaying().catalogue().count() == 0); ++i)
        bench::waitFor(50);
    dlg.openListLine(0);
    bench::waitFor(8000); // playing, the maps following each second
    const int self = int(QCoreApplication::applicationPid());
    long total = pssOf(self);
    const QList<int> children = descendantsOf(self);
    for (int pid : children)
        total += pssOf(pid);
    // PSS is in kB, so integer division by 1024 gives MB, e.g. 512000 kB prints 500 MB; the web
    // engine share is the total less the program's own.
    out << "memory: program " << pssOf(self) / 1024 << " MB + " << children.size() << " web engine processes "
        << (total - pssOf(self)) / 1024 << " MB = " << total / 1024 << " MB PSS (goal <= 500 MB), playing: "
        << (dlg.playback().playerState() == PlayerState::Playing ? "yes" : "no") << ", tiles asked: " << tiles.paths().size()
        << "\n";
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    // Started before gst_init and the map engine's preparation so the measured start includes
    // them.
    sinceMain.start();
    gst_init(&argc, &argv);
    prepareMapEngine();
    QApplication app(argc, argv);
    registerStreamSource();
    const QStringList args = app.arguments();
    // Checked before the usage test, since in a child args[1] is this flag, not a folder.
    if (args.size() > 1 && args[1] == u"--start-once")
        return startOnce(sinceMain);
    if (args.size() < 2) {
        out << "usage: bench_maps RECORDING-FOLDER\n";
        return 2;
    }
    std::vector<double> starts;
    // Each start runs in a fresh process of this same binary so nothing warmed by an earlier start
    // carries over; stderr passes through, stdout is captured for the number.
    for (int i = 0; i < 5; ++i) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {u"--start-once"_qs});
        p.waitForFinished(120000);
        starts.push_back(QString::fromLatin1(p.readAllStandardOutput()).trimmed().split(u'\n').last().toDouble());
    }
    // With five starts the median is the third smallest value.
    out << "start to small map page loaded: median " << bench::median(starts) << " ms of " << starts.size()
        << " starts (goal <= 1000 ms)\n";
    // Flushed so the start result appears before the long memory run begins.
    out.flush();
    return memory(args[1]);
}
