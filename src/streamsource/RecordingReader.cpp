// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamsource/RecordingReader.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vexa::rec {

namespace {

// Parses the RIFF AVI container of a recording and finds its telemetry. readRecordingInfo walks
// the top-level chunks and hands the 'hdrl' list to parseHeaderList, which calls parseStreamList
// for each 'strl' list, so RecordingInfo ends up with checked streams and the offsets of 'movi',
// 'idx1' and the telemetry trailer. TelemetryReader then works from those offsets. On its first
// next() it tries to load the whole trailer. When the trailer is absent or fails a check, it walks
// the JUNK chunks inside 'movi' one batch at a time. The limit constants cap allocations and loop
// counts that come from file fields.
constexpr uint32_t kMaxHeaderList = 1 << 20;
constexpr uint32_t kMaxTrailer = 64u << 20;
constexpr uint32_t kMaxMoviJunk = 16u << 20;
// Bounds the top-level walk, so a file made of many tiny chunks cannot keep readRecordingInfo
// looping.
constexpr int kMaxTopLevelChunks = 4096;
constexpr int kMaxStreams = 16;

// True only when each of the four bytes is between 0x20 and 0x7E; the walks treat any other tag as
// having run into damaged or zeroed data and stop there.
bool printableTag(uint32_t tag)
{
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(tag >> (8 * i));
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// Stores the reason only when the caller asked for one and always returns false, so callers can
// write return fail(...).
bool fail(std::string *error, const char *reason)
{
    if (error)
        *error = reason;
    return false;
}

// Accepts kH264 and the upper- and lower-case spellings of the h264, x264 and avc1 fourccs.
bool isH264(uint32_t c)
{
    return c == kH264 || c == fourcc('h', '2', '6', '4') || c == fourcc('X', '2', '6', '4') ||
           c == fourcc('x', '2', '6', '4') || c == fourcc('A', 'V', 'C', '1') ||
           c == fourcc('a', 'v', 'c', '1');
}

// Walks the sub-chunks of a list held in memory; stops at the first one that does not fit.
template <typename F> void forEachChunk(const uint8_t *data, size_t size, F &&f)
{
    size_t pos = 0;
    // The check is written as a subtraction so it cannot wrap; pos never exceeds size here,
    // because of the check after each step.
    while (size - pos >= 8) {
        const uint32_t tag = readLe32(data + pos);
        const uint32_t length = readLe32(data + pos + 4);
        // Compares against the room left instead of computing pos + 8 + length, which could
        // overflow; a chunk that does not fit ends the walk without a callback.
        if (length > size - pos - 8)
            return;
        f(tag, data + pos + 8, size_t(length));
        // Odd lengths are followed by a pad byte. Example: size 20, one chunk of length 11 at pos
        // 0 gives pos = 8 + 11 + 1 = 20, and the loop ends.
        pos += 8 + size_t(length) + (length & 1);
        // The pad byte can step one past the end when a list's last odd chunk has no pad.
        if (pos > size)
            return;
    }
}

bool parseStreamList(const uint8_t *data, size_t size, RecordingStream &s, std::string *error)
{
    bool haveHeader = false;
    bool haveFormat = false;
    uint32_t type = 0;
    const uint8_t *format = nullptr;
    size_t formatSize = 0;
    // Only the first 'strh' of at least 48 bytes counts, enough to reach sampleSize at offset 44;
    // the same goes for the first 'strf'. Later ones are ignored, and a shorter 'strh' leaves the
    // stream "without a complete header".
    forEachChunk(data, size, [&](uint32_t tag, const uint8_t *p, size_t n) {
        if (tag == kStrh && !haveHeader && n >= 48) {
            haveHeader = true;
            type = readLe32(p);
            s.scale = readLe32(p + 20);
            s.rate = readLe32(p + 24);
            s.length = readLe32(p + 32);
            s.sampleSize = readLe32(p + 44);
        } else if (tag == kStrf && !haveFormat) {
            haveFormat = true;
            format = p;
            formatSize = n;
        }
    });
    if (!haveHeader || !haveFormat)
        return fail(error, "a stream has no complete header");
    // Both values are later used as divisor and as framerate terms, so zero is refused here.
    if (s.scale == 0 || s.rate == 0)
        return fail(error, "a stream has no rate");
    if (type == kVids) {
        s.type = RecordingStream::Type::Video;
        if (formatSize < 40)
            return fail(error, "a video format is too short");
        // The format is read at the BITMAPINFOHEADER offsets: width at 4, height at 8, compression
        // at 16. Whatever follows the first 40 bytes is kept as codecData.
        s.width = int(readLe32(format + 4));
        // A negative height marks a top-down picture; the most negative one has no positive
        // twin and is refused below with the other impossible sizes.
        const int height = int(readLe32(format + 8));
        s.height = height == std::numeric_limits<int>::min() ? 0 : std::abs(height);
        s.compression = readLe32(format + 16);
        if (!isH264(s.compression))
            return fail(error, "a camera is not H.264");
        if (s.width <= 0 || s.width > 8192 || s.height <= 0 || s.height > 8192)
            return fail(error, "a camera has an impossible picture size");
        if (formatSize > 40)
            s.codecData.assign(format + 40, format + formatSize);
        return true;
    }
    if (type == kAuds) {
        s.type = RecordingStream::Type::Audio;
        if (formatSize < 16)
            return fail(error, "the sound format is too short");
        // The format is read at the WAVEFORMATEX offsets: tag, channels, sample rate, bytes per
        // second, and bits per sample at 14.
        s.formatTag = readLe16(format);
        s.channels = readLe16(format + 2);
        s.sampleRate = int(readLe32(format + 4));
        s.bytesPerSecond = readLe32(format + 8);
        s.bitsPerSample = readLe16(format + 14);
        if (s.channels < 1 || s.channels > 8 || s.sampleRate < 1000 || s.sampleRate > 192000)
            return fail(error, "the sound has an impossible layout");
        if (s.formatTag == kWaveFormatPcm) {
            if (s.bitsPerSample != 16)
                return fail(error, "PCM sound is not 16-bit");
        } else if (s.formatTag == kWaveFormatAac) {
            if (formatSize >= 18) {
                // The extra byte count stored at offset 16 is clamped to the bytes actually
                // present. Example: formatSize 20 with a count of 5 keeps 2 bytes.
                const size_t extra = std::min<size_t>(readLe16(format + 16), formatSize - 18);
                s.codecData.assign(format + 18, format + 18 + extra);
            }
            if (s.codecData.size() < 2)
                return fail(error, "AAC sound has no decoder configuration");
        } else {
            return fail(error, "the sound is neither AAC nor PCM");
        }
        return true;
    }
    return fail(error, "a stream is neither video nor sound");
}

bool parseHeaderList(const uint8_t *data, size_t size, RecordingInfo &info, std::string *error)
{
    bool haveMain = false;
    bool ok = true;
    int streamLists = 0;
    forEachChunk(data, size, [&](uint32_t tag, const uint8_t *p, size_t n) {
        // forEachChunk cannot be stopped, so after a failure the remaining chunks are skipped
        // here; the reason has already been written.
        if (!ok)
            return;
        // The main header only has to be present with at least 56 bytes; none of its fields are
        // read.
        if (tag == kAvih && n >= 56) {
            haveMain = true;
        } else if (tag == kList && n >= 4 && readLe32(p) == kStrl) {
            if (++streamLists > kMaxStreams) {
                ok = fail(error, "too many streams");
                return;
            }
            RecordingStream s;
            // p + 4 skips the 'strl' list type.
            if (!parseStreamList(p + 4, n - 4, s, error)) {
                ok = false;
                return;
            }
            info.streams.push_back(std::move(s));
        }
    });
    if (!ok)
        return false;
    if (!haveMain)
        return fail(error, "no main header");
    // Cameras first, then the sound: that is how a recorder writes them and how pads are named.
    bool soundSeen = false;
    // Order check. Video, video, sound passes; video, sound, video fails as "a camera follows the
    // sound"; sound, sound fails as "more than one sound stream".
    for (size_t i = 0; i < info.streams.size(); ++i) {
        if (info.streams[i].type == RecordingStream::Type::Video) {
            if (soundSeen)
                return fail(error, "a camera follows the sound");
            ++info.videoCount;
        } else {
            if (soundSeen)
                return fail(error, "more than one sound stream");
            soundSeen = true;
            info.audioStream = int(i);
        }
    }
    if (info.videoCount == 0)
        return fail(error, "no camera");
    if (info.videoCount > kMaxCameras)
        return fail(error, "too many cameras");
    // streams[0] is always a camera here, because sound may only come last and at least one camera
    // exists.
    info.durationNs = info.streams[0].durationNs();
    return true;
}

} // namespace

// Converts length units of scale/rate seconds to nanoseconds. Example: length 900, scale 1001,
// rate 30000 gives units 900900, seconds 30, rest 900, so 30,000,000,000 + 900 * 10^9 / 30000 =
// 30,030,000,000 ns.
uint64_t RecordingStream::durationNs() const
{
    if (rate == 0)
        return 0;
    // Blocks of sampleSize bytes for constant-rate sound, else one unit per chunk or frame.
    const uint64_t units = uint64_t(length) * scale;
    const uint64_t seconds = units / rate;
    const uint64_t rest = units % rate;
    // Capping seconds keeps seconds * 10^9 below 2^64; past the cap the duration is reported as 0.
    if (seconds > 10'000'000)
        return 0;
    // Splitting into seconds and rest avoids multiplying all units by 10^9. rest is less than
    // rate, so rest * 10^9 stays below 2^64.
    return seconds * 1'000'000'000ull + rest * 1'000'000'000ull / rate;
}

bool readRecordingInfo(ByteSource &source, RecordingInfo &info, std::string *error)
{
    // Resetting first means a failed call leaves no fields from an earlier recording.
    info = RecordingInfo{};
    info.fileSize = source.size();
    uint8_t head[12];
    if (!source.readExact(0, head, 12))
        return fail(error, "too short for a recording");
    if (readLe32(head) != kRiff || readLe32(head + 8) != kAvi)
        return fail(error, "not a RIFF AVI file");
    // The RIFF size can claim more than the file holds; the walk stops at the file's end and the
    // recording is marked truncated.
    const int64_t riffEnd = std::min<int64_t>(8 + int64_t(readLe32(head + 4)), info.fileSize);
    if (8 + int64_t(readLe32(head + 4)) > info.fileSize)
        info.truncated = true;

    bool haveHeader = false;
    bool haveMovi = false;
    int64_t pos = 12;
    for (int n = 0; n < kMaxTopLevelChunks && riffEnd - pos >= 8; ++n) {
        uint8_t ch[12];
        if (!source.readExact(pos, ch, 8))
            break;
        const uint32_t tag = readLe32(ch);
        const uint32_t size = readLe32(ch + 4);
        if (!printableTag(tag))
            break;
        // end may lie past the file for a cut-off recording; such a chunk is still handled, but it
        // marks the file truncated.
        const int64_t end = pos + 8 + int64_t(size);
        if (end > info.fileSize)
            info.truncated = true;
        // The list type goes into ch[8..11], after the 8-byte chunk header already read.
        if (tag == kList && size >= 4) {
            if (!source.readExact(pos + 8, ch + 8, 4))
                break;
            const uint32_t type = readLe32(ch + 8);
            // The header list must lie wholly inside the file and be at most 1 MiB. Its buffer
            // excludes the 4-byte list type, hence size - 4 read from pos + 12.
            if (type == kHdrl && !haveHeader) {
                if (end > info.fileSize)
                    return fail(error, "the header is cut off");
                if (size > kMaxHeaderList)
                    return fail(error, "the header is too large");
                std::vector<uint8_t> list(size - 4);
                if (!source.readExact(pos + 12, list.data(), int64_t(list.size())))
                    return fail(error, "the header cannot be read");
                if (!parseHeaderList(list.data(), list.size(), info, error))
                    return false;
                haveHeader = true;
            } else if (type == kMovi && !haveMovi) {
                // Only offsets are kept; the data starts after the list type, and the end is cut
                // to the file so a truncated recording is usable up to its last byte.
                haveMovi = true;
                info.moviData = pos + 12;
                info.moviEnd = std::min(end, info.fileSize);
            }
        } else if (tag == kIdx1 && info.indexOffset < 0) {
            // Only the first 'idx1' is kept; the offset points at its chunk header.
            info.indexOffset = pos;
        } else if (tag == kJunk && size >= kTrailerHeaderSize && info.trailerOffset < 0 &&
                   end <= info.fileSize) {
            uint8_t sig[4];
            // A JUNK chunk counts as the trailer only when it lies wholly inside the file and its
            // payload opens with the trailer tag. The offset recorded is the payload's, past the
            // 8-byte chunk header.
            if (source.readExact(pos + 8, sig, 4) && readLe32(sig) == kTelemetryTrailerTag) {
                info.trailerOffset = pos + 8;
                info.trailerSize = size;
            }
        }
        // Because this runs after every chunk, the first top-level chunk must be the 'hdrl' list;
        // any other chunk before it refuses the file.
        if (!haveHeader)
            return fail(error, "the file does not start with its header");
        // Steps over the pad byte of an odd-sized chunk.
        pos = end + (size & 1);
    }
    if (!haveHeader)
        return fail(error, "no header");
    if (!haveMovi)
        return fail(error, "no picture data");
    return true;
}

// The offsets are copied, so info need not outlive the reader; the movi walk starts at the first
// chunk inside 'movi'.
TelemetryReader::TelemetryReader(std::shared_ptr<ByteSource> source, const RecordingInfo &info)
    : m_source(std::move(source)), m_moviEnd(info.moviEnd), m_trailerOffset(info.trailerOffset),
      m_trailerSize(info.trailerSize), m_walk(info.moviData)
{
}

bool TelemetryReader::next(TelemetryPacket &packet)
{
    // The source is chosen once, on the first call: the trailer when it loads whole, else 'movi'.
    if (m_origin == Origin::NotStarted)
        m_origin = loadTrailer() ? Origin::Trailer : Origin::Movi;
    // With the trailer, m_pending already holds every packet, so running out ends the sequence;
    // with 'movi', each refill fetches the next batch until the walk ends.
    while (m_nextPending >= m_pending.size()) {
        if (m_origin == Origin::Trailer || !readMoreFromMovi())
            return false;
    }
    packet = std::move(m_pending[m_nextPending++]);
    return true;
}

bool TelemetryReader::loadTrailer()
{
    // Any failed check here (no trailer, a size under its header or over 64 MiB, a short read, a
    // wrong tag or version, a byte count that overruns, a CRC mismatch) returns false and sends
    // next() to the 'movi' walk.
    if (m_trailerOffset < 0 || m_trailerSize < kTrailerHeaderSize || m_trailerSize > kMaxTrailer)
        return false;
    std::vector<uint8_t> data(m_trailerSize);
    if (!m_source->readExact(m_trailerOffset, data.data(), int64_t(data.size())))
        return false;
    const uint8_t *p = data.data();
    // The header holds the record count at 8, the payload byte count at 12 and the payload's
    // CRC-32 at 16.
    const uint32_t count = readLe32(p + 8);
    const uint32_t bytes = readLe32(p + 12);
    if (readLe32(p) != kTelemetryTrailerTag || readLe32(p + 4) != kTrailerVersion ||
        bytes > data.size() - kTrailerHeaderSize || crc32(p + kTrailerHeaderSize, bytes) != readLe32(p + 16))
        return false;
    return decodePacketRecords(p + kTrailerHeaderSize, bytes, count, m_pending);
}

bool TelemetryReader::readMoreFromMovi()
{
    m_pending.clear();
    m_nextPending = 0;
    // Keeps walking until a batch of packets is found or the walk ends. m_walkDone is sticky, so
    // once it is set, later calls return false at once.
    while (!m_walkDone && m_pending.empty()) {
        uint8_t ch[8];
        if (m_moviEnd - m_walk < 8 || !m_source->readExact(m_walk, ch, 8)) {
            m_walkDone = true;
            break;
        }
        const uint32_t tag = readLe32(ch);
        const uint32_t size = readLe32(ch + 4);
        const int64_t end = m_walk + 8 + int64_t(size);
        if (!printableTag(tag)) {
            m_walkDone = true;
            break;
        }
        // Enters a list by skipping its 12-byte header and type, so its chunks are walked in
        // place. A list that overruns moviEnd is not entered and ends the walk below.
        if (tag == kList && size >= 4 && end <= m_moviEnd) {
            m_walk += 12; // 'rec ' lists: their chunks follow
            continue;
        }
        if (end > m_moviEnd) {
            m_walkDone = true;
            break;
        }
        // Only JUNK chunks of 8 bytes to 16 MiB are read and decoded as telemetry. Frames and
        // sound chunks are stepped over without being read.
        if (tag == kJunk && size >= 8 && size <= kMaxMoviJunk) {
            std::vector<uint8_t> payload(size);
            if (!m_source->readExact(m_walk + 8, payload.data(), size)) {
                m_walkDone = true;
                break;
            }
            decodeTelemetryChunk(payload.data(), payload.size(), m_pending);
        }
        // A chunk that gives no packets leaves m_pending empty, so the loop goes on to the next
        // one.
        m_walk = end + (size & 1);
    }
    return !m_pending.empty();
}

} // namespace vexa::rec
