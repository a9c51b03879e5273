// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/Mp4Boxes.h"

#include <QString>

#include <optional>

// A camera file cut off by a power cut: the recorder writes the media data first and the index
// (moov) last, so the file holds its pictures but nothing says where they are.
namespace vexa {

struct CutMedia
{
    int64_t headEnd = 0;    // the boxes ahead of the media data (ftyp, free, wide) end here
    int mediaHeaderSize = 8; // of the media data box as the file has it
    int64_t mediaStart = 0; // the media data's first byte
    int64_t mediaEnd = 0;   // and the byte after its last
};

// The media data of a file with `mdat` but no whole `moov`; null for any other file.
std::optional<CutMedia> findCutMedia(mp4::ByteReader &file);
bool isCutRecording(const QString &path);

// The healthy recording a cut one is repaired from: the nearest before it in its folder (else the
// nearest after it) of the same camera (its name but for the digits), with an index, H.264 or
// H.265 pictures, and a set-up that the cut file's first pictures fit. Empty when there is none;
// `why` then says so.
QString findRepairReference(const QString &cutPath, QString *why = nullptr);

// The problem line of a camera file as the listing shows it: "cut off; can be repaired" when a
// reference is beside it, "cut off; ..." and why not otherwise; empty for a file that is not cut.
QString cutRecordingProblem(const QString &path);

} // namespace vexa
