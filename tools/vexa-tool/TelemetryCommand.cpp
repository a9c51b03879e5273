// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "catalogue/VexaDevice.h"
#include "export/RecordingExport.h"
#include "playback/StreamPacketSource.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TrackSeconds.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimeZone>

using namespace vexa;
namespace mp4 = vexa::mp4;

namespace {

// RECORDING is a PC file, or IMAGE:FILE-ID for a recording on a card image.
bool splitCardReference(const QString &arg, QString *image, int *fileId)
{
    // The last colon is used, so an image path that itself contains a colon splits before the id.
    // "C:/card.img:12" gives image "C:/card.img" and id 12.
    const qsizetype colon = arg.lastIndexOf(u':');
    // A leading colon leaves no image name. An existing file whose name contains a colon is taken
    // as a plain file.
    if (colon <= 0 || QFile::exists(arg))
        return false;
    bool ok = false;
    const int id = arg.mid(colon + 1).toInt(&ok);
    // A text after the colon that is not a number means the argument is not a card reference.
    if (!ok)
        return false;
    *image = arg.left(colon);
    *fileId = id;
    return true;
}

// The track's times: from the recorder's name of the file, with the offset of the "setup.xml"
// beside it; none for a file named otherwise.
TrackHeader trackHeader(const QString &path)
{
    TrackHeader header;
    const QFileInfo info(path);
    header.name = info.completeBaseName();
    // Only a name the recorder's naming accepts gives a start. Otherwise startUtc keeps its
    // default and only the name is set.
    if (parseRecordingName(info.fileName()))
        header.startUtc = Recording::vexaFile(path).startUtc();
    return header;
}

// After the L, distance, average and maximum lines, there is one line per second with the second's
// index, the three G axes, the G magnitude, the latitude and longitude to six decimals, and the
// speed. gsensor, gMagnitude and positions must each hold at least as many entries as speeds.
void printSeconds(QTextStream &out, const TelemetryData &t, int length)
{
    out << "L=" << length << "\n";
    out << "distance_m=" << QString::asprintf("%.3f", t.distanceMetres) << "\n";
    out << "avg=" << t.averageSpeed << "\n";
    out << "max=" << t.maximumSpeed << "\n";
    for (size_t s = 0; s < t.speeds.size(); ++s) {
        const auto &g = t.gsensor[s];
        out << s << ' ' << g[0] << ' ' << g[1] << ' ' << g[2] << ' ' << t.gMagnitude[s] << ' '
            << QString::asprintf("%.6f %.6f", t.positions[s].latitude, t.positions[s].longitude) << ' '
            << t.speeds[s] << "\n";
    }
    // The table is flushed so that it is complete on stdout before writeExports reports any write
    // error on stderr.
    out.flush();
}

int writeExports(const TelemetryData &t, const TrackHeader &header, const QCommandLineParser &parser,
                 const QCommandLineOption &gpxOption, const QCommandLineOption &csvOption)
{
    QTextStream err(stderr);
    // The GPX file is written first. If it fails, the command returns 1 without trying the CSV.
    if (parser.isSet(gpxOption) && !writeFileCompletely(parser.value(gpxOption), gpxBytes(t, header))) {
        err << "vexa-tool telemetry: cannot write " << parser.value(gpxOption) << "\n";
        return 1;
    }
    if (parser.isSet(csvOption) && !writeFileCompletely(parser.value(csvOption), csvBytes(t, header))) {
        err << "vexa-tool telemetry: cannot write " << parser.value(csvOption) << "\n";
        return 1;
    }
    return 0;
}

// Other recorders' files: MP4/MOV/TS with their telemetry inside or beside them, or a sidecar.

constexpr int kTsPacket = 188;
constexpr int64_t kTsProbeBytes = 1 << 20;
const QStringList kSidecarSuffixes{u"gps"_qs, u"nmea"_qs, u"txt"_qs, u"gpx"_qs, u"3gf"_qs};

bool isRiff(mp4::ByteReader &file)
{
    // RIFF at offset 0 marks the Vexa recorder's own files, which go to the stream source instead.
    return file.read(0, 4) == "RIFF";
}

bool isTransportStream(mp4::ByteReader &file)
{
    const QByteArray head = file.read(0, kTsPacket * 2 + 1);
    // Two sync bytes 0x47 exactly one 188-byte packet apart identify a transport stream. A file of
    // 188 bytes or less never qualifies.
    return head.size() > kTsPacket && head[0] == 0x47 && head[kTsPacket] == 0x47;
}

// The program clock references of the first and last MiB: the stream's length.
int64_t tsDurationMs(mp4::ByteReader &file)
{
    // The scan steps through whole packets from `from`. It keeps those with an adaptation field
    // (p[3] bit 0x20) that is at least 7 bytes long and carries a PCR (p[5] bit 0x10).
    const auto pcrs = [&file](int64_t from) {
        std::vector<int64_t> out;
        const QByteArray b = file.read(from, kTsProbeBytes);
        for (qsizetype at = 0; at + kTsPacket <= b.size(); at += kTsPacket) {
            const auto *p = reinterpret_cast<const uint8_t *>(b.constData() + at);
            if (p[0] != 0x47 || !(p[3] & 0x20) || p[4] < 7 || !(p[5] & 0x10))
                continue;
            // The 33-bit PCR base is spread over p[6] to p[10]. Dividing the 90 kHz count by 90
            // gives milliseconds, so a base of 900000 becomes 10000 ms.
            const int64_t base = int64_t(p[6]) << 25 | int64_t(p[7]) << 17 | int64_t(p[8]) << 9 | int64_t(p[9]) << 1 |
                                 p[10] >> 7;
            out.push_back(base / 90); // 90 kHz
        }
        return out;
    };
    const std::vector<int64_t> first = pcrs(0);
    // The tail probe starts one MiB before the end, rounded down to a whole packet. For a file
    // under one MiB both probes start at 0.
    const int64_t tail = std::max<int64_t>(0, (file.size() - kTsProbeBytes) / kTsPacket * kTsPacket);
    const std::vector<int64_t> last = pcrs(tail);
    // No PCR in either probe, or a last value below the first, gives a length of 0.
    if (first.empty() || last.empty() || last.back() < first.front())
        return 0;
    return last.back() - first.front();
}

// A time in the file's name (20240517_143000, 2024_0517_143000, 2024-05-17_14-30-00,
// 20240517-143000) as ms since 1970, as if UTC.
std::optional<int64_t> nameTimeMs(const QString &name)
{
    // Years must be 20xx, and the separators between fields are optional.
    static const QRegularExpression pattern(
        u"(20\\d\\d)[-_]?(\\d\\d)[-_]?(\\d\\d)[-_T ]?(\\d\\d)[-_:]?(\\d\\d)[-_:]?(\\d\\d)"_qs);
    QRegularExpressionMatchIterator it = pattern.globalMatch(name);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        // The first match that makes a real date and time wins. "2024-05-17_14-30-00" gives
        // 2024-05-17 14:30:00 UTC, while a match with month 13 is skipped in favour of the next
        // one.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    }
    return std::nullopt;
}

// The files beside `path` with its base name, or its base name less the camera letter
// (20240517_143000_NF.mp4 -> 20240517_143000_N.gps), that hold telemetry.
QStringList sidecarsOf(const QString &path)
{
    const QFileInfo info(path);
    QStringList bases{info.completeBaseName()};
    // chopped(1) drops the last character, so "20240517_143000_NF" also matches sidecars named
    // "20240517_143000_N".
    if (bases.front().size() > 1)
        bases << bases.front().chopped(1);
    QStringList found;
    const QDir dir = info.absoluteDir();
    for (const QString &entry : dir.entryList(QDir::Files)) {
        const QFileInfo candidate(dir.filePath(entry));
        // The input file itself is never listed as its own sidecar, even when its suffix is one of
        // the sidecar suffixes.
        if (candidate.absoluteFilePath() == info.absoluteFilePath())
            continue;
        if (bases.contains(candidate.completeBaseName()) &&
            kSidecarSuffixes.contains(candidate.suffix(), Qt::CaseInsensitive))
            found << candidate.filePath();
    }
    return found;
}

QString isoUtc(int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

QString number(double v, int decimals)
{
    // A negative value means unknown and prints as an empty field.
    return v < 0 ? QString() : QString::number(v, 'f', decimals);
}

// The recording's start on the recorder's clock when its name gives none: where its first fix
// (or G sample) says.
int64_t startFromTracks(const std::vector<TelemetryTrack> &tracks, int offsetMinutes)
{
    for (const TelemetryTrack &t : tracks) {
        if (t.fixes.empty())
            continue;
        const TelemetryFix &f = t.fixes.front();
        // The first track that has fixes decides. On the recorder's clock, the start is the
        // track's startMs, or else the first fix's atMs.
        if (t.clock == TrackClock::RecorderEpoch && (t.startMs || f.atMs >= 0))
            return t.startMs.value_or(f.atMs);
        if (f.utcMs >= 0)
            return f.utcMs + int64_t(offsetMinutes) * 60000 - (t.clock == TrackClock::FileOffset ? f.atMs : 0);
    }
    // This fallback applies when no track has a usable fix: the first G sample of a recorder-clock
    // track is used instead.
    for (const TelemetryTrack &t : tracks) {
        if (t.clock == TrackClock::RecorderEpoch && !t.gSamples.empty())
            return t.startMs.value_or(t.gSamples.front().atMs);
    }
    return 0;
}

int runOtherTelemetry(const QString &path, mp4::ByteReader &file, const QCommandLineParser &parser,
                      const QCommandLineOption &offsetOption, const QCommandLineOption &sidecarOption,
                      const QCommandLineOption &fixesOption, const QCommandLineOption &gOption,
                      const QCommandLineOption &gpxOption, const QCommandLineOption &csvOption)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    std::vector<TelemetryTrack> tracks;
    int length = -1;
    if (const std::optional<mp4::MovieHeader> header = mp4::readMovieHeader(file)) {
        // An MP4 or MOV takes its length from the movie header in whole seconds and its tracks
        // from the embedded telemetry. A TS file gives only a length. Anything else is read as a
        // sidecar in its own right.
        length = int(header->durationMs / 1000);
        std::vector<TelemetryTrack> embedded;
        readEmbeddedTelemetry(file, &embedded);
        tracks = std::move(embedded);
    } else if (isTransportStream(file)) {
        length = int(tsDurationMs(file) / 1000);
    } else {
        TelemetryTrack t = readSidecarTelemetry(file);
        if (t.form.isEmpty()) {
            err << "vexa-tool telemetry: " << path << ": not an MP4, MOV or TS file, nor NMEA, GPX or 3gf\n";
            return 1;
        }
        tracks.push_back(std::move(t));
    }
    // Sidecars found beside the file come first, then those named with --sidecar.
    QStringList sidecars = sidecarsOf(path);
    sidecars += parser.values(sidecarOption);
    for (const QString &sidecar : sidecars) {
        QString error;
        std::unique_ptr<mp4::ByteReader> bytes = mp4::openFile(sidecar, &error);
        if (!bytes) { // said, and the rest is read: the video's own telemetry still counts
            err << "vexa-tool telemetry: " << sidecar << ": " << error << "\n";
            continue;
        }
        TelemetryTrack t = readSidecarTelemetry(*bytes);
        if (t.form.isEmpty()) {
            err << "vexa-tool telemetry: " << sidecar << ": " << t.problem << "\n";
            continue;
        }
        tracks.push_back(std::move(t));
    }

    // What was read: the forms, the one whose fixes count, and any damage.
    const TelemetryTrack *byFixes = trackForFixes(tracks);
    QStringList forms;
    for (const TelemetryTrack &t : tracks)
        forms << u"%1 (%2 fixes, %3 G samples)"_qs.arg(t.form).arg(t.fixes.size()).arg(t.gSamples.size());
    // The forms and any damage go to stderr, so stdout holds only the data.
    if (tracks.empty())
        err << "form: none\n";
    else if (tracks.size() == 1)
        err << "form: " << tracks.front().form << "\n";
    else
        err << "forms: " << forms.join(u", "_qs) << "; fixes from " << (byFixes ? byFixes->form : u"none"_qs)
            << "\n";
    for (const TelemetryTrack &t : tracks) {
        if (t.skipped > 0)
            err << t.form << ": " << t.skipped << " records skipped\n";
        if (!t.problem.isEmpty())
            err << t.form << ": stopped early: " << t.problem << "\n";
        if (!t.notice.isEmpty())
            err << t.form << ": " << t.notice << "\n";
    }

    bool offsetOk = true;
    const std::optional<int64_t> named = nameTimeMs(QFileInfo(path).completeBaseName());
    TrackTiming timing;
    if (parser.isSet(offsetOption)) {
        // --clock-offset must be whole minutes. Anything else exits with 2.
        timing.recorderUtcOffsetMinutes = parser.value(offsetOption).toInt(&offsetOk);
    } else {
        // The PC's zone, as the player's setting has it by default.
        const int64_t at = named.value_or(QDateTime::currentMSecsSinceEpoch());
        // The zone's offset is taken at the recording's named time when there is one, so daylight
        // saving matches the recording date rather than today.
        timing.recorderUtcOffsetMinutes = QTimeZone::systemTimeZone().offsetFromUtc(
                                              QDateTime::fromMSecsSinceEpoch(at, Qt::UTC)) / 60;
    }
    if (!offsetOk) {
        err << "vexa-tool telemetry: --clock-offset takes minutes\n";
        return 2;
    }
    // A time in the file name wins. Otherwise the start comes from the tracks, read with the same
    // offset.
    timing.startRecorderMs = named.value_or(startFromTracks(tracks, timing.recorderUtcOffsetMinutes));
    if (length < 0) { // a sidecar alone: as long as its fixes and samples last
        int64_t last = 0;
        for (const TelemetryTrack &t : tracks) {
            for (const TelemetryFix &f : t.fixes)
                last = std::max(last, fixOffsetMs(t, f, timing).value_or(0));
            for (const GForceSample &g : t.gSamples)
                last = std::max(last, sampleOffsetMs(t, g, timing).value_or(0));
        }
        // The length is the latest offset of any fix or sample, in whole seconds. Items without an
        // offset count as 0.
        length = int(last / 1000);
    }

    if (parser.isSet(fixesOption) && byFixes) {
        // Recorder time minus the offset gives UTC. With an offset of 60 minutes, a recorder start
        // of 10:00 becomes 09:00 UTC.
        const int64_t startUtc = timing.startRecorderMs - int64_t(timing.recorderUtcOffsetMinutes) * 60000;
        for (const TelemetryFix &f : byFixes->fixes) {
            const std::optional<int64_t> at = fixOffsetMs(*byFixes, f, timing);
            // The fix's own UTC is used when present, else the start plus the fix's offset, else
            // -1, which prints an empty time.
            const int64_t utc = f.utcMs >= 0 ? f.utcMs : at ? startUtc + *at : -1;
            out << (utc >= 0 ? isoUtc(utc) : QString()) << '\t' << QString::number(f.latitude, 'f', 8) << '\t'
                << QString::number(f.longitude, 'f', 8) << '\t' << number(f.speedKmh, 4) << '\t'
                << number(f.course, 3) << '\n';
        }
    }
    if (parser.isSet(gOption)) {
        if (const TelemetryTrack *byG = trackForG(tracks)) {
            for (const GForceSample &g : byG->gSamples) {
                const std::optional<int64_t> at = sampleOffsetMs(*byG, g, timing);
                out << (at ? QString::number(double(*at) / 1000, 'f', 3) : QString()) << '\t'
                    << QString::number(g.x, 'f', 5) << '\t' << QString::number(g.y, 'f', 5) << '\t'
                    << QString::number(g.z, 'f', 5) << '\n';
            }
        }
    }
    // --fixes and --g print raw data only and return here, so --gpx and --csv have no effect
    // alongside them.
    if (parser.isSet(fixesOption) || parser.isSet(gOption))
        return 0;

    QString problem;
    const DriveTelemetry drive = driveTelemetryFromTracks(tracks, timing, length, &problem);
    if (!problem.isEmpty())
        err << problem << "\n";
    const TelemetryData &t = drive.perSecond;
    printSeconds(out, t, length);
    TrackHeader header;
    header.name = QFileInfo(path).completeBaseName();
    // With no track read, the header gets no start.
    if (!tracks.empty())
        header.startUtc = QDateTime::fromMSecsSinceEpoch(
            timing.startRecorderMs - int64_t(timing.recorderUtcOffsetMinutes) * 60000, Qt::UTC);
    return writeExports(t, header, parser, gpxOption, csvOption);
}

} // namespace

int runTelemetryCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption gpxOption(u"gpx"_qs, u"write the valid fixes as a GPX 1.1 track"_qs, u"file"_qs);
    QCommandLineOption csvOption(u"csv"_qs, u"write the per-second table"_qs, u"file"_qs);
    QCommandLineOption offsetOption(u"clock-offset"_qs, u"the recorder's clock minus UTC"_qs, u"minutes"_qs);
    QCommandLineOption sidecarOption(u"sidecar"_qs, u"a telemetry file beside the video"_qs, u"file"_qs);
    QCommandLineOption fixesOption(u"fixes"_qs, u"print every fix as the file holds it"_qs);
    QCommandLineOption gOption(u"g"_qs, u"print every G sample"_qs);
    parser.addOptions({gpxOption, csvOption, offsetOption, sidecarOption, fixesOption, gOption});
    parser.addPositionalArgument(u"RECORDING"_qs, u"a recording file, or IMAGE:FILE-ID"_qs);
    if (!parser.parse(QStringList{u"vexa-tool telemetry"_qs} + args) || parser.positionalArguments().size() != 1) {
        err << "usage: vexa-tool telemetry RECORDING|IMAGE:FILE-ID [--gpx OUT] [--csv OUT]\n"
               "       vexa-tool telemetry FILE [--clock-offset MINUTES] [--sidecar PATH]... [--fixes] [--g]\n"
               "                                [--gpx OUT] [--csv OUT]\n";
        return 2;
    }
    const QString arg = parser.positionalArguments().constFirst();

    // The stream source is registered before its factory is asked for an element below.
    registerStreamSource();
    // The library is declared before the device, so it is destroyed after the device.
    VexaLibrary library;
    VexaDevice device;
    QString path = arg;
    int fileId = -1;
    QString image;
    // For a card reference, the image is opened as a device. path keeps the whole argument, and
    // the file id goes to the stream source.
    if (splitCardReference(arg, &image, &fileId)) {
        if (!device.open(image)) {
            err << "vexa-tool telemetry: " << image << ": not a readable Vexa card\n";
            return 1;
        }
    } else if (!QFile::exists(arg)) {
        err << "vexa-tool telemetry: " << arg << ": no such file\n";
        return 1;
    } else {
        // Not the Vexa recorder's RIFF: another recorder's file or a sidecar.
        QString error;
        std::unique_ptr<mp4::ByteReader> file = mp4::openFile(arg, &error);
        if (!file) {
            err << "vexa-tool telemetry: " << arg << ": " << error << "\n";
            return 1;
        }
        // Only a RIFF file falls through to the Vexa stream source. Everything else is read as
        // another recorder's file.
        if (!isRiff(*file))
            return runOtherTelemetry(arg, *file, parser, offsetOption, sidecarOption, fixesOption, gOption, gpxOption,
                                     csvOption);
    }

    GstElement *element = gst_element_factory_make(kStreamSourceFactory, "ZuStreamParseFilter");
    if (!element) {
        err << "vexa-tool telemetry: the stream source is not available\n";
        return 1;
    }
    // gst_object_ref_sink takes ownership of the new element's floating reference, so the unrefs
    // on both exits release it.
    gst_object_ref_sink(element);
    StreamDataSource data(element);
    data.SetInstanceFlag(0);
    // The file id goes along only when a card image was opened. A PC file passes -1.
    data.SetVexaSource(device.handle(), device.isOpen() ? fileId : -1);
    if (!data.Load(path.toUtf8().constData())) {
        err << "vexa-tool telemetry: " << arg << ": " << QString::fromStdString(data.lastError()) << "\n";
        gst_object_unref(element);
        return 1;
    }
    const GstClockTime duration = data.duration();
    // An unknown duration gives a length of 0. Otherwise the length is whole seconds, with
    // fractions dropped.
    const int length = GST_CLOCK_TIME_IS_VALID(duration) ? int(duration / GST_SECOND) : 0;
    StreamPacketSource source(element);
    const TelemetryData t = loadTelemetry(source, length);
    // The element is released once loadTelemetry has read everything it needs from it.
    gst_object_unref(element);

    printSeconds(out, t, length);
    return writeExports(t, trackHeader(path), parser, gpxOption, csvOption);
}
