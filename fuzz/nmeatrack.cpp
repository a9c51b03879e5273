// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the NMEA text track reader: sample tables and sentences, and the per-second builder over its track.
// Run: ./dev fuzz nmeatrack MINUTES (dictionary fuzz/nmeatrack.dict, seeds fuzz/corpus/nmeatrack/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::NmeaTrackReader>(data, size);
}
