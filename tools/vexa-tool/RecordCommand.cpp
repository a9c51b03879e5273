// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "recorder/Route.h"
#include "recorder/Synth.h"
#include "recorder/TelemetryText.h"
#include "streamsource/RecordingReader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

#include <cmath>

using namespace vexa;

namespace {

int usage()
{
    // Every usage error in this file returns 2. Failures while reading or writing files return 1.
    QTextStream(stderr)
        << "usage: vexa-tool record synth OUT --seconds N [--cameras 1|2] [--size WxH[,WxH]]\n"
           "                 [--fps F] [--audio aac|pcm|none] [--telemetry FILE]\n"
           "                 [--route city|parked] [--route-offset S] [--event-at S]\n"
           "                 [--start YYYYMMDD_hhmmss] [--square CAMERA]\n"
           "       vexa-tool record info FILE [--packets]\n"
           "\n"
           "synth writes a recording of test pictures, a tone and telemetry; the same arguments\n"
           "give the same bytes. The start time defaults to the one in OUT's name\n"
           "(20151023_081500_NF.vexa), else 2015-10-23 08:15:00. Telemetry text has one packet\n"
           "per line in time order: '<ms> M <x> <y> <z>' or '<ms> G <sentence>'.\n"
           "info prints the streams, the duration and the telemetry packet counts.\n";
    return 2;
}

bool parseSize(const QString &text, std::vector<QSize> &sizes)
{
    // Each dimension is 1 to 5 digits. "640x480,1280x720" gives two sizes, while "640x480," fails
    // because its empty second part does not match.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,5})x(\\d{1,5})$"));
    sizes.clear();
    for (const QString &part : text.split(QLatin1Char(','))) {
        const QRegularExpressionMatch m = pattern.match(part);
        if (!m.hasMatch())
            return false;
        sizes.emplace_back(m.captured(1).toInt(), m.captured(2).toInt());
    }
    // One or two sizes are accepted, and more than two are refused.
    return !sizes.empty() && sizes.size() <= 2;
}

QDateTime startFromName(const QString &name)
{
    // Only a leading "yyyyMMdd_hhmmss" is used. For "20151023_081500_NF.vexa" the start is
    // 2015-10-23 08:15:00. An impossible date such as month 13 yields an invalid time, and the
    // caller ignores it.
    static const QRegularExpression pattern(QStringLiteral("^(\\d{8}_\\d{6})"));
    const QRegularExpressionMatch m = pattern.match(name);
    if (!m.hasMatch())
        return {};
    QDateTime t = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMdd_HHmmss"));
    // The digits are taken as UTC, not local time, so the same name gives the same start on any
    // machine.
    t.setTimeSpec(Qt::UTC);
    return t;
}

int synth(QStringList args)
{
    QTextStream err(stderr);
    // OUT must be the first argument. An option in its place is a usage error.
    if (args.isEmpty() || args.first().startsWith(QLatin1String("--")))
        return usage();
    const QString out = args.takeFirst();
    recorder::SynthOptions o;
    // The start from the name is set before the options are read, so a later --start overrides it.
    if (const QDateTime t = startFromName(QFileInfo(out).fileName()); t.isValid())
        o.start = t;
    bool haveSeconds = false;
    while (!args.isEmpty()) {
        const QString option = args.takeFirst();
        // Every option takes a value, so an option left at the end with nothing after it is an
        // error.
        if (args.isEmpty()) {
            err << "vexa-tool record: " << option << " needs a value\n";
            return usage();
        }
        const QString value = args.takeFirst();
        bool ok = true;
        if (option == QLatin1String("--seconds")) {
            o.seconds = value.toDouble(&ok);
            // haveSeconds is set only by a value that parses, so "--seconds abc" gives the
            // bad-value error rather than being counted as given.
            haveSeconds = ok;
        } else if (option == QLatin1String("--cameras")) {
            o.cameras = value.toInt(&ok);
        } else if (option == QLatin1String("--size")) {
            ok = parseSize(value, o.sizes);
        } else if (option == QLatin1String("--fps")) {
            o.fps = value.toInt(&ok);
        } else if (option == QLatin1String("--audio")) {
            if (value == QLatin1String("aac"))
                o.audio = recorder::SynthOptions::Audio::Aac;
            else if (value == QLatin1String("pcm"))
                o.audio = recorder::SynthOptions::Audio::Pcm;
            else if (value == QLatin1String("none"))
                o.audio = recorder::SynthOptions::Audio::None;
            else
                ok = false;
        } else if (option == QLatin1String("--telemetry")) {
            std::vector<rec::TelemetryPacket> packets;
            QString why;
            // An unreadable or malformed telemetry file exits with 1, not with the usage code 2.
            if (!recorder::readTelemetryFile(value, packets, &why)) {
                err << "vexa-tool record: " << why << "\n";
                return 1;
            }
            o.telemetry = std::move(packets);
        } else if (option == QLatin1String("--route")) {
            o.route = value;
        } else if (option == QLatin1String("--route-offset")) {
            o.routeOffset = value.toDouble(&ok);
        } else if (option == QLatin1String("--event-at")) {
            o.eventAt = value.toDouble(&ok);
        } else if (option == QLatin1String("--square")) {
            // Cameras are numbered from 1 on the command line but stored counting from 0.
            // "--square 1" gives 0, and 0 or a negative number is refused.
            o.squareCamera = value.toInt(&ok) - 1;
            ok = ok && o.squareCamera >= 0;
        } else if (option == QLatin1String("--start")) {
            // --start uses the same format and the same UTC reading as the name, so "--start
            // 20151023_081500" matches the default.
            o.start = QDateTime::fromString(value, QStringLiteral("yyyyMMdd_HHmmss"));
            o.start.setTimeSpec(Qt::UTC);
            ok = o.start.isValid();
        } else {
            err << "vexa-tool record: unknown option " << option << "\n";
            return usage();
        }
        if (!ok) {
            err << "vexa-tool record: bad value for " << option << ": " << value << "\n";
            return 2;
        }
    }
    if (!haveSeconds) {
        err << "vexa-tool record: --seconds is required\n";
        return usage();
    }
    QString why;
    // The options are checked together before anything is written. An inconsistent combination
    // exits with 2, while a failure to write the recording exits with 1.
    if (!recorder::checkSynthOptions(o, &why)) {
        err << "vexa-tool record: " << why << "\n";
        return 2;
    }
    if (!recorder::synthesizeRecording(out, o, &why)) {
        err << "vexa-tool record: " << out << ": " << why << "\n";
        return 1;
    }
    return 0;
}

QString fourccText(uint32_t c)
{
    QString s;
    for (int i = 0; i < 4; ++i) {
        // The low byte is the first character. 0x34363248 reads as 'H', '2', '6', '4', giving
        // "H264". Bytes outside printable ASCII show as '?'.
        const char ch = char(c >> (8 * i));
        s += (ch >= 0x20 && ch < 0x7F) ? QLatin1Char(ch) : QLatin1Char('?');
    }
    return s;
}

int info(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Only "FILE" or "FILE --packets" are accepted.
    if (args.isEmpty() || args.size() > 2 || (args.size() == 2 && args[1] != QLatin1String("--packets")))
        return usage();
    std::string why;
    std::shared_ptr<rec::ByteSource> source = rec::FileByteSource::open(args[0].toStdString(), &why);
    rec::RecordingInfo recording;
    // A file that fails to open (null source) and a header that fails to read both land in the
    // same message, with why filled in by whichever step failed.
    if (!source || !rec::readRecordingInfo(*source, recording, &why)) {
        err << "vexa-tool record: " << args[0] << ": " << QString::fromStdString(why) << "\n";
        return 1;
    }
    out << "file: " << args[0] << "\n";
    out << "size: " << recording.fileSize << " bytes" << (recording.truncated ? " (truncated)" : "") << "\n";
    // durationNs is in nanoseconds and is printed in seconds with three decimals.
    out << "duration: " << QString::number(double(recording.durationNs) / 1e9, 'f', 3) << " s\n";
    for (size_t i = 0; i < recording.streams.size(); ++i) {
        const rec::RecordingStream &s = recording.streams[i];
        out << "stream " << i << ": ";
        if (s.type == rec::RecordingStream::Type::Video) {
            // The camera number is the stream's index plus one.
            out << "camera " << (i + 1) << ", " << fourccText(s.compression) << " " << s.width << "x"
                << s.height << ", " << QString::number(double(s.rate) / s.scale, 'g', 6) << " fps, "
                << s.length << " frames\n";
        } else {
            out << "sound, " << (s.isPcm() ? "PCM" : "AAC") << " " << s.sampleRate << " Hz, " << s.channels
                << (s.channels == 1 ? " channel, " : " channels, ")
                << QString::number(double(s.durationNs()) / 1e9, 'f', 3) << " s\n";
        }
    }
    // The reader shares the already opened source. origin() reports whether the packets came from
    // the trailer or from the chunks.
    rec::TelemetryReader reader(source, recording);
    std::vector<rec::TelemetryPacket> packets;
    rec::TelemetryPacket packet;
    int m = 0, g = 0, other = 0;
    while (reader.next(packet)) {
        (packet.data[0] == 'M' ? m : packet.data[0] == 'G' ? g : other)++;
        // Every packet is kept so that --packets can print them all after the counts.
        packets.push_back(std::move(packet));
    }
    out << "telemetry: " << packets.size() << " packets (" << m << " M, " << g << " G, " << other
        << " other), "
        << (reader.origin() == rec::TelemetryReader::Origin::Trailer ? "from the trailer" : "from the chunks")
        << "\n";
    if (args.size() == 2)
        out << QString::fromLatin1(recorder::formatTelemetryText(packets));
    return 0;
}

} // namespace

int runRecordCommand(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    // The subcommand word is dropped before its arguments are passed on.
    if (args.first() == QLatin1String("synth"))
        return synth(args.mid(1));
    if (args.first() == QLatin1String("info"))
        return info(args.mid(1));
    return usage();
}
