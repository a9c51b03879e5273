// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TrackSeconds.h"

#include "telemetry/TelemetryUnits.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa {
namespace {

constexpr int kMsPerMinute = 60000;
// Further from the start than three centuries is no time of this recording (and keeps every
// sum below from overflowing).
constexpr int64_t kFarMs = 10'000'000'000'000;
// Positions are interpolated between fixes up to this far apart, none across a longer gap.
constexpr int64_t kMaxInterpolationMs = 10'000;

// Gives a - b, or nullopt when the subtraction overflows or the gap passes kFarMs either way;
// every offset below goes through it, so no later sum can overflow.
std::optional<int64_t> difference(int64_t a, int64_t b)
{
    int64_t d = 0;
    if (__builtin_sub_overflow(a, b, &d) || d > kFarMs || d < -kFarMs)
        return std::nullopt;
    return d;
}

// The count must be strictly greater, so the first of equal tracks wins; a track with none of the
// kind is never chosen. The pointer is only good while `tracks` stays unchanged.
const TelemetryTrack *largest(const std::vector<TelemetryTrack> &tracks, bool byFixes)
{
    const TelemetryTrack *best = nullptr;
    for (const TelemetryTrack &t : tracks) {
        const size_t n = byFixes ? t.fixes.size() : t.gSamples.size();
        if (n > 0 && (!best || n > (byFixes ? best->fixes.size() : best->gSamples.size())))
            best = &t;
    }
    return best;
}

std::optional<int64_t> onClock(const TelemetryTrack &track, int64_t atMs, int64_t utcMs, const TrackTiming &timing)
{
    // FileOffset times count from the track's sttm or else 0; RecorderEpoch times from its sttm or
    // else the recording's start on the recorder's clock.
    switch (track.clock) {
    case TrackClock::FileOffset:
        if (atMs >= 0)
            return difference(atMs, track.startMs.value_or(0));
        break;
    case TrackClock::RecorderEpoch:
        if (atMs >= 0)
            return difference(atMs, track.startMs.value_or(timing.startRecorderMs));
        break;
    case TrackClock::Utc:
        break;
    }
    // A fix without the track's own time still has its UTC time.
    if (utcMs >= 0) {
        // The start in UTC is the recorder's start minus its offset: start 10 000 000 at +60 min
        // gives 6 400 000, so a fix at UTC 6 405 000 lies at 5000 ms.
        const std::optional<int64_t> startUtc =
            difference(timing.startRecorderMs, int64_t(timing.recorderUtcOffsetMinutes) * kMsPerMinute);
        return startUtc ? difference(utcMs, *startUtc) : std::nullopt;
    }
    return std::nullopt;
}

// The index ties each sorted time back to its fix or sample.
struct Timed
{
    int64_t ms;
    size_t index;
};

// The times of a track's items from the start, in time order; shifted so that the first is 0 when
// none lies inside the recording.
template <typename Item, typename Time>
std::vector<Timed> placed(const std::vector<Item> &items, Time time, int lengthSeconds, bool *shifted)
{
    std::vector<Timed> out;
    out.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        // Items whose clock gives no time are dropped here, so `index` values can skip.
        if (const std::optional<int64_t> ms = time(items[i]))
            out.push_back({*ms, i});
    }
    // Stable, so items with equal times keep the order they were read in.
    std::stable_sort(out.begin(), out.end(), [](const Timed &a, const Timed &b) { return a.ms < b.ms; });
    // The recording covers L + 1 seconds: L = 60 gives 61 000 ms.
    const int64_t endMs = (int64_t(std::max(lengthSeconds, 0)) + 1) * 1000;
    const bool inside = std::any_of(out.begin(), out.end(), [&](const Timed &t) { return t.ms >= 0 && t.ms < endMs; });
    *shifted = !out.empty() && !inside;
    // Only when no time at all falls inside: times 90 000 and 91 000 with L = 60 become 0 and
    // 1000.
    if (*shifted) {
        const int64_t first = out.front().ms;
        for (Timed &t : out)
            t.ms -= first;
    }
    return out;
}

// Some recorders stamp their lines with the real time since 1970, not their own clock's: the same
// stamps read that way.
TrackTiming epochAsUtc(TrackTiming timing)
{
    // Moving the start back by the offset lets RecorderEpoch stamps that are really UTC be
    // compared with the start's UTC time: +120 min moves it 7 200 000 ms earlier.
    timing.startRecorderMs -= int64_t(timing.recorderUtcOffsetMinutes) * kMsPerMinute;
    return timing;
}

