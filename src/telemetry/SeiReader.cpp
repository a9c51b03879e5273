// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/Mp4Tracks.h"
#include "telemetry/SeiMessage.h"
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TelemetryUnits.h"

#include <algorithm>

namespace vexa {
namespace {

constexpr int kVisualSampleEntry = 78; // bytes before a video sample entry's own boxes
// An SEI NAL larger than 64 KiB is not parsed and is walked past like any other NAL.
constexpr int64_t kMaxSeiNal = 1 << 16;
// A frame's first bytes, read at once: the message and the NAL heads before the picture.
constexpr int64_t kFrameHead = 256;
constexpr int kH264Sei = 6;
constexpr int kHevcPrefixSei = 39, kHevcSuffixSei = 40;
// A file that has written no message by this frame writes none: the rest is not walked.
constexpr size_t kProbeFrames = 10;

enum class Codec
{
    None,
    H264,
    Hevc
};

Codec codecOf(uint32_t entry)
{
    if (entry == mp4::fourcc("avc1") || entry == mp4::fourcc("avc3"))
        return Codec::H264;
    if (entry == mp4::fourcc("hvc1") || entry == mp4::fourcc("hev1"))
        return Codec::Hevc;
    return Codec::None;
}

// The size of each NAL's length prefix, from avcC or hvcC; 0 when there is none.
int lengthSize(const QByteArray &entry, Codec codec)
{
    const QByteArray config = codec == Codec::H264 ? "avcC" : "hvcC";
    // The config box's fourcc must be preceded by its 4-byte size; a result below 4 also covers
    // -1, when the box is absent.
    const qsizetype at = entry.indexOf(config, kVisualSampleEntry);
    if (at < 4)
        return 0;
    // Skips the fourcc to the config record. Its low two bits at byte 4 (avcC) or byte 21 (hvcC)
    // hold the length size minus one, so 3 means 4-byte prefixes.
    const qsizetype field = at + 4 + (codec == Codec::H264 ? 4 : 21);
    return field < entry.size() ? (uint8_t(entry[field]) & 3) + 1 : 0;
}

// A g-sample is added only when all three axes are present, converted from m/s² to g. The position
// is rejected when missing, not finite, exactly 0,0, or outside ±90/±180. Speed and course are set
// only when finite, and speed only when not negative.
bool addFrame(TelemetryTrack &track, const SeiTelemetry &sei, int64_t atMs)
{
    if (sei.accelX && sei.accelY && sei.accelZ)
        track.gSamples.push_back(
            {atMs, *sei.accelX / kStandardGravity, *sei.accelY / kStandardGravity, *sei.accelZ / kStandardGravity});
    if (!sei.latitude || !sei.longitude || !std::isfinite(*sei.latitude) || !std::isfinite(*sei.longitude) ||
        (*sei.latitude == 0 && *sei.longitude == 0) || std::abs(*sei.latitude) > 90 ||
        std::abs(*sei.longitude) > 180) {
        ++track.skipped; // no fix in this frame
        return false;
    }
    TelemetryFix fix;
    fix.atMs = atMs;
    fix.latitude = *sei.latitude;
    fix.longitude = *sei.longitude;
    if (sei.speedMps && std::isfinite(*sei.speedMps) && *sei.speedMps >= 0)
        fix.speedKmh = double(*sei.speedMps) * kKmhPerMps;
    if (sei.heading && std::isfinite(*sei.heading))
        fix.course = *sei.heading;
    track.fixes.push_back(fix);
    return true;
}

} // namespace

TelemetryTrack SeiReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::FileOffset;
    for (const mp4::Track &t : mp4::readTracks(file)) {
        // Tracks that are not video, not H.264/HEVC, or have no readable length size are skipped.
        const Codec codec = t.handler == mp4::fourcc("vide") ? codecOf(t.sampleEntry) : Codec::None;
        const int prefix = codec == Codec::None ? 0 : lengthSize(mp4::sampleEntryBytes(file, t), codec);
        if (prefix == 0)
            continue;
        const int header = codec == Codec::H264 ? 1 : 2;
        const mp4::SampleTable table = mp4::readSamples(file, t);
        bool found = false;
        int64_t lastSecond = -1;
        // Until a message is found, only the first kProbeFrames frames are tried; once found,
        // every frame is walked.
        for (size_t index = 0; index < table.samples.size() && (found || index < kProbeFrames); ++index) {
            const mp4::Sample &sample = table.samples[index];
            // With m_firstOfSecond set, after the first message only the first frame of each whole
            // second is parsed. For frames at 1000, 1033 and 2000 ms, the 1033 ms frame is
            // skipped. lastSecond also advances on frames read before any message.
            if (m_firstOfSecond && found && sample.timeMs / 1000 == lastSecond)
                continue;
            lastSecond = sample.timeMs / 1000;
            const int64_t end = sample.offset + sample.size;
            int64_t at = sample.offset;
            // Only the frame's first bytes, the NALs' heads after them and an SEI whole are
            // read: never the pictures.
            const QByteArray first = file.read(at, std::min<int64_t>(sample.size, kFrameHead));
            // Serves a range from the already read head when it lies wholly inside it; otherwise
            // it reads the file.
            const auto bytesAt = [&](int64_t from, int64_t length) {
                const int64_t in = from - sample.offset;
                return in + length <= first.size() ? first.mid(qsizetype(in), qsizetype(length))
                                                   : file.read(from, length);
            };
            while (at + prefix + header <= end) {
                const QByteArray head = bytesAt(at, prefix + header);
                if (head.size() < prefix + header)
                    break;
                uint64_t size = 0;
                // The length prefix is big-endian: a 4-byte prefix 00 00 00 2A gives a 42-byte
                // NAL.
                for (int i = 0; i < prefix; ++i)
                    size = size << 8 | uint8_t(head[i]);
                // A size smaller than the NAL header, or reaching past the frame's end, ends this
                // frame's walk.
                if (size < uint64_t(header) || size > uint64_t(end - at - prefix))
                    break; // a damaged frame: its remaining NALs cannot be found
                // H.264 keeps the NAL type in the low 5 bits of the header's first byte; HEVC
                // keeps it in bits 1-6.
                const int type = codec == Codec::H264 ? uint8_t(head[prefix]) & 0x1f : (uint8_t(head[prefix]) >> 1) & 0x3f;
                const bool sei = codec == Codec::H264 ? type == kH264Sei : type == kHevcPrefixSei || type == kHevcSuffixSei;
                if (sei && size <= uint64_t(kMaxSeiNal)) {
                    SeiTelemetry message;
                    QString why;
                    // The body starts after the NAL header, as parseSeiNal expects.
                    const QByteArray body = bytesAt(at + prefix + header, int64_t(size) - header);
                    const SeiResult result = parseSeiNal(body, &message, &why);
                    // A damaged message ends the whole read. This frame and every later one are
                    // counted as skipped, and the fixes gathered so far are returned.
                    if (result == SeiResult::Damaged) {
                        track.problem = u"frame at %1 ms: %2"_qs.arg(sample.timeMs).arg(why);
                        track.skipped += int(table.samples.size() - index);
                        return track;
                    }
                    if (result == SeiResult::Found) {
                        found = true;
                        addFrame(track, message, sample.timeMs);
                        break; // one message a frame
                    }
                }
                // H.264 puts every SEI before the first picture slice (types 1-5).
                if (codec == Codec::H264 && type >= 1 && type <= 5)
                    break;
                at += prefix + int64_t(size);
            }
        }
        // Only the first track that yields a message is used; the sample table's problem replaces
        // any problem only when it is not empty.
        if (found) {
            if (!table.problem.isEmpty())
                track.problem = table.problem;
            break;
        }
    }
    // Stable sorting by atMs keeps entries with equal times in the order they were read.
    const auto byTime = [](const auto &a, const auto &b) { return a.atMs < b.atMs; };
    std::stable_sort(track.fixes.begin(), track.fixes.end(), byTime);
    std::stable_sort(track.gSamples.begin(), track.gSamples.end(), byTime);
    return track;
}

} // namespace vexa
