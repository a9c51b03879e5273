// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/Mp4Boxes.h"

#include <QString>

#include <cstdint>
#include <vector>

// The tracks of an MP4/MOV file and where each of their samples lies, from the sample tables
// alone: how the telemetry of a metadata, text or video track is found without a scan of mdat.
namespace vexa::mp4 {

struct Track
{
    uint32_t id = 0;
    uint32_t handler = 0;     // hdlr handler type: vide, soun, meta, text, sbtl
    uint32_t sampleEntry = 0; // the first sample description's fourcc: avc1, hvc1, gpmd, text, tx3g
    uint32_t timescale = 0;   // mdhd units a second
    Box trak;
    Box stbl;
    Box stsd;
};

struct Sample
{
    int64_t offset = 0;
    uint32_t size = 0;
    uint32_t durationMs = 0;
    int64_t timeMs = 0; // presentation time: decode time plus the composition offset
};

// Every trak of moov with a readable mdia (handler, timescale and sample description).
std::vector<Track> readTracks(ByteReader &file);

// The samples of a track in decode order. Reading stops at the first table that contradicts the
// others or points outside the file; what came before is kept and `problem` says why. The count
// is bounded by the tables' own sizes and by the file's bytes, never by a number in the file.
struct SampleTable
{
    std::vector<Sample> samples;
    QString problem;
};
SampleTable readSamples(ByteReader &file, const Track &track);

// The first sample description's bytes after its 8-byte header (e.g. avcC or hvcC inside).
QByteArray sampleEntryBytes(ByteReader &file, const Track &track, int64_t limit = 4096);

} // namespace vexa::mp4
