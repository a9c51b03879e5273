// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamsource/AviWriter.h"

#include "core/WholeFile.h"

#include <algorithm>

namespace vexa::recorder {

using namespace vexa::rec;

namespace {

// A little-endian byte builder for RIFF structures; chunk() and list() take a lambda, so nesting
// in code mirrors nesting in the file and each size is patched after its contents exist.
class Bytes
{
public:
    void u16(uint32_t v) { le(v, 2); }
    void u32(uint32_t v) { le(v, 4); }
    void tag(uint32_t v) { le(v, 4); }
    void raw(const QByteArray &b) { m_data.append(b); }
    // RIFF chunks begin on even offsets: one zero byte follows an odd-length body and is not
    // counted in that chunk's size.
    void pad()
    {
        if (m_data.size() & 1)
            m_data.append('\0');
    }
    // A chunk around what f writes.
    template <typename F> void chunk(uint32_t id, F &&f)
    {
        tag(id);
        // at is the offset of the size field. Example: at the start of a buffer the tag takes 4
        // bytes, so at = 4; if f writes 10 bytes the size becomes 18 - 4 - 4 = 10.
        const qsizetype at = m_data.size();
        u32(0);
        f();
        putLe32(reinterpret_cast<uint8_t *>(m_data.data()) + at, uint32_t(m_data.size() - at - 4));
        pad();
    }
    template <typename F> void list(uint32_t type, F &&f)
    {
        // A LIST's size covers its four-byte type tag as well as everything f writes.
        chunk(kList, [&] {
            tag(type);
            f();
        });
    }
    const QByteArray &data() const { return m_data; }

private:
    // Lowest byte first; n = 2 keeps only the low 16 bits of v.
    void le(uint32_t v, int n)
    {
        for (int i = 0; i < n; ++i)
            m_data.append(char(uint8_t(v >> (8 * i))));
    }
    QByteArray m_data;
};

// Two decimal digits, then 'dc' for video or 'wb' for sound: camera 0 is 00dc, and the sound after
// two cameras is 02wb. open() allows at most five streams, so two digits are enough.
uint32_t streamChunkId(int stream, bool audio)
{
    return fourcc(char('0' + stream / 10), char('0' + stream % 10), audio ? 'w' : 'd', audio ? 'b' : 'c');
}

} // namespace

// The stage is flushed first whenever the new bytes would overflow it, which keeps the file's byte
// order. Example: with 900 KiB staged, 200 KiB more makes 1100 > 1024 KiB, so the 900 KiB are
// written and the 200 KiB staged; a block of 1 MiB or more goes straight to the file.
bool AviWriter::put(const char *data, qint64 size)
{
    if (m_stage.size() + size > kStageSize && !flushStage())
        return false;
    if (size >= kStageSize)
        return writeWhole(m_file, data, size);
    m_stage.append(data, size);
    return true;
}

bool AviWriter::flushStage()
{
    // An empty stage counts as written; the stage is emptied even when the write fails.
    const bool ok = m_stage.isEmpty() || writeWhole(m_file, m_stage.constData(), m_stage.size());
    m_stage.resize(0);
    return ok;
}

// Only the first message is kept, so the reported error is the cause and not a later consequence.
// cancelWriting() stops QSaveFile from replacing the target, and fail() always returns false so
// callers can return it directly.
bool AviWriter::fail(const QString &message)
{
    m_stage.clear();
    if (m_error.isEmpty())
        m_error = message;
    // Once the file is closed, a further fail() only records the message.
    if (m_open)
        m_file.cancelWriting();
    m_open = false;
    return false;
}

bool AviWriter::open(const QString &path, const std::vector<VideoFormat> &cameras,
                     const std::optional<AudioFormat> &audio)
{
    m_error.clear();
    m_stage.clear();
    if (cameras.empty() || cameras.size() > 4)
        return fail(QStringLiteral("a recording has one to four cameras"));
    for (const VideoFormat &v : cameras) {
        if (v.width <= 0 || v.height <= 0 || v.fps <= 0)
            return fail(QStringLiteral("a camera needs a size and a frame rate"));
    }
    m_cameras = cameras;
    m_audio = audio;
    m_streams.clear();
    // Camera i gets stream i; the sound, when present, is the last stream, numbered after the
    // cameras.
    for (size_t i = 0; i < cameras.size(); ++i)
        m_streams.push_back({streamChunkId(int(i), false)});
    if (audio)
        m_streams.push_back({streamChunkId(int(cameras.size()), true)});
    m_file.setFileName(path);
    // Unbuffered: the writer stages its own writes, and a write behind a buffer that fails in
    // part would be told only at the next flush, which the seek to the header clears again.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(m_file.errorString());
    m_open = true;
    // The header's size does not depend on its counts: write it now, rewrite it at the end.
    const QByteArray head = header();
    if (!writeWhole(m_file, head.constData(), head.size()))
        return fail(m_file.errorString());
    // The header ends with the 'movi' tag, so m_moviTag is the position of that tag; every idx1
    // offset counts from it.
    m_moviTag = head.size() - 4;
    return true;
}

QByteArray AviWriter::header() const
{
    // The file size is read from m_file, so the stage must be flushed before this runs; while the
    // file holds fewer than 12 bytes, the RIFF size stays at its floor of 4.
    const qint64 fileSize = m_open ? m_file.size() : 0;
    const VideoFormat &first = m_cameras.front();
    uint32_t largest = 0;
    uint64_t allBytes = 0;
    for (const Stream &s : m_streams) {
        largest = std::max(largest, s.largest);
        allBytes += s.bytes;
    }
    // Frame count and timing come from the first camera only. seconds is at least 1, which keeps
    // the byte-rate division defined: 45 frames at 30 fps give 1 s, and 10 frames give 0, which is
    // raised to 1.
    const uint32_t frames = m_streams.front().chunks;
    const uint64_t seconds = std::max<uint64_t>(1, frames / uint32_t(first.fps));

    Bytes b;
    b.tag(kRiff);
    b.u32(uint32_t(std::max<qint64>(4, fileSize - 8)));
    b.tag(kAvi);
    b.list(kHdrl, [&] {
        b.chunk(kAvih, [&] {
            // Microseconds per frame, e.g. 1000000 / 25 = 40000; open() guarantees that fps is
            // positive.
            b.u32(uint32_t(1000000 / first.fps));
            // The average byte rate over all streams together.
            b.u32(uint32_t(allBytes / seconds));
            b.u32(0);
            b.u32(kAvifHasIndex | kAvifIsInterleaved);
            b.u32(frames);
            b.u32(0);
            b.u32(uint32_t(m_streams.size()));
            // The suggested buffer size: the largest chunk of any stream plus its 8-byte chunk
            // header.
            b.u32(largest + 8);
            b.u32(uint32_t(first.width));
            b.u32(uint32_t(first.height));
            for (int i = 0; i < 4; ++i)
                b.u32(0);
        });
        // Video strl lists go in stream order, so list i describes stream i and its chunk id.
        for (size_t i = 0; i < m_cameras.size(); ++i) {
            const VideoFormat &v = m_cameras[i];
            const Stream &s = m_streams[i];
            b.list(kStrl, [&] {
                b.chunk(kStrh, [&] {
                    b.tag(kVids);
                    b.tag(kH264);
                    b.u32(0); // flags
                    b.u32(0); // priority, language
                    b.u32(0); // initial frames
                    b.u32(1); // scale
                    // With a scale of 1, this rate is simply frames per second.
                    b.u32(uint32_t(v.fps));
                    b.u32(0);        // start
                    b.u32(s.chunks); // length in frames
                    b.u32(s.largest);
                    b.u32(0xFFFFFFFFu); // quality
                    b.u32(0);           // sample size
                    b.u16(0);
                    b.u16(0);
                    // The frame rectangle: left and top are 0, right and bottom are the camera
                    // size, each stored in 16 bits.
                    b.u16(uint32_t(v.width));
                    b.u16(uint32_t(v.height));
                });
                b.chunk(kStrf, [&] {
                    // A 40-byte BITMAPINFOHEADER with one plane, 24 bits and H264 compression; the
                    // image size is width x height x 3, so 1280 x 720 gives 2764800.
                    b.u32(40);
                    b.u32(uint32_t(v.width));
                    b.u32(uint32_t(v.height));
                    b.u16(1);
                    b.u16(24);
                    b.tag(kH264);
                    b.u32(uint32_t(v.width * v.height * 3));
                    for (int k = 0; k < 4; ++k)
                        b.u32(0);
                });
            });
        }
        if (m_audio) {
            const AudioFormat &a = *m_audio;
            const Stream &s = m_streams.back();
            const bool aac = a.codec == AudioFormat::Codec::Aac;
            // A PCM block is one 16-bit sample per channel: 4 bytes for stereo.
            const uint32_t block = uint32_t(2 * a.channels);
            b.list(kStrl, [&] {
                b.chunk(kStrh, [&] {
                    b.tag(kAuds);
                    b.u32(0);
                    b.u32(0);
                    b.u32(0);
                    b.u32(0);
                    // AAC: one frame of 1024 samples per chunk; PCM: blocks of one sample.
                    b.u32(aac ? 1024 : block);
                    // Rate over scale gives units per second: for AAC, 48000 / 1024 frames; for
                    // stereo PCM, 192000 / 4 = 48000 sample blocks.
                    b.u32(aac ? uint32_t(a.sampleRate) : uint32_t(a.sampleRate) * block);
                    b.u32(0);
                    // Length is counted in the stream's units: AAC frames, or PCM blocks derived
                    // from the bytes written.
                    b.u32(aac ? s.chunks : uint32_t(s.bytes / block));
                    b.u32(s.largest);
                    b.u32(0xFFFFFFFFu);
                    b.u32(aac ? 0 : block);
                    for (int k = 0; k < 4; ++k)
                        b.u16(0);
                });
                b.chunk(kStrf, [&] {
                    b.u16(aac ? kWaveFormatAac : kWaveFormatPcm);
                    b.u16(uint32_t(a.channels));
                    b.u32(uint32_t(a.sampleRate));
                    b.u32(aac ? uint32_t(a.bitrate / 8) : uint32_t(a.sampleRate) * block);
                    // For AAC the largest frame a channel can produce: one frame per chunk.
                    b.u16(aac ? uint32_t(768 * a.channels) : block);
                    b.u16(16);
                    // These extra bytes follow the 18-byte WAVEFORMATEX: the AAC
                    // AudioSpecificConfig for AAC, none for PCM.
                    b.u16(aac ? uint32_t(a.codecData.size()) : 0);
                    if (aac)
                        b.raw(a.codecData);
                });
            });
        }
    });
    // The movi list is opened by hand rather than through list(), because its chunks come later in
    // the file.
    b.tag(kList);
    b.u32(4); // the list's size is known in finish()
    b.tag(kMovi);
    return b.data();
}

bool AviWriter::writeChunk(uint32_t id, const char *data, qint64 size)
{
    if (!m_open)
        return false;
    // The check allows 16 bytes beyond the data for this chunk's header and pad byte; hitting the
    // limit fails the whole recording.
    if (position() + size + 16 > kMaxFileSize)
        return fail(QStringLiteral("the recording would exceed 1 GiB"));
    Bytes head;
    head.tag(id);
    head.u32(uint32_t(size));
    // Header, data and pad go through the stage in that order; put("", 1) writes the string's
    // terminating zero as the pad byte.
    bool ok = put(head.data().constData(), 8) && put(data, size);
    if (ok && (size & 1))
        ok = put("", 1);
    // Any failed write ends the recording through fail(), which cancels the save.
    return ok || fail(m_file.errorString());
}

bool AviWriter::addVideoFrame(int camera, const QByteArray &frame, bool keyframe)
{
    if (camera < 0 || size_t(camera) >= m_cameras.size())
        return fail(QStringLiteral("no such camera"));
    Stream &s = m_streams[size_t(camera)];
    // The offset is taken before the write, so it points at the chunk's header, measured from the
    // 'movi' tag. Example: the first frame after open() sits at m_moviTag + 4, giving offset 4.
    const uint32_t offset = uint32_t(position() - m_moviTag);
    if (!writeChunk(s.chunkId, frame.constData(), frame.size()))
        return false;
    // Index entry and counters change only after a successful write, so a frame that fails leaves
    // no trace in the header or idx1.
    m_index.push_back({s.chunkId, keyframe ? kAviifKeyframe : 0u, offset, uint32_t(frame.size())});
    ++s.chunks;
    s.bytes += uint64_t(frame.size());
    s.largest = std::max(s.largest, uint32_t(frame.size()));
    return true;
}

bool AviWriter::addAudio(const QByteArray &chunk)
{
    if (!m_audio)
        return fail(QStringLiteral("the recording has no sound"));
    Stream &s = m_streams.back();
    const uint32_t offset = uint32_t(position() - m_moviTag);
    if (!writeChunk(s.chunkId, chunk.constData(), chunk.size()))
        return false;
    // Every sound chunk is flagged as a keyframe.
    m_index.push_back({s.chunkId, kAviifKeyframe, offset, uint32_t(chunk.size())});
    ++s.chunks;
    s.bytes += uint64_t(chunk.size());
    s.largest = std::max(s.largest, uint32_t(chunk.size()));
    return true;
}

bool AviWriter::addTelemetry(const std::vector<TelemetryPacket> &packets)
{
    // An empty batch writes no chunk at all.
    if (packets.empty())
        return true;
    for (const TelemetryPacket &p : packets) {
        // Every packet is checked before anything is written, so a bad packet fails the recording
        // without leaving half a chunk; the length must fit the record's 16-bit field and
        // kMaxPacketLength.
        if (p.data.empty() || p.data.size() > size_t(kMaxPacketLength))
            return fail(QStringLiteral("a telemetry packet holds 1 to 1023 bytes"));
    }
    // The telemetry goes into a JUNK chunk with no idx1 entry, so players skip it. Its packets are
    // also kept for the trailer, which repeats all of them.
    const std::vector<uint8_t> payload = encodeTelemetryChunk(packets);
    if (!writeChunk(kJunk, reinterpret_cast<const char *>(payload.data()), qint64(payload.size())))
        return false;
    m_telemetry.insert(m_telemetry.end(), packets.begin(), packets.end());
    return true;
}

bool AviWriter::finish()
{
    if (!m_open)
        return fail(QStringLiteral("the recording is not open"));
    // idx1 begins here, so moviEnd is where the movi list's contents end.
    const qint64 moviEnd = position();
    Bytes index;
    // Each idx1 entry is 16 bytes: chunk id, flags, offset from 'movi' and data size.
    for (const IndexEntry &e : m_index) {
        index.tag(e.id);
        index.u32(e.flags);
        index.u32(e.offset);
        index.u32(e.size);
    }
    if (!writeChunk(kIdx1, index.data().constData(), index.data().size()))
        return false;
    // The trailer follows the index, so one read at the end of the file gives every packet.
    const std::vector<uint8_t> trailer = encodeTelemetryTrailer(m_telemetry);
    if (!writeChunk(kJunk, reinterpret_cast<const char *>(trailer.data()), qint64(trailer.size())))
        return false;
    // The stage has to be empty before header() reads the file size and before the seek; otherwise
    // the staged bytes would be written over the start of the file.
    if (!flushStage())
        return fail(m_file.errorString());

    // header() now sees the final counts and size; since its length does not depend on them, it
    // overwrites exactly the bytes written in open().
    QByteArray head = header();
    // The movi list runs from its type tag to the index.
    putLe32(reinterpret_cast<uint8_t *>(head.data()) + head.size() - 8, uint32_t(moviEnd - (m_moviTag)));
    if (!m_file.seek(0) || !writeWhole(m_file, head.constData(), head.size()))
        return fail(m_file.errorString());
    // m_open is cleared first, so that if the commit fails, fail() only records the error.
    m_open = false;
    QString error;
    return commitWhole(m_file, &error) || fail(error);
}

} // namespace vexa::recorder
