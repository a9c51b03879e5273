// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/Mp4Tracks.h"
#include "telemetry/NmeaParser.h"
#include "telemetry/TelemetryReaders.h"

namespace vexa {
namespace {

constexpr int64_t kMaxTextSample = 4096; // a second's sentences are a few hundred bytes

} // namespace

TelemetryTrack NmeaTrackReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::FileOffset;
    NmeaParser parser(track);
    for (const mp4::Track &t : mp4::readTracks(file)) {
        if (t.handler != mp4::fourcc("text") && t.handler != mp4::fourcc("sbtl"))
            continue;
        const mp4::SampleTable table = mp4::readSamples(file, t);
        bool nmea = false;
        for (const mp4::Sample &sample : table.samples) {
            const QByteArray bytes = file.read(sample.offset, std::min<int64_t>(sample.size, kMaxTextSample));
            // Each sample is read as a 16-bit big-endian text length followed by the text. The
            // length is checked against the bytes actually read, so a sample whose length points
            // past the 4096-byte cap also counts as running past its end.
            const int length = mp4::be16(bytes, 0);
            if (bytes.size() < 2 || length + 2 > bytes.size()) {
                // Before the first NMEA sample, a short or damaged sample is passed over. After
                // it, the track stops there with a problem, and what was parsed so far is kept.
                if (nmea) {
                    track.problem = u"a text sample runs past its end"_qs;
                    break;
                }
                continue;
            }
            const QByteArray text = bytes.mid(2, length);
            // A subtitle track of another kind holds no '$' at all.
            if (!nmea && !text.contains('$'))
                continue;
            nmea = true;
            parser.addText(text, sample.timeMs);
        }
        // Only the first text track that holds '$' is parsed. The sample table's problem is
        // reported only when no sample reported one.
        if (nmea) {
            if (track.problem.isEmpty())
                track.problem = table.problem;
            break;
        }
    }
    // Runs even when no NMEA track was found, so the track then comes back without fixes.
    parser.finish();
    return track;
}

} // namespace vexa
