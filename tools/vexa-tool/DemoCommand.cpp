// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "card/CardWriter.h"
#include "devconfig/SetupFile.h"
#include "recorder/Synth.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Builds a demo source folder. Each kPlan row is synthesised as a recording by several worker
// threads inside a temporary folder beside the target. The recordings are then added to a new 512
// MiB card image with 16 MiB slots, in plan order, and each loose file is deleted once it is on
// the card. Default settings go to config/setup.xml, and the temporary folder is renamed to the
// target. A row gives the card folder, a file name whose first 15 characters are the UTC start,
// the length in seconds, the route, where on the route it starts, and eventAt, which is -1 in rows
// without an impact.
struct DemoRecording
{
    const char *folder;
    const char *name;
    double seconds;
    const char *route;
    double routeOffset; // where on the drive it starts
    double eventAt;
};

// One morning: eight minutes of driving in one-minute segments from the city onto the
// expressway, two impacts saved as events, and two motion alarms once the car is parked.
const DemoRecording kPlan[] = {
    {"INFINITE", "20151023_081500_NF.vexa", 60, "city", 500, -1},
    {"INFINITE", "20151023_081600_NF.vexa", 60, "city", 560, -1},
    {"INFINITE", "20151023_081700_NF.vexa", 60, "city", 620, -1},
    {"EVENT", "20151023_081742_EF.vexa", 30, "city", 662, 10},
    {"INFINITE", "20151023_081800_NF.vexa", 60, "city", 680, -1},
    {"INFINITE", "20151023_081900_NF.vexa", 60, "city", 740, -1},
    {"INFINITE", "20151023_082000_NF.vexa", 60, "city", 800, -1},
    {"EVENT", "20151023_082030_EF.vexa", 30, "city", 830, 10},
    {"INFINITE", "20151023_082100_NF.vexa", 60, "city", 860, -1},
    {"INFINITE", "20151023_082200_NF.vexa", 60, "city", 920, -1},
    {"MOTION", "20151023_091205_MF.vexa", 20, "parked", 0, -1},
    {"MOTION", "20151023_093540_MF.vexa", 20, "parked", 0, -1},
};

// 1 << 20 bytes.
constexpr qint64 kMiB = 1 << 20;

int usage()
{
    QTextStream(stderr) << "usage: vexa-tool demo DIR\n"
                           "Makes a demo source folder: DIR/card.img, a card holding a morning's\n"
                           "recordings (normal, event and motion), and DIR/config/setup.xml with the\n"
                           "recorder's defaults. DIR must not exist or be empty.\n";
    return 2;
}

} // namespace

