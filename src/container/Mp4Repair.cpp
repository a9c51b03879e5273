// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/Mp4Repair.h"

#include "container/CutRecording.h"
#include "container/PictureOrder.h"
#include "core/WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace vexa {
namespace {

using mp4::Box;
using mp4::fourcc;

// Bytes copied at once from the cut file to the copy.
constexpr int64_t kCopyBlock = 4 << 20;
// The largest value a 32-bit field can hold. Past it, the copy switches to the 64-bit forms (co64,
// an mdat with size 1), and 32-bit duration fields are clamped to it.
constexpr uint64_t kLargest32 = 0xffffffffu;

// Writes most significant byte first. For example, 0x0000001c appends the bytes 00 00 00 1c.
void appendBe32(QByteArray &out, uint32_t v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(b, 4);
}

void appendBe64(QByteArray &out, uint64_t v)
{
    appendBe32(out, uint32_t(v >> 32));
    appendBe32(out, uint32_t(v));
}

// Overwrites four bytes in place and never grows the array. A position that does not leave room
// for all four bytes writes nothing, so a box too short for its field keeps its bytes.
void putBe32(QByteArray &bytes, qsizetype at, uint32_t v)
{
    if (at < 0 || at + 4 > bytes.size())
        return;
    bytes[at] = char(v >> 24);
    bytes[at + 1] = char(v >> 16);
    bytes[at + 2] = char(v >> 8);
    bytes[at + 3] = char(v);
}

void putBe64(QByteArray &bytes, qsizetype at, uint64_t v)
{
    putBe32(bytes, at, uint32_t(v >> 32));
    putBe32(bytes, at + 4, uint32_t(v));
}

// Sizes a box with its 8-byte header included: a 12-byte payload gives a size field of 20. The
// size is only ever written in 32 bits.
QByteArray box(uint32_t type, const QByteArray &payload)
{
    QByteArray out;
    appendBe32(out, uint32_t(8 + payload.size()));
    appendBe32(out, type);
    return out + payload;
}

// A full box's payload: version 0, no flags, then the body.
QByteArray fullBox(uint32_t type, const QByteArray &body)
{
    // The four zero bytes are the version and flags.
    return box(type, QByteArray(4, '\0') + body);
}

// The samples are referenced, not held, so they must outlive the tables. `delta` is each sample's
// duration in the track's units, and `shift` is added to every sample offset to point into the
// copy.
struct TrackTables
{
    const std::vector<mp4::FoundSample> &samples;
    uint32_t delta;
    int64_t shift;
    bool syncTable; // pictures: say which are key pictures
    const mp4::PictureOrder *order = nullptr; // pictures shown in another order than decoded
};

// Builds the tables in the order stts, ctts, stss, stsz, stsc, then stco or co64. All samples get
// the same duration, so stts has a single entry: 300 samples of 1001 give (300, 1001).
QByteArray sampleTables(const TrackTables &t)
{
    QByteArray out;
    QByteArray stts;
    appendBe32(stts, 1);
    appendBe32(stts, uint32_t(t.samples.size()));
    appendBe32(stts, t.delta);
    out += fullBox(fourcc("stts"), stts);

    // Composition offsets are written only when the order covers exactly these samples. Otherwise
    // ctts is left out and pictures are shown in decode order.
    if (t.order && t.order->shownAt.size() == t.samples.size()) {
        QByteArray runs;
        uint32_t runCount = 0, runLength = 0;
        int64_t runOffset = -1;
        auto endRun = [&]() {
            if (runLength == 0)
                return;
            appendBe32(runs, runLength);
            appendBe32(runs, uint32_t(runOffset));
            ++runCount;
        };
        for (size_t i = 0; i < t.samples.size(); ++i) {
            // Example: with delay 1 and delta 1001, picture 1 shown at place 3 gets (3 - 1 + 1) *
            // 1001 = 3003. Equal offsets in a row share one (count, offset) entry.
            const int64_t offset = (t.order->shownAt[i] - int64_t(i) + t.order->delay) * t.delta;
            if (offset != runOffset) {
                endRun();
                runOffset = offset;
                runLength = 0;
            }
            ++runLength;
        }
        // Closes the last run; `endRun` skips a run of length 0, so an empty sample list writes a
        // ctts with no entries.
        endRun();
        QByteArray ctts;
        appendBe32(ctts, runCount);
        out += fullBox(fourcc("ctts"), ctts + runs);
    }

    // A missing stss means every sample is a sync sample. So the table is written only for
    // pictures, and only when some picture is not a key picture; its sample numbers start at 1.
    if (t.syncTable && std::any_of(t.samples.begin(), t.samples.end(), [](const auto &s) { return !s.key; })) {
        QByteArray keys;
        uint32_t count = 0;
        for (size_t i = 0; i < t.samples.size(); ++i) {
            if (t.samples[i].key) {
                appendBe32(keys, uint32_t(i + 1));
                ++count;
            }
        }
        QByteArray stss;
        appendBe32(stss, count);
        out += fullBox(fourcc("stss"), stss + keys);
    }

    QByteArray stsz;
    // A uniform size of 0 means one size follows per sample.
    appendBe32(stsz, 0);
    appendBe32(stsz, uint32_t(t.samples.size()));
    for (const mp4::FoundSample &s : t.samples)
        appendBe32(stsz, s.size);
    out += fullBox(fourcc("stsz"), stsz);

    // Chunks: runs of samples that follow each other in the file.
    std::vector<int64_t> chunkOffsets;
    std::vector<uint32_t> perChunk;
    for (size_t i = 0; i < t.samples.size(); ++i) {
        const mp4::FoundSample &s = t.samples[i];
        // A new chunk starts wherever a sample does not begin where the previous one ended.
        // Samples at 100 (size 50), 150 (size 30) and 400 give chunks at 100 and 400 holding 2 and
        // 1 samples, each offset moved by `shift`.
        if (i == 0 || t.samples[i - 1].offset + t.samples[i - 1].size != s.offset) {
            chunkOffsets.push_back(s.offset + t.shift);
            perChunk.push_back(0);
        }
        ++perChunk.back();
    }
    QByteArray runs;
    uint32_t runCount = 0;
    // An stsc entry (first chunk, samples per chunk, description 1) is written only when the count
    // changes. Counts 2, 2, 1, 1, 3 give (1,2), (3,1) and (5,3).
    for (size_t c = 0; c < perChunk.size(); ++c) {
        if (c > 0 && perChunk[c] == perChunk[c - 1])
            continue;
        appendBe32(runs, uint32_t(c + 1));
        appendBe32(runs, perChunk[c]);
        appendBe32(runs, 1);
        ++runCount;
    }
    QByteArray stsc;
    appendBe32(stsc, runCount);
    out += fullBox(fourcc("stsc"), stsc + runs);

    // Decided by the last chunk's offset alone. When it passes 32 bits, every offset is written in
    // 8 bytes under co64.
    const bool wide = !chunkOffsets.empty() && uint64_t(chunkOffsets.back()) > kLargest32;
    QByteArray offsets;
    appendBe32(offsets, uint32_t(chunkOffsets.size()));
    for (int64_t o : chunkOffsets) {
        if (wide)
            appendBe64(offsets, uint64_t(o));
        else
            appendBe32(offsets, uint32_t(o));
    }
    out += fullBox(wide ? fourcc("co64") : fourcc("stco"), offsets);
    return out;
}

// A duration field of a header box (mvhd, tkhd, mdhd) after its version: 32 or 64 bits.
void putDuration(QByteArray &boxBytes, const Box &b, int offset32, int offset64, uint64_t duration)
{
    // The payload's first byte is the version; version 1 boxes hold 64-bit times. In mvhd version
    // 0, the version/flags, creation, modification and timescale fields come first, so the
    // duration sits at 16; in version 1 it sits at 24.
    const qsizetype payload = b.headerSize;
    const bool v1 = boxBytes.size() > payload && boxBytes[payload] == 1;
    if (v1)
        putBe64(boxBytes, payload + offset64, duration);
    else
        putBe32(boxBytes, payload + offset32, uint32_t(std::min<uint64_t>(duration, kLargest32)));
}

// `mediaDuration` is in the track's timescale and `movieDuration` in the movie's. `keepEdits`
// rewrites the reference's edit list instead of dropping it.
struct TrackPlan
{
    const mp4::ReferenceTrack &reference;
    TrackTables tables;
    uint64_t mediaDuration;
    uint64_t movieDuration;
    uint32_t movieTimescale;
    bool keepEdits;
};

// The edit that starts showing reordered pictures at the first one shown: their composition
// offsets put it `delay` pictures late.
QByteArray reorderEdit(const TrackPlan &plan)
{
    // A single edit: the movie duration clamped to 32 bits, a media time of delay * delta, and
    // rate 1.0 in 16.16 fixed point. With delay 2 and delta 1001, the presentation starts at media
    // time 2002.
    constexpr uint32_t kNormalRate = 0x00010000;
    QByteArray list;
    appendBe32(list, 1);
    appendBe32(list, uint32_t(std::min<uint64_t>(plan.movieDuration, kLargest32)));
    appendBe32(list, uint32_t(plan.tables.order->delay * plan.tables.delta));
    appendBe32(list, kNormalRate);
    return box(fourcc("edts"), fullBox(fourcc("elst"), list));
}

// The edit list with its segments made as long as the new track; media times (the sound's
// priming) are kept.
QByteArray newEdits(const QByteArray &edtsBytes, const Box &edts, const TrackPlan &plan)
{
    // `edtsBytes` is the box cut out on its own, so the box is described again starting at 0.
    std::unique_ptr<mp4::ByteReader> reader = mp4::memoryBytes(edtsBytes);
    const std::optional<Box> elst = mp4::findChild(*reader, Box{fourcc("edts"), 0, edts.size, edts.headerSize, false},
                                                   fourcc("elst"));
    if (!elst)
        return {};
    QByteArray list = edtsBytes.mid(elst->start, elst->size);
    const qsizetype p = elst->headerSize;
    const bool v1 = list.size() > p && list[p] == 1;
    const uint32_t count = mp4::be32(list, p + 4);
    const int entry = v1 ? 20 : 12;
    // Only a list with a single entry whose bytes are all present is rewritten. An empty result
    // drops the edts from the track.
    if (count != 1 || list.size() < p + 8 + entry)
        return {};
    // A version 1 entry holds a 64-bit duration at p+8 and the media time at p+16. A version 0
    // entry holds its duration at p+8 and a signed 32-bit media time at p+12. A negative (empty)
    // edit or a media time past the track's end is not rewritten.
    const int64_t mediaTime = v1 ? int64_t(mp4::be64(list, p + 16)) : int32_t(mp4::be32(list, p + 12));
    if (mediaTime < 0 || uint64_t(mediaTime) > plan.mediaDuration)
        return {};
    // Example: a media duration of 480000 at 48000, a media time of 1024 and a movie timescale of
    // 1000 give 478976 * 1000 / 48000 = 9978.
    const uint64_t shown = (plan.mediaDuration - uint64_t(mediaTime)) * plan.movieTimescale / plan.reference.timescale;
    if (v1)
        putBe64(list, p + 8, shown);
    else
        putBe32(list, p + 8, uint32_t(std::min<uint64_t>(shown, kLargest32)));
    return box(fourcc("edts"), list);
}

// Copies a box's children byte for byte, descending only into mdia and minf. The box's size is
// recomputed by `box`, since children change length.
QByteArray rebuild(const QByteArray &bytes, const Box &parent, const TrackPlan &plan)
{
    std::unique_ptr<mp4::ByteReader> reader = mp4::memoryBytes(bytes);
    QByteArray children;
    for (const Box &child : mp4::childBoxes(*reader, parent)) {
        QByteArray raw = bytes.mid(child.start, child.size);
        Box local = child;
        local.start = 0;
        switch (child.type) {
        case fourcc("tkhd"):
            putDuration(raw, local, 20, 28, plan.movieDuration);
            children += raw;
            // The reorder edit goes right after tkhd. Picture tracks are built without keeping
            // edits, so this edit takes the place of the reference's own.
            if (plan.tables.order && plan.tables.order->delay > 0)
                children += reorderEdit(plan);
            break;
        case fourcc("mdhd"):
            putDuration(raw, local, 16, 24, plan.mediaDuration);
            children += raw;
            break;
        // The edit list is dropped unless `keepEdits` is set and `newEdits` could rewrite it.
        case fourcc("edts"):
            if (plan.keepEdits)
                children += newEdits(raw, local, plan);
            break;
        case fourcc("mdia"):
        case fourcc("minf"):
            children += rebuild(bytes, child, plan);
            break;
        // The new stbl holds the reference's stsd followed by the new tables; its other children
        // are not kept. Without an stsd, the stbl is left out.
        case fourcc("stbl"): {
            const std::optional<Box> stsd = mp4::findChild(*reader, child, fourcc("stsd"));
            if (stsd)
                children += box(fourcc("stbl"), bytes.mid(stsd->start, stsd->size) + sampleTables(plan.tables));
            break;
        }
        // References to other tracks and user data may point at what the cut file does not hold.
        case fourcc("tref"):
        case fourcc("udta"):
        case fourcc("meta"):
            break;
        default:
            children += raw;
        }
    }
    return box(parent.type, children);
}

QByteArray newTrak(const mp4::ReferenceTrack &reference, const TrackTables &tables, uint32_t movieTimescale,
                   bool keepEdits, uint64_t *movieDuration)
{
    // Example: 300 samples of 1001 units last 300300 units.
    const uint64_t mediaDuration = uint64_t(tables.samples.size()) * tables.delta;
    // Reordered pictures are shown over their places, those of pictures lost to the cut included.
    const uint64_t shown = tables.order ? std::max<uint64_t>(mediaDuration, uint64_t(tables.order->shownLength) * tables.delta)
                                        : mediaDuration;
    // Example: 300300 units at 30000, in a movie timescale of 600, give 300300 * 600 / 30000 =
    // 6006. A track timescale of 0 gives 0.
    const uint64_t inMovie = reference.timescale ? shown * movieTimescale / reference.timescale : 0;
    *movieDuration = std::max(*movieDuration, inMovie);
    const TrackPlan plan{reference, tables, mediaDuration, inMovie, movieTimescale, keepEdits};
    std::unique_ptr<mp4::ByteReader> reader = mp4::memoryBytes(reference.trak);
    // `reference.trak` must start with the trak box itself. If no box can be read, the track is
    // left out of the movie.
    const std::vector<Box> top = mp4::topLevelBoxes(*reader);
    if (top.empty())
        return {};
    return rebuild(reference.trak, top.front(), plan);
}

} // namespace

