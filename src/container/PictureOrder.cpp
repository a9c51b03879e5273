// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/PictureOrder.h"
#include "container/NalUnits.h"

#include <algorithm>

namespace vexa::mp4 {
namespace {

// Reads bits most significant first from a byte array it holds by reference, so that array must
// outlive the reader. It starts at a byte offset so the NAL header can be skipped. Once a read
// runs past the end, ok() stays false and that read returns 0.
class BitReader
{
public:
    explicit BitReader(const QByteArray &bytes, int fromByte) : m_bytes(bytes), m_at(fromByte * 8) {}
    bool ok() const { return m_ok; }
    // n must stay at 32 or below, since the value is built in a uint32_t. Running out partway
    // through a read drops the bits already taken and returns 0.
    uint32_t bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            if (m_at >= m_bytes.size() * 8) {
                m_ok = false;
                return 0;
            }
            v = v << 1 | ((uint8_t(m_bytes[m_at / 8]) >> (7 - m_at % 8)) & 1);
            ++m_at;
        }
        return v;
    }
    // Exp-Golomb ue(v) counts the zero bits up to the first 1, then reads that many more bits:
    // 00101 gives 2 zeros and suffix 01, so 3 + 1 = 4. More than 31 zeros fails the read.
    uint32_t ue()
    {
        int zeros = 0;
        while (bits(1) == 0 && m_ok) {
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        return zeros ? (uint32_t(1) << zeros) - 1 + bits(zeros) : 0;
    }
    // Maps the ue codes 0, 1, 2, 3, 4 to 0, 1, -1, 2, -2: an odd code gives (v+1)/2 and an even
    // code gives -v/2.
    int32_t se()
    {
        const uint32_t v = ue();
        return v & 1 ? int32_t((v + 1) / 2) : -int32_t(v / 2);
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_at;
    bool m_ok = true;
};

// Only the sequence parameter set fields needed to reach a slice header's picture order count
// bits.
struct Sps
{
    bool separateColourPlanes = false;
    int frameNumBits = 0;
    int pocType = 0;
    int pocLsbBits = 0;
    bool framesOnly = true;
};

// Reads delta_scale values only to move past them. Once `next` becomes 0, no more deltas are read,
// and the `% 256` keeps `next` in 0..255.
void skipScalingList(BitReader &r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && r.ok(); ++j) {
        if (next != 0)
            next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

// Parses only as far as frame_mbs_only_flag and returns null on a truncated read. For count kinds
// other than 0 it stops early with pocLsbBits still 0, and the caller refuses such streams.
std::optional<Sps> readSps(const QByteArray &nal)
{
    const QByteArray bytes = removeEmulationPrevention(nal);
    // Byte offset 1 skips the one-byte H.264 NAL header.
    BitReader r(bytes, 1);
    Sps sps;
    const uint32_t profile = r.bits(8);
    // 8 constraint and reserved bits plus 8 level bits.
    r.bits(16); // constraint flags, level
    r.ue();     // id
    // Sequence parameter sets of these profile_idc values carry the chroma format, bit depths and
    // scaling matrices before the frame number width.
    static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        const uint32_t chroma = r.ue();
        if (chroma == 3)
            sps.separateColourPlanes = r.bits(1);
        // Luma and chroma bit depths, then the transform bypass flag.
        r.ue();
        r.ue();
        r.bits(1);
        if (r.bits(1)) { // scaling matrices
            // Eight lists, or twelve when chroma_format_idc is 3. The first six are 4x4 lists of
            // 16 entries and the rest are 8x8 lists of 64.
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && r.ok(); ++i) {
                if (r.bits(1))
                    skipScalingList(r, i < 6 ? 16 : 64);
            }
        }
    }
    // Width of frame_num in each slice header, which must be skipped to reach the count.
    sps.frameNumBits = int(r.ue()) + 4;
    sps.pocType = int(r.ue());
    // Only count kind 0 carries explicit low bits in the slice header, so the rest of the set is
    // not needed for other kinds.
    if (sps.pocType != 0)
        return r.ok() ? std::optional<Sps>(sps) : std::nullopt;
    // For example, a coded value of 2 gives 6 bits, so the count's low bits wrap at 64.
    sps.pocLsbBits = int(r.ue()) + 4;
    r.ue();      // reference frames
    r.bits(1);   // gaps in frame numbers
    r.ue();      // width in macroblocks
    r.ue();      // height
    // When this flag is 0 the pictures may be fields, which h264Counts refuses.
    sps.framesOnly = r.bits(1);
    // Widths above 16 are refused, which keeps the bits() reads and the 1 << pocLsbBits shift
    // small.
    if (!r.ok() || sps.frameNumBits > 16 || sps.pocLsbBits > 16)
        return std::nullopt;
    return sps;
}

// Only this many bytes of each slice are read. A header whose count lies beyond them makes the
// BitReader fail, and the order is then not read.
constexpr int kSliceHeadBytes = 64;

struct Counts
{
    std::vector<int64_t> counts;       // each picture's order count, by decode order
    std::vector<size_t> segmentStarts; // pictures where the counts start again
};

// The first slice NAL unit's first bytes of a picture (its header, then the slice's).
QByteArray firstSlice(ByteReader &file, const FoundSample &picture, const ScanSetup &setup)
{
    // The size of the big-endian length field before each NAL unit in a sample.
    const int prefix = setup.nalLengthSize;
    // Walks the sample's length-prefixed NAL units and stops once a length field no longer fits
    // inside the sample.
    for (int64_t at = picture.offset; at + prefix < picture.offset + picture.size;) {
        uint32_t length = 0;
        for (const char c : file.read(at, prefix))
            length = length << 8 | uint8_t(c);
        const QByteArray start = file.read(at + prefix, std::min<int64_t>(length, kSliceHeadBytes));
        if (start.size() >= 2) {
            // H.264 slice types are 1 (non-IDR) and 5 (IDR). H.265 slice types are 0 to 21, except
            // 10.
            const bool slice = setup.codec == VideoCodec::H264 ? (uint8_t(start[0]) & 0x1f) == 1 || (uint8_t(start[0]) & 0x1f) == 5
                                                               : ((uint8_t(start[0]) >> 1) & 0x3f) <= 21 &&
                                                                     ((uint8_t(start[0]) >> 1) & 0x3f) != 10;
            if (slice)
                return start;
        }
        // A zero length would never advance `at`, so the walk ends there.
        if (length == 0)
            break;
        at += prefix + length;
    }
    // Empty when the sample holds no slice NAL unit; both callers then give up on the whole order.
    return {};
}

// The usual wrap of a count's low bits against the last reference picture's.
int64_t countFrom(int64_t lsb, int64_t maxLsb, int64_t previousMsb, int64_t previousLsb, int64_t *msb)
{
    *msb = previousMsb;
    // With maxLsb 256, previousLsb 250 and lsb 4, the gap of 246 is at least 128, so msb grows by
    // 256. The reverse case, 250 after 4, takes 256 off instead.
    if (lsb < previousLsb && previousLsb - lsb >= maxLsb / 2)
        *msb += maxLsb;
    else if (lsb > previousLsb && lsb - previousLsb > maxLsb / 2)
        *msb -= maxLsb;
    return *msb + lsb;
}

// Uses the last SPS among the parameter sets and walks the pictures in decode order. It returns
// null unless every picture's first slice yields its count's low bits.
std::optional<Counts> h264Counts(ByteReader &file, const MediaScan &scan, const RepairSetup &setup)
{
    std::optional<Sps> sps;
    for (const QByteArray &nal : setup.parameterSets) {
        // NAL type 7 is an SPS; a later one replaces an earlier one.
        if (!nal.isEmpty() && (uint8_t(nal[0]) & 0x1f) == 7)
            sps = readSps(nal);
    }
    if (!sps || sps->pocType != 0 || !sps->framesOnly)
        return std::nullopt;
    // For example, 6 low bits give a wrap of 64.
    const int64_t maxLsb = int64_t(1) << sps->pocLsbBits;
    Counts c;
    int64_t previousMsb = 0, previousLsb = 0;
    for (const FoundSample &picture : scan.pictures) {
        const QByteArray head = firstSlice(file, picture, setup.scan);
        if (head.isEmpty())
            return std::nullopt;
        // Type 5 marks an IDR picture; nonzero nal_ref_idc bits (0x60) mark a picture that others
        // may refer to.
        const bool idr = (uint8_t(head[0]) & 0x1f) == 5;
        const bool reference = (uint8_t(head[0]) & 0x60) != 0;
        const QByteArray bytes = removeEmulationPrevention(head);
        BitReader r(bytes, 1);
        // first_mb_in_slice, slice_type and pic_parameter_set_id are read only to move past them.
        r.ue(); // first macroblock
        r.ue(); // slice type
        r.ue(); // picture parameter set
        if (sps->separateColourPlanes)
            r.bits(2);
        r.bits(sps->frameNumBits);
        // idr_pic_id is present only in IDR slices.
        if (idr)
            r.ue();
        const int64_t lsb = r.bits(sps->pocLsbBits);
        if (!r.ok())
            return std::nullopt;
        // An IDR clears the previous reference's high and low parts and opens a new run, so its
        // own count is just its low bits.
        if (idr) {
            previousMsb = previousLsb = 0;
            c.segmentStarts.push_back(c.counts.size());
        }
        int64_t msb = 0;
        c.counts.push_back(countFrom(lsb, maxLsb, previousMsb, previousLsb, &msb));
        // Only reference pictures become the base for wrapping later counts; the others get a
        // count but leave the base alone.
        if (reference) {
            previousMsb = msb;
            previousLsb = lsb;
        }
    }
    return c;
}

// H.265 SPS and PPS fields needed to reach slice_pic_order_cnt_lsb.
struct HevcSets
{
    bool separateColourPlanes = false;
    int pocLsbBits = 0;
    bool outputFlag = false;
    int extraSliceBits = 0;
};

// Each SPS or PPS found overwrites the fields of its kind, so the last of each kind decides. The
// result is null unless both an SPS and a PPS were read in full.
std::optional<HevcSets> readHevcSets(const std::vector<QByteArray> &sets)
{
    // NAL unit types of the sequence and picture parameter sets.
    constexpr int kSps = 33, kPps = 34;
    HevcSets h;
    bool haveSps = false, havePps = false;
    for (const QByteArray &nal : sets) {
        // Skips anything without both header bytes and at least one payload byte.
        if (nal.size() < 3)
            continue;
        const int type = (uint8_t(nal[0]) >> 1) & 0x3f;
        const QByteArray bytes = removeEmulationPrevention(nal);
        // Byte offset 2 skips the two-byte H.265 NAL header.
        BitReader r(bytes, 2);
        if (type == kSps) {
            r.bits(4);
            // sps_max_sub_layers_minus1: the number of sub-layers above the lowest. Each has its
            // own present flags below.
            const int subLayers = int(r.bits(3));
            r.bits(1);
            // The general profile_tier_level is 2+1+5 bits, then 32 compatibility flags, then 48
            // constraint bits and an 8-bit level: 96 bits in all.
            r.bits(32); // profile space, tier, profile, then the compatibility flags
            r.bits(32);
            r.bits(32); // the constraint flags, then the level
            std::vector<std::pair<bool, bool>> present;
            for (int i = 0; i < subLayers; ++i) {
                const bool profile = r.bits(1), level = r.bits(1);
                present.push_back({profile, level});
            }
            // Whenever there are extra sub-layers, the flag pairs are padded to eight with
            // reserved 2-bit fields.
            if (subLayers > 0)
                r.bits(2 * (8 - subLayers));
            for (const auto &[profile, level] : present) {
                // A sub-layer's profile takes 88 bits.
                if (profile)
                    r.bits(32), r.bits(32), r.bits(24);
                if (level)
                    r.bits(8);
            }
            r.ue(); // id
            // chroma_format_idc 3 is followed by separate_colour_plane_flag.
            if (r.ue() == 3)
                h.separateColourPlanes = r.bits(1);
            r.ue();
            r.ue(); // width, height
            // Four conformance window offsets.
            if (r.bits(1)) {
                for (int i = 0; i < 4; ++i)
                    r.ue();
            }
            // Luma and chroma bit depths minus 8.
            r.ue();
            r.ue(); // bit depths
            // log2_max_pic_order_cnt_lsb_minus4 plus 4.
            h.pocLsbBits = int(r.ue()) + 4;
            haveSps = r.ok() && h.pocLsbBits <= 16;
        } else if (type == kPps) {
            // The PPS's own id, then its SPS id.
            r.ue();
            r.ue();
            r.bits(1); // dependent slice segments
            h.outputFlag = r.bits(1);
            // num_extra_slice_header_bits: the number of bits each slice header carries before
            // slice_type.
            h.extraSliceBits = int(r.bits(3));
            havePps = r.ok();
        }
    }
    return haveSps && havePps ? std::optional<HevcSets>(h) : std::nullopt;
}

std::optional<Counts> h265Counts(ByteReader &file, const MediaScan &scan, const RepairSetup &setup)
{
    const std::optional<HevcSets> sets = readHevcSets(setup.parameterSets);
    if (!sets)
        return std::nullopt;
    // H.265 NAL unit types: RADL_N, RASL_R, the first BLA, IDR_W_RADL, IDR_N_LP and the last IRAP
    // type.
    enum { kRadlN = 6, kRaslR = 9, kBlaFirst = 16, kIdrRadl = 19, kIdrNoLeading = 20, kIrapLast = 23 };
    const int64_t maxLsb = int64_t(1) << sets->pocLsbBits;
    Counts c;
    int64_t previousMsb = 0, previousLsb = 0;
    for (const FoundSample &picture : scan.pictures) {
        const QByteArray head = firstSlice(file, picture, setup.scan);
        if (head.isEmpty())
            return std::nullopt;
        const int type = (uint8_t(head[0]) >> 1) & 0x3f;
        // nuh_temporal_id_plus1 is the low 3 bits of the second header byte.
        const int temporal = (uint8_t(head[1]) & 7) - 1;
        const bool irap = type >= kBlaFirst && type <= kIrapLast;
        const QByteArray bytes = removeEmulationPrevention(head);
        BitReader r(bytes, 2);
        // IRAP slices then carry no_output_of_prior_pics_flag.
        r.bits(1); // first slice segment
        if (irap)
            r.bits(1);
        // slice_pic_parameter_set_id.
        r.ue();
        r.bits(sets->extraSliceBits);
        r.ue(); // slice type
        if (sets->outputFlag)
            r.bits(1);
        if (sets->separateColourPlanes)
            r.bits(2);
        const bool idr = type == kIdrRadl || type == kIdrNoLeading;
        // IDR slices carry no count bits, so their count is 0.
        const int64_t lsb = idr ? 0 : r.bits(sets->pocLsbBits);
        if (!r.ok())
            return std::nullopt;
        // IDR and BLA pictures start the counts again (a CRA picture only the stream's first).
        const bool restart = (irap && type <= kIdrNoLeading) || c.counts.empty();
        int64_t msb = 0;
        int64_t count = 0;
        // A restarted run begins at the picture's own low bits: 0 for an IDR, or whatever a BLA or
        // the first CRA carries.
        if (restart) {
            c.segmentStarts.push_back(c.counts.size());
            count = lsb;
        } else {
            count = countFrom(lsb, maxLsb, previousMsb, previousLsb, &msb);
        }
        c.counts.push_back(count);
        // Pictures of the lowest layer that others may refer to carry the count on.
        const bool subLayerNonReference = type <= 14 && type % 2 == 0;
        // Types 6 to 9 are leading pictures (RADL and RASL), which never become the base.
        const bool leading = type >= kRadlN && type <= kRaslR;
        if (temporal == 0 && !subLayerNonReference && !leading) {
            // After a restart the base's high part is 0, since the count was taken as is.
            previousMsb = restart ? 0 : msb;
            previousLsb = lsb;
        }
    }
    return c;
}

} // namespace

