// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/RepairSetup.h"

#include "container/Mp4Tracks.h"

#include <algorithm>
#include <map>

namespace vexa::mp4 {
namespace {

// A trak's tables are small next to its pictures; a bigger one is not a camera's.
constexpr int64_t kLargestTrak = 64 << 20;
// The reference's sound frames looked at for what a frame looks like.
constexpr size_t kSoundFramesSampled = 2000;
// Pictures longer than the reference's largest by this factor are damage, not a picture.
constexpr uint32_t kPictureSlack = 4;
// maxNalBytes never drops below 1 MiB, however small the reference's pictures are.
constexpr uint32_t kLeastPictureBound = 1 << 20;

// Exp-Golomb ue(v) at the start of a parameter set's payload (its id), or -1.
int64_t leadingUe(const QByteArray &bytes, int from)
{
    int zeros = 0;
    int bit = from * 8;
    const int bits = int(bytes.size()) * 8;
    auto bitAt = [&](int i) { return (uint8_t(bytes[i / 8]) >> (7 - i % 8)) & 1; };
    // At most 31 zeros are counted; 32 zeros, or running out of bits, gives -1. For example, bits
    // 011 give 1 zero and suffix 1, so the value is 2.
    while (bit < bits && bitAt(bit) == 0 && zeros < 32) {
        ++zeros;
        ++bit;
    }
    if (bit >= bits || zeros >= 32)
        return -1;
    ++bit;
    int64_t value = 0;
    for (int i = 0; i < zeros; ++i, ++bit) {
        if (bit >= bits)
            return -1;
        value = value << 1 | bitAt(bit);
    }
    return (int64_t(1) << zeros) - 1 + value;
}

// Finds the first occurrence of the four type bytes anywhere in the entry and returns the offset
// of the size field four bytes before it. Returns -1 when the type is absent or lies within the
// first four bytes.
qsizetype childAt(const QByteArray &entry, const char (&type)[5])
{
    const qsizetype at = entry.indexOf(QByteArray::fromRawData(type, 4));
    return at >= 4 ? at - 4 : -1;
}

bool readAvcC(const QByteArray &entry, RepairSetup &setup)
{
    const qsizetype box = childAt(entry, "avcC");
    if (box < 0)
        return false;
    // The box's payload follows its 8-byte header; its length comes from the box's size field.
    const QByteArray c = entry.mid(box + 8, qsizetype(be32(entry, box)) - 8);
    // The payload needs at least 7 bytes and configurationVersion 1.
    if (c.size() < 7 || c[0] != 1)
        return false;
    // lengthSizeMinusOne in the low 2 bits gives a length field of 1 to 4 bytes.
    setup.scan.nalLengthSize = (uint8_t(c[4]) & 3) + 1;
    qsizetype at = 5;
    // Two lists: SPS units with their count in the low 5 bits, then PPS units with a full-byte
    // count.
    for (int list = 0; list < 2; ++list) {
        if (at >= c.size())
            return false;
        const int count = uint8_t(c[at++]) & (list == 0 ? 0x1f : 0xff);
        for (int i = 0; i < count; ++i) {
            const uint16_t length = be16(c, at);
            // A zero-length or overrunning set fails the whole avcC.
            if (length == 0 || at + 2 + length > c.size())
                return false;
            const QByteArray nal = c.mid(at + 2, length);
            setup.parameterSets.push_back(nal);
            // A PPS's id is the ue right after its one-byte header.
            if (list == 1 && leadingUe(nal, 1) >= 0)
                setup.scan.ppsIds.push_back(uint32_t(leadingUe(nal, 1)));
            at += 2 + length;
        }
    }
    return true;
}

bool readHvcC(const QByteArray &entry, RepairSetup &setup)
{
    const qsizetype box = childAt(entry, "hvcC");
    if (box < 0)
        return false;
    const QByteArray c = entry.mid(box + 8, qsizetype(be32(entry, box)) - 8);
    // The fixed part is 22 bytes; numOfArrays follows at byte 22.
    if (c.size() < 23 || c[0] != 1)
        return false;
    setup.scan.nalLengthSize = (uint8_t(c[21]) & 3) + 1;
    const int arrays = uint8_t(c[22]);
    qsizetype at = 23;
    for (int a = 0; a < arrays; ++a) {
        if (at + 3 > c.size())
            return false;
        // Each array opens with a byte holding the NAL type in its low 6 bits, then a 16-bit count
        // of units.
        const int type = uint8_t(c[at]) & 0x3f;
        const int count = be16(c, at + 1);
        at += 3;
        for (int i = 0; i < count; ++i) {
            const uint16_t length = be16(c, at);
            if (length == 0 || at + 2 + length > c.size())
                return false;
            const QByteArray nal = c.mid(at + 2, length);
            setup.parameterSets.push_back(nal);
            constexpr int kPps = 34;
            // A PPS's id follows its two-byte header.
            if (type == kPps && leadingUe(nal, 2) >= 0)
                setup.scan.ppsIds.push_back(uint32_t(leadingUe(nal, 2)));
            at += 2 + length;
        }
    }
    return true;
}

// Long-window scale factor bands by the AAC sampling frequency index.
int longBands(int frequencyIndex)
{
    static const int kBands[] = {41, 41, 47, 49, 49, 51, 47, 47, 43, 43, 43, 40, 40};
    // Any index outside the table, such as 13, gets 51.
    return frequencyIndex >= 0 && frequencyIndex < int(std::size(kBands)) ? kBands[frequencyIndex] : 51;
}

// The AudioSpecificConfig inside esds: ES_Descriptor > DecoderConfigDescriptor > DecSpecificInfo.
void readEsds(const QByteArray &entry, ScanSetup &scan)
{
    const qsizetype box = childAt(entry, "esds");
    if (box < 0)
        return;
    // Skips the 8-byte box header and the 4-byte version and flags.
    const QByteArray d = entry.mid(box + 12, qsizetype(be32(entry, box)) - 12);
    qsizetype at = 0;
    // Reads a tag, then a size of up to four 7-bit groups, where a set high bit means more follow:
    // 0x80 0x80 0x80 0x22 gives 34. The descriptor's body is then entered, not skipped, so nested
    // descriptors are read next. -1 means the data ended.
    auto descriptor = [&](int *tag) -> qsizetype {
        if (at >= d.size())
            return -1;
        *tag = uint8_t(d[at++]);
        qsizetype length = 0;
        for (int i = 0; i < 4 && at < d.size(); ++i) {
            const uint8_t b = uint8_t(d[at++]);
            length = length << 7 | (b & 0x7f);
            if (!(b & 0x80))
                break;
        }
        return length;
    };
    int tag = 0;
    while (descriptor(&tag) >= 0) {
        // After ES_ID comes a flags byte. Stream dependence adds 2 bytes, a URL adds its length
        // byte plus its text, and an OCR stream adds 2 bytes.
        if (tag == 0x03) {
            if (at + 3 > d.size())
                return;
            const uint8_t flags = uint8_t(d[at + 2]);
            at += 3;
            if (flags & 0x80)
                at += 2;
            if (flags & 0x40 && at < d.size())
                at += 1 + uint8_t(d[at]);
            if (flags & 0x20)
                at += 2;
        } else if (tag == 0x04) {
            // The fixed fields of DecoderConfigDescriptor that precede its DecSpecificInfo.
            at += 13;
        } else if (tag == 0x05) {
            if (at + 2 > d.size())
                return;
            // The first 16 bits of AudioSpecificConfig are 5 bits of object type, 4 bits of
            // frequency index, then 4 bits of channel configuration.
            const uint16_t head = be16(d, at);
            scan.aacMaxLongBands = longBands((head >> 7) & 0x0f);
            scan.aacChannels = (head >> 3) & 0x0f;
            return;
        } else {
            // Any other tag ends the search with the defaults left in place.
            return;
        }
    }
}

// stts holds (count, delta) runs after 8 bytes of version, flags and entry count. It returns the
// delta covering the most samples: runs (100, 1001) and (1, 2002) give 1001. At most 1 MiB is
// read, and runs are capped to what arrived. It returns 0 without stts or runs.
uint32_t commonDelta(ByteReader &file, const Track &track)
{
    const std::optional<Box> stts = findChild(file, track.stbl, fourcc("stts"));
    if (!stts)
        return 0;
    const QByteArray t = file.read(stts->payload(), std::min<int64_t>(stts->payloadSize(), 1 << 20));
    std::map<uint32_t, uint64_t> counts;
    const uint32_t runs = std::min<uint32_t>(be32(t, 4), uint32_t((t.size() - 8) / 8));
    for (uint32_t r = 0; r < runs; ++r)
        counts[be32(t, 12 + r * 8)] += be32(t, 8 + r * 8);
    const auto best = std::max_element(counts.begin(), counts.end(),
                                       [](const auto &a, const auto &b) { return a.second < b.second; });
    return best == counts.end() ? 0 : best->first;
}

// Copies the whole trak box. It returns null for a trak over 64 MiB, a zero timescale, or a zero
// common delta.
std::optional<ReferenceTrack> referenceTrack(ByteReader &file, const Track &track)
{
    if (track.trak.size > kLargestTrak || track.timescale == 0)
        return std::nullopt;
    ReferenceTrack ref;
    ref.trak = file.read(track.trak.start, track.trak.size);
    ref.timescale = track.timescale;
    ref.sampleDuration = commonDelta(file, track);
    ref.hasCompositionOffsets = findChild(file, track.stbl, fourcc("ctts")).has_value();
    if (ref.sampleDuration == 0)
        return std::nullopt;
    return ref;
}

// Looks at up to the first 2000 samples, skipping empty or unreadable ones. It notes each first
// byte value seen and takes the smallest, largest and middle size from the sorted sizes. `sound`
// is turned on only when a size was recorded.
void learnSoundFrames(ByteReader &file, const Track &track, ScanSetup &scan)
{
    const SampleTable table = readSamples(file, track);
    std::vector<uint32_t> sizes;
    for (size_t i = 0; i < table.samples.size() && i < kSoundFramesSampled; ++i) {
        const Sample &s = table.samples[i];
        const QByteArray first = file.read(s.offset, 1);
        if (s.size == 0 || first.isEmpty())
            continue;
        scan.soundFirstBytes[uint8_t(first[0])] = true;
        sizes.push_back(s.size);
    }
    if (sizes.empty())
        return;
    std::sort(sizes.begin(), sizes.end());
    scan.soundMinBytes = sizes.front();
    scan.soundMaxBytes = sizes.back();
    scan.soundTypicalBytes = sizes[sizes.size() / 2];
    scan.sound = true;
}

} // namespace

std::optional<RepairSetup> readRepairSetup(ByteReader &file, QString *problem)
{
    // Stores the reason only when the caller passed somewhere for it, then yields null.
    auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!findBox(file, {fourcc("moov")}))
        return fail(u"it has no index (moov) either"_qs);
    const std::vector<Track> tracks = readTracks(file);
    const auto video = std::find_if(tracks.begin(), tracks.end(), [](const Track &t) { return t.handler == fourcc("vide"); });
    if (video == tracks.end())
        return fail(u"it has no pictures"_qs);

