// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/DriveEvents.h"

#include <algorithm>
#include <cmath>

namespace vexa {
namespace {

constexpr int kPlaceSearchSeconds = 3; // an event without a fix of its own takes the nearest one

// One second flagged by a threshold, with the strength that picks which second of a merged run
// stands for the event.
struct Detection
{
    int second = 0;
    double strength = 0;
};

// Searches outward from the second, trying the earlier side before the later one at each distance.
// With fixes only at 8 and 12, an event at 10 gets the fix from 8. It returns an invalid default
// position when no fix lies within kPlaceSearchSeconds.
GeoPosition placeAt(const TelemetryData &data, int second)
{
    for (int d = 0; d <= kPlaceSearchSeconds; ++d) {
        for (const int s : {second - d, second + d}) {
            // isSecondValid is checked before indexing, so seconds before the start or past the
            // end are skipped.
            if (data.isSecondValid(s) && data.positions[size_t(s)].isValid())
                return data.positions[size_t(s)];
        }
    }
    return {};
}

// Detections in time order become events: a run whose neighbours are at most
// kEventMergeSeconds apart is one event at its strongest detection.
void mergeInto(std::vector<Detection> detections, DriveEventKind kind, const TelemetryData &data,
               std::vector<DriveEvent> &events)
{
    // The sort is stable, so detections in the same second keep their input order; with the strict
    // comparison below, the earliest of equally strong detections stays the strongest.
    std::stable_sort(detections.begin(), detections.end(),
                     [](const Detection &a, const Detection &b) { return a.second < b.second; });
    size_t i = 0;
    while (i < detections.size()) {
        Detection strongest = detections[i];
        size_t j = i + 1;
        // Each detection is compared with the one before it, not with the run's first, so a chain
        // can span more than kEventMergeSeconds. With seconds 1, 3, 6, 10 and a gap of 3, 1 to 6
        // is one event (gaps 2 and 3), and 10 starts a new one.
        while (j < detections.size() && detections[j].second - detections[j - 1].second <= kEventMergeSeconds) {
            if (detections[j].strength > strongest.strength)
                strongest = detections[j];
            ++j;
        }
        // The event's second and strength both come from the strongest detection, and its place is
        // the fix nearest that second.
        events.push_back({strongest.second, kind, strongest.strength, placeAt(data, strongest.second)});
        i = j;
    }
}

} // namespace

QString driveEventKindName(DriveEventKind kind)
{
    switch (kind) {
    case DriveEventKind::Impact:
        return QStringLiteral("impact");
    case DriveEventKind::Braking:
        return QStringLiteral("braking");
    case DriveEventKind::Acceleration:
        return QStringLiteral("acceleration");
    }
    // This is reached only by a value outside the three enumerators, which gets an empty name.
    return {};
}

const char *driveEventColour(DriveEventKind kind)
{
    switch (kind) {
    case DriveEventKind::Impact:
        return "#ffc400"; // amber: apart from the G curve's red and the speed's green
    case DriveEventKind::Braking:
        return "#ff5ad2";
    case DriveEventKind::Acceleration:
        return "#36c8ff";
    }
    // A value outside the enumerators falls back to white.
    return "#ffffff";
}

// Matches exactly against driveEventKindName with QString equality, which is case-sensitive. On no
// match it returns false and leaves *kind untouched.
bool driveEventKindFromName(const QString &name, DriveEventKind *kind)
{
    for (const DriveEventKind k : {DriveEventKind::Impact, DriveEventKind::Braking, DriveEventKind::Acceleration}) {
        if (driveEventKindName(k) == name) {
            *kind = k;
            return true;
        }
    }
    return false;
}

DriveTelemetryBuilder::DriveTelemetryBuilder(int length) : m_builder(length), m_length(length) {}

void DriveTelemetryBuilder::addPacket(const unsigned char *packet, int length, unsigned timestampMs)
{
    m_builder.addPacket(packet, length, timestampMs);
    // Every packet goes to the per-second builder. A packet starting with 'M' that is at least 7
    // bytes long also adds a G sample, with bytes 4, 5 and 6 as x, y and z.
    if (length >= 7 && packet[0] == 'M')
        m_samples.push_back({timestampMs, packet[4], packet[5], packet[6]});
}

DriveTelemetry DriveTelemetryBuilder::finish()
{
    // The samples are moved out, so finish is meant to be called once. The stable sort orders them
    // by time and keeps arrival order for equal timestamps.
    DriveTelemetry t{m_builder.finish(), std::move(m_samples)};
    std::stable_sort(t.samples.begin(), t.samples.end(),
                     [](const GSample &a, const GSample &b) { return a.ms < b.ms; });
    return t;
}

DriveTelemetry loadDriveTelemetry(PacketSource &source, int length)
{
    DriveTelemetryBuilder builder(length);
    drainPackets(source, length,
                 [&builder](const unsigned char *packet, int n, unsigned ms) { builder.addPacket(packet, n, ms); });
    return builder.finish();
}

double gMagnitude(const GSample &sample)
{
    // Example: the axes (3, 4, 0) give a magnitude of 5.
    return std::sqrt(double(sample.x) * sample.x + double(sample.y) * sample.y + double(sample.z) * sample.z);
}

double restingLevel(const std::vector<GSample> &samples)
{
    if (samples.empty())
        return 0;
    std::vector<double> magnitudes;
    magnitudes.reserve(samples.size());
    for (const GSample &s : samples)
        magnitudes.push_back(gMagnitude(s));
    // For an even count this takes the upper middle value: the magnitudes {1, 2, 3, 4} give mid 2,
    // so the level is 3. nth_element only partially orders the copy, which is enough to place that
    // element.
    const size_t mid = magnitudes.size() / 2;
    std::nth_element(magnitudes.begin(), magnitudes.begin() + std::ptrdiff_t(mid), magnitudes.end());
    return magnitudes[mid];
}

std::vector<DriveEvent> findDriveEvents(const DriveTelemetry &telemetry, bool eventRecording,
                                        const DriveEventThresholds &thresholds)
{
    const TelemetryData &data = telemetry.perSecond;
    const double resting = restingLevel(telemetry.samples);
    // The departure is absolute, so a magnitude below the resting level counts as strongly as one
    // the same distance above it.
    const auto departure = [&](const GSample &s) { return std::abs(gMagnitude(s) - resting); };
    // Samples past the recording's last second belong to no second the player shows.
    const auto inRecording = [&](const GSample &s) {
        // A negative length turns the filter off. A sample in the second equal to length still
        // passes.
        return data.length < 0 || int(s.ms / 1000) <= std::max(data.length, 0);
    };

    std::vector<Detection> impacts;
    // A strength of -1 lets any real departure, which is at least 0, replace it. A second of -1
    // marks that no sample was seen.
    Detection largest{-1, -1};
    for (const GSample &s : telemetry.samples) {
        if (!inRecording(s))
            continue;
        const Detection d{int(s.ms / 1000), departure(s)};
        if (d.strength > thresholds.impact)
            impacts.push_back(d);
        if (d.strength > largest.strength)
            largest = d;
    }
    // When nothing passed the threshold, an event recording still gets its one largest departure
    // as an impact.
    if (eventRecording && impacts.empty() && largest.second >= 0)
        impacts.push_back(largest);

    // The largest G departure of each second, for confirming speed changes.
    std::vector<double> secondDeparture(data.speeds.size(), 0);
    for (const GSample &s : telemetry.samples) {
        const size_t second = s.ms / 1000;
        // Samples past the end of the per-second arrays have no second to confirm and are dropped.
        if (second < secondDeparture.size())
            secondDeparture[second] = std::max(secondDeparture[second], departure(s));
    }
    // A recording without G samples cannot confirm speed changes, so they are accepted on speed
    // alone.
    const bool haveG = !telemetry.samples.empty();

    std::vector<Detection> braking;
    std::vector<Detection> acceleration;
    for (size_t s = 1; s < data.speeds.size(); ++s) {
        // Both ends need a fix: a lost fix reads as speed 0 and is no stop.
        if (!data.positions[s].isValid() || !data.positions[s - 1].isValid())
            continue;
        // Example: 50 then 35 km/h gives a change of -15. Against a threshold of 12 this is
        // braking with strength 15.
        const int change = data.speeds[s] - data.speeds[s - 1];
        if (std::abs(change) <= thresholds.speedChangeKmh)
            continue;
        // A G departure in either of the two seconds confirms the change.
        if (haveG && std::max(secondDeparture[s], secondDeparture[s - 1]) < thresholds.confirm)
            continue;
        (change < 0 ? braking : acceleration).push_back({int(s), double(std::abs(change))});
    }

    std::vector<DriveEvent> events;
    // Each kind is merged on its own, so an impact and a braking event in the same second both
    // survive. The final stable sort keeps them in the order impact, braking, acceleration.
    mergeInto(std::move(impacts), DriveEventKind::Impact, data, events);
    mergeInto(std::move(braking), DriveEventKind::Braking, data, events);
    mergeInto(std::move(acceleration), DriveEventKind::Acceleration, data, events);
    std::stable_sort(events.begin(), events.end(),
                     [](const DriveEvent &a, const DriveEvent &b) { return a.second < b.second; });
    return events;
}

} // namespace vexa
