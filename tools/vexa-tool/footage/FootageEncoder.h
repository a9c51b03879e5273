// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One recording's camera files, encoded in one GStreamer pipeline: each camera its own test
// picture with its name and the recorder's clock burnt in, sound in the first camera's file.

#include "catalogue/Footage.h"

#include <QDateTime>
#include <QSize>
#include <QString>

#include <vector>

namespace vexa::footage {

struct CameraEncode
{
    QString path; // absolute
    CameraRole role = CameraRole::Front;
    QString label;
    QDateTime start; // the camera's first picture on the recorder's clock (its time spec UTC)
    bool sound = false;
};

struct EncodeOptions
{
    QString codec = QStringLiteral("h264"); // or h265
    QString container = QStringLiteral("mp4"); // mp4, mov or ts
    QSize size = QSize(160, 120);
    int fps = 10;
    double seconds = 3;
};

bool encodeRecording(const std::vector<CameraEncode> &cameras, const EncodeOptions &options, QString *error);

// Writes the recorder's clock into an MP4/MOV movie header's creation and modification times,
// as recorders do (muxers write the PC's time).
bool setMovieClock(const QString &path, const QDateTime &clock, QString *error);

} // namespace vexa::footage
