// SPDX-License-Identifier: GPL-3.0-or-later
// The player for an hour as someone who keeps clicking uses it: the next recording every 10 s,
// a seek every 3 s, full screen in and out every minute, the drive map opened and closed every
// 5 minutes. At the minutes asked for it prints the program's resident and proportional memory
// (its own and its web engine's processes'), its open descriptors and its threads.
#include "app/NowPlaying.h"
#include "app/PlaybackController.h"
#include "app/window/DriveMapCommands.h"
#include "app/window/MainIds.h"
#include "app/window/MainWindow.h"
#include "app/window/PlayerApp.h"
#include "core/AppPaths.h"
#include "maps/window/DriveMapWindow.h"
#include "maps/window/MapEngine.h"
#include "playback/window/FullScreenWindow.h"
#include "streamsource/StreamDataSource.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QTimer>

#include <gst/gst.h>

namespace {

// Periods of the driver's timers in milliseconds; the two Stay values are how long full screen and
// the drive map stay open before a single-shot timer closes them.
constexpr int kNextMs = 10'000;
constexpr int kSeekMs = 3'000;
constexpr int kFullScreenMs = 60'000;
constexpr int kFullScreenStayMs = 5'000;
constexpr int kDriveMapMs = 5 * 60'000;
constexpr int kDriveMapStayMs = 20'000;

// Megabytes of one process; both stay zero when its smaps_rollup cannot be read, as when the
// process has already ended.
struct Memory
{
    double rssMb = 0;
    double pssMb = 0;
};

// Rss and Pss of one process, from its smaps_rollup.
Memory memoryOf(const QString &pid)
{
    Memory m;
    QFile f(u"/proc/"_qs + pid + u"/smaps_rollup"_qs);
    if (!f.open(QIODevice::ReadOnly))
        return m;
    // smaps_rollup gives sizes in kB, so a line "Rss:   204800 kB" splits into "Rss:", "204800"
    // and "kB" and yields 200 MB; lines with fewer than two fields are skipped.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() < 2)
            continue;
        if (parts[0] == "Rss:")
            m.rssMb = parts[1].toDouble() / 1024;
        else if (parts[0] == "Pss:")
            m.pssMb = parts[1].toDouble() / 1024;
    }
    return m;
}

// Every process below this one (the web engine's), by their parents.
QStringList descendants(const QString &root)
{
    // Maps each parent pid to its children, read from every /proc entry; entries without a
    // readable stat file, such as non-numeric ones, are skipped.
    QMultiHash<QString, QString> children;
    for (const QString &pid : QDir(u"/proc"_qs).entryList(QDir::Dirs)) {
        QFile stat(u"/proc/"_qs + pid + u"/stat"_qs);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name in stat is in parentheses and may hold spaces or ')', so fields are
        // taken after the last ')'; skipping ") " leaves the state first and the parent pid
        // second.
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1)
            children.insert(QString::fromLatin1(after[1]), pid);
    }
    QStringList found;
    // Breadth-first walk from root; each child found is queued so its own children are found too,
    // and root itself is not in the result.
    QStringList todo{root};
    while (!todo.isEmpty()) {
        const QStringList next = children.values(todo.takeFirst());
        found += next;
        todo += next;
    }
    return found;
}

int entries(const QString &folder)
{
    // System is included so that entries that are not ordinary files or folders are counted as
    // well.
    return int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

} // namespace

