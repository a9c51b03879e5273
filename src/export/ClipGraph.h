// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CameraArrangement.h"
#include "catalogue/Recording.h"
#include "export/BlurTracks.h"
#include "export/TripWriter.h"
#include "telemetry/Telemetry.h"

#include <QDateTime>
#include <QRect>
#include <QSize>
#include <QString>

#include <atomic>
#include <vector>

namespace vexa {

enum class ClipLayout
{
    Front,
    Rear,
    Pip,  // the front camera with the rear one in its top right corner
    Side, // both side by side
    Grid, // every camera in its cell, arranged as the full-screen grid
};

enum class ClipQuality
{
    Standard,
    High,
};

// How a clip is made. A speed above 1 is a timelapse, which has no sound.
struct ClipOptions
{
    ClipLayout layout = ClipLayout::Pip;
    bool overlay = true;
    int speed = 1;
    ClipQuality quality = ClipQuality::Standard;
};

// The speeds a clip can be made at: 1 and the timelapse steps.
inline constexpr int kClipSpeeds[] = {1, 4, 8, 16, 60};
bool isClipSpeed(int speed);

// Where each camera goes on the clip's picture; an empty rectangle leaves the camera out.
struct ClipCanvas
{
    QSize size;
    QRect front;
    QRect rear;
    std::vector<QRect> cameras; // the grid's: camera k's place at k - 1

    QRect place(size_t camera) const
    {
        if (!cameras.empty())
            return camera < cameras.size() ? cameras[camera] : QRect();
        return camera == 0 ? front : camera == 1 ? rear : QRect();
    }
};
// `rear` is empty for a recording with one camera, which then always fills the picture.
ClipCanvas clipCanvas(ClipLayout layout, QSize front, QSize rear);
// The grid layout: cells of half the first camera's width in its proportions, each camera fitted
// into its cell of the arrangement, centred; a camera without a size or a cell is left out.
ClipCanvas clipGridCanvas(const CameraArrangement &arrangement, const std::vector<QSize> &cameras);

// Pixel size of the overlay's font for a picture of the given height: its capitals stand well
// above 3 % of the picture, readable on a phone.
int clipOverlayFontPixels(int pictureHeight);

// What the MP4 says about itself.
struct ClipMetadata
{
    QString title;
    QDateTime creationUtc;
    GeoPosition place; // invalid: no place
};

// One recording and the part of it that becomes the clip, in nanoseconds from its start.
struct ClipInput
{
    Recording recording; // holds the card for as long as the clip is written
    // Where the cameras sit in the grid layout; empty: by camera order.
    CameraArrangement arrangement;
    qint64 fromNs = 0;
    qint64 toNs = 0;
    // The overlay's text for each second of the recording; a second past the end shows none.
    std::vector<QString> overlayText;
    ClipMetadata metadata;
    BlurSet blur; // boxes hidden in the pictures, on the range's time line
};

// Writes the clip as an MP4 (H.264, AAC sound at speed 1, moov first) at `target`: the pictures
// of the range through the layout and the overlay, every speed-th one for a timelapse. The file
// appears under its name only when complete; a cancel or a failure leaves nothing behind.
// Progress counts milliseconds of the clip.
TripResult writeClip(const ClipInput &input, const ClipOptions &options, const QString &target,
                     const TripProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

} // namespace vexa
