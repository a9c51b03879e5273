// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/RepairSetup.h"

#include <QString>

#include <cstdint>
#include <vector>

// The pictures and sound frames in the media data of a file that has no index, found by their
// structure: length-prefixed NAL units whose types and sizes make sense, split into pictures by
// their first slice, and AAC raw frames between them that start and end as AAC frames do.
namespace vexa::mp4 {

struct FoundSample
{
    int64_t offset = 0;
    uint32_t size = 0;
    bool key = false;
};

struct MediaScan
{
    std::vector<FoundSample> pictures; // decode order, each wholly in the file
    std::vector<FoundSample> sounds;
    int64_t end = 0;            // the byte after the last sample kept
    bool soundLost = false;     // sound between pictures stopped telling apart; what came before is kept
    int64_t skippedBytes = 0;   // between pictures, neither sound nor pictures (other boxes, damage)
    QByteArray firstParameterSet; // the first in-band SPS (or VPS) of the pictures, if any
};

// Walks [from, to) of the file. Never reads outside it; stops where the data stops making sense
// (the cut), dropping a picture written only in part.
MediaScan scanMedia(ByteReader &file, int64_t from, int64_t to, const ScanSetup &setup);

} // namespace vexa::mp4