void note(QString *problem, const QString &text)
{
    // Without a place for problems, notes are dropped; later notes are joined to earlier ones with
    // "; ".
    if (!problem)
        return;
    if (!problem->isEmpty())
        *problem += u"; "_qs;
    *problem += text;
}

} // namespace

const TelemetryTrack *trackForFixes(const std::vector<TelemetryTrack> &tracks)
{
    return largest(tracks, true);
}

const TelemetryTrack *trackForG(const std::vector<TelemetryTrack> &tracks)
{
    return largest(tracks, false);
}

int rawGUnits(double g)
{
    if (!std::isfinite(g))
        return 0;
    // The sign is lost: -1.0 g gives 15, and 20 g gives 300, clamped to 255; NaN or infinity gives
    // 0.
    return int(std::clamp(std::lround(std::abs(g) * kRawUnitsPerG), 0L, 255L));
}

std::optional<int64_t> fixOffsetMs(const TelemetryTrack &track, const TelemetryFix &fix, const TrackTiming &timing)
{
    return onClock(track, fix.atMs, fix.utcMs, timing);
}

std::optional<int64_t> sampleOffsetMs(const TelemetryTrack &track, const GForceSample &sample,
                                      const TrackTiming &timing)
{
    // On a UTC clock a sample's time is a UTC time.
    if (track.clock == TrackClock::Utc)
        return onClock(track, -1, sample.atMs, timing);
    return onClock(track, sample.atMs, -1, timing);
}

