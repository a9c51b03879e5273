// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/Mp4Tracks.h"

#include <algorithm>

namespace vexa::mp4 {
namespace {

// A table's bytes after its version and flags, bounded by the box (and so by the file).
QByteArray tableBytes(ByteReader &file, const std::optional<Box> &box)
{
    // Skips the 4 bytes of version and flags. A payload under 8 bytes gives an empty array, which
    // fails the callers' size checks.
    if (!box || box->payloadSize() < 8)
        return {};
    return file.read(box->payload() + 4, box->payloadSize() - 4);
}

// Past this (a third of a million years) a time is damage; capping it keeps later sums exact.
constexpr uint64_t kLongestMs = uint64_t(1) << 53;

// Splits the units into whole seconds and a remainder so that units * 1000 cannot overflow. 90090
// units at 30000 give 3 s + 90 * 1000 / 30000 = 3003 ms. A timescale of 0 gives 0, and anything
// past the cap gives the cap.
int64_t toMs(uint64_t units, uint32_t timescale)
{
    if (timescale == 0)
        return 0;
    const uint64_t seconds = units / timescale;
    if (seconds >= kLongestMs / 1000)
        return int64_t(kLongestMs);
    return int64_t(seconds * 1000 + (units % timescale) * 1000 / timescale);
}

} // namespace

// A trak without an mdia, or without an stbl holding an stsd, is left out. A missing tkhd, hdlr or
// mdhd leaves its field at 0.
std::vector<Track> readTracks(ByteReader &file)
{
    std::vector<Track> tracks;
    const std::optional<Box> moov = findBox(file, {fourcc("moov")});
    if (!moov)
        return tracks;
    for (const Box &trak : childBoxes(file, *moov)) {
        if (trak.type != fourcc("trak"))
            continue;
        Track track;
        track.trak = trak;
        if (const std::optional<Box> tkhd = findChild(file, trak, fourcc("tkhd"))) {
            const QByteArray head = file.read(tkhd->payload(), 24);
            // The track id follows the version/flags, creation and modification fields: at 12 in
            // version 0, at 20 in version 1. An empty read is treated as version 0, and `be32`
            // then gives 0.
            track.id = be32(head, head.isEmpty() || head[0] == 0 ? 12 : 20);
        }
        const std::optional<Box> mdia = findChild(file, trak, fourcc("mdia"));
        if (!mdia)
            continue;
        if (const std::optional<Box> hdlr = findChild(file, *mdia, fourcc("hdlr")))
            track.handler = be32(file.read(hdlr->payload(), 12), 8);
        if (const std::optional<Box> mdhd = findChild(file, *mdia, fourcc("mdhd"))) {
            const QByteArray head = file.read(mdhd->payload(), 24);
            // The timescale sits at 12 in version 0 and at 20 in version 1.
            track.timescale = be32(head, !head.isEmpty() && head[0] == 1 ? 20 : 12);
        }
        const std::optional<Box> minf = findChild(file, *mdia, fourcc("minf"));
        const std::optional<Box> stbl = minf ? findChild(file, *minf, fourcc("stbl")) : std::nullopt;
        const std::optional<Box> stsd = stbl ? findChild(file, *stbl, fourcc("stsd")) : std::nullopt;
        if (!stsd)
            continue;
        track.stbl = *stbl;
        track.stsd = *stsd;
        // After the version/flags and the entry count come the first entry's size and type, so the
        // type is read at payload + 12.
        track.sampleEntry = be32(file.read(stsd->payload() + 8, 8), 4);
        tracks.push_back(track);
    }
    return tracks;
}

// The entry's own size must fit inside stsd. The bytes after its 8-byte header are read, capped at
// `limit`.
QByteArray sampleEntryBytes(ByteReader &file, const Track &track, int64_t limit)
{
    const QByteArray head = file.read(track.stsd.payload() + 8, 8);
    const int64_t size = be32(head, 0);
    if (size < 8 || track.stsd.payload() + 8 + size > track.stsd.end())
        return {};
    return file.read(track.stsd.payload() + 16, std::min<int64_t>(size - 8, limit));
}

SampleTable readSamples(ByteReader &file, const Track &track)
{
    SampleTable table;
    const QByteArray stsz = tableBytes(file, findChild(file, track.stbl, fourcc("stsz")));
    const std::optional<Box> co64Box = findChild(file, track.stbl, fourcc("co64"));
    const QByteArray stco = tableBytes(file, co64Box ? co64Box : findChild(file, track.stbl, fourcc("stco")));
    const QByteArray stsc = tableBytes(file, findChild(file, track.stbl, fourcc("stsc")));
    const QByteArray stts = tableBytes(file, findChild(file, track.stbl, fourcc("stts")));
    const QByteArray ctts = tableBytes(file, findChild(file, track.stbl, fourcc("ctts")));
    // stsz needs its uniform size and count; stco/co64 and stsc each need at least their entry
    // count.
    if (stsz.size() < 8 || stco.size() < 4 || stsc.size() < 4) {
        table.problem = u"no sample table"_qs;
        return table;
    }

    const uint32_t uniformSize = be32(stsz, 0);
    uint64_t count = be32(stsz, 4);
    const uint64_t listed = uint64_t(stsz.size() - 8) / 4;
    if (uniformSize == 0 && count > listed) {
        table.problem = u"the sample size table is cut short"_qs;
        count = listed;
    }
    // Every sample takes at least one byte of the file, and its entry here no more than the file.
    const uint64_t fileBound = uint64_t(file.size()) / std::max<uint64_t>(uniformSize, sizeof(Sample));
    count = std::min(count, fileBound);

    const bool wide = co64Box.has_value();
    const int offsetSize = wide ? 8 : 4;
    // Entry counts are capped by the entries actually present.
    const uint64_t chunks = std::min<uint64_t>(be32(stco, 0), uint64_t(stco.size() - 4) / offsetSize);
    const uint64_t runs = std::min<uint64_t>(be32(stsc, 0), uint64_t(stsc.size() - 4) / 12);

    table.samples.reserve(size_t(count));
    // Samples do not overlap: together they hold no more than the file. Tables that say otherwise
    // would have a reader go over the same bytes again and again.
    int64_t total = 0;
    uint64_t run = 0;
    // Chunks are numbered from 1. The run advances while the next run's first chunk is at or
    // before this chunk. With stsc (1,4), (3,2), chunks 1 and 2 take 4 samples each and chunks 3
    // onward take 2.
    for (uint64_t chunk = 1; chunk <= chunks && table.samples.size() < count; ++chunk) {
        while (run + 1 < runs && be32(stsc, qsizetype(4 + (run + 1) * 12)) <= chunk)
            ++run;
        if (runs == 0 || be32(stsc, qsizetype(4 + run * 12)) > chunk) {
            table.problem = u"the sample-to-chunk table does not cover chunk %1"_qs.arg(chunk);
            break;
        }
        const uint32_t perChunk = be32(stsc, qsizetype(4 + run * 12 + 4));
        // A chunk's samples follow one another from its offset.
        int64_t at = wide ? int64_t(be64(stco, qsizetype(4 + (chunk - 1) * 8)))
                          : int64_t(be32(stco, qsizetype(4 + (chunk - 1) * 4)));
        for (uint32_t i = 0; i < perChunk && table.samples.size() < count; ++i) {
            const size_t index = table.samples.size();
            const uint32_t size = uniformSize ? uniformSize : be32(stsz, qsizetype(8 + index * 4));
            // Compared as size > file size - at, so the sum cannot overflow.
            if (at < 0 || at > file.size() || int64_t(size) > file.size() - at) {
                table.problem = u"sample %1 lies outside the file"_qs.arg(index + 1);
                // Set to `chunks` so that, after the increment, the outer condition fails too.
                chunk = chunks; // ends the outer loop too
                break;
            }
            total += size;
            if (total > file.size()) {
                table.problem = u"the samples hold more than the file"_qs;
                chunk = chunks;
                break;
            }
            table.samples.push_back({at, size, 0, 0});
            at += size;
        }
    }

    // Decode times, then composition offsets.
    uint64_t units = 0;
    size_t index = 0;
    // Samples past the end of stts get the time reached so far and a duration of 0.
    const uint64_t timeRuns = stts.size() >= 4 ? std::min<uint64_t>(be32(stts, 0), uint64_t(stts.size() - 4) / 8) : 0;
    for (uint64_t r = 0; r < timeRuns && index < table.samples.size(); ++r) {
        const uint32_t n = be32(stts, qsizetype(4 + r * 8));
        const uint32_t delta = be32(stts, qsizetype(8 + r * 8));
        for (uint32_t i = 0; i < n && index < table.samples.size(); ++i, ++index) {
            table.samples[index].timeMs = toMs(units, track.timescale);
            table.samples[index].durationMs = uint32_t(toMs(delta, track.timescale));
            units += delta;
        }
    }
    for (; index < table.samples.size(); ++index)
        table.samples[index].timeMs = toMs(units, track.timescale);
    index = 0;
    const uint64_t offsetRuns = ctts.size() >= 4 ? std::min<uint64_t>(be32(ctts, 0), uint64_t(ctts.size() - 4) / 8) : 0;
    for (uint64_t r = 0; r < offsetRuns && index < table.samples.size(); ++r) {
        const uint32_t n = be32(ctts, qsizetype(4 + r * 8));
        // Version 1 offsets are signed; version 0 writers put small negatives there too.
        const int64_t offset = int32_t(be32(ctts, qsizetype(8 + r * 8)));
        // A negative offset is converted by its magnitude and then negated, since `toMs` takes
        // unsigned units.
        const int64_t offsetMs = offset < 0 ? -toMs(uint64_t(-offset), track.timescale)
                                            : toMs(uint64_t(offset), track.timescale);
        for (uint32_t i = 0; i < n && index < table.samples.size(); ++i, ++index)
            table.samples[index].timeMs += offsetMs;
    }
    // The edit list starts the presentation at its first media time: what the composition
    // offsets added ahead of the first picture (B-frames) is taken off again.
    const std::optional<Box> edts = findChild(file, track.trak, fourcc("edts"));
    const std::optional<Box> elst = edts ? findChild(file, *edts, fourcc("elst")) : std::nullopt;
    // At most 4096 bytes of the edit list are read; entries beyond them are ignored.
    const QByteArray edits = elst ? file.read(elst->payload(), std::min<int64_t>(elst->payloadSize(), 4096)) : QByteArray();
    const bool wideEdits = !edits.isEmpty() && edits[0] == 1;
    const int entrySize = wideEdits ? 20 : 12;
    const uint32_t editCount = be32(edits, 4);
    // Only the first non-empty edit shifts the times. A media time of 2002 at 30000 takes 66 ms
    // off every sample.
    for (uint32_t e = 0; e < editCount && 8 + (e + 1) * entrySize <= uint32_t(edits.size()); ++e) {
        const qsizetype at = 8 + qsizetype(e) * entrySize + (wideEdits ? 8 : 4);
        const int64_t mediaTime = wideEdits ? int64_t(be64(edits, at)) : int32_t(be32(edits, at));
        if (mediaTime < 0)
            continue; // an empty edit
        const int64_t shift = toMs(uint64_t(mediaTime), track.timescale);
        for (Sample &sample : table.samples)
            sample.timeMs -= shift;
        break;
    }
    // A shortfall not explained by an earlier problem is reported here.
    if (table.problem.isEmpty() && table.samples.size() < count)
        table.problem = u"the chunk tables hold %1 of %2 samples"_qs.arg(table.samples.size()).arg(count);
    return table;
}

} // namespace vexa::mp4
