// SPDX-License-Identifier: GPL-3.0-or-later
// Telemetry of other recorders' files: for each FILE, the time to read its telemetry the way the
// program does (every embedded reader, then the per-second arrays), warm and cold (the file's
// pages dropped first), and the bytes read against the file's size; then 1,000 cold readings
// over the files in turn, as indexing a folder of such recordings does (the per-frame form read
// every frame, and one frame a second).
// Usage: bench_telemetry_read FILE...
#include "telemetry/TelemetryTrack.h"
#include "telemetry/TrackSeconds.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace vexa;

namespace {

constexpr int kRuns = 7;
constexpr int kIndexed = 1000;

void dropPages(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct Reading
{
    double ms = 0;
    int64_t bytesRead = 0, size = 0;
    TelemetryTrack track;
    int seconds = 0;
};

Reading readOnce(const QString &path, bool firstOfSecond = false)
{
    Reading r;
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<mp4::ByteReader> file = mp4::openFile(path);
    if (!file)
        return r;
    const std::optional<mp4::MovieHeader> header = mp4::readMovieHeader(*file);
    std::vector<TelemetryTrack> all;
    r.track = readEmbeddedTelemetry(*file, &all, firstOfSecond);
    const int length = header ? int(header->durationMs / 1000) : 0;
    const DriveTelemetry d = driveTelemetryFromTracks(all, {}, length);
    r.ms = double(timer.nsecsElapsed()) / 1e6;
    r.bytesRead = file->bytesRead();
    r.size = file->size();
    r.seconds = int(d.perSecond.speeds.size());
    return r;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.isEmpty()) {
        std::fprintf(stderr, "usage: bench_telemetry_read FILE...\n");
        return 2;
    }
    std::printf("%-44s %-16s %6s %8s %9s %9s %10s %7s\n", "file", "form", "fixes", "G", "warm ms", "cold ms",
                "bytes read", "% file");
    bool ok = true;
    for (const QString &path : files) {
        std::vector<double> warm, cold;
        Reading r;
        for (int i = 0; i < kRuns; ++i) {
            dropPages(path);
            cold.push_back(readOnce(path).ms);
            r = readOnce(path);
            warm.push_back(r.ms);
        }
        const double share = r.size > 0 ? 100.0 * double(r.bytesRead) / double(r.size) : 0;
        std::printf("%-44s %-16s %6zu %8zu %9.2f %9.2f %10lld %7.3f\n",
                    qPrintable(path.section(u'/', -1)), qPrintable(r.track.form), r.track.fixes.size(),
                    r.track.gSamples.size(), median(warm), median(cold), static_cast<long long>(r.bytesRead), share);
        ok = ok && r.track.fixes.size() > 0 && median(warm) <= 20 && share <= 2;
    }
    // Indexing: every frame of the per-frame form, and one frame a second of it.
    double totals[2] = {0, 0};
    for (const bool firstOfSecond : {false, true}) {
        QElapsedTimer timer;
        timer.start();
        long long seconds = 0;
        for (int i = 0; i < kIndexed; ++i) {
            const QString &path = files[i % files.size()];
            dropPages(path);
            seconds += readOnce(path, firstOfSecond).seconds;
        }
        totals[firstOfSecond] = double(timer.nsecsElapsed()) / 1e9;
        std::printf("%d readings cold into per-second arrays (%lld seconds of drive)%s: %.2f s (goal <= 10 s)\n",
                    kIndexed, seconds, firstOfSecond ? ", SEI one frame a second" : ", SEI every frame",
                    totals[firstOfSecond]);
    }
    const double total = totals[1];
    std::printf("%s\n", ok && total <= 10 ? "all goals met" : "a goal missed");
    return ok && total <= 10 ? 0 : 1;
}