// Picks the codec's counting path. The result is null when counts fail or when the first picture
// does not open a run, as when an H.264 stream begins without an IDR.
std::optional<PictureOrder> readPictureOrder(ByteReader &file, const MediaScan &scan, const RepairSetup &setup)
{
    std::optional<Counts> found = setup.scan.codec == VideoCodec::H264 ? h264Counts(file, scan, setup)
                                                                         : h265Counts(file, scan, setup);
    if (!found || found->segmentStarts.empty() || found->segmentStarts.front() != 0)
        return std::nullopt;
    std::vector<int64_t> &counts = found->counts;
    std::vector<size_t> &segmentStarts = found->segmentStarts;

    // Each run from one IDR picture to the next is shown in the order of its counts, one picture a
    // step of the counts: the last run, cut off, keeps the places of the pictures it lost.
    PictureOrder order;
    order.shownAt.resize(counts.size());
    // An end marker, so run s spans from segmentStarts[s] up to segmentStarts[s+1].
    segmentStarts.push_back(counts.size());
    for (size_t s = 0; s + 1 < segmentStarts.size(); ++s) {
        std::vector<int64_t> sorted(counts.begin() + long(segmentStarts[s]), counts.begin() + long(segmentStarts[s + 1]));
        std::sort(sorted.begin(), sorted.end());
        // The step is the smallest positive gap between sorted counts. Counts 0, 4, 2, 8 sort to
        // 0, 2, 4, 8, giving a step of 2.
        int64_t step = 0;
        for (size_t i = 1; i < sorted.size(); ++i) {
            const int64_t d = sorted[i] - sorted[i - 1];
            if (d > 0 && (step == 0 || d < step))
                step = d;
        }
        // Every run but the last one is complete.
        const bool complete = s + 2 < segmentStarts.size();
        for (size_t i = segmentStarts[s]; i < segmentStarts[s + 1]; ++i) {
            // The rank is the count's position among the sorted counts; equal counts share the
            // first position.
            const int64_t rank = std::lower_bound(sorted.begin(), sorted.end(), counts[i]) - sorted.begin();
            // In the last run, places follow count distance over the step, so lost pictures leave
            // gaps: counts 0, 2, 6 with step 2 give places 0, 1, 3 where ranks would give 0, 1, 2.
            // With a step of 0, the rank is used.
            const int64_t place = step > 0 && !complete ? (counts[i] - sorted.front()) / step : rank;
            order.shownAt[i] = int64_t(segmentStarts[s]) + place;
        }
    }
    for (size_t i = 0; i < counts.size(); ++i) {
        // The delay is the greatest distance a picture's showing place lies before its decode
        // index: picture 3 shown at place 1 needs 2. The shown length is one past the highest
        // place, gaps included.
        order.delay = std::max(order.delay, int64_t(i) - order.shownAt[i]);
        order.shownLength = std::max(order.shownLength, order.shownAt[i] + 1);
    }
    return order;
}

} // namespace vexa::mp4
