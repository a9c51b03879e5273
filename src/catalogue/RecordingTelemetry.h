// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "telemetry/DriveEvents.h"
#include "telemetry/PacketSource.h"

#include <QString>

#include <memory>

namespace vexa::rec {
class ByteSource;
struct RecordingInfo;
}

// One way to a recording's telemetry, whatever its family: the player, the card index and the
// exports all read it here, so they cannot disagree.
namespace vexa {

struct RecordingTelemetry
{
    DriveTelemetry drive;  // the per-second arrays and every G sample
    int lengthSeconds = -1;
    QString form;          // what it was read from: "Vexa", or the other recorder's forms ("freeGPS", "NMEA, 3gf")
    QString problem;       // what could not be read while the rest was, said once
};

// A Vexa recording's packets (its trailer's reader, or an open graph's stream source) drained
// into its telemetry.
RecordingTelemetry vexaTelemetry(PacketSource &packets, int lengthSeconds);
// A Vexa recording's bytes: its header and trailer (a small part of the file). A length below 0
// takes camera 1's whole seconds. False, with why, when its header cannot be read.
bool vexaTelemetry(const std::shared_ptr<rec::ByteSource> &bytes, int lengthSeconds, RecordingTelemetry *out,
                   QString *error);
// The same once its header has been read.
RecordingTelemetry vexaTelemetry(const std::shared_ptr<rec::ByteSource> &bytes, const rec::RecordingInfo &info,
                                 int lengthSeconds);

// Another recorder's recording: every form inside camera 1's file and its sidecars, the one with
// the most fixes giving the positions. GPS times in UTC are put on the recorder's clock by its
// offset from UTC in minutes. A length below 0 takes camera 1's whole seconds. False, with why,
// when camera 1's file cannot be read at all.
bool footageTelemetry(const RecordingRecord &record, const QString &sourcePath, int lengthSeconds,
                      int recorderUtcOffsetMinutes, RecordingTelemetry *out, QString *error,
                      long long *bytesRead = nullptr);

} // namespace vexa
