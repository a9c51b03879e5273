// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ClipExport.h"

#include "catalogue/Footage.h"
#include "catalogue/RecordingTelemetry.h"
#include "catalogue/Trips.h"
#include "export/RecordingExport.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace vexa {
namespace {

// Five decimals and a hemisphere letter: -33.868 with 'N','S' gives "33.86800 S".
QString coordinate(double value, char positive, char negative)
{
    return QString::number(std::abs(value), 'f', 5) + u' ' + QLatin1Char(value < 0 ? negative : positive);
}

bool hasFix(const TelemetryData &t, int second)
{
    // A second counts only when the telemetry calls it valid, a position exists for it, and the
    // position is valid within the 90 and 180 limits.
    if (!t.isSecondValid(second) || size_t(second) >= t.positions.size())
        return false;
    const GeoPosition &p = t.positions[size_t(second)];
    return p.isValid() && p.latitude <= 90 && p.longitude <= 180;
}

// The telemetry of seconds [from, to] of a recording, as if they were a recording of their own.
TelemetryData slice(const TelemetryData &t, int from, int to)
{
    TelemetryData out;
    if (!t.hasArrays() || from > to)
        return out;
    // The end is cut to the last second of speeds, and the start is held within [0, to]. With from
    // 10, to 20 and 15 speeds, the result covers seconds 10 to 14 with length 4.
    to = std::min(to, int(t.speeds.size()) - 1);
    from = std::clamp(from, 0, to);
    const auto cut = [&](const auto &v) {
        using V = std::decay_t<decltype(v)>;
        // An array shorter than the cut end comes back empty instead of partial.
        return size_t(to) < v.size() ? V(v.begin() + from, v.begin() + to + 1) : V();
    };
    out.length = to - from;
    out.gsensor = cut(t.gsensor);
    out.gMagnitude = cut(t.gMagnitude);
    out.positions = cut(t.positions);
    out.speeds = cut(t.speeds);
    return out;
}

// The recordings of the range joined into one Vexa recording in `scratch`.
TripResult joinParts(const Catalogue &catalogue, const ClipParts &parts, const SourceAccess &access,
                     const QTemporaryDir &scratch, Recording *joined, const std::atomic_bool *cancel)
{
    std::vector<std::shared_ptr<rec::ByteSource>> sources;
    QString error;
    // Every part's bytes must open; the first one that fails ends the join with its error.
    for (int index : parts.indexes) {
        sources.push_back(Recording(catalogue.record(index), access).openBytes(&error));
        if (!sources.back())
            return failed(TripStatus::SourceFailed, error);
    }
    if (!scratch.isValid())
        return failed(TripStatus::TargetFailed, u"no temporary folder: "_qs + scratch.errorString());
    const QString path = scratch.filePath(u"joined.avi"_qs);
    // The joined file lives in scratch, so the caller must keep scratch until the clip has been
    // written from it.
    const TripResult written = writeTrip(sources, path, {}, cancel);
    if (written.ok())
        *joined = Recording::vexaFile(path);
    return written;
}

// The boxes of each recording of the range, on the joined recording's time line.
BlurSet joinedBlur(const std::map<int, BlurSet> &blur, const ClipParts &parts)
{
    BlurSet joined;
    qint64 partStartNs = 0;
    for (size_t p = 0; p < parts.indexes.size(); ++p) {
        if (const auto boxes = blur.find(parts.indexes[p]); boxes != blur.end()) {
            // Each recording's tracks move by the durations of the parts before it, and parts
            // without boxes still add to the offset. With two 60000 ms parts, the second's times
            // move by 60 000 000 000 ns.
            for (BlurTrack &track : shiftedBlurSet(boxes->second, partStartNs).tracks)
                joined.tracks.push_back(std::move(track));
        }
        partStartNs += parts.durationsMs[p] * 1'000'000;
    }
    return joined;
}

} // namespace

std::vector<QString> overlayTexts(const Catalogue &catalogue, const ClipParts &parts,
                                  const RecordingTelemetry &telemetry, SpeedUnit unit)
{
    const TelemetryData &t = telemetry.drive.perSecond;
    // Each recording of the range its own name and clock.
    const int seconds = std::max(0, telemetry.lengthSeconds) + 1;
    std::vector<QString> texts(static_cast<size_t>(seconds));
    size_t part = 0;
    qint64 partStartMs = 0;
    for (int s = 0; s < seconds; ++s) {
        // Steps to the part holding second s; the last part takes any seconds beyond the summed
        // durations. With durations 60000 and 45000, s = 60 moves to part 1 with partStartMs
        // 60000.
        while (part + 1 < parts.indexes.size() && qint64(s) * 1000 >= partStartMs + parts.durationsMs[part]) {
            partStartMs += parts.durationsMs[part];
            ++part;
        }
        const RecordingRecord &record = catalogue.record(parts.indexes[part]);
        ClipOverlayFacts facts;
        const QDateTime start = recordingStartClock(record);
        // The clock is that part's start plus the seconds into it, so s = 61 shows part 1's start
        // plus 1 s.
        facts.clock = start.isValid() ? start.addSecs((qint64(s) * 1000 - partStartMs) / 1000) : QDateTime();
        facts.name = record.baseName;
        if (hasFix(t, s)) {
            facts.position = t.positions[size_t(s)];
            facts.speedKmh = t.speeds[size_t(s)];
        }
        // Past the G array the value stays 0.
        if (size_t(s) < t.gMagnitude.size())
            facts.gMagnitude = t.gMagnitude[size_t(s)];
        texts[size_t(s)] = clipOverlayText(facts, unit);
    }
    return texts;
}

