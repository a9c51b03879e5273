// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/NmeaParser.h"
#include "telemetry/TelemetryReaders.h"

#include <QList>

namespace vexa {

TelemetryTrack NmeaFileReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::Utc;
    NmeaParser parser(track);
    bool prefixed = false;
    for (QByteArray line : file.read(0, file.size()).split('\n')) {
        const int64_t at = NmeaParser::takeTimePrefix(line);
        // The recorder's [ms] prefixes put the whole file on its clock.
        if (at >= 0 && !prefixed && track.fixes.empty()) {
            prefixed = true;
            track.clock = TrackClock::RecorderEpoch;
        }
        parser.addLine(line, at);
    }
    return track;
}

} // namespace vexa
