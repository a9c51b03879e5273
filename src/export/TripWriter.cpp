// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TripWriter.h"

#include "streamsource/AviWriter.h"
#include "streamsource/RecordingReader.h"

#include <algorithm>
#include <cstring>

namespace vexa {

using recorder::AudioFormat;
using recorder::AviWriter;
using recorder::VideoFormat;

namespace {

// Big reads, so that copying costs about what reading the file once does.
constexpr int64_t kReadBlock = 4 << 20;

// The chunks of 'movi' front to back, through a read buffer; descends into 'rec ' lists and
// stops at the first header that is not a chunk or does not fit.
class MoviWalker
{
public:
    // Walks the byte range [begin, end) of a recording's movi data.
    MoviWalker(rec::ByteSource &source, int64_t begin, int64_t end) : m_source(source), m_pos(begin), m_end(end) {}

    // `data` points into the walker's buffer and is valid only until the next call to next().
    struct Chunk
    {
        uint32_t tag = 0;
        const uint8_t *data = nullptr;
        uint32_t size = 0;
    };

    // False at the end; `failed()` tells a read error from the end.
    bool next(Chunk &chunk)
    {
        // A chunk header needs 8 bytes (tag, size); fewer left means the end.
        while (m_end - m_pos >= 8) {
            const uint8_t *head = bytes(m_pos, 8);
            if (!head)
                return false;
            const uint32_t tag = rec::readLe32(head);
            const uint32_t size = rec::readLe32(head + 4);
            // A tag with bytes outside printable ASCII ends the walk as if at the end; failed()
            // stays false unless a read fell short.
            if (!printable(tag))
                return false;
            // A LIST that fits is entered, not skipped: stepping past its 8-byte header and 4-byte
            // list type puts its children next in line, so the chunks of every list come out flat.
            if (tag == rec::kList && size >= 4 && m_pos + 8 + int64_t(size) <= m_end) {
                m_pos += 12;
                continue;
            }
            if (m_pos + 8 + int64_t(size) > m_end)
                return false;
            const uint8_t *data = bytes(m_pos + 8, size);
            if (!data)
                return false;
            chunk = {tag, data, size};
            // RIFF pads odd-sized chunks to even: a 5-byte chunk moves the position by 8 + 5 + 1 =
            // 14.
            m_pos += 8 + int64_t(size) + (size & 1);
            return true;
        }
        return false;
    }
    bool failed() const { return m_failed; }
    int64_t position() const { return m_pos; }

private:
    static bool printable(uint32_t tag)
    {
        for (int i = 0; i < 4; ++i) {
            const uint8_t c = uint8_t(tag >> (8 * i));
            if (c < 0x20 || c > 0x7E)
                return false;
        }
        return true;
    }

    const uint8_t *bytes(int64_t offset, int64_t length)
    {
        // Served from the buffer when the whole range is already in it; any other request triggers
        // a fresh read.
        if (offset >= m_bufferStart && offset + length <= m_bufferStart + int64_t(m_buffer.size()))
            return m_buffer.data() + (offset - m_bufferStart);
        // At least kReadBlock (4 MiB) is read, but never past the movi end: a header 100 bytes
        // before the end reads just those 100 bytes.
        const int64_t want = std::min(std::max(length, kReadBlock), m_end - offset);
        if (want < length)
            return nullptr;
        m_buffer.resize(size_t(want));
        const int64_t got = m_source.readAt(offset, m_buffer.data(), want);
        // A read that returns fewer bytes than the caller needs marks the walker failed, so next()
        // can tell a read error from the end.
        if (got < length) {
            m_failed = got < 0 || got < want;
            m_buffer.clear();
            return nullptr;
        }
        m_buffer.resize(size_t(got));
        m_bufferStart = offset;
        return m_buffer.data();
    }

