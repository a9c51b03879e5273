// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer over the NMEA sidecar reader, and the per-second builder over its track.
// Run: ./dev fuzz nmea MINUTES (dictionary fuzz/nmea.dict, seeds fuzz/corpus/nmea/)
#include "TrackChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzcheck::run<vexa::NmeaFileReader>(data, size);
}
