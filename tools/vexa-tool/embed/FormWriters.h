// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "FixtureRoute.h"
#include "Mp4Assembler.h"

#include <QStringList>

// Each telemetry form written from a fixture route, following its published layout: as the
// boxes and tracks of an MP4, or as a sidecar file's bytes.
namespace vexa::embed {

// Damage for the readers' bad-input tests, placed at about the middle of the data.
enum class Damage
{
    None,
    BlockOutside,  // freeGPS: an index entry pointing past the file's end
    KlvPastSample, // gpmd: a KLV whose size runs past its sample
    Repeat65535,   // gpmd: a repeat count of 65,535
    NoChecksum,    // NMEA (text track, free box, sidecars): a line without its checksum
    ProtobufLength, // SEI: a field whose length is far larger than its message
    // As real cards and logs have them (not damage to the data, but to its order or form):
    StrayBytes,    // NMEA sidecars: stray bytes before the first moment's RMC line (before its [ms])
    OutOfOrder,    // NMEA sidecars: sentences of neighbouring moments interleaved, some moments swapped
    NewestFirst,   // NMEA and GPX sidecars: the newest moment first
    NoPosition     // gpmd: the metadata track without its position stream
};
QStringList damageNames();
bool damageFromName(const QString &name, Damage *damage);

QStringList embeddedFormNames(); // freegps freegps-g freebox gpmd glpi nmea-track sei none
QStringList sidecarFormNames();  // nmea gps gps-gga gpx10 gpx11 3gf

// The route options a form needs (fix and G rates).
void adaptRoute(const QString &form, double fps, RouteOptions *options);

bool embeddedAdditions(const QString &form, const FixtureRoute &route, Damage damage, double fps, bool hevc,
                       Additions *out, QString *error);
bool sidecarBytes(const QString &form, const FixtureRoute &route, Damage damage, QByteArray *out, QString *error);

} // namespace vexa::embed