    rec::ByteSource &m_source;
    int64_t m_pos;
    int64_t m_end;
    std::vector<uint8_t> m_buffer;
    int64_t m_bufferStart = 0;
    bool m_failed = false;
};

// Stream number of a '..dc' or '..wb' chunk id; -1 for anything else.
int streamOf(uint32_t tag, char kind1, char kind2)
{
    // Chunk ids are stored character by character, so the first character is the low byte: "01dc"
    // gives c0 '0', c1 '1', stream 1.
    const char c0 = char(tag & 0xFF), c1 = char(tag >> 8 & 0xFF);
    if (char(tag >> 16 & 0xFF) != kind1 || char(tag >> 24 & 0xFF) != kind2)
        return -1;
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9')
        return -1;
    return (c0 - '0') * 10 + (c1 - '0');
}

bool sameShape(const rec::RecordingInfo &a, const rec::RecordingInfo &b)
{
    if (a.videoCount != b.videoCount || (a.audio() == nullptr) != (b.audio() == nullptr))
        return false;
    for (int i = 0; i < a.videoCount; ++i) {
        const rec::RecordingStream &x = a.video(i), &y = b.video(i);
        // Frame rates are compared as fractions by cross-multiplying in 64 bits, so rate 30 over
        // scale 1 equals 60 over 2 with no floating point.
        if (x.width != y.width || x.height != y.height || uint64_t(x.rate) * y.scale != uint64_t(y.rate) * x.scale)
            return false;
    }
    if (const rec::RecordingStream *x = a.audio()) {
        const rec::RecordingStream *y = b.audio();
        // Sound must match exactly, codec data included, since only the first recording's format
        // goes into the target.
        if (x->formatTag != y->formatTag || x->channels != y->channels || x->sampleRate != y->sampleRate ||
            x->codecData != y->codecData)
            return false;
    }
    return true;
}

} // namespace

bool isKeyAccessUnit(const uint8_t *data, size_t size)
{
    // Scans for 00 00 01 start codes (a 4-byte code is found at its last three bytes). The NAL
    // type is the low 5 bits: 5 (IDR slice) answers true and 1 (other slice) false. Other types,
    // such as parameter sets, are passed over, and `i += 2` with the loop's ++i jumps past the
    // start code.
    for (size_t i = 0; i + 3 < size; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        const int type = data[i + 3] & 0x1F;
        if (type == 5)
            return true;
        if (type == 1)
            return false;
        i += 2;
    }
    return false;
}

TripResult writeTrip(const std::vector<std::shared_ptr<rec::ByteSource>> &parts, const QString &target,
                     const TripProgress &progress, const std::atomic_bool *cancel)
{
    if (parts.empty())
        return failed(TripStatus::SourceFailed, QStringLiteral("no recording"));
    std::vector<rec::RecordingInfo> infos(parts.size());
    qint64 total = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string reason;
        if (!parts[i] || !rec::readRecordingInfo(*parts[i], infos[i], &reason))
            return failed(TripStatus::SourceFailed, QStringLiteral("recording %1: %2").arg(i + 1).arg(QString::fromStdString(reason)));
        if (!sameShape(infos[0], infos[i]))
            return failed(TripStatus::SourceFailed,
                          QStringLiteral("recording %1 has other cameras or sound than the first").arg(i + 1));
        // The total counts only movi bytes, the same measure that progress reports as done.
        total += infos[i].moviEnd - infos[i].moviData;
    }

    const rec::RecordingInfo &first = infos[0];
    std::vector<VideoFormat> cameras;
    for (int c = 0; c < first.videoCount; ++c) {
        const rec::RecordingStream &v = first.video(c);
        // The writer takes a whole number of frames per second, so a rate such as 30000/1001 is
        // refused.
        if (v.rate % v.scale != 0)
            return failed(TripStatus::SourceFailed, QStringLiteral("a camera has no whole frame rate"));
        cameras.push_back({v.width, v.height, int(v.rate / v.scale)});
    }
    std::optional<AudioFormat> audio;
    if (const rec::RecordingStream *a = first.audio()) {
        AudioFormat f;
        f.codec = a->isPcm() ? AudioFormat::Codec::Pcm : AudioFormat::Codec::Aac;
        f.sampleRate = a->sampleRate;
        f.channels = a->channels;
        f.bitrate = int(a->bytesPerSecond * 8);
        f.codecData = QByteArray(reinterpret_cast<const char *>(a->codecData.data()), qsizetype(a->codecData.size()));
        audio = f;
    }

    AviWriter writer;
    if (!writer.open(target, cameras, audio))
        return failed(TripStatus::TargetFailed, writer.errorString());

