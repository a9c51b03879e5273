// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ProgramSettings.h"
#include "telemetry/Telemetry.h"

#include <QString>

#include <cstdint>
#include <vector>

// Harsh moments of a drive found in a recording's telemetry: impacts from the G sensor, harsh
// braking and acceleration from the GPS speed.
namespace vexa {

enum class DriveEventKind
{
    Impact = 0,
    Braking = 1,
    Acceleration = 2
};

// "impact", "braking", "acceleration": the names the tool prints and the index stores.
QString driveEventKindName(DriveEventKind kind);
bool driveEventKindFromName(const QString &name, DriveEventKind *kind);

// Each kind's colour, "#rrggbb", shared by the G strip's marks and the drive map's pins.
const char *driveEventColour(DriveEventKind kind);

// Thresholds in the recorder's own units: the G sensor writes each axis as a raw byte 0-255.
struct DriveEventThresholds
{
    // Departure of the G magnitude sqrt(x^2 + y^2 + z^2) from the recording's resting level.
    double impact = settings::kDefaultEventImpact;
    // Speed change within one second, km/h (12 km/h in a second is about 0.34 g).
    int speedChangeKmh = settings::kDefaultEventSpeedChange;
    // The least G departure in the seconds of a speed change that confirms it, where that
    // recording has G samples at all.
    double confirm = settings::kDefaultEventConfirm;

    static DriveEventThresholds fromSettings(const ProgramSettings &s)
    {
        return {double(s.eventImpact), s.eventSpeedChange, double(s.eventConfirm)};
    }
};

struct DriveEvent
{
    int second = 0;
    DriveEventKind kind = DriveEventKind::Impact;
    double strength = 0; // impact: G departure in raw units; braking/acceleration: km/h in a second
    GeoPosition place;   // invalid (0, 0) without a fix near that second

    bool operator==(const DriveEvent &) const = default;
};

// One G-sensor sample as the recorder wrote it, about ten a second.
struct GSample
{
    unsigned ms = 0;
    uint8_t x = 0, y = 0, z = 0;
};

// What event detection reads from a recording: the per-second arrays and every G sample.
struct DriveTelemetry
{
    TelemetryData perSecond;
    std::vector<GSample> samples;
};

// Feeds the per-second arrays and keeps every G sample (the arrays keep only a second's first).
class DriveTelemetryBuilder
{
public:
    explicit DriveTelemetryBuilder(int length);
    void addPacket(const unsigned char *packet, int length, unsigned timestampMs);
    DriveTelemetry finish();

private:
    TelemetryBuilder m_builder;
    std::vector<GSample> m_samples;
    int m_length;
};

// loadTelemetry's drain, keeping every G sample too.
DriveTelemetry loadDriveTelemetry(PacketSource &source, int length);

// Detections of one kind within this many seconds of each other are one event.
inline constexpr int kEventMergeSeconds = 3;

// The events of one recording in time order. An event recording (the recorder's own kind
// EVENT) always holds an impact: at its largest G departure when nothing passed the threshold.
std::vector<DriveEvent> findDriveEvents(const DriveTelemetry &telemetry, bool eventRecording,
                                        const DriveEventThresholds &thresholds = {});

// The G magnitude of a sample and the median over all samples (the resting level).
double gMagnitude(const GSample &sample);
double restingLevel(const std::vector<GSample> &samples);

} // namespace vexa
