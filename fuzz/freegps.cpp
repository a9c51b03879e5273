// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the freeGPS reader: moov/`gps ` and the blocks it points at, and the per-second builder over its track.
// Run: ./dev fuzz freegps MINUTES (dictionary fuzz/freegps.dict, seeds fuzz/corpus/freegps/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::FreeGpsReader>(data, size);
}
