// SPDX-License-Identifier: GPL-3.0-or-later
// Trip export against copying the same bytes: writeTrip on the recordings given, a plain
// read-and-write copy of them into one file (what `cat` does), and the same copy through a
// save file (written under a temporary name, synced and renamed, as the trip is). Best of five.
#include "export/TripWriter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTextStream>

#include <functional>
#include <vector>

using namespace vexa;

namespace {

// Copy block of 4 << 20 = 4,194,304 bytes.
constexpr qint64 kBlock = 4 << 20;

// Best of five runs in seconds. It returns -1 as soon as any run fails.
double bestOfFive(const std::function<bool()> &run)
{
    double best = -1;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run())
            return -1;
        const double s = t.nsecsElapsed() / 1e9;
        if (best < 0 || s < best)
            best = s;
    }
    return best;
}

// Appends the files to out in the given order. A short write, or a file that cannot be opened,
// makes it return false.
bool copyInto(QFileDevice &out, const QStringList &files)
{
    QByteArray buffer(kBlock, Qt::Uninitialized);
    for (const QString &name : files) {
        QFile in(name);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        for (qint64 n; (n = in.read(buffer.data(), kBlock)) > 0;) {
            if (out.write(buffer.constData(), n) != n)
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    // The output folder plus at least two recordings.
    if (args.size() < 3) {
        QTextStream(stderr) << "usage: bench_trip OUT-FOLDER RECORDING...\n";
        return 2;
    }
    const QString folder = args.takeFirst();
    qint64 bytes = 0;
    for (const QString &name : args)
        bytes += QFile(name).size();

    const double trip = bestOfFive([&] {
        // The byte sources are opened inside the timed run, so opening them counts toward the trip
        // time.
        std::vector<std::shared_ptr<rec::ByteSource>> parts;
        for (const QString &name : args) {
            std::string error;
            parts.push_back(rec::FileByteSource::open(QFile::encodeName(name).toStdString(), &error));
            if (!parts.back())
                return false;
        }
        return writeTrip(parts, folder + u"/trip.avi"_qs).ok();
    });
    const double plain = bestOfFive([&] {
        QFile f(folder + u"/copy.bin"_qs);
        // Truncate makes each run rewrite the copy from empty.
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && copyInto(f, args);
    });
    const double saved = bestOfFive([&] {
        QSaveFile f(folder + u"/saved.bin"_qs);
        // Nothing replaces saved.bin until commit succeeds, and commit's sync and rename are
        // timed.
        return f.open(QIODevice::WriteOnly) && copyInto(f, args) && f.commit();
    });
    if (trip < 0 || plain < 0 || saved < 0) {
        QTextStream(stderr) << "bench_trip: a run failed\n";
        return 1;
    }
    auto line = [&](const char *what, double s) {
        // The rate is in decimal megabytes: all the input bytes divided by that run's seconds.
        out << QString::asprintf("%-22s %.3f s  %5.0f MB/s\n", what, s, bytes / s / 1e6);
    };
    out << "bytes                  " << bytes << " (" << args.size() << " recordings)\n";
    line("trip (writeTrip)", trip);
    line("copy (as cat)", plain);
    line("copy via save file", saved);
    // Trip time over the plain copy time. The goal is at most twice the time of cat.
    out << QString::asprintf("trip / cat             %.2f (goal <= 2)\n", trip / plain);
    out << QString::asprintf("trip / save-file copy  %.2f\n", trip / saved);
    return 0;
}
