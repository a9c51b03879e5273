// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A recording as the recorder would write it, made from test pictures: each camera a moving
// pattern with its name and the recorder's clock burnt in, a tone, and telemetry along a route
// or from a list. The same options give the same bytes.

#include "streamsource/RecordingFormat.h"

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace vexa::recorder {

struct SynthOptions
{
    enum class Audio
    {
        Aac,
        Pcm,
        None
    };

    double seconds = 10;
    int cameras = 2;
    std::vector<QSize> sizes = {QSize(640, 360), QSize(320, 240)}; // per camera; the last repeats
    int fps = 15;
    Audio audio = Audio::Aac;
    std::optional<std::vector<rec::TelemetryPacket>> telemetry; // instead of the route
    QString route = QStringLiteral("city");
    double routeOffset = 0;
    double eventAt = -1;
    QDateTime start = QDateTime(QDate(2015, 10, 23), QTime(8, 15, 0), Qt::UTC);
    int squareCamera = -1; // a camera (0 is camera 1) that a textured square crosses

    QSize cameraSize(int camera) const;
};

// Checks the options without writing anything.
bool checkSynthOptions(const SynthOptions &options, QString *error);

// Where the textured square is in picture `frame` of a camera: a quarter of the picture's height
// on a side, crossing from left to right and back every 24 s while it sways up and down. Its
// texture moves with it (2-pixel cells of unrelated shades), so a tracker can follow it and a
// blur can be measured on it.
QRect movingSquare(QSize picture, qint64 frame, int fps);

bool synthesizeRecording(const QString &path, const SynthOptions &options, QString *error);

} // namespace vexa::recorder
