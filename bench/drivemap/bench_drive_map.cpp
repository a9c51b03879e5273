// SPDX-License-Identifier: GPL-3.0-or-later
// The drive map of a card indexed before (bench_drive_index): seconds from opening the window
// to every route drawn, and the memory (PSS) the window adds to the program and its web engine
// processes.
#include "catalogue/CardIndex.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "maps/window/DriveMapWindow.h"
#include "maps/window/MapBrowser.h"
#include "maps/window/MapEngine.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

using namespace vexa;

namespace {

// PSS in KiB of a process and all its descendants.
long long treePssKib(int pid)
{
    long long total = 0;
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    for (const QString &task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(task));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &child : children.readAll().split(' ')) {
            if (!child.trimmed().isEmpty())
                total += treePssKib(child.trimmed().toInt());
        }
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    prepareMapEngine();
    QApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: bench_drive_map CARD-FOLDER (indexed by bench_drive_index)\n";
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    VexaLibrary library;
    VexaDevice device;
    Catalogue catalogue;
    const SourceChoice source = chooseSource(folder);
    loadCatalogue(source, device, catalogue);
    std::vector<IndexedRecording> index;
    CardIndex cardIndex(folder + u"bench-index.sqlite"_qs);
    const IndexReport report =
        cardIndex.update(cardIdentity(source), catalogue.records(), sourceOpener(source, device.handle()), &index);
    out << "recordings: " << report.recordings << " (" << report.reused << " from the index)\n";

    QTemporaryDir temp;
    MapServices services = defaultMapServices();
    // No tile reaches the network: the routes are what is measured.
    for (MapService &s : services)
        s.road = s.hybrid = u"http://127.0.0.1:9/{z}/{x}/{y}.png"_qs;
    // In the program the map windows have started the web engine long before: so here too,
    // unless VEXA_BENCH_COLD_ENGINE=1 asks for the drive map as the first web view.
    std::unique_ptr<MapBrowser> other;
    if (qEnvironmentVariableIntValue("VEXA_BENCH_COLD_ENGINE") == 0) {
        other = std::make_unique<MapBrowser>();
        QEventLoop started;
        QObject::connect(other.get(), &QWebEngineView::loadFinished, &started, &QEventLoop::quit);
        other->setHtml(u"<html><body>map</body></html>"_qs);
        started.exec();
        out << "web engine already running\n";
    } else {
        out << "web engine started by the drive map\n";
    }
    app.processEvents();
    const long long before = treePssKib(int(QCoreApplication::applicationPid()));

    QElapsedTimer timer;
    timer.start();
    DriveMapWindow window(nullptr, 1, temp.path() + u'/', services, 50);
    window.setDrive(catalogue.records(), std::move(index));
    window.show();
    QEventLoop loop;
    int drawn = -1;
    QObject::connect(&window, &DriveMapWindow::routesDrawn, &loop, [&](int routes) {
        drawn = routes;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // Let the page settle (tile errors, paint) before memory is read.
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    const long long after = treePssKib(int(QCoreApplication::applicationPid()));
    out << QString::asprintf("open to %d routes drawn: %.3f s (goal <= 1.5 s)\n", drawn, seconds);
    out << QString::asprintf("PSS before %.1f MiB, with the drive map %.1f MiB: the window adds %.1f MiB "
                             "(goal <= 150 MB)\n",
                             before / 1024.0, after / 1024.0, (after - before) / 1024.0);
    return drawn >= 0 ? 0 : 1;
}
