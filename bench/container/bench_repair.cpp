// SPDX-License-Identifier: GPL-3.0-or-later
// Repairing a cut-off recording from a healthy one, as "Save repaired copy..." and vexa-tool
// repair do: the scan of the media data, the new index and the copy. Repeated `runs` times; the
// first run reads the cut file from the disk, the others from the page cache (warm). Speed is
// the cut file's bytes a second.
#include "container/Mp4Repair.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <limits>

using namespace vexa;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    QStringList args = app.arguments().mid(1);
    int runs = 5;
    if (args.size() >= 2 && args[0] == u"--runs") {
        runs = std::max(2, args[1].toInt());
        args = args.mid(2);
    }
    if (args.size() != 3) {
        err << "usage: bench_repair [--runs N] CUT REFERENCE OUTPUT\n";
        return 2;
    }
    const double megabytes = double(QFileInfo(args[0]).size()) / 1e6;
    qint64 first = 0, best = std::numeric_limits<qint64>::max(), worst = 0;
    RepairOutcome outcome;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        outcome = repairRecording(args[0], args[1], args[2]);
        const qint64 ns = timer.nsecsElapsed();
        if (!outcome.ok) {
            err << "bench_repair: " << outcome.error << "\n";
            return 1;
        }
        if (run == 0) {
            first = ns;
            continue;
        }
        best = std::min(best, ns);
        worst = std::max(worst, ns);
    }
    out << QString::asprintf("cut_mb=%.1f pictures=%d sound_frames=%d seconds=%.1f first_s=%.3f warm_best_s=%.3f "
                             "warm_worst_s=%.3f warm_mb_per_s=%.0f\n",
                             megabytes, outcome.pictures, outcome.soundFrames, outcome.seconds, first / 1e9, best / 1e9,
                             worst / 1e9, megabytes / (best / 1e9));
    return 0;
}
