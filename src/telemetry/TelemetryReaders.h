// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/TelemetryTrack.h"

// One reader per telemetry form. Each finds its data through the boxes and sample tables, reads
// only what it needs, stops at damage keeping what came before, and allocates no more than the
// file holds.
namespace vexa {

// moov/`gps ` lists `free` atoms in mdat that start "freeGPS ": the common chipset's form, in its
// classic layout (time at 0x30) and the variant with three G values (fields from 0x10).
class FreeGpsReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("freeGPS"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

// A top-level `free` box of sub-boxes: `sttm` (start, ms on the recorder's clock), `gps ` ([ms]
// prefixed NMEA lines) and `3gf ` (G records, as the .3gf sidecar).
class FreeBoxReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("free box"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

// The action camera's metadata track (handler meta, sample entry gpmd): KLV with GPS5, GPS9,
// a drone's GLPI (its time on the SYST clock) and ACCL in DEVC > STRM. A track without any
// position says so in the track's notice.
class GpmdReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("gpmd"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

// A timed text track whose samples (u16 length + text) are NMEA sentences.
class NmeaTrackReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("NMEA text track"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

// The car maker's per-frame H.264/H.265 SEI user data holding a protobuf message. Every frame
// costs a read at its own place in the file; `firstOfSecond` reads only the first frame of each
// second (what the per-second arrays and a route need), for indexing many files from a cold disk.
class SeiReader final : public TelemetryReader
{
public:
    explicit SeiReader(bool firstOfSecond = false) : m_firstOfSecond(firstOfSecond) {}
    QString form() const override { return QStringLiteral("SEI"); }
    TelemetryTrack read(mp4::ByteReader &file) override;

private:
    bool m_firstOfSecond;
};

// Sidecars: NMEA 0183 text (.nmea, .gps with [ms] prefixes, .txt), GPX 1.0/1.1 and .3gf G records.
class NmeaFileReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("NMEA"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

class GpxReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("GPX"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

class GSensorFileReader final : public TelemetryReader
{
public:
    QString form() const override { return QStringLiteral("3gf"); }
    TelemetryTrack read(mp4::ByteReader &file) override;
};

} // namespace vexa
