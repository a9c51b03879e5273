// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the metadata track reader: sample tables and KLV, and the per-second builder over its track.
// Run: ./dev fuzz gpmd MINUTES (dictionary fuzz/gpmd.dict, seeds fuzz/corpus/gpmd/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::GpmdReader>(data, size);
}
