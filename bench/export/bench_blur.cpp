// SPDX-License-Identifier: GPL-3.0-or-later
// The tracker's pace: one box followed over a whole recording of camera 1 (1080p in the bench)
// and one over camera 2, each timed; both written as a blur file for `vexa-tool clip --blur`.
#include "export/tracking/BlurTracking.h"
#include "recorder/Synth.h"
#include "streamsource/StreamDataSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gst/gst.h>

#include <cstdio>

using namespace vexa;

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_blur RECORDING SECONDS FPS WxH(camera 1) OUT.json\n");
        return 2;
    }
    registerStreamSource();
    const QString recording = QString::fromLocal8Bit(argv[1]);
    const qint64 toNs = qint64(atof(argv[2]) * 1e9);
    const int fps = atoi(argv[3]);
    const QStringList size = QString::fromLatin1(argv[4]).split(u'x');
    const QSize front(size.value(0).toInt(), size.value(1).toInt());
    const Recording sources = Recording::vexaFile(recording);
    BlurSet all;
    all.recording = recording;
    for (int camera : {0, 1}) {
        BlurSet set;
        BlurTrack track;
        track.id = camera + 1;
        track.camera = camera;
        PictureReader probe;
        if (!probe.open(sources.camera(camera))) {
            std::fprintf(stderr, "%s\n", qPrintable(probe.error()));
            return 1;
        }
        track.picture = probe.pictureSize();
        // Camera 1: the textured square a second in; camera 2: a box in its middle.
        const QRect box = camera == 0 ? recorder::movingSquare(front, fps, fps)
                                      : QRect(track.picture.width() / 3, track.picture.height() / 3,
                                              track.picture.width() / 6, track.picture.height() / 6);
        setBlurKey(track, {1'000'000'000, box});
        set.tracks.push_back(track);
        // VEXA_BENCH_TRACKER=kcf or mil tries another of OpenCV's trackers.
        TrackingOptions options;
        const QByteArray kind = qgetenv("VEXA_BENCH_TRACKER");
        options.kind = kind == "kcf" ? TrackerKind::Kcf : kind == "mil" ? TrackerKind::Mil : TrackerKind::Csrt;
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!trackBlurSet(set, 0, toNs, sources, options, {}, nullptr, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        const size_t pictures = set.tracks[0].boxes.size();
        std::printf("tracker camera %d %dx%d  %zu pictures in %.2f s  %.1f pictures/s\n", camera + 1,
                    track.picture.width(), track.picture.height(), pictures, seconds, pictures / seconds);
        all.tracks.push_back(set.tracks[0]);
    }
    QFile out(QString::fromLocal8Bit(argv[5]));
    if (!out.open(QIODevice::WriteOnly) || out.write(blurSetJson(all)) < 0)
        return 1;
    return 0;
}
