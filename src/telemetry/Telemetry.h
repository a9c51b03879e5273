// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/PacketSource.h"

#include <QByteArray>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace vexa {

struct GeoPosition
{
    double latitude = 0;
    double longitude = 0;
    // Set for positions of other recorders' files, which may lie in any hemisphere.
    bool anyHemisphere = false;
    // The Vexa recorder's positions: both coordinates above 10, the only ones the maps move to.
    // Others: any real position but 0, 0.
    bool isValid() const
    {
        if (!anyHemisphere)
            return latitude > 10 && longitude > 10;
        return std::abs(latitude) <= 90 && std::abs(longitude) <= 180 && !(latitude == 0 && longitude == 0);
    }
};

// Per-second telemetry of one recording: every array has L + 1 entries, or none at all when
// the recording has no length.
struct TelemetryData
{
    static constexpr int kMaxMagnitude = 32;

    int length = -1; // L, whole seconds
    std::vector<std::array<int, 3>> gsensor;
    std::vector<int> gMagnitude;
    std::vector<GeoPosition> positions;
    std::vector<int> speeds; // km/h
    double distanceMetres = 0;
    int averageSpeed = 0;
    int maximumSpeed = 0;

    bool hasArrays() const { return !speeds.empty(); }
    bool isSecondValid(int s) const { return s >= 0 && size_t(s) < speeds.size(); }
};

// Drains every packet of the source into per-second arrays for a recording of L seconds.
// Results other than "one packet" and "no more" are asked again, but only so often in a row;
// a source that never ends is cut off after a generous number of packets.
TelemetryData loadTelemetry(PacketSource &source, int length);

// The drain behind loadTelemetry: every packet (NUL added), with its timestamp in ms, to `take`.
void drainPackets(PacketSource &source, int length,
                  const std::function<void(const unsigned char *packet, int length, unsigned timestampMs)> &take);

// Applies one packet (as delivered, NUL added) to the data; exposed for tests and tools.
class TelemetryBuilder
{
public:
    explicit TelemetryBuilder(int length);
    void addPacket(const unsigned char *packet, int length, unsigned timestampMs);
    TelemetryData finish();

private:
    void addSample(int s, int x, int y, int z);
    void addFix(int s, const QByteArray &text);

    TelemetryData m_data;
    int m_lastM = -1;
    int m_lastG = -1;
    GeoPosition m_previous;
    long long m_speedSum = 0;
    int m_speedCount = 0;
};

// Metres between two positions on the ellipsoid: the inverse formula evaluated once, as the
// recorder's software computes trip distances.
double ellipsoidDistance(double lat1, double lon1, double lat2, double lon2);
// The same formula for positions in any hemisphere: only equal positions give 0 (the recorder's
// version also gives 0 for any end south of 1 and west of 1 degree).
double ellipsoidDistanceAnyHemisphere(double lat1, double lon1, double lat2, double lon2);

// Pixel offset of every second on the position slider of width W.
struct SeekBarTable
{
    std::vector<int> entries; // L + 1 entries, or 101 when L < 1
    float step = 0;           // pixels per second
    int length = 0;           // L, or 0 when L < 1
    int entry(int s) const { return s >= 0 && size_t(s) < entries.size() ? entries[size_t(s)] : 0; }
};
SeekBarTable buildSeekBarTable(int length, int width = 715);

} // namespace vexa
