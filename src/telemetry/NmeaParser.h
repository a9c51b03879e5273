// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/TelemetryTrack.h"

#include <QByteArray>
#include <QList>

#include <vector>

// NMEA 0183 sentences into fixes. Shared by the sidecar, the `gps ` box of the free box form and
// the text track.
//
// A sentence's time is its own (hhmmss.ss), its date from its RMC or the RMC nearest to it in
// the file (when there is none: the day of its [ms] prefix). The RMC and GGA of one moment
// become one fix (position, speed and course from the RMC, altitude and quality from the GGA),
// whatever their order, and the fixes are ordered by time. The [ms] prefixes (or the text
// track's sample times) only place the fixes on the track's clock: their offset from the
// sentences' UTC is learned from the file's own RMCs, so the fixes never depend on the PC's zone.
namespace vexa {

class NmeaParser
{
public:
    explicit NmeaParser(TelemetryTrack &track) : m_track(track) {}

    // One line; `atMs` its time on the track's clock (the sample's time), or -1. A `[ms]` prefix
    // just before the sentence overrides it. Stray bytes before the sentence are passed over when
    // the sentence's checksum holds. A line without such a sentence is skipped and counted unless
    // it is blank; so is a sentence without its checksum: it cannot be told from a line cut short.
    void addLine(QByteArray line, int64_t atMs);
    // Every line of a text block.
    void addText(const QByteArray &text, int64_t atMs);
    // Dates, merges and orders what was added into the track's fixes. Call once, at the end.
    void finish();
    // Whether any line carried a [ms] prefix (the recorder's clock).
    bool prefixed() const { return m_prefixed; }

    // The [ms] prefix of a line ("[1445588100123]$GPRMC..."), removed; -1 when there is none.
    static int64_t takeTimePrefix(QByteArray &line);
    // The XOR of the bytes between '$' and '*' against the two hex digits after '*'.
    static bool checksumValid(const QByteArray &sentence);

private:
    struct Sentence
    {
        int order = 0;       // in the file
        bool rmc = false;
        bool valid = false;  // a fix (RMC status A, GGA quality above 0)
        bool prefixTime = false; // atMs is a [ms] prefix (ms since 1970 on the recorder's clock)
        int msOfDay = -1;
        int64_t dayMs = -1;  // RMC: its date
        int64_t atMs = -1;
        int64_t utcMs = -1;  // dated, in finish()
        double latitude = 0, longitude = 0, speedKmh = -1, course = -1, altitude = qQNaN();
        int quality = -1;
    };
    void addRmc(const QList<QByteArray> &f, int64_t atMs, bool prefixTime);
    void addGga(const QList<QByteArray> &f, int64_t atMs, bool prefixTime);

    TelemetryTrack &m_track;
    std::vector<Sentence> m_sentences;
    bool m_prefixed = false;
};

} // namespace vexa
