// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/CameraFileProbe.h"

#include <algorithm>
#include <optional>

namespace vexa {
namespace {

using mp4::Box;
using mp4::ByteReader;
using mp4::fourcc;

// MPEG-TS packets are 188 bytes, and each starts with the sync byte 0x47.
constexpr int kTsPacket = 188;
// The program tables and the first pictures' times lie near the start, the last ones near the end.
constexpr int64_t kTsScanBytes = 2 << 20;

// Only the first top-level box is checked. QuickTime types (wide, pnot) are in the list, so MOV
// files pass too. An empty box list fails.
bool looksLikeMp4(const std::vector<Box> &top)
{
    static const uint32_t kFirst[] = {fourcc("ftyp"), fourcc("moov"), fourcc("mdat"), fourcc("free"),
                                      fourcc("skip"), fourcc("wide"), fourcc("pnot")};
    return !top.empty() && std::find(std::begin(kFirst), std::end(kFirst), top.front().type) != std::end(kFirst);
}

// Any sample entry other than these four becomes Other, and probeCameraFile then reports it as a
// problem.
CameraFileProbe::Video videoOf(uint32_t format)
{
    if (format == fourcc("avc1") || format == fourcc("avc3"))
        return CameraFileProbe::Video::H264;
    if (format == fourcc("hvc1") || format == fourcc("hev1"))
        return CameraFileProbe::Video::H265;
    return CameraFileProbe::Video::Other;
}

CameraFileProbe::Audio audioOf(uint32_t format)
{
    if (format == fourcc("mp4a"))
        return CameraFileProbe::Audio::Aac;
    static const uint32_t kPcm[] = {fourcc("sowt"), fourcc("twos"), fourcc("lpcm"), fourcc("in24"),
                                    fourcc("in32"), fourcc("fl32"), fourcc("raw ")};
    if (std::find(std::begin(kPcm), std::end(kPcm), format) != std::end(kPcm))
        return CameraFileProbe::Audio::Pcm;
    return CameraFileProbe::Audio::Other;
}

void probeMp4(ByteReader &file, const std::vector<Box> &top, CameraFileProbe &probe)
{
    // The container is set before the moov check, so a cut-off file still reports Mp4.
    probe.container = CameraFileProbe::Container::Mp4;
    const auto moov = std::find_if(top.begin(), top.end(), [](const Box &b) { return b.type == fourcc("moov"); });
    if (moov == top.end() || moov->truncated) {
        probe.problem = u"the file is cut short: it has no index (moov)"_qs;
        return;
    }
    // When no movie header is read, durationMs stays 0.
    if (const std::optional<mp4::MovieHeader> header = mp4::readMovieHeader(file))
        probe.durationMs = header->durationMs;
    // Only the first video track and the first sound track count; the None checks skip later ones.
    // A track missing any box in the chain mdia, hdlr, minf, stbl, stsd is skipped.
    for (const Box &trak : mp4::childBoxes(file, *moov)) {
        if (trak.type != fourcc("trak"))
            continue;
        const std::optional<Box> mdia = mp4::findChild(file, trak, fourcc("mdia"));
        const std::optional<Box> hdlr = mdia ? mp4::findChild(file, *mdia, fourcc("hdlr")) : std::nullopt;
        const std::optional<Box> minf = mdia ? mp4::findChild(file, *mdia, fourcc("minf")) : std::nullopt;
        const std::optional<Box> stbl = minf ? mp4::findChild(file, *minf, fourcc("stbl")) : std::nullopt;
        const std::optional<Box> stsd = stbl ? mp4::findChild(file, *stbl, fourcc("stsd")) : std::nullopt;
        if (!hdlr || !stsd)
            continue;
        // The handler type follows the 4 bytes of version and flags and 4 pre-defined bytes.
        const uint32_t handler = mp4::be32(file.read(hdlr->payload() + 8, 4), 0);
        // The first sample entry: size, format, then for pictures their width and height.
        const QByteArray entry = file.read(stsd->payload() + 8, 36);
        const uint32_t format = mp4::be32(entry, 4);
        if (handler == fourcc("vide") && probe.video == CameraFileProbe::Video::None) {
            probe.video = videoOf(format);
            // Width is at 32 from the entry's start: 8 bytes of size and format, 8 of reserved
            // bytes and data reference index, then 16 of pre-defined and reserved fields.
            probe.width = mp4::be16(entry, 32);
            probe.height = mp4::be16(entry, 34);
            const std::optional<Box> mdhd = mp4::findChild(file, *mdia, fourcc("mdhd"));
            const std::optional<Box> stts = mp4::findChild(file, *stbl, fourcc("stts"));
            if (mdhd && stts) {
                const QByteArray head = file.read(mdhd->payload(), 24);
                // The timescale follows version and flags and the creation and modification times.
                // Version 0 stores those times in 4 bytes each, putting the timescale at 12;
                // version 1 uses 8 bytes each, putting it at 20.
                const uint32_t scale = mp4::be32(head, !head.isEmpty() && uint8_t(head[0]) == 1 ? 20 : 12);
                // This is the first stts entry's delta, after version and flags, the entry count
                // and that entry's sample count. For example, 90000 / 3000 gives 30 fps. Only the
                // first run of samples is used.
                const uint32_t delta = mp4::be32(file.read(stts->payload() + 12, 4), 0);
                if (scale > 0 && delta > 0)
                    probe.fps = double(scale) / delta;
            }
        }
        else if (handler == fourcc("soun") && probe.audio == CameraFileProbe::Audio::None)
            probe.audio = audioOf(format);
    }
}

// 33-bit PTS of a PES header at the start of a payload, or nothing.
std::optional<int64_t> pesPts(const uint8_t *p, int n)
{
    // The check needs the start code 00 00 01 and the PTS flag, the top bit of byte 7. It needs 14
    // bytes: the 9-byte header plus the 5 PTS bytes.
    if (n < 14 || p[0] != 0 || p[1] != 0 || p[2] != 1 || !(p[7] & 0x80))
        return std::nullopt;
    const uint8_t *t = p + 9;
    // The 33 bits are joined as 3 from t[0], 15 from t[1] and t[2], and 15 from t[3] and t[4],
    // leaving out the marker bits.
    return (int64_t(t[0] & 0x0e) << 29) | (int64_t(t[1]) << 22) | (int64_t(t[2] & 0xfe) << 14) |
           (int64_t(t[3]) << 7) | (int64_t(t[4]) >> 1);
}

// A pid of -1 marks a packet without the sync byte; a null payload marks a packet without a
// payload.
struct TsPacket
{
    int pid = -1;
    bool start = false;
    const uint8_t *payload = nullptr;
    int size = 0;
};

TsPacket tsPacket(const uint8_t *p)
{
    TsPacket t;
    if (p[0] != 0x47)
        return t;
    t.pid = ((p[1] & 0x1f) << 8) | p[2];
    t.start = (p[1] & 0x40) != 0;
    const int adaptation = (p[3] >> 4) & 3;
    int at = 4;
    if (adaptation & 2)
        at += 1 + p[4];
    if (!(adaptation & 1) || at >= kTsPacket)
        return t;
    t.payload = p + at;
    t.size = kTsPacket - at;
    return t;
}

// Stream types of the program map table.
void readPmt(const TsPacket &t, CameraFileProbe &probe, int *videoPid)
{
    if (!t.start || t.size < 13)
        return;
    // The pointer field at the payload's start counts the bytes before the section begins.
    const uint8_t *s = t.payload + 1 + t.payload[0]; // pointer field
    const int limit = int(t.payload + t.size - s);
    if (limit < 12 || s[0] != 0x02)
        return;
    // The section length counts from byte 3. It is clamped to what this packet holds, so a table
    // spread over several packets is read only as far as its first packet.
    const int sectionLength = std::min(((s[1] & 0x0f) << 8) | s[2], limit - 3);
    const int infoLength = ((s[10] & 0x0f) << 8) | s[11];
    // The last 4 bytes of the section are its CRC. Each stream entry takes 5 bytes plus its own
    // info length.
    for (int at = 12 + infoLength; at + 5 <= 3 + sectionLength - 4;) {
        const int type = s[at];
        const int pid = ((s[at + 1] & 0x1f) << 8) | s[at + 2];
        const int esInfo = ((s[at + 3] & 0x0f) << 8) | s[at + 4];
        // In the standard stream types, 0x1b is H.264 and 0x24 is H.265. 0x0f and 0x11 are AAC
        // (ADTS and LATM), and 0x03 and 0x04 are MPEG audio, which counts as Other. Only the first
        // of each kind is kept.
        if (probe.video == CameraFileProbe::Video::None && (type == 0x1b || type == 0x24)) {
            probe.video = type == 0x1b ? CameraFileProbe::Video::H264 : CameraFileProbe::Video::H265;
            *videoPid = pid;
        } else if (probe.audio == CameraFileProbe::Audio::None && (type == 0x0f || type == 0x11)) {
            probe.audio = CameraFileProbe::Audio::Aac;
        } else if (probe.audio == CameraFileProbe::Audio::None && (type == 0x03 || type == 0x04)) {
            probe.audio = CameraFileProbe::Audio::Other;
        }
        at += 5 + esInfo;
    }
}

void probeTs(ByteReader &file, CameraFileProbe &probe)
{
    probe.container = CameraFileProbe::Container::Ts;
    const QByteArray head = file.read(0, kTsScanBytes);
    const auto *bytes = reinterpret_cast<const uint8_t *>(head.constData());
    int pmtPid = -1, videoPid = -1;
    std::optional<int64_t> first;
    // The PMT's PID comes from the association table, so the PMT is read only after that table.
    // The first PTS is matched only after the PMT has given the video PID.
    for (qsizetype at = 0; at + kTsPacket <= head.size(); at += kTsPacket) {
        const TsPacket t = tsPacket(bytes + at);
        if (t.pid == 0 && t.start && t.size > 13 && pmtPid < 0) {
            const uint8_t *s = t.payload + 1 + t.payload[0];
            // Table id 0 is the association table. Bytes 10 and 11 hold the PMT PID of the first
            // program entry.
            if (s + 12 <= t.payload + t.size && s[0] == 0x00)
                pmtPid = ((s[10] & 0x1f) << 8) | s[11];
        } else if (t.pid == pmtPid && pmtPid >= 0 && probe.video == CameraFileProbe::Video::None) {
            readPmt(t, probe, &videoPid);
        } else if (t.pid == videoPid && t.start && !first) {
            first = pesPts(t.payload, t.size);
        }
    }
    // This problem is set before the tail is read, and probeCameraFile keeps it as the first
    // problem.
    if (probe.video == CameraFileProbe::Video::None) {
        probe.problem = u"no camera picture in the file"_qs;
        return;
    }
    // The tail start is rounded down to a multiple of 188 from the file's start, so it lines up
    // with the packets found there. For example, size 5,000,000 gives 2,902,720. A file smaller
    // than 2 MiB is read from 0.
    const int64_t tailFrom = std::max<int64_t>(0, (file.size() - kTsScanBytes) / kTsPacket * kTsPacket);
    const QByteArray tail = file.read(tailFrom, kTsScanBytes);
    const auto *tb = reinterpret_cast<const uint8_t *>(tail.constData());
    std::optional<int64_t> last;
    for (qsizetype at = 0; at + kTsPacket <= tail.size(); at += kTsPacket) {
        const TsPacket t = tsPacket(tb + at);
        if (t.pid == videoPid && t.start) {
            if (const std::optional<int64_t> pts = pesPts(t.payload, t.size))
                last = std::max(last.value_or(*pts), *pts);
        }
    }
    // The PTS clock runs at 90 kHz. For example, 900000 ticks between the first and last PTS give
    // 10000 ms. A last PTS not above the first leaves the duration at 0.
    if (first && last && *last > *first)
        probe.durationMs = (*last - *first) / 90;
}

} // namespace

CameraFileProbe probeCameraFile(ByteReader &file)
{
    CameraFileProbe probe;
    const QByteArray start = file.read(0, kTsPacket * 3);
    // Sync bytes at 0, 188 and 376 mean MPEG-TS. Otherwise the first box decides whether the file
    // is MP4.
    if (start.size() == kTsPacket * 3 && start[0] == 0x47 && start[kTsPacket] == 0x47 && start[2 * kTsPacket] == 0x47) {
        probeTs(file, probe);
    } else if (const std::vector<Box> top = mp4::topLevelBoxes(file); looksLikeMp4(top)) {
        probeMp4(file, top, probe);
    } else {
        probe.problem = file.size() == 0 ? u"the file is empty"_qs : u"not a video file this player knows"_qs;
        return probe;
    }
    // These checks run only when no problem is set yet, so a cut-off MP4 keeps its own message.
    if (probe.problem.isEmpty()) {
        if (probe.video == CameraFileProbe::Video::None)
            probe.problem = u"no camera picture in the file"_qs;
        else if (probe.video == CameraFileProbe::Video::Other)
            probe.problem = u"its pictures are in a format other than H.264 or H.265"_qs;
    }
    return probe;
}

CameraFileProbe probeCameraFile(const QString &path)
{
    QString error;
    std::unique_ptr<mp4::ByteReader> file = mp4::openFile(path, &error);
    // When the file cannot be opened, the open error is appended to the message and the container
    // stays Unknown.
    if (!file) {
        CameraFileProbe probe;
        probe.problem = u"cannot be opened: "_qs + error;
        return probe;
    }
    return probeCameraFile(*file);
}

} // namespace vexa