DriveTelemetry driveTelemetryFromTracks(const std::vector<TelemetryTrack> &tracks, const TrackTiming &timing,
                                        int lengthSeconds, QString *problem)
{
    DriveTelemetry out;
    TelemetryData &data = out.perSecond;
    data.length = lengthSeconds;
    // A length of zero or less leaves every array empty, so hasArrays() is false.
    if (lengthSeconds <= 0)
        return out;
    const size_t n = size_t(lengthSeconds) + 1;
    data.gsensor.assign(n, {0, 0, 0});
    data.gMagnitude.assign(n, 0);
    data.positions.assign(n, GeoPosition{});
    data.speeds.assign(n, 0);

    if (const TelemetryTrack *track = largest(tracks, true)) {
        bool shifted = false;
        const auto placeFixes = [&](const TrackTiming &clock) {
            return placed(
                track->fixes, [&](const TelemetryFix &f) { return fixOffsetMs(*track, f, clock); }, lengthSeconds,
                &shifted);
        };
        std::vector<Timed> times = placeFixes(timing);
        // Shifted RecorderEpoch fixes get one more try with their stamps taken as UTC; if they
        // still fall outside, that second placement keeps its shift.
        if (shifted && track->clock == TrackClock::RecorderEpoch)
            times = placeFixes(epochAsUtc(timing));
        if (shifted)
            note(problem, u"the %1 fixes lie outside the recording by its clock; the first is taken as its start"_qs
                              .arg(track->form));
        const auto fixOf = [&](const Timed &t) -> const TelemetryFix & { return track->fixes[t.index]; };
        const auto distance = [](const TelemetryFix &a, const TelemetryFix &b) {
            const double d = ellipsoidDistanceAnyHemisphere(a.latitude, a.longitude, b.latitude, b.longitude);
            // The one-pass formula goes negative past a quarter of the globe.
            return std::isfinite(d) && d > 0 ? d : 0.0;
        };
        // The distance is the length of the fixes' own line inside the recording.
        const int64_t endMs = int64_t(n) * 1000;
        // A segment counts when its earlier fix is at or after 0 and its later fix is before the
        // end, so a segment that crosses either edge still counts in full.
        for (size_t i = 1; i < times.size(); ++i) {
            if (times[i - 1].ms >= 0 && times[i].ms < endMs)
                data.distanceMetres += distance(fixOf(times[i - 1]), fixOf(times[i]));
        }
        long long speedSum = 0;
        int speedCount = 0;
        size_t next = 0; // the first fix at or after the second's start
        for (size_t s = 0; s < n; ++s) {
            const int64_t from = int64_t(s) * 1000;
            // `times` is sorted and `from` only grows, so `next` never goes back: one pass over
            // the fixes for all seconds.
            while (next < times.size() && times[next].ms < from)
                ++next;
            const Timed *before = next > 0 ? &times[next - 1] : nullptr;
            double kmh = 0;
            if (next < times.size() && times[next].ms < from + 1000) {
                // The second's first fix; without a speed in the form, the one from the fix before.
                const TelemetryFix &fix = fixOf(times[next]);
                data.positions[s] = {fix.latitude, fix.longitude, true};
                const Timed *previous = next > 0 ? &times[next - 1] : nullptr;
                // When the form gives no speed, the speed comes from the distance since the
                // previous fix, if it is at most 10 s earlier: 25 m in 1000 ms gives 25 / 1000 *
                // 1000 * 3.6 = 90 km/h.
                if (fix.speedKmh >= 0)
                    kmh = fix.speedKmh;
                else if (previous && times[next].ms - previous->ms <= kMaxInterpolationMs && times[next].ms > previous->ms)
                    kmh = distance(fixOf(*previous), fix) / double(times[next].ms - previous->ms) * 1000 * kKmhPerMps;
            } else if (before && next < times.size() && times[next].ms - before->ms <= kMaxInterpolationMs) {
                // Between two fixes up to 10 s apart: on the line between them, at the second's start.
                const TelemetryFix &a = fixOf(*before), &b = fixOf(times[next]);
                // Never zero here: before->ms < from and times[next].ms >= from + 1000.
                const double span = double(times[next].ms - before->ms);
                // Fixes at 2000 and 6000 ms give second 3 (from 3000) f = 0.25.
                const double f = double(from - before->ms) / span;
                double dLon = b.longitude - a.longitude;
                // The shorter way across the antimeridian: from 179 to -179 the step is -358, made
                // +2, so f = 0.25 gives 179.5.
                if (dLon > 180)
                    dLon -= 360;
                else if (dLon < -180)
                    dLon += 360;
                double longitude = a.longitude + f * dLon;
                // The interpolated longitude is brought back into -180..180.
                if (longitude > 180)
                    longitude -= 360;
                else if (longitude < -180)
                    longitude += 360;
                data.positions[s] = {a.latitude + f * (b.latitude - a.latitude), longitude, true};
                // The speed is interpolated when both fixes have one; otherwise it is the average
                // speed over the span.
                kmh = a.speedKmh >= 0 && b.speedKmh >= 0 ? a.speedKmh + f * (b.speedKmh - a.speedKmh)
                                                         : distance(a, b) / span * 1000 * kKmhPerMps;
            } else {
                continue;
            }
            // Truncated toward zero (89.9 gives 89); NaN, a negative value or one too large for an
            // int gives 0.
            const int v = kmh >= 0 && kmh < std::numeric_limits<int>::max() ? int(kmh) : 0;
            data.speeds[s] = v;
            // Only seconds with a speed above 0 enter the average, so standing still does not
            // lower it.
            if (v > 0) {
                speedSum += v;
                ++speedCount;
            }
            data.maximumSpeed = std::max(data.maximumSpeed, v);
        }
        if (speedCount > 0)
            data.averageSpeed = int(speedSum / speedCount);
    }

    // The G samples may come from a different track than the fixes.
    if (const TelemetryTrack *track = largest(tracks, false)) {
        bool shifted = false;
        const auto placeSamples = [&](const TrackTiming &clock) {
            return placed(
                track->gSamples, [&](const GForceSample &g) { return sampleOffsetMs(*track, g, clock); },
                lengthSeconds, &shifted);
        };
        std::vector<Timed> times = placeSamples(timing);
        if (shifted && track->clock == TrackClock::RecorderEpoch)
            times = placeSamples(epochAsUtc(timing));
        if (shifted)
            note(problem,
                 u"the %1 G samples lie outside the recording by its clock; the first is taken as its start"_qs.arg(
                     track->form));
        // Marks the seconds that already have a sample, so each second gets its first sample in
        // time order.
        std::vector<bool> taken(n, false);
        for (const Timed &t : times) {
            // Samples before 0 or past second L are left out of the arrays and out of `samples`.
            if (t.ms < 0 || t.ms / 1000 >= int64_t(n))
                continue;
            const GForceSample &g = track->gSamples[t.index];
            // t.ms lies in 0..n * 1000 here, so it fits the unsigned time, and rawGUnits' 0..255
            // fits each byte.
            const GSample raw{unsigned(t.ms), uint8_t(rawGUnits(g.x)), uint8_t(rawGUnits(g.y)),
                              uint8_t(rawGUnits(g.z))};
            // Every sample inside the recording is kept here, not only the first of each second.
            out.samples.push_back(raw);
            const size_t s = size_t(t.ms / 1000);
            if (!taken[s]) {
                taken[s] = true;
                data.gsensor[s] = {raw.x, raw.y, raw.z};
                // The raw sum is capped at kMaxMagnitude: 15 + 2 + 16 = 33 gives 32.
                data.gMagnitude[s] = std::min(raw.x + raw.y + raw.z, TelemetryData::kMaxMagnitude);
            }
        }
    }
    return out;
}

} // namespace vexa
