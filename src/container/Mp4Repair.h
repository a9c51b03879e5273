// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/MediaScan.h"
#include "container/PictureOrder.h"
#include "container/RepairSetup.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

// A repaired copy of a cut camera file: its own boxes and media data as they are, and a new index
// (moov) built from a healthy recording's tracks with tables of the samples found in the media.
namespace vexa {

struct RepairOutcome
{
    bool ok = false;
    QString error;           // why there is no copy
    int pictures = 0;
    int keyPictures = 0;
    int soundFrames = 0;
    bool soundLost = false;  // sound stopped being told apart before the pictures ended
    // The reference reorders its pictures (B pictures) and their order could not be read (fields):
    // the copy shows them at decode order's times, which players may complain about.
    bool reordered = false;
    int64_t keptBytes = 0;   // of the cut file's media data
    int64_t droppedBytes = 0; // after the last whole sample (the picture the cut stopped)
    double seconds = 0;      // the copy's length
};

// Told the bytes copied so far and in all; returns false to stop (the copy is then not written).
using RepairProgress = std::function<bool(int64_t done, int64_t total)>;

// Writes the repaired copy of `cutPath` to `outputPath` (through a temporary file, put in place
// when whole). The cut file is only read; an output naming it is refused.
RepairOutcome repairRecording(const QString &cutPath, const QString &referencePath, const QString &outputPath,
                              const RepairProgress &progress = {});

// The new index for samples found in a cut file, their offsets moved by `shift` bytes; with
// `order`, pictures shown in another order than decoded.
QByteArray buildMovie(const mp4::RepairSetup &setup, const mp4::MediaScan &scan, int64_t shift,
                      const mp4::PictureOrder *order = nullptr);

} // namespace vexa