    TripResult result;
    // The first camera's frame rate alone turns frame counts into time for every offset and for
    // the duration.
    const int fps = cameras[0].fps;
    qint64 framesBefore = 0; // camera 1's frames of the recordings already copied
    // A recorder's sound stops up to one frame short of its pictures; a trip fills that gap at
    // every join, or the sound would run ahead of the pictures a little more with each recording.
    const rec::RecordingStream *sound = first.audio();
    // Bytes per PCM sample frame at 2 bytes per channel (4 for stereo); 0 marks AAC, which is
    // counted in frames of 1024 samples.
    const qint64 soundBlock = sound && sound->isPcm() ? 2 * sound->channels : 0;
    qint64 soundSamples = 0; // written so far
    QByteArray lastSound;
    auto fillSound = [&]() {
        // AAC cannot be filled before a first AAC chunk has been seen, because the fill repeats
        // the last one.
        if (!sound || (soundBlock == 0 && lastSound.isEmpty()))
            return true;
        // Example: 1800 frames at 30 fps with 48000 Hz sound want 1800 * 48000 / 30 = 2,880,000
        // samples written.
        const qint64 wanted = framesBefore * sound->sampleRate / fps;
        if (soundBlock > 0) {
            if (wanted <= soundSamples)
                return true;
            // PCM zeros for the missing samples: 200 samples of stereo are 800 bytes.
            const QByteArray silence((wanted - soundSamples) * soundBlock, '\0');
            soundSamples = wanted;
            return writer.addAudio(silence);
        }
        // AAC: whole frames of 1024 samples, the last one again, while that brings it closer.
        while (wanted - soundSamples > 512) {
            if (!writer.addAudio(lastSound))
                return false;
            soundSamples += 1024;
        }
        return true;
    };
    qint64 done = 0;
    std::vector<rec::TelemetryPacket> packets;
    for (size_t i = 0; i < parts.size(); ++i) {
        const rec::RecordingInfo &info = infos[i];
        // The time shift for this recording's telemetry: 1800 frames at 30 fps give 60000 ms.
        const uint32_t offsetMs = uint32_t(framesBefore * 1000 / fps);
        MoviWalker walker(*parts[i], info.moviData, info.moviEnd);
        MoviWalker::Chunk chunk;
        // Recordings after the first count as started, so only the first must open each camera
        // with a key frame.
        std::vector<bool> started(size_t(info.videoCount), i > 0);
        qint64 frames = 0;
        qint64 lastReport = walker.position();
        while (walker.next(chunk)) {
            if (cancel && cancel->load())
                return failed(TripStatus::Cancelled, QStringLiteral("cancelled"));
            // Wraps the walker's buffer without copying, so `bytes` is valid only until the next
            // call to next().
            const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(chunk.data), qsizetype(chunk.size));
            bool ok = true;
            // JUNK chunks carry telemetry; one that does not decode is dropped with no error.
            if (chunk.tag == rec::kJunk) {
                packets.clear();
                if (rec::decodeTelemetryChunk(chunk.data, chunk.size, packets)) {
                    for (rec::TelemetryPacket &p : packets)
                        p.timeMs += offsetMs;
                    ok = writer.addTelemetry(packets);
                }
            } else if (const int video = streamOf(chunk.tag, 'd', 'c'); video >= 0 && video < info.videoCount) {
                const bool key = isKeyAccessUnit(chunk.data, chunk.size);
                if (!started[size_t(video)] && !key) {
                    return failed(TripStatus::SourceFailed,
                                  QStringLiteral("the first recording does not start with a key frame"));
                }
                started[size_t(video)] = true;
                ok = writer.addVideoFrame(video, bytes, key);
                // Only the first camera's frames count toward the time offsets.
                if (video == 0)
                    ++frames;
            } else if (const int stream = streamOf(chunk.tag, 'w', 'b'); stream >= 0 && stream == info.audioStream) {
                ok = writer.addAudio(bytes);
                // PCM is counted in sample frames from the byte size; each AAC chunk is counted as
                // one frame of 1024 samples.
                soundSamples += soundBlock > 0 ? qint64(chunk.size) / soundBlock : 1024;
                if (soundBlock == 0)
                    lastSound = QByteArray(reinterpret_cast<const char *>(chunk.data), qsizetype(chunk.size));
            }
            if (!ok)
                return failed(TripStatus::TargetFailed, writer.errorString());
            // Progress is reported at most once per 4 MiB of movi walked.
            if (progress && walker.position() - lastReport >= kReadBlock) {
                progress(done + (walker.position() - info.moviData), total);
                lastReport = walker.position();
            }
        }
        // The walk stops on both the end and a read error; only a read error fails the trip.
        if (walker.failed())
            return failed(TripStatus::SourceFailed, QStringLiteral("recording %1 could not be read").arg(i + 1));
        done += info.moviEnd - info.moviData;
        framesBefore += frames;
        // Sound is filled only at joins, never after the last recording.
        if (i + 1 < parts.size() && !fillSound())
            return failed(TripStatus::TargetFailed, writer.errorString());
        if (progress)
            progress(done, total);
    }
    if (!writer.finish())
        return failed(TripStatus::TargetFailed, writer.errorString());
    result.status = TripStatus::Written;
    result.bytesRead = done;
    // Example: 5400 frames of the first camera at 30 fps give 180000 ms.
    result.durationMs = framesBefore * 1000 / fps;
    return result;
}

} // namespace vexa
