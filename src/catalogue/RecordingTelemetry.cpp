// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/RecordingTelemetry.h"

#include "catalogue/Footage.h"
#include "streamsource/RecordingReader.h"
#include "container/CameraFileProbe.h"
#include "telemetry/TelemetryTrack.h"
#include "telemetry/TrackSeconds.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace vexa {
namespace {

// The trailer's packets as the player's stream source hands them over.
class ReaderPacketSource final : public PacketSource
{
public:
    // Only a reference is held, so the reader must outlive this source.
    explicit ReaderPacketSource(rec::TelemetryReader &reader) : m_reader(reader) {}
    int readPacket(unsigned char *buffer, int *length, unsigned *timestamp) override
    {
        rec::TelemetryPacket packet;
        if (!m_reader.next(packet))
            return kNoMorePackets;
        // A packet longer than kBufferSize - 1 bytes is cut to that length. The caller's buffer is
        // taken to hold kBufferSize bytes.
        const size_t n = std::min<size_t>(packet.data.size(), size_t(kBufferSize - 1));
        std::memcpy(buffer, packet.data.data(), n);
        *length = int(n);
        *timestamp = packet.timeMs;
        return kMorePackets;
    }

private:
    rec::TelemetryReader &m_reader;
};

} // namespace

// All the packets are drained through loadDriveTelemetry. The form is always "Vexa".
RecordingTelemetry vexaTelemetry(PacketSource &packets, int lengthSeconds)
{
    RecordingTelemetry t;
    t.drive = loadDriveTelemetry(packets, lengthSeconds);
    t.lengthSeconds = lengthSeconds;
    t.form = u"Vexa"_qs;
    return t;
}

bool vexaTelemetry(const std::shared_ptr<rec::ByteSource> &bytes, int lengthSeconds, RecordingTelemetry *out,
                   QString *error)
{
    if (!bytes)
        return false; // the opener has said why
    rec::RecordingInfo info;
    std::string reason;
    // On a header that cannot be read, the reason goes into error when one is given, and out is
    // left untouched.
    if (!rec::readRecordingInfo(*bytes, info, &reason)) {
        if (error)
            *error = QString::fromStdString(reason);
        return false;
    }
    *out = vexaTelemetry(bytes, info, lengthSeconds);
    return true;
}

RecordingTelemetry vexaTelemetry(const std::shared_ptr<rec::ByteSource> &bytes, const rec::RecordingInfo &info,
                                 int lengthSeconds)
{
    // The header's length is in nanoseconds and is truncated to whole seconds: 61 500 000 000 ns
    // gives 61.
    if (lengthSeconds < 0)
        lengthSeconds = int(info.durationNs / 1'000'000'000ull);
    // The reader and its packet source live only for this drain. The source holds the reader by
    // reference.
    rec::TelemetryReader reader(bytes, info);
    ReaderPacketSource packets(reader);
    return vexaTelemetry(packets, lengthSeconds);
}

bool footageTelemetry(const RecordingRecord &record, const QString &sourcePath, int lengthSeconds,
                      int recorderUtcOffsetMinutes, RecordingTelemetry *out, QString *error, long long *bytesRead)
{
    // Camera 1 is the first camera in the list, so at least one camera is needed.
    if (!record.footage || record.footage->cameras.empty()) {
        if (error)
            *error = record.fileName() + u": not another recorder's recording"_qs;
        return false;
    }
    const Footage &footage = *record.footage;
    const QString front = footageFilePath(sourcePath, footage.cameras.front());
    QString why;
    std::unique_ptr<mp4::ByteReader> file = mp4::openFile(front, &why);
    if (!file) {
        if (error)
            *error = record.fileName() + u": "_qs + why;
        return false;
    }
    // Truncated to whole seconds, as for a Vexa recording: 61 999 ms gives 61.
    if (lengthSeconds < 0)
        lengthSeconds = int(probeCameraFile(*file).durationMs / 1000);

    std::vector<TelemetryTrack> tracks;
    QStringList problems;
    // The tracks embedded in camera 1's file come first and the sidecars' tracks follow. The byte
    // count adds camera 1's file and each sidecar that opened.
    readEmbeddedTelemetry(*file, &tracks);
    long long read = file->bytesRead();
    for (const QString &sidecar : footage.sidecars) {
        std::unique_ptr<mp4::ByteReader> bytes = mp4::openFile(sourcePath + sidecar, &why);
        // A sidecar that cannot be opened is noted as a problem and skipped. It does not fail the
        // whole read.
        if (!bytes) {
            problems << sidecar + u": "_qs + why;
            continue;
        }
        TelemetryTrack track = readSidecarTelemetry(*bytes);
        read += bytes->bytesRead();
        // A sidecar track can carry a problem and still have data. The problem is reported and the
        // data kept.
        if (!track.problem.isEmpty())
            problems << sidecar + u": "_qs + track.problem;
        if (!track.isEmpty())
            tracks.push_back(std::move(track));
    }
    if (bytesRead)
        *bytesRead = read;

    TrackTiming timing;
    timing.startRecorderMs = footage.startClockMs;
    timing.recorderUtcOffsetMinutes = recorderUtcOffsetMinutes;
    RecordingTelemetry t;
    QString timingProblem;
    t.drive = driveTelemetryFromTracks(tracks, timing, lengthSeconds, &timingProblem);
    t.lengthSeconds = lengthSeconds;
    QStringList forms;
    // The forms of the track giving fixes and the track giving G are listed, with a repeat
    // dropped. One track serving both gives "NMEA", and two different tracks give "NMEA, 3gf".
    for (const TelemetryTrack *track : {trackForFixes(tracks), trackForG(tracks)}) {
        if (track && !forms.contains(track->form))
            forms << track->form;
    }
    t.form = forms.join(u", "_qs);
    // A clock that places nothing inside the recording is made good (its first fix at the start),
    // which is no part of the recording left unread.
    if (!trackForFixes(tracks)) { // a metadata track without a position: said, not silent
        for (const TelemetryTrack &track : tracks)
            if (!track.notice.isEmpty())
                problems << footage.cameras.front().path + u": "_qs + track.notice;
    }
    t.problem = problems.join(u"; "_qs);
    *out = std::move(t);
    // Once camera 1's file has opened, the result is always true. Sidecar and notice troubles go
    // only into t.problem.
    return true;
}

} // namespace vexa
