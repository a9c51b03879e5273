// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/MediaScan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa::mp4 {
namespace {

// Bytes read at once while walking: a NAL unit's header and its slice's first fields need a few,
// and the next header lies a picture further on, past a window much larger than this.
constexpr int64_t kWindowBytes = 16 << 10;
constexpr int kPeekBytes = 96;
// Between two pictures a recorder writes at most this much else (sound, its own boxes).
constexpr int64_t kLongestGap = 8 << 20;
// A run of sound frames is split into frames whole in memory; longer runs are not sound.
constexpr int64_t kLongestSoundRun = 4 << 20;

// Bytes of [from, to) through a window read ahead, so that small looks cost no system call each.
class Window
{
public:
    Window(ByteReader &file, int64_t to) : m_file(file), m_to(to) {}

    // `n` bytes at `pos`, or null when fewer lie before the end. Valid until the next call.
    const uint8_t *at(int64_t pos, int n)
    {
        if (pos < 0 || n > kWindowBytes || pos > m_to - n)
            return nullptr;
        if (pos < m_base || pos + n > m_base + m_bytes.size()) {
            m_bytes = m_file.read(pos, std::min(kWindowBytes, m_to - pos));
            m_base = pos;
            if (m_bytes.size() < n)
                return nullptr;
        }
        return reinterpret_cast<const uint8_t *>(m_bytes.constData()) + (pos - m_base);
    }
    // Up to kPeekBytes at `pos` (fewer at the end); the count in `n`.
    const uint8_t *peek(int64_t pos, int *n)
    {
        *n = int(std::min<int64_t>(kPeekBytes, m_to - pos));
        return *n > 0 ? at(pos, *n) : nullptr;
    }
    int64_t to() const { return m_to; }
    QByteArray read(int64_t from, int64_t length) { return m_file.read(from, std::min(length, m_to - from)); }

private:
    ByteReader &m_file;
    int64_t m_to;
    int64_t m_base = 0;
    QByteArray m_bytes;
};

class Bits
{
public:
    Bits(const uint8_t *bytes, int count) : m_bytes(bytes), m_bits(count * 8) {}
    bool ok() const { return m_ok; }
    uint32_t read(int n)
    {
        uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            if (m_at >= m_bits) {
                m_ok = false;
                return 0;
            }
            value = value << 1 | ((m_bytes[m_at / 8] >> (7 - m_at % 8)) & 1);
            ++m_at;
        }
        return value;
    }
    int position() const { return m_at; }
    void skip(int n)
    {
        m_at += n;
        m_ok = m_ok && m_at <= m_bits;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (read(1) == 0 && m_ok) {
            if (++zeros > 31) {
                m_ok = false;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (uint32_t(1) << zeros) - 1 + read(zeros);
    }

private:
    const uint8_t *m_bytes;
    int m_bits;
    int m_at = 0;
    bool m_ok = true;
};

struct Nal
{
    bool valid = false;
    bool vcl = false;
    bool startsUnit = false; // begins a picture: its first slice or what goes ahead of it
    bool key = false;
};

bool knownPps(const ScanSetup &setup, uint32_t id)
{
    return setup.ppsIds.empty() || std::find(setup.ppsIds.begin(), setup.ppsIds.end(), id) != setup.ppsIds.end();
}

Nal h264Nal(const uint8_t *p, int n, uint32_t length, const ScanSetup &setup)
{
    Nal nal;
    if (n < 1 || (p[0] & 0x80))
        return nal;
    const int ref = (p[0] >> 5) & 3;
    const int type = p[0] & 0x1f;
    switch (type) {
    case 1:
    case 5: {
        if (type == 5 && ref == 0)
            return nal;
        Bits bits(p + 1, n - 1);
        const uint32_t firstMb = bits.ue();
        const uint32_t sliceType = bits.ue();
        const uint32_t pps = bits.ue();
        // An IDR picture holds only I (or SI) slices.
        const bool intra = sliceType % 5 == 2 || sliceType % 5 == 4;
        if (!bits.ok() || sliceType > 9 || (type == 5 && !intra) || !knownPps(setup, pps) || length < 3)
            return nal;
        nal.vcl = true;
        nal.key = type == 5;
        nal.startsUnit = firstMb == 0;
        break;
    }
    case 6:
        if (ref != 0 || length < 3)
            return nal;
        nal.startsUnit = true;
        break;
    case 7:
    case 8:
        if (ref == 0 || length < 2)
            return nal;
        nal.startsUnit = true;
        break;
    case 9:
        if (ref != 0 || length != 2)
            return nal;
        nal.startsUnit = true;
        break;
    case 10:
    case 11:
        if (ref != 0 || length != 1)
            return nal;
        break;
    case 12:
        if (ref != 0)
            return nal;
        break;
    default:
        return nal;
    }
    nal.valid = true;
    return nal;
}

Nal h265Nal(const uint8_t *p, int n, uint32_t length, const ScanSetup &setup)
{
    Nal nal;
    if (n < 2 || length < 2 || (p[0] & 0x80))
        return nal;
    const int type = (p[0] >> 1) & 0x3f;
    const int layer = (p[0] & 1) << 5 | p[1] >> 3;
    const int temporalPlusOne = p[1] & 7;
    if (layer != 0 || temporalPlusOne == 0)
        return nal;
    const bool irap = type >= 16 && type <= 21;
    // Random access pictures, VPS, SPS and the ends of a sequence or stream sit on layer 0 in time.
    if ((irap || type == 32 || type == 33 || type == 36 || type == 37) && temporalPlusOne != 1)
        return nal;
    if (type <= 9 || irap) {
        Bits bits(p + 2, n - 2);
        const bool first = bits.read(1);
        if (irap)
            bits.read(1); // no_output_of_prior_pics_flag
        const uint32_t pps = bits.ue();
        if (!bits.ok() || pps > 63 || !knownPps(setup, pps) || length < 3)
            return nal;
        nal.vcl = true;
        nal.key = irap;
        nal.startsUnit = first;
    } else if (type >= 32 && type <= 35) {
        if (type == 35 && length != 3)
            return nal;
        nal.startsUnit = true;
    } else if (type == 39) {
        nal.startsUnit = true;
    } else if (type == 36 || type == 37) {
        if (length != 2)
            return nal;
    } else if (type != 38 && type != 40) {
        return nal;
    }
    nal.valid = true;
    return nal;
}

struct NalAt
{
    Nal nal;
    uint32_t length = 0;
    int64_t end = 0; // past the last byte; may lie past the data (a unit cut off)
};

// The NAL unit whose length prefix starts at `pos`; invalid when its prefix or header is not one.
NalAt nalAt(Window &window, int64_t pos, const ScanSetup &setup)
{
    NalAt found;
    int n = 0;
    const uint8_t *p = window.peek(pos, &n);
    const int prefix = setup.nalLengthSize;
    if (!p || n < prefix + 1)
        return found;
    uint32_t length = 0;
    for (int i = 0; i < prefix; ++i)
        length = length << 8 | p[i];
    if (length == 0 || length > setup.maxNalBytes)
        return found;
    const int available = int(std::min<int64_t>(n - prefix, length));
    found.nal = setup.codec == VideoCodec::H264 ? h264Nal(p + prefix, available, length, setup)
                                                : h265Nal(p + prefix, available, length, setup);
    found.length = length;
    found.end = pos + prefix + int64_t(length);
    return found;
}

// The AAC raw frame syntax at a frame's start: its first element's channel stream up to its
// section data, which must cover exactly the bands the stream says it codes.
struct StreamInfo
{
    bool valid = false;
    bool shortWindows = false;
    uint32_t maxBands = 0;
    uint32_t groups = 1;
};

StreamInfo icsInfo(Bits &bits, const ScanSetup &setup)
{
    constexpr uint32_t kEightShort = 2;
    constexpr uint32_t kShortBands = 15;
    StreamInfo info;
    if (bits.read(1) != 0) // ics_reserved_bit
        return info;
    const uint32_t sequence = bits.read(2);
    bits.read(1); // window shape
    if (sequence == kEightShort) {
        info.shortWindows = true;
        info.maxBands = bits.read(4);
        const uint32_t grouping = bits.read(7);
        for (int b = 0; b < 7; ++b)
            info.groups += (grouping >> b & 1) ? 0 : 1;
        info.valid = bits.ok() && info.maxBands <= kShortBands;
        return info;
    }
    info.maxBands = bits.read(6);
    const bool prediction = bits.read(1);
    info.valid = bits.ok() && int(info.maxBands) <= setup.aacMaxLongBands && !prediction;
    return info;
}

// Sections of codebooks over the bands of each window group: codebook 12 is reserved, and the
// sections end exactly at the last band coded.
bool sectionsValid(Bits &bits, const StreamInfo &info)
{
    constexpr uint32_t kReservedBook = 12;
    const int lengthBits = info.shortWindows ? 3 : 5;
    const uint32_t escape = (1u << lengthBits) - 1;
    for (uint32_t g = 0; g < info.groups; ++g) {
        uint32_t band = 0;
        while (band < info.maxBands) {
            if (bits.read(4) == kReservedBook)
                return false;
            uint32_t length = 0, step = 0;
            do {
                step = bits.read(lengthBits);
                length += step;
            } while (step == escape && bits.ok());
            if (!bits.ok() || length == 0)
                return false;
            band += length;
        }
        if (band != info.maxBands)
            return false;
    }
    return true;
}

bool channelStreamValid(Bits &bits, const ScanSetup &setup, const StreamInfo *common)
{
    bits.read(8); // global gain
    const StreamInfo info = common ? *common : icsInfo(bits, setup);
    return info.valid && sectionsValid(bits, info);
}

bool soundStartValid(const uint8_t *p, int n, const ScanSetup &setup)
{
    if (n < 1 || !setup.soundFirstBytes[p[0]])
        return false;
    enum Element { kSingle = 0, kPair = 1, kLowFrequency = 3, kData = 4, kProgram = 5, kFill = 6 };
    constexpr int kElementsLooked = 4;
    Bits bits(p, n);
    // Fill and data elements may go ahead of the channels; the first channel element is checked.
    for (int e = 0; e < kElementsLooked; ++e) {
        const uint32_t element = bits.read(3);
        if (!bits.ok())
            return false; // fill longer than what is looked at: not how frames start
        switch (element) {
        case kPair: {
            bits.read(4); // element instance tag
            if (setup.aacChannels == 1)
                return false;
            if (!bits.read(1)) // separate windows
                return channelStreamValid(bits, setup, nullptr);
            const StreamInfo info = icsInfo(bits, setup);
            if (!info.valid)
                return false;
            const uint32_t mask = bits.read(2);
            if (mask == 3) // reserved
                return false;
            if (mask == 1)
                bits.skip(int(info.groups * info.maxBands)); // which bands are mid/side
            return channelStreamValid(bits, setup, &info);
        }
        case kSingle:
        case kLowFrequency:
            // Channel configuration 2 is one pair; a single channel then is not a frame's start.
            if (setup.aacChannels == 2)
                return false;
            bits.read(4);
            return channelStreamValid(bits, setup, nullptr);
        case kFill: {
            uint32_t count = bits.read(4);
            if (count == 15)
                count += bits.read(8) - 1;
            bits.skip(int(count) * 8);
            break;
        }
        case kData: {
            bits.read(4);
            const bool align = bits.read(1);
            uint32_t count = bits.read(8);
            if (count == 255)
                count += bits.read(8);
            if (align)
                bits.skip((8 - bits.position() % 8) % 8);
            bits.skip(int(count) * 8);
            break;
        }
        case kProgram:
            // Only where no decoder config says the channels, and then first.
            if (setup.aacChannels != 0 || e > 0)
                return false;
            return true;
        default: // the end before any channel, or a reserved element
            return false;
        }
    }
    return false;
}

// A raw frame ends with the END element (three 1 bits) and zero bits up to the byte.
bool soundEndValid(uint8_t before, uint8_t last)
{
    if (last == 0)
        return false;
    const uint32_t word = uint32_t(before) << 8 | last;
    int zeros = 0;
    while (!((word >> zeros) & 1))
        ++zeros;
    return ((word >> zeros) & 7) == 7;
}

bool freeBoxAt(Window &window, int64_t pos)
{
    const uint8_t *p = window.at(pos, 8);
    if (!p)
        return false;
    const uint32_t size = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    const uint32_t type = uint32_t(p[4]) << 24 | uint32_t(p[5]) << 16 | uint32_t(p[6]) << 8 | p[7];
    return (type == fourcc("free") || type == fourcc("skip")) && size >= 8 && pos + size <= window.to();
}

int64_t freeBoxEnd(Window &window, int64_t pos)
{
    const uint8_t *p = window.at(pos, 4);
    return pos + (int64_t(p[0]) << 24 | int64_t(p[1]) << 16 | int64_t(p[2]) << 8 | p[3]);
}

// Splits [from, to) into sound frames: each starts and ends as a frame does, its size near the
// reference's; of the ways that fit, the one whose sizes are nearest the reference's typical one.
// With `wholeFramesOnly`, a run cut inside a frame keeps the frames before it.
bool splitSound(Window &window, int64_t from, int64_t to, const ScanSetup &setup, std::vector<FoundSample> &frames,
                bool wholeFramesOnly = false)
{
    if (from == to)
        return true;
    if (to - from > kLongestSoundRun || to - from < 2)
        return false;
    const QByteArray run = window.read(from, to - from);
    if (run.size() != to - from)
        return false;
    const auto *bytes = reinterpret_cast<const uint8_t *>(run.constData());
    const int64_t length = run.size();
    const int64_t shortest = std::max<int64_t>(2, setup.soundMinBytes / 2);
    const int64_t longest = int64_t(setup.soundMaxBytes) + setup.soundMaxBytes / 2;
    std::vector<int64_t> starts;
    for (int64_t i = 0; i < length; ++i) {
        if (setup.soundFirstBytes[bytes[i]] && soundStartValid(bytes + i, int(std::min<int64_t>(kPeekBytes, length - i)), setup))
            starts.push_back(i);
    }
    if (starts.empty() || starts.front() != 0)
        return false;
    starts.push_back(length);
    const double typical = std::max<uint32_t>(1, setup.soundTypicalBytes);
    std::vector<double> cost(starts.size(), std::numeric_limits<double>::infinity());
    std::vector<size_t> previous(starts.size(), 0);
    cost[0] = 0;
    for (size_t s = 0; s + 1 < starts.size(); ++s) {
        if (!std::isfinite(cost[s]))
            continue;
        auto e = std::lower_bound(starts.begin() + long(s) + 1, starts.end(), starts[s] + shortest);
        for (; e != starts.end() && *e - starts[s] <= longest; ++e) {
            if (!soundEndValid(*e >= 2 ? bytes[*e - 2] : 0, bytes[*e - 1]))
                continue;
            const size_t at = size_t(e - starts.begin());
            const double c = cost[s] + std::abs(std::log(double(*e - starts[s]) / typical));
            if (c < cost[at]) {
                cost[at] = c;
                previous[at] = s;
            }
        }
    }
    size_t last = starts.size() - 1;
    if (!std::isfinite(cost[last])) {
        if (!wholeFramesOnly)
            return false;
        while (last > 0 && !std::isfinite(cost[last]))
            --last;
    }
    std::vector<FoundSample> found;
    for (size_t at = last; at != 0; at = previous[at])
        found.push_back({from + starts[previous[at]], uint32_t(starts[at] - starts[previous[at]]), true});
    frames.insert(frames.end(), found.rbegin(), found.rend());
    return last == starts.size() - 1;
}

enum class Next { None, Unit, Cut, Box };

// Whether a picture (or a recorder's box) starts at `pos` after a gap: a NAL unit that begins a
// picture, followed by the next NAL unit, a sound frame, a box or the end of the data. A unit that
// runs past the end is the picture the cut stopped.
Next nextAt(Window &window, int64_t pos, const ScanSetup &setup)
{
    if (freeBoxAt(window, pos))
        return Next::Box;
    const NalAt first = nalAt(window, pos, setup);
    if (!first.nal.valid || !first.nal.startsUnit)
        return Next::None;
    if (first.end > window.to())
        return Next::Cut;
    if (first.end == window.to() || nalAt(window, first.end, setup).nal.valid || freeBoxAt(window, first.end))
        return Next::Unit;
    int n = 0;
    const uint8_t *p = setup.sound ? window.peek(first.end, &n) : nullptr;
    return p && soundStartValid(p, n, setup) ? Next::Unit : Next::None;
}

} // namespace

MediaScan scanMedia(ByteReader &file, int64_t from, int64_t to, const ScanSetup &setup)
{
    MediaScan scan;
    to = std::min(to, file.size());
    from = std::max<int64_t>(0, from);
    scan.end = from;
    if (from >= to || setup.nalLengthSize < 1 || setup.nalLengthSize > 4)
        return scan;
    Window window(file, to);
    bool sound = setup.sound;

    FoundSample picture;
    bool open = false, hasSlice = false;
    auto close = [&]() {
        if (open && hasSlice) {
            scan.pictures.push_back(picture);
            scan.end = std::max(scan.end, picture.offset + picture.size);
        }
        open = hasSlice = false;
    };

    int64_t pos = from;
    while (pos < to) {
        const NalAt at = nalAt(window, pos, setup);
        if (at.nal.valid && (open || at.nal.startsUnit)) {
            if (at.end > to) {
                if (!at.nal.startsUnit)
                    open = false; // a further slice of this picture, cut off
                break;
            }
            if (at.nal.startsUnit && hasSlice)
                close();
            if (!open) {
                picture = {pos, 0, false};
                open = true;
            }
            picture.size = uint32_t(at.end - picture.offset);
            picture.key = picture.key || at.nal.key;
            hasSlice = hasSlice || at.nal.vcl;
            if (scan.firstParameterSet.isEmpty() && !at.nal.vcl && at.nal.startsUnit) {
                const int type = setup.codec == VideoCodec::H264 ? window.at(pos + setup.nalLengthSize, 1)[0] & 0x1f
                                                                 : (window.at(pos + setup.nalLengthSize, 1)[0] >> 1) & 0x3f;
                if ((setup.codec == VideoCodec::H264 && type == 7) || (setup.codec == VideoCodec::H265 && type == 32))
                    scan.firstParameterSet = window.read(pos + setup.nalLengthSize, at.length);
            }
            pos = at.end;
            continue;
        }
        close();
        if (freeBoxAt(window, pos)) {
            const int64_t end = freeBoxEnd(window, pos);
            scan.skippedBytes += end - pos;
            pos = end;
            continue;
        }
        // A gap: sound, or something else, up to where pictures go on.
        const int64_t limit = std::min(to, pos + kLongestGap);
        int64_t videoOnly = -1;
        Next videoOnlyKind = Next::None;
        int64_t next = -1;
        Next kind = Next::None;
        for (int64_t q = pos + 1; q < limit; ++q) {
            const Next candidate = nextAt(window, q, setup);
            if (candidate == Next::None)
                continue;
            if (!sound || splitSound(window, pos, q, setup, scan.sounds)) {
                next = q;
                kind = candidate;
                break;
            }
            if (videoOnly < 0) {
                videoOnly = q;
                videoOnlyKind = candidate;
            }
        }
        if (next < 0 && videoOnly < 0 && sound && limit == to) {
            // Sound up to the cut: the frames written whole are kept.
            const size_t before = scan.sounds.size();
            splitSound(window, pos, to, setup, scan.sounds, true);
            // A last frame that ends where the file ends may have been cut inside: its end looks
            // like a frame's end one time in four.
            if (scan.sounds.size() > before && to == file.size() &&
                scan.sounds.back().offset + scan.sounds.back().size == to)
                scan.sounds.pop_back();
            if (!scan.sounds.empty())
                scan.end = std::max(scan.end, scan.sounds.back().offset + scan.sounds.back().size);
            break;
        }
        if (next < 0 && videoOnly >= 0) {
            // What lies before the next picture is not sound as the reference writes it: later
            // sound would no longer keep time with the pictures.
            if (!scan.sounds.empty())
                scan.soundLost = true;
            sound = sound && scan.sounds.empty();
            scan.skippedBytes += videoOnly - pos;
            next = videoOnly;
            kind = videoOnlyKind;
        }
        if (next < 0)
            break;
        if (!scan.sounds.empty())
            scan.end = std::max(scan.end, scan.sounds.back().offset + scan.sounds.back().size);
        pos = next;
        if (kind == Next::Cut)
            break;
    }
    if (pos >= to)
        close();
    else if (open && hasSlice) {
        // The data stops making sense (or is cut) after a whole picture: its NAL units are whole.
        close();
    }
    return scan;
}

} // namespace vexa::mp4
