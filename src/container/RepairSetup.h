// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/Mp4Boxes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What a healthy recording of a camera tells about the camera's media data: how its pictures'
// NAL units are framed and what its sound frames look like. A cut file of the same camera has
// the same set-up but no index of its own.
namespace vexa::mp4 {

enum class VideoCodec { H264, H265 };

// How the media data is walked: the part of the set-up the scanner needs (and the fuzz target
// makes up).
struct ScanSetup
{
    VideoCodec codec = VideoCodec::H264;
    int nalLengthSize = 4;
    // A NAL unit longer than this is damage (a few times the reference's largest picture).
    uint32_t maxNalBytes = 8 << 20;
    // The picture parameter set ids the reference's pictures use; a slice naming another is not one.
    std::vector<uint32_t> ppsIds;

    // AAC raw frames between the pictures; off when the reference has no AAC sound.
    bool sound = false;
    std::array<bool, 256> soundFirstBytes{}; // first bytes of the reference's frames
    uint32_t soundMinBytes = 0;
    uint32_t soundMaxBytes = 0;
    uint32_t soundTypicalBytes = 0;
    int aacChannels = 0;     // from the decoder config; 0 unknown
    int aacMaxLongBands = 51; // scale factor bands of a long window at the sample rate
};

// A trak of the reference as it is, to be given new sample tables.
struct ReferenceTrack
{
    QByteArray trak; // the whole box
    uint32_t timescale = 0;
    uint32_t sampleDuration = 0; // the most common stts delta
    bool hasCompositionOffsets = false;
};

struct RepairSetup
{
    ScanSetup scan;
    int width = 0;
    int height = 0;
    // In-band parameter sets of the reference (raw NAL units); a cut file carrying its own must
    // carry these.
    std::vector<QByteArray> parameterSets;
    QByteArray ftyp;
    QByteArray mvhd;
    ReferenceTrack video;
    std::optional<ReferenceTrack> sound;
};

// The set-up of a healthy H.264/H.265 MP4/MOV recording; null with the reason when it has none
// (no index, no such pictures, no avcC/hvcC).
std::optional<RepairSetup> readRepairSetup(ByteReader &reference, QString *problem = nullptr);

} // namespace vexa::mp4
