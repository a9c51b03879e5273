// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/MediaScan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace vexa::mp4 {
namespace {

// Bytes read at once; a NAL unit's header and its slice's first fields, or the start of a sound
// frame up to its section data, need kPeekBytes.
constexpr int kSlotBytes = 1024;
constexpr int kPeekBytes = 96;
// Between two pictures a recorder writes at most this much else (sound, its own boxes).
constexpr int64_t kLongestGap = 8 << 20;
// A run of sound frames is split into frames whole in memory; longer runs are not sound.
constexpr int64_t kLongestSoundRun = 4 << 20;

// Bytes of [from, to) through a few small buffers: the walk looks at NAL headers a picture
// apart, the search after a gap at each byte and a little ahead of it, so each place keeps its own.
class Window
{
public:
    Window(ByteReader &file, int64_t to) : m_file(file), m_to(to) {}

    // `n` bytes at `pos`, or null when fewer lie before the end. Valid until the next call.
    const uint8_t *at(int64_t pos, int n)
    {
        if (pos < 0 || n > kSlotBytes || pos > m_to - n)
            return nullptr;
        Slot &last = m_slots[m_last];
        if (last.base >= 0 && pos >= last.base && pos + n <= last.base + last.size)
            return last.bytes.data() + (pos - last.base);
        for (Slot &slot : m_slots) {
            if (slot.base >= 0 && pos >= slot.base && pos + n <= slot.base + slot.size) {
                slot.used = ++m_clock;
                m_last = size_t(&slot - m_slots.data());
                return slot.bytes.data() + (pos - slot.base);
            }
        }
        Slot &slot = *std::min_element(m_slots.begin(), m_slots.end(),
                                       [](const Slot &x, const Slot &y) { return x.used < y.used; });
        slot.size = m_file.readAt(pos, slot.bytes.data(), std::min<int64_t>(kSlotBytes, m_to - pos));
        slot.base = pos;
        slot.used = ++m_clock;
        m_last = size_t(&slot - m_slots.data());
        return slot.size >= n ? slot.bytes.data() : nullptr;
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
    struct Slot
    {
        int64_t base = -1;
        int64_t size = 0;
        uint64_t used = 0;
        std::array<uint8_t, kSlotBytes> bytes;
    };
    ByteReader &m_file;
    int64_t m_to;
    uint64_t m_clock = 0;
    size_t m_last = 0;
    std::array<Slot, 4> m_slots;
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

// Sound frames from the start of a gap: each starts and ends as a frame does, its size near the
// reference's; of the ways that fit, the one whose sizes are nearest the reference's typical one.
// Asked at each place where pictures might go on, it answers from what it worked out up to there,
// so a long gap is looked at once.
class SoundRun
{
public:
    SoundRun(Window &window, int64_t from, const ScanSetup &setup)
        : m_window(window), m_setup(setup), m_from(from), m_next(from),
          m_shortest(std::max<int64_t>(2, setup.soundMinBytes / 2)),
          m_longest(int64_t(setup.soundMaxBytes) + setup.soundMaxBytes / 2),
          m_typical(std::max<uint32_t>(1, setup.soundTypicalBytes))
    {
    }

    // Whether [from, at) splits into whole frames; `at` never goes back from call to call.
    bool splitsAt(int64_t at)
    {
        if (at == m_from)
            return true;
        if (at - m_from > kLongestSoundRun)
            return false;
        advanceTo(at);
        int previous = -1;
        return std::isfinite(boundaryCost(at, &previous));
    }

    // The frames of [from, at); with `wholeFramesOnly`, those before the last frame reached when
    // the run does not split up to `at` (the cut fell inside a frame).
    void takeFrames(int64_t at, std::vector<FoundSample> &frames, bool wholeFramesOnly = false)
    {
        advanceTo(std::min(at, m_from + kLongestSoundRun));
        int previous = -1;
        int64_t end = at;
        if (!std::isfinite(boundaryCost(at, &previous))) {
            if (!wholeFramesOnly || m_starts.empty())
                return;
            end = m_starts.back().pos;
            previous = m_starts.back().previous;
        }
        std::vector<FoundSample> found;
        for (; previous >= 0; previous = m_starts[size_t(previous)].previous) {
            const Start &start = m_starts[size_t(previous)];
            found.push_back({start.pos, uint32_t(end - start.pos), true});
            end = start.pos;
        }
        frames.insert(frames.end(), found.rbegin(), found.rend());
    }

private:
    struct Start
    {
        int64_t pos;
        double cost;
        int previous; // the frame start before, -1 for the first
    };

    // The cost of the best split of [from, at) whose last frame ends at `at`; infinite when none.
    double boundaryCost(int64_t at, int *previous)
    {
        const uint8_t *tail = m_window.at(at - 2, 2);
        if (!tail || !soundEndValid(tail[0], tail[1]))
            return std::numeric_limits<double>::infinity();
        double best = std::numeric_limits<double>::infinity();
        auto it = std::lower_bound(m_starts.begin(), m_starts.end(), at - m_longest,
                                   [](const Start &s, int64_t pos) { return s.pos < pos; });
        for (; it != m_starts.end() && it->pos <= at - m_shortest; ++it) {
            const double c = it->cost + std::abs(std::log(double(at - it->pos) / m_typical));
            if (c < best) {
                best = c;
                *previous = int(it - m_starts.begin());
            }
        }
        return best;
    }

    void advanceTo(int64_t at)
    {
        while (m_next < at) {
            // A window's bytes at once: few of them are a frame's first byte.
            int n = 0;
            const uint8_t *p = m_window.peek(m_next, &n);
            if (!p) {
                m_next = at;
                return;
            }
            const int count = int(std::min<int64_t>(n, at - m_next));
            int k = 0;
            while (k < count && !m_setup.soundFirstBytes[p[k]])
                ++k;
            m_next += k;
            if (k == count)
                continue;
            const int64_t start = m_next++;
            p = m_window.peek(start, &n);
            if (!soundStartValid(p, n, m_setup))
                continue;
            int previous = -1;
            const double cost = start == m_from ? 0 : boundaryCost(start, &previous);
            if (std::isfinite(cost))
                m_starts.push_back({start, cost, previous});
        }
    }

    Window &m_window;
    const ScanSetup &m_setup;
    int64_t m_from;
    int64_t m_next;
    const int64_t m_shortest;
    const int64_t m_longest;
    const double m_typical;
    std::vector<Start> m_starts;
};

enum class Next { None, Unit, Cut, Box };

// Whether a picture (or a recorder's box) starts at `pos` after a gap: a NAL unit that begins a
// picture, followed by the next NAL unit, a sound frame, a box or the end of the data. A unit that
// runs past the end is the picture the cut stopped.
Next nextAt(Window &window, int64_t pos, const ScanSetup &setup)
{
    // Most places in a gap start neither a NAL unit of a length that makes sense nor a box: their
    // first bytes tell.
    int n = 0;
    const uint8_t *p = window.peek(pos, &n);
    if (!p || n <= setup.nalLengthSize)
        return Next::None;
    uint32_t length = 0;
    for (int i = 0; i < setup.nalLengthSize; ++i)
        length = length << 8 | p[i];
    const bool box = n >= 8 && (std::equal(p + 4, p + 8, "free") || std::equal(p + 4, p + 8, "skip"));
    if (!box && (length == 0 || length > setup.maxNalBytes))
        return Next::None;
    if (box && freeBoxAt(window, pos))
        return Next::Box;
    const NalAt first = nalAt(window, pos, setup);
    if (!first.nal.valid || !first.nal.startsUnit)
        return Next::None;
    if (first.end > window.to())
        return Next::Cut;
    if (first.end == window.to() || nalAt(window, first.end, setup).nal.valid || freeBoxAt(window, first.end))
        return Next::Unit;
    const uint8_t *after = setup.sound ? window.peek(first.end, &n) : nullptr;
    return after && soundStartValid(after, n, setup) ? Next::Unit : Next::None;
}

// The first place in [from, limit) whose bytes could start a NAL unit of a length that makes
// sense or a box; `limit` when none. Looks at a window's bytes directly: a gap is searched byte by
// byte, and most bytes are ruled out by their first few.
int64_t nextPlausible(Window &window, int64_t from, int64_t limit, const ScanSetup &setup)
{
    constexpr int kBoxHead = 8;
    const int prefix = setup.nalLengthSize;
    for (int64_t q = from; q < limit;) {
        int n = 0;
        const uint8_t *p = window.peek(q, &n);
        if (!p || n <= prefix)
            return limit;
        // A full window is searched up to where a box header still fits; the data's last bytes all.
        const int last = n == kPeekBytes ? n - kBoxHead : n - prefix - 1;
        const int count = int(std::min<int64_t>(last + 1, limit - q));
        for (int k = 0; k < count; ++k) {
            uint32_t length = 0;
            for (int i = 0; i < prefix; ++i)
                length = length << 8 | p[k + i];
            if (length != 0 && length <= setup.maxNalBytes)
                return q + k;
            if (k + kBoxHead <= n && (std::equal(p + k + 4, p + k + 8, "free") || std::equal(p + k + 4, p + k + 8, "skip")))
                return q + k;
        }
        q += count;
    }
    return limit;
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
        SoundRun run(window, pos, setup);
        for (int64_t q = nextPlausible(window, pos + 1, limit, setup); q < limit;
             q = nextPlausible(window, q + 1, limit, setup)) {
            const Next candidate = nextAt(window, q, setup);
            if (candidate == Next::None)
                continue;
            if (!sound || run.splitsAt(q)) {
                if (sound)
                    run.takeFrames(q, scan.sounds);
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
            run.takeFrames(to, scan.sounds, true);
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
    // Where the data ends or stops making sense after a picture's NAL units, they are whole.
    close();
    return scan;
}

} // namespace vexa::mp4
