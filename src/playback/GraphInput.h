// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <vector>

namespace vexa {

// What a graph plays: a Vexa recording (a card file, device and file id, or a PC file) read by
// our stream source, or the camera files of another recorder, demuxed by GStreamer's own
// demuxers and put on one clock by their start offsets.
struct GraphInput
{
    struct CameraFile
    {
        QString path;
        qint64 offsetNs = 0; // its start minus camera 1's start
    };

    QString path; // a Vexa recording's file name (card) or path (PC)
    void *device = nullptr;
    int fileId = -1;
    std::vector<CameraFile> cameras; // camera order; the first one's sound is heard

    bool isVexa() const { return cameras.empty(); }
    // What error messages name.
    QString name() const { return isVexa() ? path : cameras.front().path; }

    static GraphInput vexa(const QString &path, void *device, int fileId)
    {
        GraphInput input;
        input.path = path;
        input.device = device;
        input.fileId = fileId;
        return input;
    }
};

} // namespace vexa