// The movie's duration starts at 0 and becomes the longest of its tracks. It is written into mvhd
// only after every track has been built.
QByteArray buildMovie(const mp4::RepairSetup &setup, const mp4::MediaScan &scan, int64_t shift,
                      const mp4::PictureOrder *order)
{
    QByteArray mvhd = setup.mvhd;
    const Box mvhdBox{fourcc("mvhd"), 0, mvhd.size(), 8, false};
    const bool v1 = mvhd.size() > 8 && mvhd[8] == 1;
    // The movie timescale follows the creation and modification times: payload offset 12 in
    // version 0, 20 in version 1.
    const uint32_t movieTimescale = mp4::be32(mvhd, v1 ? 8 + 20 : 8 + 12);
    uint64_t duration = 0;
    // The reference's edit of its pictures fits its own composition offsets; reordered pictures get
    // an edit of their own.
    QByteArray traks = newTrak(setup.video, {scan.pictures, setup.video.sampleDuration, shift, true, order},
                               movieTimescale, false, &duration);
    // A sound track is added only when the reference has one and the scan found sound frames.
    if (setup.sound && !scan.sounds.empty())
        traks += newTrak(*setup.sound, {scan.sounds, setup.sound->sampleDuration, shift, false}, movieTimescale, true,
                         &duration);
    putDuration(mvhd, mvhdBox, 16, 24, duration);
    return box(fourcc("moov"), mvhd + traks);
}

