// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Telemetry given as text, one packet per line in time order:
//   <ms> M <x> <y> <z>     a G-sensor sample, each value 0 to 255
//   <ms> <K> <text>        a packet of kind K followed by text verbatim ('G': a GPS sentence)
// Blank lines and lines starting with '#' are skipped.

#include "streamsource/RecordingFormat.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace vexa::recorder {

bool parseTelemetryText(const QByteArray &text, std::vector<rec::TelemetryPacket> &packets, QString *error);
bool readTelemetryFile(const QString &path, std::vector<rec::TelemetryPacket> &packets, QString *error);

// The same text for packets (kinds other than M written verbatim).
QByteArray formatTelemetryText(const std::vector<rec::TelemetryPacket> &packets);

} // namespace vexa::recorder
