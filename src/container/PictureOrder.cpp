// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/PictureOrder.h"

#include <algorithm>
#include <numeric>

namespace vexa::mp4 {
namespace {

// Slice headers and parameter sets with the emulation prevention bytes (00 00 03) taken out.
QByteArray rbsp(const QByteArray &nal)
{
    QByteArray out;
    out.reserve(nal.size());
    int zeros = 0;
    for (const char c : nal) {
        if (zeros >= 2 && c == 3) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

class BitReader
{
public:
    explicit BitReader(const QByteArray &bytes, int fromByte) : m_bytes(bytes), m_at(fromByte * 8) {}
    bool ok() const { return m_ok; }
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

struct Sps
{
    bool separateColourPlanes = false;
    int frameNumBits = 0;
    int pocType = 0;
    int pocLsbBits = 0;
    bool framesOnly = true;
};

void skipScalingList(BitReader &r, int size)
{
    int last = 8, next = 8;
    for (int j = 0; j < size && r.ok(); ++j) {
        if (next != 0)
            next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

std::optional<Sps> readSps(const QByteArray &nal)
{
    const QByteArray bytes = rbsp(nal);
    BitReader r(bytes, 1);
    Sps sps;
    const uint32_t profile = r.bits(8);
    r.bits(16); // constraint flags, level
    r.ue();     // id
    static const uint32_t kHighProfiles[] = {100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135};
    if (std::find(std::begin(kHighProfiles), std::end(kHighProfiles), profile) != std::end(kHighProfiles)) {
        const uint32_t chroma = r.ue();
        if (chroma == 3)
            sps.separateColourPlanes = r.bits(1);
        r.ue();
        r.ue();
        r.bits(1);
        if (r.bits(1)) { // scaling matrices
            for (int i = 0; i < (chroma == 3 ? 12 : 8) && r.ok(); ++i) {
                if (r.bits(1))
                    skipScalingList(r, i < 6 ? 16 : 64);
            }
        }
    }
    sps.frameNumBits = int(r.ue()) + 4;
    sps.pocType = int(r.ue());
    if (sps.pocType != 0)
        return r.ok() ? std::optional<Sps>(sps) : std::nullopt;
    sps.pocLsbBits = int(r.ue()) + 4;
    r.ue();      // reference frames
    r.bits(1);   // gaps in frame numbers
    r.ue();      // width in macroblocks
    r.ue();      // height
    sps.framesOnly = r.bits(1);
    if (!r.ok() || sps.frameNumBits > 16 || sps.pocLsbBits > 16)
        return std::nullopt;
    return sps;
}

constexpr int kSliceHeadBytes = 64;

} // namespace

std::optional<PictureOrder> readPictureOrder(ByteReader &file, const MediaScan &scan, const RepairSetup &setup)
{
    if (setup.scan.codec != VideoCodec::H264)
        return std::nullopt;
    std::optional<Sps> sps;
    for (const QByteArray &nal : setup.parameterSets) {
        if (!nal.isEmpty() && (uint8_t(nal[0]) & 0x1f) == 7)
            sps = readSps(nal);
    }
    if (!sps || sps->pocType != 0 || !sps->framesOnly)
        return std::nullopt;

    const int prefix = setup.scan.nalLengthSize;
    const int64_t maxLsb = int64_t(1) << sps->pocLsbBits;
    std::vector<int64_t> counts;
    counts.reserve(scan.pictures.size());
    std::vector<size_t> segmentStarts;
    int64_t previousMsb = 0, previousLsb = 0;
    for (const FoundSample &picture : scan.pictures) {
        // The picture's first slice.
        QByteArray head;
        for (int64_t at = picture.offset; at + prefix < picture.offset + picture.size;) {
            const QByteArray lengthBytes = file.read(at, prefix);
            uint32_t length = 0;
            for (const char c : lengthBytes)
                length = length << 8 | uint8_t(c);
            const QByteArray start = file.read(at + prefix, std::min<int64_t>(length, kSliceHeadBytes));
            const int type = start.isEmpty() ? 0 : uint8_t(start[0]) & 0x1f;
            if (type == 1 || type == 5) {
                head = start;
                break;
            }
            at += prefix + length;
        }
        if (head.isEmpty())
            return std::nullopt;
        const bool idr = (uint8_t(head[0]) & 0x1f) == 5;
        const bool reference = (uint8_t(head[0]) & 0x60) != 0;
        const QByteArray bytes = rbsp(head);
        BitReader r(bytes, 1);
        r.ue(); // first macroblock
        r.ue(); // slice type
        r.ue(); // picture parameter set
        if (sps->separateColourPlanes)
            r.bits(2);
        r.bits(sps->frameNumBits);
        if (idr)
            r.ue();
        const int64_t lsb = r.bits(sps->pocLsbBits);
        if (!r.ok())
            return std::nullopt;
        if (idr) {
            previousMsb = previousLsb = 0;
            segmentStarts.push_back(counts.size());
        }
        int64_t msb = previousMsb;
        if (lsb < previousLsb && previousLsb - lsb >= maxLsb / 2)
            msb += maxLsb;
        else if (lsb > previousLsb && lsb - previousLsb > maxLsb / 2)
            msb -= maxLsb;
        counts.push_back(msb + lsb);
        if (reference) {
            previousMsb = msb;
            previousLsb = lsb;
        }
    }
    if (segmentStarts.empty() || segmentStarts.front() != 0)
        return std::nullopt;

    // Each run from one IDR picture to the next is shown in the order of its counts.
    PictureOrder order;
    order.shownAt.resize(counts.size());
    segmentStarts.push_back(counts.size());
    for (size_t s = 0; s + 1 < segmentStarts.size(); ++s) {
        std::vector<size_t> indices(segmentStarts[s + 1] - segmentStarts[s]);
        std::iota(indices.begin(), indices.end(), segmentStarts[s]);
        std::stable_sort(indices.begin(), indices.end(), [&](size_t a, size_t b) { return counts[a] < counts[b]; });
        for (size_t rank = 0; rank < indices.size(); ++rank)
            order.shownAt[indices[rank]] = int64_t(segmentStarts[s] + rank);
    }
    for (size_t i = 0; i < counts.size(); ++i)
        order.delay = std::max(order.delay, int64_t(i) - order.shownAt[i]);
    return order;
}

} // namespace vexa::mp4