int main(int argc, char **argv)
{
    PlayerApp::boundHeapArenas();
    gst_init(&argc, &argv);
    vexa::prepareMapEngine();
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: soak_driver CARD-FOLDER [MINUTES [REPORT-MINUTE...]]\n";
        return 2;
    }
    const QString card = args.takeFirst();
    // Defaults: 60 minutes, with reports at minutes 1, 5, 30 and 60.
    const int minutes = args.isEmpty() ? 60 : args.takeFirst().toInt();
    QList<int> reportAt;
    for (const QString &a : args)
        reportAt << a.toInt();
    if (reportAt.isEmpty())
        reportAt = {1, 5, 30, 60};

    // Configuration, pictures and the temporary folder all go under this folder, which is removed
    // when main returns.
    QTemporaryDir home;
    vexa::PathEnvironment env{home.filePath(u"config"_qs), home.filePath(u"pics"_qs), home.path(), home.path()};
    MainWindow::StartOptions options;
    options.paths = vexa::AppPaths::derive(home.filePath(u"vexa-player"_qs), env);
    options.paths.tempFolder = vexa::ensurePrivateFolder(options.paths.tempFolder);
    options.language = 1;
    options.source = card;
    QTextStream out(stdout);
    if (!vexa::registerStreamSource()) {
        out << "the stream source cannot be registered\n";
        return 1;
    }
    MainWindow dlg(options);
    QSignalSpy loaded(&dlg, &MainWindow::catalogueLoaded);
    dlg.show();
    // Fails if the catalogue does not load within 60 s, or if it loads with a first argument of
    // zero.
    if (!loaded.wait(60000) || loaded.first().first().toInt() == 0) {
        out << "the card did not load\n";
        return 1;
    }
    dlg.openListLine(0);

    QElapsedTimer clock;
    clock.start();
    // A fixed seed makes the seek positions the same from run to run.
    QRandomGenerator random(7);
    int opened = 0, seeks = 0, fullScreens = 0, driveMaps = 0;
    QTimer next, seek, fullScreen, driveMap, report;
    QObject::connect(&next, &QTimer::timeout, [&] {
        // The last recording played to its end closes it, and "next" from nothing opens nothing:
        // start the list again then.
        const int current = dlg.nowPlaying().catalogue().currentListPosition;
        if (current >= 0 && current + 1 < dlg.nowPlaying().catalogue().indexList().size())
            dlg.onCommand(mainid::NextFile);
        else
            dlg.openListLine(0);
        ++opened;
    });
    QObject::connect(&seek, &QTimer::timeout, [&] {
        const int length = dlg.nowPlaying().length();
        // bounded(length) picks a position in [0, length).
        if (dlg.nowPlaying().isOpen() && length > 1) {
            dlg.playback().seekTo(int(random.bounded(length)));
            ++seeks;
        }
    });
    QObject::connect(&fullScreen, &QTimer::timeout, [&] {
        if (!dlg.nowPlaying().isOpen())
            return;
        dlg.onCommand(mainid::FullScreen);
        ++fullScreens;
        // Escape is sent only if full screen is still shown after its stay.
        QTimer::singleShot(kFullScreenStayMs, &dlg, [&] {
            if (dlg.fullScreenShown())
                QTest::keyClick(dlg.fullScreenWindow(), Qt::Key_Escape);
        });
    });
    QObject::connect(&driveMap, &QTimer::timeout, [&] {
        dlg.driveMapCommands()->open();
        ++driveMaps;
        QTimer::singleShot(kDriveMapStayMs, &dlg, [&] {
            if (DriveMapWindow *w = dlg.driveMapCommands()->window())
                w->close();
        });
    });
    // The web engine's figures are the sums over every process below this one.
    const QString self = QString::number(QCoreApplication::applicationPid());
    const auto sample = [&](int minute) {
        const Memory own = memoryOf(self);
        Memory web;
        for (const QString &pid : descendants(self)) {
            const Memory m = memoryOf(pid);
            web.rssMb += m.rssMb;
            web.pssMb += m.pssMb;
        }
        out << QString::asprintf("minute %3d: player rss %7.1f MB pss %7.1f MB | web engine rss %7.1f MB pss %7.1f MB"
                                 " | descriptors %4d threads %3d | opened %d seeks %d full screens %d drive maps %d\n",
                                 minute, own.rssMb, own.pssMb, web.rssMb, web.pssMb,
                                 entries(u"/proc/self/fd"_qs), entries(u"/proc/self/task"_qs), opened, seeks,
                                 fullScreens, driveMaps);
        out.flush();
    };
    // Minute 0 is a baseline taken before any timer starts.
    sample(0);
    QObject::connect(&report, &QTimer::timeout, [&] {
        // The report timer fires each second, so a minute is seen up to 60 times; removeAll prints
        // each asked minute once, and report minutes beyond the run's length are never printed.
        const int minute = int(clock.elapsed() / 60000);
        if (reportAt.contains(minute)) {
            reportAt.removeAll(minute);
            sample(minute);
        }
        if (minute >= minutes)
            app.quit();
    });
    next.start(kNextMs);
    seek.start(kSeekMs);
    fullScreen.start(kFullScreenMs);
    driveMap.start(kDriveMapMs);
    report.start(1000);
    app.exec();
    // Playback is torn down after the event loop ends and before the window is destroyed.
    dlg.playback().tearDown();
    return 0;
}
