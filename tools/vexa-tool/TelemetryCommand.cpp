// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "catalogue/VexaDevice.h"
#include "export/RecordingExport.h"
#include "playback/StreamPacketSource.h"
#include "telemetry/Telemetry.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace vexa;

namespace {

// RECORDING is a PC file, or IMAGE:FILE-ID for a recording on a card image.
bool splitCardReference(const QString &arg, QString *image, int *fileId)
{
    const qsizetype colon = arg.lastIndexOf(u':');
    if (colon <= 0 || QFile::exists(arg))
        return false;
    bool ok = false;
    const int id = arg.mid(colon + 1).toInt(&ok);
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
    if (const std::optional<RecordingEntry> d = parseRecordingName(info.fileName())) {
        const RecordingRecord record = RecordingRecord::fromDescriptor(*d);
        header.startUtc = recordingStartUtc(record, recorderGmtOffset(info.absolutePath()));
    }
    return header;
}

} // namespace

int runTelemetryCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QCommandLineParser parser;
    QCommandLineOption gpxOption(u"gpx"_qs, u"write the valid fixes as a GPX 1.1 track"_qs, u"file"_qs);
    QCommandLineOption csvOption(u"csv"_qs, u"write the per-second table"_qs, u"file"_qs);
    parser.addOptions({gpxOption, csvOption});
    parser.addPositionalArgument(u"RECORDING"_qs, u"a recording file, or IMAGE:FILE-ID"_qs);
    if (!parser.parse(QStringList{u"vexa-tool telemetry"_qs} + args) || parser.positionalArguments().size() != 1) {
        err << "usage: vexa-tool telemetry RECORDING|IMAGE:FILE-ID [--gpx OUT] [--csv OUT]\n";
        return 2;
    }
    const QString arg = parser.positionalArguments().constFirst();

    registerStreamSource();
    VexaLibrary library;
    VexaDevice device;
    QString path = arg;
    int fileId = -1;
    QString image;
    if (splitCardReference(arg, &image, &fileId)) {
        if (!device.open(image)) {
            err << "vexa-tool telemetry: " << image << ": not a readable Vexa card\n";
            return 1;
        }
    } else if (!QFile::exists(arg)) {
        err << "vexa-tool telemetry: " << arg << ": no such file\n";
        return 1;
    }

    GstElement *element = gst_element_factory_make(kStreamSourceFactory, "ZuStreamParseFilter");
    if (!element) {
        err << "vexa-tool telemetry: the stream source is not available\n";
        return 1;
    }
    gst_object_ref_sink(element);
    StreamDataSource data(element);
    data.SetInstanceFlag(0);
    data.SetVexaSource(device.handle(), device.isOpen() ? fileId : -1);
    if (!data.Load(path.toUtf8().constData())) {
        err << "vexa-tool telemetry: " << arg << ": " << QString::fromStdString(data.lastError()) << "\n";
        gst_object_unref(element);
        return 1;
    }
    const GstClockTime duration = data.duration();
    const int length = GST_CLOCK_TIME_IS_VALID(duration) ? int(duration / GST_SECOND) : 0;
    StreamPacketSource source(element);
    const TelemetryData t = loadTelemetry(source, length);
    gst_object_unref(element);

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
    out.flush();
    const TrackHeader header = trackHeader(path);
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
