// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the .3gf G record reader, and the per-second builder over its track.
// Run: ./dev fuzz gsensor MINUTES (dictionary fuzz/gsensor.dict, seeds fuzz/corpus/gsensor/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::GSensorFileReader>(data, size);
}
