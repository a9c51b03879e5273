// SPDX-License-Identifier: GPL-3.0-or-later
#include "Mp4Assembler.h"

#include "container/Mp4Tracks.h"

#include <QFile>
#include <QSaveFile>

#include <gst/gst.h>

namespace vexa::embed {
namespace {

using mp4::fourcc;

// Box types whose payload is nothing but child boxes; rewritten() descends only into these and
// copies every other box byte for byte, so a box not listed here is never rebuilt even if sample
// tables sit inside it.
const uint32_t kContainers[] = {fourcc("moov"), fourcc("trak"), fourcc("mdia"), fourcc("minf"), fourcc("stbl"),
                                fourcc("edts"), fourcc("dinf")};

bool isContainer(uint32_t type)
{
    return std::find(std::begin(kContainers), std::end(kContainers), type) != std::end(kContainers);
}

// The 32-bit size counts the 8-byte header (size plus fourcc) as well as the payload, so an empty
// payload gives size 8; there is no 64-bit size form here, so a payload must stay under 4 GiB.
QByteArray rawBox(uint32_t type, const QByteArray &payload)
{
    return u32(uint32_t(payload.size() + 8)) + u32(type) + payload;
}

// Where each sample of one track sits in the output file, as two parallel vectors indexed by
// sample number.
struct Placed
{
    std::vector<int64_t> offsets;
    std::vector<uint32_t> sizes;
};

// The loop indexes offsets by the length of sizes, so both vectors must be the same length.
// Offsets are cut to 32 bits for stco, which holds only while the whole output stays below 4 GiB.
// In stsz a leading sample size of 0 means every sample's size follows in the list.
QByteArray sampleTables(const Placed &p)
{
    QByteArray stsz = u32(0) + u32(uint32_t(p.sizes.size()));
    QByteArray stco = u32(uint32_t(p.offsets.size()));
    for (size_t i = 0; i < p.sizes.size(); ++i) {
        stsz += u32(p.sizes[i]);
        stco += u32(uint32_t(p.offsets[i]));
    }
    // One sample a chunk: every sample where it was placed.
    return fullBox("stsc", 0, 0, u32(1) + u32(1) + u32(1) + u32(1)) + fullBox("stsz", 0, 0, stsz) +
           fullBox("stco", 0, 0, stco);
}

// The box at [box.start, box.end) with its sample tables replaced (containers rebuilt on the way).
QByteArray rewritten(mp4::ByteReader &file, const mp4::Box &b, const Placed &placed)
{
    // A non-container box is returned whole, header included, exactly as it lies in the input.
    if (!isContainer(b.type))
        return file.read(b.start, b.size);
    QByteArray payload;
    // The old chunk and size tables describe the input's mdat and are dropped. All other children,
    // such as stsd, stts and stss, are kept, so the frame callback may change sample sizes but
    // never their count or order.
    for (const mp4::Box &child : mp4::childBoxes(file, b)) {
        if (child.type == fourcc("stsz") || child.type == fourcc("stco") || child.type == fourcc("co64") ||
            child.type == fourcc("stsc"))
            continue;
        payload += rewritten(file, child, placed);
    }
    // The new tables go after the kept children of stbl. Every stbl inside the box gets the same
    // placement, so this is only called on one track's trak.
    if (b.type == fourcc("stbl"))
        payload += sampleTables(placed);
    // The size is recomputed because the payload's length has changed.
    return rawBox(b.type, payload);
}

// Builds a whole trak for an added track. units is the track's length in its own timescale, and
// stts gets one entry of count 1 per sample, with no merging of equal durations. tkhd wants the
// length in movie units: three samples of 1000 at timescale 1000 in a movie of timescale 600 give
// 3000 units and 1800 movie units, and the division truncates. tkhd has flags 3 (enabled, in
// movie), zero width and height, and the identity matrix in 16.16 and 2.30 fixed point. dref's one
// url entry has flag 1, meaning the samples are in this same file. hdlr is only well formed when
// handler is four bytes.
QByteArray extraTrak(const ExtraTrack &t, uint32_t id, const Placed &placed, uint32_t movieTimescale)
{
    uint64_t units = 0;
    QByteArray stts = u32(uint32_t(t.durations.size()));
    for (const uint32_t d : t.durations) {
        stts += u32(1) + u32(d);
        units += d;
    }
    const uint64_t movieUnits = units * movieTimescale / t.timescale;
    const QByteArray matrix = u32(0x10000) + u32(0) + u32(0) + u32(0) + u32(0x10000) + u32(0) + u32(0) + u32(0) +
                              u32(0x40000000);
    const QByteArray tkhd = fullBox("tkhd", 0, 3,
                                    u32(0) + u32(0) + u32(id) + u32(0) + u32(uint32_t(movieUnits)) + u64(0) + u16(0) +
                                        u16(0) + u16(0) + u16(0) + matrix + u32(0) + u32(0));
    const QByteArray mdhd =
        fullBox("mdhd", 0, 0, u32(0) + u32(0) + u32(t.timescale) + u32(uint32_t(units)) + u16(0x55c4) + u16(0));
    const QByteArray hdlr = fullBox("hdlr", 0, 0, u32(0) + t.handler + u32(0) + u32(0) + u32(0) + QByteArray(1, '\0'));
    const QByteArray dinf = box("dinf", fullBox("dref", 0, 0, u32(1) + fullBox("url ", 0, 1, {})));
    const QByteArray stbl = box("stbl", fullBox("stsd", 0, 0, u32(1) + t.sampleEntry) + fullBox("stts", 0, 0, stts) +
                                            sampleTables(placed));
    return box("trak", tkhd + box("mdia", mdhd + hdlr + box("minf", t.mediaHeader + dinf + stbl)));
}

// Blocks with no timeout until the pipeline posts end-of-stream or an error, and returns true only
// on end-of-stream. A pipeline built with a parse error set still counts as a failure. The
// pipeline is set to NULL before its last reference goes so its streaming threads stop first.
bool runPipeline(const QString &description, QString *error)
{
    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    if (!pipeline || parseError) {
        *error = parseError ? QString::fromUtf8(parseError->message) : u"cannot build the encoder"_qs;
        if (parseError)
            g_error_free(parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return false;
    }
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
    if (msg && !ok) {
        GError *e = nullptr;
        gst_message_parse_error(msg, &e, nullptr);
        *error = e ? QString::fromUtf8(e->message) : u"the encoder failed"_qs;
        if (e)
            g_error_free(e);
    }
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok;
}

} // namespace

// Big-endian, low 16 bits only: 0x1234 gives bytes 0x12, 0x34, and higher bits are dropped.
QByteArray u16(unsigned v)
{
    const char bytes[2] = {char(v >> 8 & 0xff), char(v & 0xff)};
    return QByteArray(bytes, 2);
}

// Big-endian, high half first.
QByteArray u32(uint32_t v)
{
    return u16(v >> 16) + u16(v & 0xffff);
}

QByteArray u64(uint64_t v)
{
    return u32(uint32_t(v >> 32)) + u32(uint32_t(v));
}

QByteArray box(const char (&type)[5], const QByteArray &payload)
{
    return rawBox(fourcc(type), payload);
}

// The version takes the top byte and the flags the low 24 bits: version 1 with flags 3 gives the
// word 0x01000003.
QByteArray fullBox(const char (&type)[5], int version, uint32_t flags, const QByteArray &payload)
{
    return box(type, u32(uint32_t(version) << 24 | (flags & 0xffffff)) + payload);
}

// The frame count is rounded, so 5 s at 15 fps gives 75 frames. Both encoders run without
// B-frames, and the key-frame interval equals fps, giving one key frame a second. Requiring avc or
// hvc1 stream format makes the muxer store length-prefixed NALs with their configuration in the
// sample entry, which is what assembleMp4 reads.
bool encodeVideo(const VideoOptions &o, const QString &path, QString *error)
{
    const int frames = int(o.seconds * o.fps + 0.5);
    const QString encoder =
        o.codec == u"h265"
            ? u"x265enc speed-preset=ultrafast key-int-max=%1 bitrate=%2 option-string=bframes=0 ! h265parse ! video/x-h265,stream-format=hvc1"_qs
            : u"x264enc speed-preset=ultrafast bframes=0 key-int-max=%1 bitrate=%2 threads=2 ! h264parse ! "
              "video/x-h264,stream-format=avc"_qs;
    // A busy picture at a recorder's bit rate; a plain one small and quick for tests.
    const int kbps = o.busy ? 12000 : 300;
    const QString description =
        u"videotestsrc num-buffers=%1 pattern=%2 ! video/x-raw,format=I420,width=%3,height=%4,framerate=%5/1 ! "_qs
            .arg(frames)
            .arg(o.busy ? u"snow"_qs : u"ball"_qs)
            .arg(o.size.width())
            .arg(o.size.height())
            .arg(o.fps) +
        encoder.arg(o.fps).arg(kbps) + u" ! mp4mux ! filesink location=\"%1\""_qs.arg(path);
    return runPipeline(description, error);
}

// The output is laid out as ftyp, the extra top-level boxes, one mdat holding every sample, and
// moov last. The new moov keeps mvhd and the other non-track children, and adds the rebuilt video
// trak and one new trak per extra track.
bool assembleMp4(const QString &videoPath, const Additions &add, const QString &out, QString *error)
{
    std::unique_ptr<mp4::ByteReader> file = mp4::openFile(videoPath, error);
    if (!file)
        return false;
    const std::optional<mp4::Box> ftyp = mp4::findBox(*file, {fourcc("ftyp")});
    const std::optional<mp4::Box> moov = mp4::findBox(*file, {fourcc("moov")});
    const std::vector<mp4::Track> tracks = mp4::readTracks(*file);
    const auto video = std::find_if(tracks.begin(), tracks.end(),
                                    [](const mp4::Track &t) { return t.handler == fourcc("vide"); });
    if (!ftyp || !moov || video == tracks.end()) {
        *error = u"the encoder wrote no video track"_qs;
        return false;
    }
    const mp4::SampleTable table = mp4::readSamples(*file, *video);
    const QByteArray entry = mp4::sampleEntryBytes(*file, *video);
    // The config box is found by searching the sample entry for its fourcc, so config points at
    // the fourcc and config + 4 at its payload. The NAL length size is the low two bits of payload
    // byte 4 in avcC or byte 21 in hvcC, plus one, so 0xff gives 4. If no config is found, it
    // falls back to 4.
    const qsizetype config = entry.indexOf(add.hevc ? "hvcC" : "avcC");
    const int lengthSize = config < 0 ? 4 : (uint8_t(entry[config + 4 + (add.hevc ? 21 : 4)]) & 3) + 1;

    QByteArray head = file->read(ftyp->start, ftyp->size) + add.topLevel;
    QByteArray data;
    // Adds 8 for the mdat header written after head, so sample offsets point into mdat's payload:
    // a 32-byte head puts the first sample at 40.
    const int64_t dataStart = head.size() + 8;
    Placed videoPlaced;
    // Offsets are taken after the frame callback has run, so frames that grow or shrink still line
    // up end to end.
    for (size_t i = 0; i < table.samples.size(); ++i) {
        QByteArray frame = file->read(table.samples[i].offset, table.samples[i].size);
        if (add.frame)
            frame = add.frame(frame, int(i), lengthSize);
        videoPlaced.offsets.push_back(dataStart + data.size());
        videoPlaced.sizes.push_back(uint32_t(frame.size()));
        data += frame;
    }
    // Each extra track's samples follow the video's in mdat, one track after another, each track
    // in one contiguous run.
    std::vector<Placed> extraPlaced;
    for (const ExtraTrack &t : add.tracks) {
        Placed p;
        for (const QByteArray &s : t.samples) {
            p.offsets.push_back(dataStart + data.size());
            p.sizes.push_back(uint32_t(s.size()));
            data += s;
        }
        extraPlaced.push_back(p);
    }
    // A count follows the leading word, then one pair of offset and size per block. The blocks are
    // placed in mdat after every track's samples.
    QByteArray gpsIndex = u32(0x101) + u32(uint32_t(add.gpsBlocks.size()));
    for (const QByteArray &block : add.gpsBlocks) {
        if (block.isEmpty()) { // damage: an entry that points past the file's end
            gpsIndex += u32(0x7fffff00) + u32(0x100);
            continue;
        }
        gpsIndex += u32(uint32_t(dataStart + data.size())) + u32(uint32_t(block.size()));
        data += block;
    }

    // These defaults stand only if moov has no mvhd.
    uint32_t movieTimescale = 1000;
    uint32_t nextId = 1;
    QByteArray moovPayload;
    for (const mp4::Box &child : mp4::childBoxes(*file, *moov)) {
        if (child.type == fourcc("mvhd")) {
            const QByteArray mvhd = file->read(child.start, child.size);
            // mvhd[8] is the version byte. The timescale follows the 4 bytes of version and flags
            // and the two times, 8 bytes in version 0 or 16 in version 1. next_track_ID is the
            // last field: with 2 there and two extra tracks, the new traks get ids 2 and 3 and the
            // field becomes 4.
            movieTimescale = mp4::be32(mvhd, 8 + 4 + (mvhd[8] == 1 ? 16 : 8));
            nextId = mp4::be32(mvhd, int(mvhd.size()) - 4);
            moovPayload += mvhd.left(mvhd.size() - 4) + u32(nextId + uint32_t(add.tracks.size()));
            // The chipset writes its index first in moov, before any track.
            if (!add.gpsBlocks.empty())
                moovPayload += box("gps ", gpsIndex);
        } else if (child.type == fourcc("trak") && child.start == video->trak.start) {
            // Only the video trak is kept, with its tables rebuilt. Every other trak falls through
            // both branches and is left out.
            moovPayload += rewritten(*file, child, videoPlaced);
        } else if (child.type != fourcc("trak")) {
            // Any other moov child, such as udta, is copied unchanged.
            moovPayload += file->read(child.start, child.size);
        }
    }
    for (size_t i = 0; i < add.tracks.size(); ++i)
        moovPayload += extraTrak(add.tracks[i], nextId + uint32_t(i), extraPlaced[i], movieTimescale);

    // QSaveFile writes to a temporary file and replaces out only on commit, so any failure leaves
    // an existing out untouched.
    QSaveFile f(out);
    if (!f.open(QIODevice::WriteOnly)) {
        *error = f.errorString();
        return false;
    }
    f.write(head);
    // mdat's 32-bit size counts its own 8-byte header, matching the 8 added into dataStart.
    f.write(u32(uint32_t(data.size() + 8)) + "mdat");
    f.write(data);
    // moov comes after mdat, so its final size, known only now, cannot shift any sample offset
    // already written into its tables.
    f.write(box("moov", moovPayload));
    if (!f.commit()) {
        *error = f.errorString();
        return false;
    }
    return true;
}

} // namespace vexa::embed