RepairOutcome repairRecording(const QString &cutPath, const QString &referencePath, const QString &outputPath,
                              const RepairProgress &progress)
{
    RepairOutcome outcome;
    auto fail = [&outcome](const QString &why) {
        outcome.error = why;
        return outcome;
    };
    const QFileInfo cutInfo(cutPath), outInfo(outputPath);
    // Only an existing output can be the cut file itself. Canonical paths resolve links and
    // relative parts before they are compared.
    if (outInfo.exists() && cutInfo.canonicalFilePath() == outInfo.canonicalFilePath())
        return fail(u"the repaired copy cannot replace the cut file"_qs);
    QString error;
    std::unique_ptr<mp4::ByteReader> cut = mp4::openFile(cutPath, &error);
    if (!cut)
        return fail(u"%1 cannot be opened: %2"_qs.arg(cutPath, error));
    const std::optional<CutMedia> media = findCutMedia(*cut);
    if (!media)
        return fail(u"%1 is not cut off: it has an index (moov), or no media data (mdat)"_qs.arg(cutPath));
    std::unique_ptr<mp4::ByteReader> reference = mp4::openFile(referencePath, &error);
    if (!reference)
        return fail(u"%1 cannot be opened: %2"_qs.arg(referencePath, error));
    const std::optional<mp4::RepairSetup> setup = mp4::readRepairSetup(*reference, &error);
    if (!setup)
        return fail(u"%1 cannot serve as the reference: %2"_qs.arg(referencePath, error));
    // Everything after this reads the reference through `setup` alone.
    reference.reset();

    // `scan.end` is where the last whole sample ends; the bytes after it are not copied.
    const mp4::MediaScan scan = mp4::scanMedia(*cut, media->mediaStart, media->mediaEnd, setup->scan);
    if (scan.pictures.empty())
        return fail(u"no pictures of the reference's kind were found in %1"_qs.arg(cutPath));
    // Decoding has to start at a key picture, so a cut file whose first picture is not one is
    // refused.
    if (!scan.pictures.front().key)
        return fail(u"the pictures of %1 do not start with a key picture"_qs.arg(cutPath));

    // The head (ftyp and what else precedes the media data) as it is, then the media data with its
    // size written, then the new index.
    QByteArray head = media->headEnd > 0 ? cut->read(0, std::min<int64_t>(media->headEnd, 1 << 20)) : setup->ftyp;
    const int64_t kept = scan.end - media->mediaStart;
    // The 16-byte form is kept when the cut file used it, or when the size no longer fits in 32
    // bits. Kept 1000 bytes gives a size of 1008 in the 8-byte form.
    const bool wideHeader = media->mediaHeaderSize == 16 || uint64_t(kept) + 8 > kLargest32;
    QByteArray mediaHeader;
    if (wideHeader) {
        appendBe32(mediaHeader, 1);
        appendBe32(mediaHeader, fourcc("mdat"));
        appendBe64(mediaHeader, uint64_t(kept) + 16);
    } else {
        appendBe32(mediaHeader, uint32_t(kept + 8));
        appendBe32(mediaHeader, fourcc("mdat"));
    }
    // Example: a 32-byte head and an 8-byte header put the media at byte 40. If it was at byte 48
    // in the cut file, every sample offset moves by -8.
    const int64_t newStart = head.size() + mediaHeader.size();
    std::optional<mp4::PictureOrder> order;
    // Reading the order can fail and give null; the outcome then reports `reordered`.
    if (setup->video.hasCompositionOffsets)
        order = mp4::readPictureOrder(*cut, scan, *setup);
    const QByteArray movie = buildMovie(*setup, scan, newStart - media->mediaStart, order ? &*order : nullptr);

    // `QSaveFile` writes to a temporary file. `cancelWriting` discards it, and only `commitWhole`
    // puts it in place.
    QSaveFile out(outputPath);
    if (!out.open(QIODevice::WriteOnly))
        return fail(u"%1 cannot be written: %2"_qs.arg(outputPath, out.errorString()));
    bool written = writeWhole(out, head.constData(), head.size()) &&
                   writeWhole(out, mediaHeader.constData(), mediaHeader.size());
    // One block for the whole copy: a fresh one each time would be fresh pages to fault in.
    QByteArray block(qsizetype(std::min(kCopyBlock, std::max<int64_t>(kept, 1))), Qt::Uninitialized);
    for (int64_t done = 0; written && done < kept;) {
        const int64_t n = std::min<int64_t>(block.size(), kept - done);
        // A short read stops the copy and discards the temporary file.
        if (cut->readAt(media->mediaStart + done, block.data(), n) != n) {
            out.cancelWriting();
            return fail(u"%1 could not be read at byte %2"_qs.arg(cutPath).arg(media->mediaStart + done));
        }
        written = writeWhole(out, block.constData(), n);
        done += n;
        // The callback is told after each block. Returning false discards the copy.
        if (progress && !progress(done, kept)) {
            out.cancelWriting();
            return fail(u"stopped"_qs);
        }
    }
    written = written && writeWhole(out, movie.constData(), movie.size());
    // A failed write reports the file's own error; a failed commit reports the one `commitWhole`
    // gave back.
    if (!written || !commitWhole(out, &error))
        return fail(u"%1 cannot be written: %2"_qs.arg(outputPath, written ? error : out.errorString()));

    outcome.ok = true;
    outcome.pictures = int(scan.pictures.size());
    outcome.keyPictures = int(std::count_if(scan.pictures.begin(), scan.pictures.end(), [](const auto &p) { return p.key; }));
    outcome.soundFrames = int(scan.sounds.size());
    outcome.soundLost = scan.soundLost;
    outcome.reordered = setup->video.hasCompositionOffsets && !order;
    outcome.keptBytes = kept;
    outcome.droppedBytes = media->mediaEnd - scan.end;
    // Example: 300 pictures of 1001 units at 30000 last 10.01 seconds.
    outcome.seconds = setup->video.timescale
                          ? double(scan.pictures.size()) * setup->video.sampleDuration / setup->video.timescale
                          : 0;
    return outcome;
}

} // namespace vexa
