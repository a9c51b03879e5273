// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryTrack.h"

#include "telemetry/TelemetryReaders.h"

#include <algorithm>

namespace vexa {
namespace {

// Only this head decides a sidecar's form; the chosen reader then reads the file itself, so a
// signature past these bytes goes unseen.
constexpr int64_t kSniffBytes = 4096;

// A track is kept when it has fixes or samples, and also when it has only a skipped count, a
// problem or a notice, so a reader that met nothing but damage still appears in `all`.
bool holdsSomething(const TelemetryTrack &t)
{
    return !t.isEmpty() || t.skipped > 0 || !t.problem.isEmpty() || !t.notice.isEmpty();
}

} // namespace

void TelemetryTrack::sortFixesByTime()
{
    // A single fix without a UTC time (-1) leaves the whole list in reading order, since that fix
    // cannot be placed among the rest.
    if (std::any_of(fixes.begin(), fixes.end(), [](const TelemetryFix &f) { return f.utcMs < 0; }))
        return;
    std::stable_sort(fixes.begin(), fixes.end(),
                     [](const TelemetryFix &a, const TelemetryFix &b) { return a.utcMs < b.utcMs; });
}

// This order is the tie-break in readEmbeddedTelemetry's stable sort, so on equal counts freeGPS
// wins over the free box, gpmd, NMEA track and SEI in turn.
std::vector<std::unique_ptr<TelemetryReader>> embeddedReaders(bool firstOfSecond)
{
    std::vector<std::unique_ptr<TelemetryReader>> readers;
    readers.push_back(std::make_unique<FreeGpsReader>());
    readers.push_back(std::make_unique<FreeBoxReader>());
    readers.push_back(std::make_unique<GpmdReader>());
    readers.push_back(std::make_unique<NmeaTrackReader>());
    readers.push_back(std::make_unique<SeiReader>(firstOfSecond));
    return readers;
}

TelemetryTrack readEmbeddedTelemetry(mp4::ByteReader &file, std::vector<TelemetryTrack> *all, bool firstOfSecond)
{
    std::vector<TelemetryTrack> tracks;
    for (const std::unique_ptr<TelemetryReader> &reader : embeddedReaders(firstOfSecond)) {
        TelemetryTrack t = reader->read(file);
        if (holdsSomething(t))
            tracks.push_back(std::move(t));
    }
    // The most fixes win, then the most G samples; stable, so the earlier reader on a tie.
    std::stable_sort(tracks.begin(), tracks.end(), [](const TelemetryTrack &a, const TelemetryTrack &b) {
        if (a.fixes.size() != b.fixes.size())
            return a.fixes.size() > b.fixes.size();
        // Equal fix counts fall to the G sample counts; equal on both, the stable sort keeps the
        // reader order.
        return a.gSamples.size() > b.gSamples.size();
    });
    // Copied, not moved, because the ranked list is moved into `all` next with the winner still
    // first; with no track kept, the default track (FileOffset clock, no problem) is returned.
    TelemetryTrack winner = tracks.empty() ? TelemetryTrack{} : tracks.front();
    if (all)
        *all = std::move(tracks);
    return winner;
}

TelemetryTrack readSidecarTelemetry(mp4::ByteReader &file)
{
    // A UTF-8 byte order mark and leading blanks are removed so they cannot hide a leading '<',
    // '$' or '['.
    QByteArray head = file.read(0, kSniffBytes);
    if (head.startsWith("\xef\xbb\xbf"))
        head.remove(0, 3);
    head = head.trimmed();
    if (head.startsWith('<')) {
        GpxReader reader;
        return reader.read(file);
    }
    if (head.isEmpty()) {
        TelemetryTrack none;
        // A zero-size file and one whose head is only whitespace get different problems.
        none.problem = file.size() == 0 ? u"the file is empty"_qs : u"the file holds nothing but blanks"_qs;
        return none;
    }
    // '[' starts the [ms]-prefixed lines of a .gps file.
    if (head.startsWith('$') || head.startsWith('[')) {
        NmeaFileReader reader;
        return reader.read(file);
    }
    // G records start with a small big-endian time: a zero first byte.
    if (file.size() >= 10 && file.read(0, 1) == QByteArray(1, '\0')) {
        // Reached only when the trimmed head starts with none of '<', '$' or '['; files under 10
        // bytes skip this test and go on to the search for a talker below.
        GSensorFileReader reader;
        return reader.read(file);
    }
    // A first line with stray bytes before its sentence (a GNSS talker: GP, GN, GL, GA, GB, BD).
    if (head.contains("$G") || head.contains("$BD")) {
        // The talker is searched anywhere in the head, so stray bytes before the first sentence
        // still lead to the NMEA reader.
        NmeaFileReader reader;
        return reader.read(file);
    }
    TelemetryTrack none;
    // Any other content ends here as an empty track whose problem names the forms tried.
    none.problem = u"neither NMEA, GPX nor G records"_qs;
    return none;
}

} // namespace vexa
