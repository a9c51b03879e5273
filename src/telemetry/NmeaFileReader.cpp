// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/NmeaParser.h"
#include "telemetry/TelemetryReaders.h"

#include <QList>

namespace vexa {

TelemetryTrack NmeaFileReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    NmeaParser parser(track);
    for (const QByteArray &line : file.read(0, file.size()).split('\n'))
        parser.addLine(line, -1);
    parser.finish();
    // The recorder's [ms] prefixes put the whole file on its clock.
    track.clock = parser.prefixed() ? TrackClock::RecorderEpoch : TrackClock::Utc;
    return track;
}

} // namespace vexa
