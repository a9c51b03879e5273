// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/TelemetryTrack.h"

#include <QByteArray>
#include <QList>

// NMEA 0183 sentences into fixes: RMC (date, position, speed, course) and GGA (position,
// altitude) of the same second become one fix. Shared by the sidecar, the `gps ` box of the
// free box form and the text track.
namespace vexa {

class NmeaParser
{
public:
    explicit NmeaParser(TelemetryTrack &track) : m_track(track) {}

    // One line; `atMs` its time on the track's clock (the [ms] prefix, the sample's time), or -1.
    // A line that is no sentence ($ to *hh) is skipped and counted unless it is blank. A sentence
    // without its checksum is skipped and counted too: it cannot be told from a line cut short.
    void addLine(QByteArray line, int64_t atMs);
    // Every line of a text block.
    void addText(const QByteArray &text, int64_t atMs);

    // The [ms] prefix of a line ("[1445588100123]$GPRMC..."), removed; -1 when there is none.
    static int64_t takeTimePrefix(QByteArray &line);
    // The XOR of the bytes between '$' and '*' against the two hex digits after '*'.
    static bool checksumValid(const QByteArray &sentence);

private:
    void addRmc(const QList<QByteArray> &f, int64_t atMs);
    void addGga(const QList<QByteArray> &f, int64_t atMs);
    // The fix of that UTC time of day, made when the last one is of another time.
    TelemetryFix &fixAt(int msOfDay, int64_t atMs);

    TelemetryTrack &m_track;
    int64_t m_dayMs = -1; // the last RMC's date, ms since 1970 at midnight UTC
    int m_lastMsOfDay = -1;
};

} // namespace vexa
