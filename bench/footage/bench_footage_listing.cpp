// SPDX-License-Identifier: GPL-3.0-or-later
// Listing a folder of another recorder's footage as the program does when it is chosen: the
// source probe and the catalogue load. Each folder is listed `runs` times; the best and the
// worst run are printed.
#include "catalogue/CatalogueLoader.h"
#include "catalogue/Footage.h"
#include "catalogue/VexaDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <limits>

using namespace vexa;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    if (args.size() >= 2 && args[0] == u"--runs") {
        runs = std::max(1, args[1].toInt());
        args = args.mid(2);
    }
    if (args.isEmpty()) {
        QTextStream(stderr) << "usage: bench_footage_listing [--runs N] FOLDER...\n";
        return 2;
    }
    VexaLibrary library;
    for (const QString &folder : args) {
        qint64 best = std::numeric_limits<qint64>::max(), worst = 0;
        LoadReport report;
        Catalogue catalogue;
        for (int run = 0; run < runs; ++run) {
            VexaDevice device;
            QElapsedTimer t;
            t.start();
            const SourceChoice source = chooseSource(folder);
            report = loadCatalogue(source, device, catalogue);
            const qint64 ns = t.nsecsElapsed();
            best = std::min(best, ns);
            worst = std::max(worst, ns);
        }
        int cameras = 0;
        for (const RecordingRecord &r : catalogue.records())
            cameras += r.footage ? int(r.footage->cameras.size()) : 1;
        out << QString::asprintf("%s family=%s recordings=%d cameras=%d problems=%d runs=%d best_s=%.3f worst_s=%.3f\n",
                                 qPrintable(folder), qPrintable(report.family), report.listed, cameras,
                                 int(report.problems.size()), runs, best / 1e9, worst / 1e9);
    }
    return 0;
}
