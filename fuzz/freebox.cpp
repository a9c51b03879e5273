// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the free box reader: sttm, `gps ` NMEA lines and `3gf ` records, and the per-second builder over its track.
// Run: ./dev fuzz freebox MINUTES (dictionary fuzz/freebox.dict, seeds fuzz/corpus/freebox/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::FreeBoxReader>(data, size);
}