    RepairSetup setup;
    // Reads up to 64 KiB of the picture track's sample entry.
    const QByteArray entry = sampleEntryBytes(file, *video, 1 << 16);
    if (video->sampleEntry == fourcc("avc1") || video->sampleEntry == fourcc("avc3")) {
        setup.scan.codec = VideoCodec::H264;
        if (!readAvcC(entry, setup))
            return fail(u"its H.264 set-up (avcC) cannot be read"_qs);
    } else if (video->sampleEntry == fourcc("hvc1") || video->sampleEntry == fourcc("hev1")) {
        setup.scan.codec = VideoCodec::H265;
        if (!readHvcC(entry, setup))
            return fail(u"its H.265 set-up (hvcC) cannot be read"_qs);
    } else {
        return fail(u"its pictures are in a format other than H.264 or H.265"_qs);
    }
    // Width and height come from fixed offsets 24 and 26 of the sample entry bytes.
    setup.width = be16(entry, 24);
    setup.height = be16(entry, 26);
    std::optional<ReferenceTrack> videoTrack = referenceTrack(file, *video);
    if (!videoTrack)
        return fail(u"its picture track has no usable timing"_qs);
    setup.video = std::move(*videoTrack);

    uint32_t largest = 0;
    for (const Sample &s : readSamples(file, *video).samples)
        largest = std::max(largest, s.size);
    // A largest picture of 500000 bytes allows 2000000; one of 100000 would allow only 400000, so
    // the 1 MiB floor applies.
    setup.scan.maxNalBytes = std::max(kLeastPictureBound, largest * kPictureSlack);

    const auto sound = std::find_if(tracks.begin(), tracks.end(), [](const Track &t) {
        return t.handler == fourcc("soun") && t.sampleEntry == fourcc("mp4a");
    });
    if (sound != tracks.end()) {
        readEsds(sampleEntryBytes(file, *sound, 1 << 16), setup.scan);
        learnSoundFrames(file, *sound, setup.scan);
        if (setup.scan.sound)
            setup.sound = referenceTrack(file, *sound);
        // Sound stays on only when frames were learned and the sound track's timing is usable.
        setup.scan.sound = setup.sound.has_value();
    }

    if (const std::optional<Box> ftyp = findBox(file, {fourcc("ftyp")}))
        setup.ftyp = file.read(ftyp->start, std::min<int64_t>(ftyp->size, 4096));
    if (const std::optional<Box> mvhd = findBox(file, {fourcc("moov"), fourcc("mvhd")}))
        setup.mvhd = file.read(mvhd->start, std::min<int64_t>(mvhd->size, 4096));
    // ftyp is optional, but a missing mvhd or one shorter than 32 bytes fails the whole set-up.
    if (setup.mvhd.size() < 32)
        return fail(u"its movie header cannot be read"_qs);
    return setup;
}

} // namespace vexa::mp4
