// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

// An MP4 with a short encoded video plus a telemetry form's boxes or track, laid out as the
// recorders lay them: the video from GStreamer (x264enc/x265enc + mp4mux), rewritten with its
// samples placed anew so that frames can carry SEI and mdat can hold the form's atoms.
namespace vexa::embed {

QByteArray box(const char (&type)[5], const QByteArray &payload);
QByteArray fullBox(const char (&type)[5], int version, uint32_t flags, const QByteArray &payload);
QByteArray u16(unsigned v);
QByteArray u32(uint32_t v);
QByteArray u64(uint64_t v);

struct VideoOptions
{
    double seconds = 5;
    int fps = 15;
    QSize size = QSize(160, 120);
    QString codec = QStringLiteral("h264"); // h264, h265
    bool busy = false; // a picture that costs bits, as a real scene does (benchmarks)
};

struct ExtraTrack
{
    QByteArray handler;     // 4 chars: meta, text
    QByteArray sampleEntry; // the whole sample description box (size + fourcc + body)
    QByteArray mediaHeader; // nmhd, gmhd: the minf header box
    uint32_t timescale = 1000;
    std::vector<QByteArray> samples;
    std::vector<uint32_t> durations; // in timescale units, one per sample
};

struct Additions
{
    QByteArray topLevel;              // boxes between ftyp and mdat (the free box form)
    std::vector<ExtraTrack> tracks;
    std::vector<QByteArray> gpsBlocks; // freeGPS atoms, placed in mdat and listed in moov/`gps `
    // Changes one frame (length-prefixed NALs) given its index: SEI goes in here.
    std::function<QByteArray(const QByteArray &frame, int index, int lengthSize)> frame;
    bool hevc = false;
};

bool encodeVideo(const VideoOptions &options, const QString &path, QString *error);
// Rewrites the encoded file at `video` into `out` with the additions.
bool assembleMp4(const QString &video, const Additions &additions, const QString &out, QString *error);

} // namespace vexa::embed
