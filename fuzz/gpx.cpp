// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the GPX sidecar reader, and the per-second builder over its track.
// Run: ./dev fuzz gpx MINUTES (dictionary fuzz/gpx.dict, seeds fuzz/corpus/gpx/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::GpxReader>(data, size);
}