int runDemoCommand(const QStringList &args)
{
    QTextStream err(stderr);
    // An argument starting with '-' is taken as an option, and there are none.
    if (args.size() != 1 || args.first().startsWith(QLatin1Char('-')))
        return usage();
    const QString target = QDir::cleanPath(QDir::current().absoluteFilePath(args.first()));
    const QDir targetDir(target);
    // Refuses a file, or a folder holding anything, hidden entries included.
    if (QFileInfo::exists(target) &&
        (!QFileInfo(target).isDir() ||
         !targetDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))) {
        err << "vexa-tool demo: " << target << " exists and is not an empty folder\n";
        return 1;
    }
    // The parent must exist for the temporary folder beside the target and the rename into place.
    const QString parent = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(parent)) {
        err << "vexa-tool demo: cannot create " << parent << "\n";
        return 1;
    }
    // Built beside the target and moved there when complete, so a failed run leaves nothing
    // that looks like a demo.
    QTemporaryDir work(target + QStringLiteral(".partial-XXXXXX"));
    if (!work.isValid()) {
        err << "vexa-tool demo: cannot create a folder beside " << target << "\n";
        return 1;
    }
    QElapsedTimer clock;
    clock.start();

    const int total = int(std::size(kPlan));
    std::vector<QString> made(std::size(kPlan));
    std::vector<QString> failures(std::size(kPlan));
    // next hands out plan indices and done counts finished rows for the progress lines; each index
    // goes to exactly one worker.
    std::atomic<int> next{0};
    std::atomic<int> done{0};
    const auto worker = [&] {
        for (int i = next++; i < total; i = next++) {
            const DemoRecording &r = kPlan[i];
            vexa::recorder::SynthOptions o;
            o.seconds = r.seconds;
            o.route = QString::fromLatin1(r.route);
            o.routeOffset = r.routeOffset;
            o.eventAt = r.eventAt;
            // The first 15 characters, e.g. "20151023_081500", give 08:15:00, then marked as UTC.
            o.start = QDateTime::fromString(QString::fromLatin1(r.name).left(15),
                                            QStringLiteral("yyyyMMdd_HHmmss"));
            o.start.setTimeSpec(Qt::UTC);
            const QString path = work.filePath(QString::fromLatin1(r.name));
            QString why;
            // Each row writes only its own slot in made or failures, so the threads share no
            // growing container.
            if (vexa::recorder::synthesizeRecording(path, o, &why))
                made[size_t(i)] = path;
            else
                failures[size_t(i)] = why;
            QTextStream(stderr) << "vexa-tool demo: " << ++done << "/" << total << " " << r.folder << "/"
                                << r.name << "\n";
        }
    };
    // Each recording already encodes its cameras in parallel: one more worker per two cores.
    const int workers = std::max(1, std::min(total, QThread::idealThreadCount() / 2));
    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w)
        threads.emplace_back(worker);
    worker();
    for (std::thread &t : threads)
        t.join();
    // Every row has run by now; the first failure in plan order is reported.
    for (int i = 0; i < total; ++i) {
        if (made[size_t(i)].isEmpty()) {
            err << "vexa-tool demo: " << kPlan[i].name << ": " << failures[size_t(i)] << "\n";
            return 1;
        }
    }

    const QString image = work.filePath(QStringLiteral("card.img"));
    vexa::card::CardGeometry geometry;
    geometry.cardBytes = 512 * kMiB;
    geometry.slotBytes = 16 * kMiB;
    QString why;
    if (!vexa::card::CardWriter::create(image, geometry, &why)) {
        err << "vexa-tool demo: " << why << "\n";
        return 1;
    }
    vexa::card::CardWriter card;
    if (!card.open(image)) {
        err << "vexa-tool demo: " << card.errorString() << "\n";
        return 1;
    }
    for (int i = 0; i < total; ++i) {
        const QString name = QString::fromLatin1(kPlan[i].name);
        // Rows are added in plan order, and a negative result is a failure.
        if (card.addFileFromPath(QString::fromLatin1(kPlan[i].folder), name, made[size_t(i)]) < 0) {
            err << "vexa-tool demo: " << name << ": " << card.errorString() << "\n";
            return 1;
        }
        // Each loose file goes once it is on the card; after a failure, QTemporaryDir removes what
        // is left.
        QFile::remove(made[size_t(i)]);
    }
    if (!card.close()) {
        err << "vexa-tool demo: " << card.errorString() << "\n";
        return 1;
    }

    vexa::SetupRecord setup;
    vexa::applySetupDefaults(setup);
    if (!QDir(work.path()).mkdir(QStringLiteral("config")) ||
        !vexa::writeSetupFile(setup, work.filePath(QStringLiteral("config/setup.xml")))) {
        err << "vexa-tool demo: cannot write config/setup.xml\n";
        return 1;
    }

    // rmdir removes only an empty folder, the one case allowed earlier, so the rename can take its
    // name.
    if (QFileInfo::exists(target))
        QDir().rmdir(target);
    if (!QDir().rename(work.path(), target)) {
        err << "vexa-tool demo: cannot move the demo to " << target << "\n";
        return 1;
    }
    // The folder now lives at target, so QTemporaryDir must not delete it.
    work.setAutoRemove(false);
    // Sets the moved folder to rwx for the owner and r-x for group and others.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    err << "vexa-tool demo: " << total << " recordings on " << target << "/card.img, setup in " << target
        << "/config, in " << QString::number(clock.elapsed() / 1000.0, 'f', 1) << " s\n";
    return 0;
}
