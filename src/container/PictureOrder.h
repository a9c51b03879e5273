// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/MediaScan.h"
#include "container/RepairSetup.h"

#include <optional>
#include <vector>

// The order pictures are shown in when an encoder reorders them (B pictures): H.264's picture
// order counts, read from each picture's first slice with the reference's parameter sets.
namespace vexa::mp4 {

struct PictureOrder
{
    std::vector<int64_t> shownAt; // each picture's place in showing order, by decode order
    int64_t delay = 0;            // pictures the first one is shown after its decoding
    int64_t shownLength = 0;      // places in showing order, those of pictures lost to the cut included
};

// Null when the order cannot be told (not H.264, fields, a count kind other than 0, damage);
// the pictures are then shown in decode order.
std::optional<PictureOrder> readPictureOrder(ByteReader &file, const MediaScan &scan, const RepairSetup &setup);

} // namespace vexa::mp4
