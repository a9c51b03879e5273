// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the SEI reader: sample tables, NAL lengths, SEI messages and protobuf, and the per-second builder over its track.
// Run: ./dev fuzz sei MINUTES (dictionary fuzz/sei.dict, seeds fuzz/corpus/sei/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::SeiReader>(data, size);
}
