// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/NalUnits.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The car maker's per-frame SEI: user data (payload type 5) of 0x42 bytes, 0x69, then a protobuf
// message. Parsed by a small protobuf reader of our own: five fields, and every length checked
// against what is left.
namespace vexa {

struct SeiTelemetry
{
    std::optional<float> speedMps;                       // field 4
    std::optional<double> latitude, longitude, heading;  // fields 11-13
    std::optional<double> accelX, accelY, accelZ;        // fields 14-16, m/s^2
};

enum class SeiResult
{
    None,    // no such message in this NAL
    Found,
    Damaged  // a length or a field type that runs past the data: `why` says which
};

// The NAL's bytes after its header (1 byte H.264, 2 bytes HEVC), emulation bytes still in.
SeiResult parseSeiNal(const QByteArray &rbspWithEmulation, SeiTelemetry *out, QString *why);


// The protobuf message alone (after 0x42... 0x69).
SeiResult parseSeiProtobuf(const QByteArray &message, SeiTelemetry *out, QString *why);

} // namespace vexa