QString clipOverlayText(const ClipOverlayFacts &facts, SpeedUnit unit)
{
    QString first = facts.clock.isValid() ? facts.clock.toString(u"yyyy-MM-dd HH:mm:ss"_qs) : QString();
    if (!facts.name.isEmpty())
        first += (first.isEmpty() ? QString() : u"   "_qs) + facts.name;
    // With no fix the speed reads "--", and the place is left off.
    QString second = (facts.speedKmh >= 0 ? QString::number(speedInUnit(facts.speedKmh, unit)) : u"--"_qs) + u' ' +
                     speedUnitLabel(unit) + u"   G "_qs + QString::number(facts.gMagnitude);
    if (facts.position.isValid()) {
        second += u"   "_qs + coordinate(facts.position.latitude, 'N', 'S') + u"  "_qs +
                  coordinate(facts.position.longitude, 'E', 'W');
    }
    return first + u'\n' + second;
}

ClipParts clipParts(const Catalogue &catalogue, const ClipRange &range, const SourceAccess &access)
{
    ClipParts parts;
    // If range.index is missing from its trip, here is end, no part is added, and exportClip
    // reports the recording as unreadable.
    const std::vector<int> trip = catalogueTrip(catalogue, range.index, access);
    const auto here = std::find(trip.begin(), trip.end(), range.index);
    qint64 covered = 0;
    // Another recorder's recordings are cut one at a time: their files are not joined.
    const bool joinable = Recording(catalogue.record(range.index), access).joinable();
    // A recording that cannot be joined limits the loop to itself.
    const auto last = !joinable && here != trip.end() ? here + 1 : trip.end();
    // Recordings are taken until their durations reach toMs, and a zero or unknown duration ends
    // the run. With toMs 150000 and 60000 ms each, three parts are taken and toMs stays 150000.
    for (auto it = here; it != last && covered < range.toMs; ++it) {
        const qint64 duration = Recording(catalogue.record(*it), access).durationMs();
        if (duration <= 0)
            break;
        parts.indexes.push_back(*it);
        parts.durationsMs.push_back(duration);
        covered += duration;
    }
    parts.toMs = std::min(range.toMs, covered);
    return parts;
}

TripResult exportClip(const Catalogue &catalogue, const ClipRequest &request, const SourceAccess &access,
                      const TripProgress &progress, const std::atomic_bool *cancel)
{
    const ClipRange &range = request.range;
    if (range.index < 0 || range.index >= catalogue.count())
        return failed(TripStatus::SourceFailed, u"no such recording"_qs);
    if (range.fromMs < 0 || range.toMs <= range.fromMs)
        return failed(TripStatus::SourceFailed, u"the range is empty"_qs);
    const ClipParts parts = clipParts(catalogue, range, access);
    if (parts.indexes.empty())
        return failed(TripStatus::SourceFailed, catalogue.record(range.index).fileName() + u": cannot be read"_qs);
    // The start must fall inside the first part, because later parts are reached only by running
    // into them.
    if (range.fromMs >= parts.durationsMs.front() || parts.toMs <= range.fromMs)
        return failed(TripStatus::SourceFailed, u"the range starts after the recording's end"_qs);

    const Recording first(catalogue.record(parts.indexes.front()), access);
    ClipInput input;
    QString error;
    // Declared here so the joined file outlives writeClip, which reads it.
    QTemporaryDir scratch; // a private folder (0700) for the joined recordings
    if (parts.indexes.size() == 1) {
        input.recording = first;
    } else if (const TripResult joined = joinParts(catalogue, parts, access, scratch, &input.recording, cancel);
               !joined.ok()) {
        return joined;
    }
    const std::vector<CameraInput> cameraFiles = input.recording.cameraFiles();
    if (!cameraFiles.empty())
        input.arrangement = input.recording.arrangement(int(cameraFiles.size()));
    RecordingTelemetry telemetry;
    if (!input.recording.readTelemetry(-1, &telemetry, &error))
        return failed(TripStatus::SourceFailed, error);
    const TelemetryData &t = telemetry.drive.perSecond;
    input.overlayText = overlayTexts(catalogue, parts, telemetry, request.unit);

    const QDateTime startUtc = first.startUtc();
    const int fromSecond = int(range.fromMs / 1000);
    // Subtracting 1 ms keeps an end on a whole second from taking the next second: toMs 120000
    // gives second 119.
    const int toSecond = int((parts.toMs - 1) / 1000);
    input.fromNs = range.fromMs * 1'000'000;
    input.toNs = parts.toMs * 1'000'000;
    input.metadata.title = first.record().baseName;
    input.metadata.creationUtc = startUtc.isValid() ? startUtc.addMSecs(range.fromMs) : QDateTime();
    // The first second of the range with a fix becomes the clip's place.
    for (int s = fromSecond; s <= toSecond && !input.metadata.place.isValid(); ++s) {
        if (hasFix(t, s))
            input.metadata.place = t.positions[size_t(s)];
    }

    // Each recording's boxes move onto the joined time line; a single part is shifted by 0.
    input.blur = joinedBlur(request.blur, parts);

    TripResult result = writeClip(input, request.options, request.target, progress, cancel);
    if (!result.ok() || request.gpxTarget.isEmpty())
        return result;
    TrackHeader header;
    header.name = first.record().baseName;
    header.startUtc = startUtc.isValid() ? startUtc.addSecs(fromSecond) : QDateTime();
    // The track is written only after the clip succeeds. If writing it fails, the result becomes a
    // target failure, but the clip already written stays in place.
    if (!writeFileCompletely(request.gpxTarget, gpxBytes(slice(t, fromSecond, toSecond), header), &error)) {
        result.status = TripStatus::TargetFailed;
        result.error = request.gpxTarget + u": "_qs + error;
    }
    return result;
}

} // namespace vexa
