// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MediaFixture.h"
#include "catalogue/FootageLoader.h"
#include "catalogue/RecordingTelemetry.h"
#include "container/Mp4Boxes.h"
#include "telemetry/Telemetry.h"
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TelemetryTrack.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>

// Other recorders' telemetry, written by `vexa-tool embed` from the published layouts and read
// back by `vexa-tool telemetry`, against readers that are not ours: exiftool for the forms it
// knows, Debian's protobuf for the SEI, gpsbabel for the sidecars.
namespace {

// Positions must agree to a millionth of a degree, speeds to a hundredth of a km/h.
constexpr double kDegrees = 1e-6; // positions
constexpr double kKmh = 0.01;     // speeds
// Local start time in the recorder's file-name form. With the clock offset of 540 minutes it is
// 05:30 UTC, which startUtc in seiAgainstProtobuf expects.
constexpr const char *kStart = "20240517_143000";

// One position as read by any of the readers. A value of -1 in utcMs, speedKmh or course means
// that reader gave none.
struct Fix
{
    qint64 utcMs = -1;
    double latitude = 0, longitude = 0, speedKmh = -1, course = -1;
};

// Runs a program; its standard output, or a failed test. `zone`: the TZ it runs in.
QByteArray run(const QString &program, const QStringList &args, int *code = nullptr, QByteArray *err = nullptr,
               const QString &zone = QString())
{
    // If the program runs past 120 s, the output is empty and code and err are left as the caller
    // set them, which is why callers preset code to -1.
    QProcess p;
    if (!zone.isEmpty()) {
        // TZ is added on top of the inherited environment, so the rest of it, PATH included, still
        // applies.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"TZ"_qs, zone);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return {};
    if (code)
        *code = p.exitCode();
    if (err)
        *err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

qint64 utcOf(QString text)
{
    // exiftool: "2024:05:17 05:30:00.000Z"; gpsbabel and ours: ISO 8601.
    text = text.trimmed();
    // Only exiftool's form has ':' at index 4. For example, "2024:05:17 05:30:00.000Z" becomes
    // "2024-05-17T05:30:00.000" before parsing.
    if (text.size() > 10 && text[4] == u':') {
        text[4] = u'-';
        text[7] = u'-';
        text[10] = u'T';
    }
    if (text.endsWith(u'Z'))
        text.chop(1);
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    // The text is parsed without a zone and then taken as UTC; text that does not parse gives -1.
    t.setTimeSpec(Qt::UTC);
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

// `vexa-tool telemetry FILE --fixes`: one fix a line.
QList<Fix> ourFixes(const QString &file, QByteArray *err = nullptr)
{
    QList<Fix> fixes;
    const QByteArray out = run(testsupport::toolPath(),
                               {u"telemetry"_qs, file, u"--fixes"_qs, u"--clock-offset"_qs, u"540"_qs}, nullptr, err);
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // Lines without exactly five tab-separated fields, such as the trailing empty line, are
        // skipped. Empty time, speed or course fields become -1.
        if (f.size() != 5)
            continue;
        Fix fix;
        fix.utcMs = f[0].isEmpty() ? -1 : utcOf(QString::fromLatin1(f[0]));
        fix.latitude = f[1].toDouble();
        fix.longitude = f[2].toDouble();
        fix.speedKmh = f[3].isEmpty() ? -1 : f[3].toDouble();
        fix.course = f[4].isEmpty() ? -1 : f[4].toDouble();
        fixes << fix;
    }
    return fixes;
}

// `--g`: seconds from the start, x, y, z in g.
QList<std::array<double, 4>> ourG(const QString &file)
{
    QList<std::array<double, 4>> samples;
    const QByteArray out =
        run(testsupport::toolPath(), {u"telemetry"_qs, file, u"--g"_qs, u"--clock-offset"_qs, u"540"_qs});
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        // Four fields: seconds from the start, then x, y and z in g.
        if (f.size() == 4)
            samples.append({f[0].toDouble(), f[1].toDouble(), f[2].toDouble(), f[3].toDouble()});
    }
    return samples;
}

// exiftool -ee -n -a -G3 -s: every value of every embedded document, in order. A document of
// the metadata track holds a sample's 18 points; the others one point each.
struct ExifPoint
{
    // The number from exiftool's [DocN] prefix; later tags attach to a point only while they carry
    // the same number.
    int doc = 0;
    qint64 utcMs = -1; // the document's GPSDateTime, on its first point
    double latitude = 0, longitude = 0, speed = -1, track = -1;
};
struct ExifG
{
    // The last TimeCode seen before the accelerometer values, or -1 if none came before them.
    double timeCode = -1;
    QStringList values;
};

void exiftoolReading(const QString &file, QList<ExifPoint> *points, QList<ExifG> *g)
{
    const QByteArray text = run(u"exiftool"_qs, {u"-ee"_qs, u"-n"_qs, u"-a"_qs, u"-G3"_qs, u"-s"_qs, file});
    // Matches "[DocN] Tag : value". Lines without a Doc prefix, such as the main file's tags, do
    // not match and are skipped.
    static const QRegularExpression line(u"^\\[Doc(\\d+)\\]\\s+(\\S+)\\s*: (.*)$"_qs);
    qint64 docTime = -1;
    int timeDoc = 0;
    double timeCode = -1;
    for (const QByteArray &raw : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        const int doc = m.captured(1).toInt();
        const QString tag = m.captured(2), value = m.captured(3).trimmed();
        // The time is held until a GPSLatitude of the same document arrives; only the first point
        // of that document gets it.
        if (tag == u"GPSDateTime") {
            docTime = utcOf(value);
            timeDoc = doc;
        } else if (tag == u"GPSLatitude") {
            ExifPoint p;
            p.doc = doc;
            p.latitude = value.toDouble();
            if (timeDoc == doc && (points->isEmpty() || points->last().doc != doc))
                p.utcMs = docTime;
            points->append(p);
        } else if (!points->isEmpty() && points->last().doc == doc && tag == u"GPSLongitude") {
            points->last().longitude = value.toDouble();
        } else if (!points->isEmpty() && points->last().doc == doc && tag == u"GPSSpeed") {
            points->last().speed = value.toDouble();
        } else if (!points->isEmpty() && points->last().doc == doc && tag == u"GPSTrack") {
            points->last().track = value.toDouble();
        } else if (tag == u"TimeCode") {
            timeCode = value.toDouble();
        } else if (tag == u"Accelerometer" && !value.startsWith(u"(Binary")) {
            static const QRegularExpression separator(u"[, ]+"_qs);
            g->append({timeCode, value.split(separator)});
        }
    }
}

bool embed(const QStringList &args)
{
    QByteArray err;
    int code = -1;
    // The exit code decides the result; stderr is printed with the arguments when it fails.
    run(testsupport::toolPath(), QStringList{u"embed"_qs} + args, &code, &err);
    if (code != 0)
        qWarning("vexa-tool embed %s: %s", qPrintable(args.join(u' ')), err.constData());
    return code == 0;
}

// gpsbabel's reading of a sidecar, as GPX 1.0 (positions with 9 decimals, speed in m/s).
QList<Fix> gpsbabelFixes(const QString &format, const QString &file)
{
    QList<Fix> fixes;
    // Tracks are read in the given format and written as GPX to standard output.
    QXmlStreamReader xml(run(u"gpsbabel"_qs, {u"-t"_qs, u"-i"_qs, format, u"-f"_qs, file, u"-o"_qs, u"gpx"_qs,
                                              u"-F"_qs, u"-"_qs}));
    Fix fix;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"trkpt") {
            // Each trkpt starts a fresh Fix, so a time or speed from the previous point never
            // carries over. Speed arrives in m/s and is multiplied by 3.6.
            fix = Fix{};
            fix.latitude = xml.attributes().value(QLatin1String("lat")).toDouble();
            fix.longitude = xml.attributes().value(QLatin1String("lon")).toDouble();
        } else if (xml.isStartElement() && xml.name() == u"time") {
            fix.utcMs = utcOf(xml.readElementText());
        } else if (xml.isStartElement() && xml.name() == u"speed") {
            fix.speedKmh = xml.readElementText().toDouble() * 3.6;
        } else if (xml.isEndElement() && xml.name() == u"trkpt") {
            fixes << fix;
        }
    }
    return fixes;
}

} // namespace

class TstTelemetryForms : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void againstExiftool_data();
    void againstExiftool();
    void seiAgainstProtobuf_data();
    void seiAgainstProtobuf();
    void sidecarsAgainstGpsbabel_data();
    void sidecarsAgainstGpsbabel();
    void sidecarsBesideTheVideo();
    void damaged_data();
    void damaged();
    void realFaults_data();
    void realFaults();

private:
    // Every file of the run goes into one temporary directory that lives as long as the test
    // object.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TstTelemetryForms::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // A missing reference tool fails here, once, with a hint, rather than in each test. Each tool
    // is asked for its version with its own flag.
    for (const QString &tool : {u"exiftool"_qs, u"gpsbabel"_qs, u"ffmpeg"_qs}) {
        int code = -1;
        run(tool, {tool == u"exiftool" ? u"-ver"_qs : tool == u"gpsbabel" ? u"-V"_qs : u"-version"_qs}, &code);
        QVERIFY2(code == 0, qPrintable(tool + u" is missing: ./dev deps installs it"_qs));
    }
    int code = -1;
    // Python's protobuf module decodes the SEI messages in seiAgainstProtobuf.
    run(u"/usr/bin/python3"_qs, {u"-c"_qs, u"import google.protobuf"_qs}, &code);
    QVERIFY2(code == 0, "Debian's python3-protobuf is missing: ./dev deps installs it");
}

void TstTelemetryForms::againstExiftool_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("formName");
    // The metadata track: many points a sample, GPSSpeed in m/s.
    QTest::addColumn<bool>("manyPerSample");
    QTest::addColumn<double>("exifSpeedUnit");
    // Each row gives: the embed form, extra options, the name the tool must print after "form:",
    // whether one document holds many points, and the factor that turns exiftool's speed into km/h
    // (3.6 where it reports m/s).
    QTest::newRow("freeGPS classic") << u"freegps"_qs << QStringList{} << u"freeGPS"_qs << false << 1.0;
    QTest::newRow("freeGPS with G, south-west, HEVC")
        << u"freegps-g"_qs << QStringList{u"--place"_qs, u"santiago"_qs, u"--codec"_qs, u"h265"_qs} << u"freeGPS"_qs
        << false << 1.0;
    QTest::newRow("free box") << u"freebox"_qs << QStringList{} << u"free box"_qs << false << 1.0;
    QTest::newRow("free box, south-west")
        << u"freebox"_qs << QStringList{u"--place"_qs, u"santiago"_qs} << u"free box"_qs << false << 1.0;
    QTest::newRow("GPS5") << u"gpmd"_qs << QStringList{} << u"gpmd"_qs << true << 3.6;
    QTest::newRow("GPS5, south-west") << u"gpmd"_qs << QStringList{u"--place"_qs, u"santiago"_qs} << u"gpmd"_qs
                                      << true << 3.6;
    QTest::newRow("NMEA text track, no fix at 2 s")
        << u"nmea-track"_qs << QStringList{u"--no-fix-at"_qs, u"2"_qs} << u"NMEA text track"_qs << false << 1.0;
    QTest::newRow("NMEA text track, south-west, HEVC")
        << u"nmea-track"_qs << QStringList{u"--place"_qs, u"santiago"_qs, u"--codec"_qs, u"h265"_qs}
        << u"NMEA text track"_qs << false << 1.0;
}

void TstTelemetryForms::againstExiftool()
{
    QFETCH(QString, form);
    QFETCH(QStringList, options);
    QFETCH(QString, formName);
    QFETCH(bool, manyPerSample);
    QFETCH(double, exifSpeedUnit);
    // The name joins kStart with the data tag, spaces turned into '-' and commas removed: "GPS5,
    // south-west" gives "20240517_143000_GPS5-south-west.mp4".
    const QString file = path(u"%1_%2.mp4"_qs.arg(QLatin1String(kStart), QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u',')));
    QVERIFY(embed(QStringList{form, file, u"--seconds"_qs, u"6"_qs} + options));

    QByteArray err;
    const QList<Fix> ours = ourFixes(file, &err);
    // The first line of the tool's stderr names the form it detected.
    QCOMPARE(QString::fromUtf8(err).section(u'\n', 0, 0), u"form: "_qs + formName);
    QList<ExifPoint> gps;
    QList<ExifG> g;
    exiftoolReading(file, &gps, &g);
    QVERIFY(!ours.isEmpty());
    // Both lists are compared point by point in their stored order, so the counts must match
    // first.
    QCOMPARE(ours.size(), gps.size());
    for (int i = 0; i < gps.size(); ++i) {
        const ExifPoint &p = gps[i];
        const QString at = QString::number(i);
        // Only points that carry a time are compared on time.
        if (p.utcMs >= 0)
            QCOMPARE(ours[i].utcMs, p.utcMs);
        QVERIFY2(std::abs(ours[i].latitude - p.latitude) < kDegrees, qPrintable(at));
        QVERIFY2(std::abs(ours[i].longitude - p.longitude) < kDegrees, qPrintable(at));
        QVERIFY2(std::abs(ours[i].speedKmh - p.speed * exifSpeedUnit) < kKmh,
                 qPrintable(u"%1: %2 against %3"_qs.arg(i).arg(ours[i].speedKmh).arg(p.speed)));
        if (p.track >= 0)
            QVERIFY(std::abs(ours[i].course - p.track) < 0.01);
    }
    // Every document has its time on its first point.
    QCOMPARE(std::count_if(gps.begin(), gps.end(), [](const ExifPoint &p) { return p.utcMs >= 0; }),
             qsizetype(manyPerSample ? 6 : gps.size()));
    // G is compared only when exiftool produced accelerometer values as text.
    if (!g.isEmpty()) {
        const QList<std::array<double, 4>> samples = ourG(file);
        QCOMPARE(samples.size(), g.size());
        for (int i = 0; i < g.size(); ++i) {
            QCOMPARE(g[i].values.size(), 3);
            for (int axis = 0; axis < 3; ++axis) {
                // freeGPS: in g; free box: the raw value (128 a g) over 10, at its time code.
                const double theirs = g[i].values[axis].toDouble();
                // With a time code (free box), exiftool's value is the raw value over 10 and one g
                // is 128 raw, so ours is multiplied by 12.8; 1 g gives 12.8. Without one, both
                // sides are in g.
                const double mine = g[i].timeCode >= 0 ? samples[i][axis + 1] * 12.8 : samples[i][axis + 1];
                QVERIFY2(std::abs(mine - theirs) < 1e-3, qPrintable(u"%1: %2 against %3"_qs.arg(i).arg(mine).arg(theirs)));
            }
            if (g[i].timeCode >= 0)
                QVERIFY(std::abs(samples[i][0] - g[i].timeCode) < 0.001);
        }
    }
}

void TstTelemetryForms::seiAgainstProtobuf_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("place");
    QTest::newRow("H.264") << u"h264"_qs << u"seoul"_qs;
    QTest::newRow("HEVC, south-west") << u"h265"_qs << u"santiago"_qs;
}

void TstTelemetryForms::seiAgainstProtobuf()
{
    QFETCH(QString, codec);
    QFETCH(QString, place);
    // For example "20240517_143000_sei_h264.mp4".
    const QString file = path(u"%1_sei_%2.mp4"_qs.arg(QLatin1String(kStart), codec));
    QVERIFY(embed({u"sei"_qs, file, u"--seconds"_qs, u"3"_qs, u"--codec"_qs, codec, u"--place"_qs, place}));
    const QString stream = file + u".es"_qs;
    int code = -1;
    // Copies the video stream out unchanged in Annex B form, with start codes, which the script
    // splits on.
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-i"_qs, file, u"-c"_qs, u"copy"_qs, u"-bsf:v"_qs,
                       codec == u"h264" ? u"h264_mp4toannexb"_qs : u"hevc_mp4toannexb"_qs, u"-f"_qs,
                       codec == u"h264" ? u"h264"_qs : u"hevc"_qs, stream},
        &code);
    QCOMPARE(code, 0);

    // The published message, described here and decoded by Debian's protobuf from the stream as
    // ffmpeg cuts it out: NALs split at start codes, emulation bytes removed, SEI walked.
    const QString script = uR"(
import sys
from google.protobuf import descriptor_pb2, descriptor_pool, message_factory
F = descriptor_pb2.FieldDescriptorProto
proto = descriptor_pb2.FileDescriptorProto(name='dashcam.proto', package='t', syntax='proto3')
m = proto.message_type.add(name='SeiMetadata')
for name, number, kind in [('version', 1, F.TYPE_UINT32), ('gear_state', 2, F.TYPE_UINT32),
        ('frame_seq_no', 3, F.TYPE_UINT64), ('vehicle_speed_mps', 4, F.TYPE_FLOAT),
        ('accelerator_pedal_position', 5, F.TYPE_FLOAT), ('steering_wheel_angle', 6, F.TYPE_FLOAT),
        ('blinker_on_left', 7, F.TYPE_BOOL), ('blinker_on_right', 8, F.TYPE_BOOL),
        ('brake_applied', 9, F.TYPE_BOOL), ('autopilot_state', 10, F.TYPE_UINT32),
        ('latitude_deg', 11, F.TYPE_DOUBLE), ('longitude_deg', 12, F.TYPE_DOUBLE),
        ('heading_deg', 13, F.TYPE_DOUBLE), ('linear_acceleration_mps2_x', 14, F.TYPE_DOUBLE),
        ('linear_acceleration_mps2_y', 15, F.TYPE_DOUBLE), ('linear_acceleration_mps2_z', 16, F.TYPE_DOUBLE)]:
    m.field.add(name=name, number=number, type=kind, label=F.LABEL_OPTIONAL)
pool = descriptor_pool.DescriptorPool()
pool.Add(proto)
Message = message_factory.MessageFactory(pool).GetPrototype(pool.FindMessageTypeByName('t.SeiMetadata'))
hevc = sys.argv[2] == 'h265'
data = open(sys.argv[1], 'rb').read()
starts = []
i = data.find(b'\x00\x00\x01')
while i >= 0:
    starts.append(i + 3)
    i = data.find(b'\x00\x00\x01', i + 3)
for k, s in enumerate(starts):
    nal = data[s:(starts[k + 1] - 3 if k + 1 < len(starts) else len(data))].rstrip(b'\x00')
    kind = (nal[0] >> 1) & 0x3f if hevc else nal[0] & 0x1f
    if kind not in ((39, 40) if hevc else (6,)):
        continue
    rbsp = bytearray()
    zeros = 0
    for b in nal[2 if hevc else 1:]:
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        zeros = zeros + 1 if b == 0 else 0
        rbsp.append(b)
    at = 0
    while at < len(rbsp) - 1:
        ptype = psize = 0
        while rbsp[at] == 0xff: ptype += 255; at += 1
        ptype += rbsp[at]; at += 1
        while rbsp[at] == 0xff: psize += 255; at += 1
        psize += rbsp[at]; at += 1
        payload = bytes(rbsp[at:at + psize]); at += psize
        body = payload.lstrip(b'\x42')
        if ptype != 5 or len(body) == len(payload) or body[:1] != b'\x69':
            continue
        msg = Message()
        msg.ParseFromString(body[1:])
        print('%.12f %.12f %.6f %.9f %.9f %.9f %.9f' % (msg.latitude_deg, msg.longitude_deg,
              msg.vehicle_speed_mps * 3.6, msg.heading_deg, msg.linear_acceleration_mps2_x,
              msg.linear_acceleration_mps2_y, msg.linear_acceleration_mps2_z))
)"_qs;
    QByteArray err;
    // The script gets the stream as argv[1] and the codec as argv[2], and prints seven numbers for
    // each SEI message it finds.
    const QByteArray decoded = run(u"/usr/bin/python3"_qs, {u"-c"_qs, script, stream, codec}, &code, &err);
    QVERIFY2(code == 0, err.constData());
    const QList<QByteArray> frames = decoded.trimmed().split('\n');

    const QList<Fix> ours = ourFixes(file, &err);
    QCOMPARE(QString::fromUtf8(err).section(u'\n', 0, 0), u"form: SEI"_qs);
    const QList<std::array<double, 4>> g = ourG(file);
    QCOMPARE(ours.size(), frames.size());
    QCOMPARE(g.size(), frames.size());
    // 14:30 local at an offset of 540 minutes is 05:30 UTC.
    const qint64 startUtc = utcOf(u"2024-05-17T05:30:00"_qs);
    for (int i = 0; i < frames.size(); ++i) {
        const QList<QByteArray> v = frames[i].split(' ');
        QCOMPARE(v.size(), 7);
        QVERIFY(std::abs(ours[i].latitude - v[0].toDouble()) < 1e-8);
        QVERIFY(std::abs(ours[i].longitude - v[1].toDouble()) < 1e-8);
        QVERIFY(std::abs(ours[i].speedKmh - v[2].toDouble()) < kKmh);
        QVERIFY(std::abs(ours[i].course - v[3].toDouble()) < 1e-3);
        for (int axis = 0; axis < 3; ++axis)
            QVERIFY(std::abs(g[i][axis + 1] * 9.80665 - v[4 + axis].toDouble()) < 1e-3);
        // One message a frame at 15 frames a second, on the frame's time.
        QVERIFY(std::abs(ours[i].utcMs - (startUtc + qint64(i) * 1000 / 15)) <= 1);
    }

    // Indexing reads one frame a second: the first of each.
    std::unique_ptr<vexa::mp4::ByteReader> bytes = vexa::mp4::openFile(file);
    QVERIFY(bytes);
    // With the last argument true, 45 frames are expected to give 3 fixes, each equal to the first
    // frame of its second: frames 0, 15 and 30.
    const vexa::TelemetryTrack perSecond = vexa::readEmbeddedTelemetry(*bytes, nullptr, true);
    QCOMPARE(perSecond.fixes.size(), size_t(3));
    for (int s = 0; s < 3; ++s)
        QVERIFY(std::abs(perSecond.fixes[size_t(s)].latitude - ours[s * 15].latitude) < 1e-8);
}

void TstTelemetryForms::sidecarsAgainstGpsbabel_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("babelFormat");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("formName");
    QTest::newRow("NMEA, no fix at 3 s") << u"nmea"_qs << u"nmea"_qs << QStringList{u"--no-fix-at"_qs, u"3"_qs}
                                         << u"NMEA"_qs;
    QTest::newRow("NMEA, south-west") << u"nmea"_qs << u"nmea"_qs << QStringList{u"--place"_qs, u"santiago"_qs}
                                      << u"NMEA"_qs;
    QTest::newRow("GPX 1.0") << u"gpx10"_qs << u"gpx"_qs << QStringList{} << u"GPX"_qs;
    QTest::newRow("GPX 1.1, south-west") << u"gpx11"_qs << u"gpx"_qs << QStringList{u"--place"_qs, u"santiago"_qs}
                                         << u"GPX"_qs;
}

void TstTelemetryForms::sidecarsAgainstGpsbabel()
{
    QFETCH(QString, form);
    QFETCH(QString, babelFormat);
    QFETCH(QStringList, options);
    QFETCH(QString, formName);
    // For example "track-GPX 1.0.gpx"; the data tag keeps its spaces here.
    const QString file = path(u"track-%1.%2"_qs.arg(QTest::currentDataTag()).arg(form == u"nmea" ? u"nmea"_qs : u"gpx"_qs));
    QVERIFY(embed(QStringList{form, file, u"--seconds"_qs, u"8"_qs} + options));
    QByteArray err;
    const QList<Fix> ours = ourFixes(file, &err);
    QCOMPARE(QString::fromUtf8(err).section(u'\n', 0, 0), u"form: "_qs + formName);
    const QList<Fix> theirs = gpsbabelFixes(babelFormat, file);
    QVERIFY(!theirs.isEmpty());
    QCOMPARE(ours.size(), theirs.size());
    for (int i = 0; i < ours.size(); ++i) {
        // Times must match exactly; positions only to a millionth of a degree.
        QCOMPARE(ours[i].utcMs, theirs[i].utcMs);
        QVERIFY(std::abs(ours[i].latitude - theirs[i].latitude) < kDegrees);
        QVERIFY(std::abs(ours[i].longitude - theirs[i].longitude) < kDegrees);
        if (theirs[i].speedKmh >= 0 && ours[i].speedKmh >= 0) // GPX 1.1 has its speed in extensions
            QVERIFY(std::abs(ours[i].speedKmh - theirs[i].speedKmh) < kKmh);
    }
}

void TstTelemetryForms::sidecarsBesideTheVideo()
{
    // Time + kind + camera: the video carries nothing; _N.gps ([ms] NMEA) and _N.3gf beside it.
    const QString video = path(u"20240517_143000_NF.mp4"_qs);
    // All files share one time stamp and kind, so the tool finds both sidecars from the video's
    // name.
    const QString gps = path(u"20240517_143000_N.gps"_qs), g = path(u"20240517_143000_N.3gf"_qs);
    const QString twin = path(u"twin.nmea"_qs);
    // The same route is used for all four files, so the twin NMEA file holds what the .gps file
    // holds, minus the [ms] prefixes.
    const QStringList route{u"--seconds"_qs, u"12"_qs, u"--brake-at"_qs, u"6"_qs};
    QVERIFY(embed(QStringList{u"none"_qs, video} + route));
    QVERIFY(embed(QStringList{u"gps"_qs, gps} + route));
    QVERIFY(embed(QStringList{u"3gf"_qs, g} + route));
    QVERIFY(embed(QStringList{u"nmea"_qs, twin} + route));

    QByteArray err;
    int code = -1;
    const QList<QByteArray> lines =
        run(testsupport::toolPath(), {u"telemetry"_qs, video, u"--clock-offset"_qs, u"540"_qs}, &code, &err)
            .split('\n');
    QCOMPARE(code, 0);
    // Stderr reports what each sidecar gave and which one the positions came from.
    QVERIFY2(err.contains("NMEA (12 fixes, 0 G samples)") && err.contains("3gf (0 fixes, 120 G samples)") &&
                 err.contains("fixes from NMEA"),
             err.constData());
    QCOMPARE(lines[0], QByteArray("L=12"));

    // Second s shows what gpsbabel reads for that second from the same route's NMEA.
    const QList<Fix> babel = gpsbabelFixes(u"nmea"_qs, twin);
    QCOMPARE(babel.size(), 12);
    QFile records(g);
    QVERIFY(records.open(QIODevice::ReadOnly));
    const QByteArray raw = records.readAll();
    for (int s = 0; s < 12; ++s) {
        const QList<QByteArray> f = lines[4 + s].split(' ');
        QCOMPARE(f.size(), 8);
        QCOMPARE(f[0].toInt(), s);
        QVERIFY(std::abs(f[5].toDouble() - babel[s].latitude) < kDegrees);
        QVERIFY(std::abs(f[6].toDouble() - babel[s].longitude) < kDegrees);
        // The tool truncates to whole km/h, so a difference below 1 is allowed.
        QVERIFY(std::abs(f[7].toInt() - babel[s].speedKmh) < 1); // whole km/h, truncated
        // The first G record of the second (ten a second), in the recorder's units: 15 a g.
        const char *record = raw.constData() + s * 10 * 10;
        for (int axis = 0; axis < 3; ++axis) {
            const int16_t v = int16_t(uint8_t(record[4 + axis * 2]) << 8 | uint8_t(record[5 + axis * 2]));
            // Expected value: |v|/128 × 15, rounded. v = 128 gives 15, and v = −64 gives 7.5,
            // which rounds to 8.
            QCOMPARE(f[1 + axis].toInt(), int(std::lround(std::abs(v / 128.0) * 15)));
        }
    }
    // The hard braking at 6 s: from 54 km/h down by more than 12 km/h in the second after.
    QVERIFY(lines[4 + 6].split(' ')[7].toInt() - lines[4 + 7].split(' ')[7].toInt() > 12);
}

void TstTelemetryForms::damaged_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reader");
    QTest::addColumn<int>("fixesKept");
    QTest::addColumn<bool>("stops");
    // 10 s: one fix a second (GPS5: 18), the damage in the middle record.
    QTest::newRow("freeGPS block outside the file") << u"freegps"_qs << u"block-outside"_qs << u"freeGPS"_qs << 5
                                                    << true;
    // 5 × 18 = 90: the five records before the damaged one, with 18 points each.
    QTest::newRow("KLV past its sample") << u"gpmd"_qs << u"klv-past-sample"_qs << u"gpmd"_qs << 5 * 18 << true;
    QTest::newRow("repeat count 65,535") << u"gpmd"_qs << u"repeat-65535"_qs << u"gpmd"_qs << 5 * 18 << true;
    QTest::newRow("NMEA line without checksum, text track")
        << u"nmea-track"_qs << u"no-checksum"_qs << u"NMEA text track"_qs << 10 << false;
    QTest::newRow("NMEA line without checksum, free box")
        << u"freebox"_qs << u"no-checksum"_qs << u"free box"_qs << 9 << false;
    // 75 is five seconds at 15 messages a second.
    QTest::newRow("protobuf with a huge length") << u"sei"_qs << u"protobuf-length"_qs << u"SEI"_qs << 75 << true;
    QTest::newRow("NMEA sidecar without checksum") << u"nmea"_qs << u"no-checksum"_qs << u"NMEA"_qs << 10 << false;
}

void TstTelemetryForms::damaged()
{
    QFETCH(QString, form);
    QFETCH(QString, damage);
    QFETCH(QString, reader);
    QFETCH(int, fixesKept);
    QFETCH(bool, stops);
    // Only the nmea form writes a sidecar file; every other form writes an mp4.
    const bool sidecar = form == u"nmea";
    const QString file = path(u"damaged-%1-%2.%3"_qs.arg(form, damage, sidecar ? u"nmea"_qs : u"mp4"_qs));
    QVERIFY(embed({form, file, u"--seconds"_qs, u"10"_qs, u"--damage"_qs, damage}));

    QString error;
    std::unique_ptr<vexa::mp4::ByteReader> bytes = vexa::mp4::openFile(file, &error);
    QVERIFY2(bytes, qPrintable(error));
    std::vector<vexa::TelemetryTrack> all;
    // A sidecar is read directly. The embedded reader returns one track and also fills all with
    // the tracks it found.
    const vexa::TelemetryTrack track = sidecar ? vexa::readSidecarTelemetry(*bytes)
                                               : vexa::readEmbeddedTelemetry(*bytes, &all);
    QCOMPARE(track.form, reader);
    // What came before the damage is kept; a stop says why; what was dropped is counted.
    QCOMPARE(int(track.fixes.size()), fixesKept);
    QCOMPARE(!track.problem.isEmpty(), stops);
    QVERIFY(track.skipped > 0);
    // Nothing is read beyond the file, and the tool says what happened.
    QVERIFY(bytes->bytesRead() <= bytes->size() * 2);
    QByteArray err;
    int code = -1;
    run(testsupport::toolPath(), {u"telemetry"_qs, file, u"--clock-offset"_qs, u"540"_qs}, &code, &err);
    QCOMPARE(code, 0);
    QVERIFY2(err.contains("records skipped"), err.constData());
    QCOMPARE(err.contains("stopped early"), stops);
}

namespace {

// `vexa-tool telemetry FILE --fixes` as text, with its clock set by the option or by the PC's zone.
QByteArray fixesText(const QString &file, const QString &offset, const QString &zone = QString())
{
    // Without an offset, the clock comes from the zone passed on as TZ.
    QStringList args{u"telemetry"_qs, file, u"--fixes"_qs};
    if (!offset.isEmpty())
        args << u"--clock-offset"_qs << offset;
    return run(testsupport::toolPath(), args, nullptr, nullptr, zone);
}

// exiftool -ee -n of a drone's GLPI: each point starts with its GPSDateTime (on the SYST clock).
QList<Fix> exiftoolGlpi(const QString &file)
{
    QList<Fix> points;
    const QByteArray text = run(u"exiftool"_qs, {u"-ee"_qs, u"-n"_qs, u"-a"_qs, u"-G3"_qs, u"-s"_qs, file});
    static const QRegularExpression line(u"^\\[Doc(\\d+)\\]\\s+(\\S+)\\s*: (.*)$"_qs);
    // GPSSpeedX is held until the GPSSpeedY of the same point. The speed is their hypotenuse in
    // m/s × 3.6: 3 and 4 give 5 m/s, which is 18 km/h.
    double vx = 0;
    for (const QByteArray &raw : text.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(raw));
        if (!m.hasMatch())
            continue;
        const QString tag = m.captured(2), value = m.captured(3).trimmed();
        if (tag == u"GPSDateTime") {
            // Each GPSDateTime starts a new point; tags before the first one are skipped.
            points.append(Fix{});
            points.last().utcMs = utcOf(value);
        } else if (points.isEmpty()) {
            continue;
        } else if (tag == u"GPSLatitude") {
            points.last().latitude = value.toDouble();
        } else if (tag == u"GPSLongitude") {
            points.last().longitude = value.toDouble();
        } else if (tag == u"GPSSpeedX") {
            vx = value.toDouble();
        } else if (tag == u"GPSSpeedY") {
            points.last().speedKmh = std::hypot(vx, value.toDouble()) * 3.6;
        } else if (tag == u"GPSTrack") {
            points.last().course = value.toDouble();
        }
    }
    return points;
}

// The sentences of a file as gpsbabel can read them: each line from its '$' on (gpsbabel reads
// no [ms] prefixes and no stray bytes); with `inTimeOrder`, the lines ordered by their sentence's
// time (gpsbabel joins an RMC to the fix before it, whatever its time).
QString sentencesOnly(const QString &file, bool inTimeOrder)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines;
    for (const QByteArray &line : in.readAll().split('\n')) {
        // Whatever precedes '$' on a line, such as a [ms] prefix or stray bytes, is dropped, and
        // lines without a '$' are dropped entirely.
        const qsizetype dollar = line.indexOf('$');
        if (dollar >= 0)
            lines << line.mid(dollar).trimmed() + "\r\n";
    }
    if (inTimeOrder)
        std::stable_sort(lines.begin(), lines.end(), [](const QByteArray &a, const QByteArray &b) {
            return a.split(',').value(1).toDouble() < b.split(',').value(1).toDouble();
        });
    // The result is written beside the file with ".sorted.nmea" or ".nmea" appended. An empty name
    // is returned if opening or the full write fails.
    QFile out(file + (inTimeOrder ? u".sorted.nmea"_qs : u".nmea"_qs));
    if (!out.open(QIODevice::WriteOnly) || out.write(lines.join()) != lines.join().size())
        return {};
    return out.fileName();
}

} // namespace

void TstTelemetryForms::realFaults_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("name");      // the file, in a folder of its own
    QTest::addColumn<QString>("emptyBeside"); // an empty sidecar written beside it
    QTest::addColumn<QString>("reference"); // gpsbabel, exiftool or none
    QTest::addColumn<int>("fixes");
    QTest::addColumn<bool>("merged");       // every fix has its GGA's altitude and quality and its RMC's speed
    QTest::addColumn<QString>("said");      // by `vexa-tool telemetry` on stderr
    QTest::addColumn<QString>("listed");    // by `vexa-tool load` of the folder
    QTest::addColumn<QString>("problemLine"); // the recording's problem line (videos)
    // Empty value for columns that do not apply. An empty said is not checked, an empty listed
    // means load must print no message, and an empty problemLine is the expected problem.
    const QString none;
    // Faults met on real cards and logs, each as small as it can be.
    QTest::newRow("stray bytes before [ms]$GPRMC")
        << u"gps-gga"_qs << QStringList{u"--seconds"_qs, u"10"_qs, u"--damage"_qs, u"stray-bytes"_qs}
        << u"20240517_143000_N.gps"_qs << none << u"gpsbabel"_qs << 10 << true << none << none << none;
    // 8 s at 4 Hz gives 32 fixes.
    QTest::newRow("sentences out of order, 4 Hz")
        << u"nmea"_qs
        << QStringList{u"--seconds"_qs, u"8"_qs, u"--fix-hz"_qs, u"4"_qs, u"--damage"_qs, u"out-of-order"_qs}
        << u"logger.nmea"_qs << none << u"gpsbabel"_qs << 32 << true << none << none << none;
    QTest::newRow("GPX stored newest first")
        << u"gpx10"_qs << QStringList{u"--seconds"_qs, u"12"_qs, u"--damage"_qs, u"newest-first"_qs}
        << u"newest-first.gpx"_qs << none << u"gpsbabel"_qs << 12 << false << none << none << none;
    // 60 s at 0.2 Hz gives 12 points, 5 s apart.
    QTest::newRow("a point every 5 s")
        << u"gpx10"_qs << QStringList{u"--seconds"_qs, u"60"_qs, u"--fix-hz"_qs, u"0.2"_qs} << u"sparse.gpx"_qs
        << none << u"gpsbabel"_qs << 12 << false << none << none << none;
    QTest::newRow("empty sidecar beside a parking recording")
        << u"none"_qs << QStringList{u"--seconds"_qs, u"3"_qs} << u"20240517_143000_PF.mp4"_qs
        << u"20240517_143000_P.gps"_qs << none << 0 << false << u"20240517_143000_P.gps: the file is empty"_qs
        << u"sidecar is empty: 20240517_143000_P.gps"_qs << u"20240517_143000_P.gps: the file is empty"_qs;
    // 30 points over 6 s, five a second.
    QTest::newRow("GLPI stream of a drone's camera")
        << u"glpi"_qs << QStringList{u"--seconds"_qs, u"6"_qs} << u"20240517_143000_NF.mp4"_qs << none
        << u"exiftool"_qs << 30 << false << none << none << none;
    QTest::newRow("metadata track without a position")
        << u"gpmd"_qs << QStringList{u"--seconds"_qs, u"3"_qs, u"--damage"_qs, u"no-position"_qs}
        << u"20240517_143000_NF.mp4"_qs << none << none << 0 << false << u"gpmd: no position in this file"_qs
        << none << u"20240517_143000_NF.mp4: no position in this file"_qs;
}

void TstTelemetryForms::realFaults()
{
    QFETCH(QString, form);
    QFETCH(QStringList, options);
    QFETCH(QString, name);
    QFETCH(QString, emptyBeside);
    QFETCH(QString, reference);
    QFETCH(int, fixes);
    QFETCH(bool, merged);
    QFETCH(QString, said);
    QFETCH(QString, listed);
    QFETCH(QString, problemLine);
    // Each row gets its own folder, for example "fault-a-point-every-5-s", so listing the folder
    // sees only this row's files.
    const QString folder = path(u"fault-%1"_qs.arg(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + u'/' + name;
    QVERIFY(embed(QStringList{form, file} + options));
    if (!emptyBeside.isEmpty()) {
        QFile empty(folder + u'/' + emptyBeside);
        // Opening for writing creates the empty file; it is closed when empty goes out of scope.
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }

    // What the tool says, and the fixes it reads, ordered by time.
    QByteArray err;
    const QList<Fix> ours = ourFixes(file, &err);
    if (!said.isEmpty())
        QVERIFY2(err.contains(said.toUtf8()), err.constData());
    QCOMPARE(ours.size(), fixes);
    // Times must strictly increase, even for out-of-order or newest-first input, so no two fixes
    // share a time.
    for (int i = 1; i < ours.size(); ++i)
        QVERIFY2(ours[i].utcMs > ours[i - 1].utcMs, qPrintable(QString::number(i)));

    // Against a reader that is not ours, in time order.
    const auto byTime = [](QList<Fix> list) {
        std::stable_sort(list.begin(), list.end(), [](const Fix &a, const Fix &b) { return a.utcMs < b.utcMs; });
        return list;
    };
    QList<Fix> theirs;
    // A GPX file is read by gpsbabel as it is, then sorted by time.
    if (reference == u"gpsbabel" && name.endsWith(u".gpx")) {
        theirs = byTime(gpsbabelFixes(u"gpx"_qs, file));
    } else if (reference == u"gpsbabel") {
        // The file's sentences as gpsbabel reads them (times and positions), and in time order
        // (which RMC's speed and course belong to which moment).
        theirs = gpsbabelFixes(u"nmea"_qs, sentencesOnly(file, true));
        const QList<Fix> asStored = byTime(gpsbabelFixes(u"nmea"_qs, sentencesOnly(file, false)));
        QCOMPARE(asStored.size(), theirs.size());
        for (int i = 0; i < theirs.size(); ++i)
            QVERIFY(asStored[i].utcMs == theirs[i].utcMs && asStored[i].latitude == theirs[i].latitude &&
                    asStored[i].longitude == theirs[i].longitude);
    } else if (reference == u"exiftool") {
        theirs = byTime(exiftoolGlpi(file));
    }
    if (!reference.isEmpty())
        QCOMPARE(theirs.size(), ours.size());
    // With no reference, theirs is empty and nothing is compared here.
    for (int i = 0; i < theirs.size(); ++i) {
        const QString at = u"%1: %2"_qs.arg(i).arg(QDateTime::fromMSecsSinceEpoch(ours[i].utcMs, Qt::UTC).toString(Qt::ISODateWithMs));
        // Times may differ by at most 1 ms.
        QVERIFY2(std::abs(ours[i].utcMs - theirs[i].utcMs) <= 1, qPrintable(at));
        QVERIFY2(std::abs(ours[i].latitude - theirs[i].latitude) < kDegrees, qPrintable(at));
        QVERIFY2(std::abs(ours[i].longitude - theirs[i].longitude) < kDegrees, qPrintable(at));
        if (theirs[i].speedKmh >= 0)
            QVERIFY2(std::abs(ours[i].speedKmh - theirs[i].speedKmh) < kKmh, qPrintable(at));
        if (theirs[i].course >= 0)
            QVERIFY2(std::abs(ours[i].course - theirs[i].course) < 0.01, qPrintable(at));
    }

    if (merged) {
        std::unique_ptr<vexa::mp4::ByteReader> bytes = vexa::mp4::openFile(file);
        QVERIFY(bytes);
        const vexa::TelemetryTrack track = vexa::readSidecarTelemetry(*bytes);
        QCOMPARE(int(track.fixes.size()), fixes);
        // Merged means every fix has quality 1, a finite altitude, and a speed and course of zero
        // or more.
        for (const vexa::TelemetryFix &f : track.fixes)
            QVERIFY(f.quality == 1 && std::isfinite(f.altitude) && f.speedKmh >= 0 && f.course >= 0);
    }

    if (fixes > 0) {
        // A file's fixes never change with the clock setting or the PC's zone.
        const QByteArray fixesAt9 = fixesText(file, u"540"_qs);
        QCOMPARE(fixesText(file, u"-300"_qs), fixesAt9);
        QCOMPARE(fixesText(file, QString(), u"Asia/Seoul"_qs), fixesAt9);
        QCOMPARE(fixesText(file, QString(), u"America/Santiago"_qs), fixesAt9);

        // The per-second table: a position in every second from the first fix to the last
        // (between fixes up to 10 s apart), and the length of the fixes' own line.
        int code = -1;
        const QList<QByteArray> lines =
            run(testsupport::toolPath(), {u"telemetry"_qs, file, u"--clock-offset"_qs, u"540"_qs}, &code).split('\n');
        QCOMPARE(code, 0);
        QVERIFY(lines.size() > 4 && lines[1].startsWith("distance_m="));
        const double distance = lines[1].mid(int(strlen("distance_m="))).toDouble();
        double line = 0;
        // Their track's length, summed pair by pair with the any-hemisphere distance, must match
        // ours to within 5 cm.
        for (int i = 1; i < theirs.size(); ++i)
            line += vexa::ellipsoidDistanceAnyHemisphere(theirs[i - 1].latitude, theirs[i - 1].longitude,
                                                        theirs[i].latitude, theirs[i].longitude);
        qInfo("%s: %d fixes, distance %.3f m, their line %.3f m", QTest::currentDataTag(), int(ours.size()), distance,
              line);
        QVERIFY2(std::abs(distance - line) < 0.05, lines[1].constData());
        int positioned = 0;
        for (qsizetype i = 4; i < lines.size(); ++i) {
            const QList<QByteArray> f = lines[i].split(' ');
            if (f.size() == 8 && (f[5].toDouble() != 0 || f[6].toDouble() != 0))
                ++positioned;
        }
        // One positioned second for each second from the first fix to the last: fixes at 0 s and
        // 55 s give 56.
        QCOMPARE(positioned, int((ours.last().utcMs - ours.first().utcMs) / 1000) + 1);
    }

    // A recording in a footage folder: what listing it says, and its problem line.
    if (name.endsWith(u".mp4")) {
        QByteArray loadErr;
        int code = -1;
        // Load prints "vexa-tool load: folder: message" and exits with 1 when a listed message is
        // expected.
        run(testsupport::toolPath(), {u"load"_qs, folder}, &code, &loadErr);
        if (listed.isEmpty()) {
            QVERIFY2(!loadErr.contains("vexa-tool load:"), loadErr.constData());
        } else {
            QVERIFY2(loadErr.contains((u"vexa-tool load: "_qs + folder + u": "_qs + listed).toUtf8()),
                     loadErr.constData());
            QCOMPARE(code, 1);
        }
        const vexa::FootageListing listing = vexa::listFootage(folder);
        QCOMPARE(int(listing.recordings.size()), 1);
        const vexa::RecordingRecord record = vexa::RecordingRecord::fromDescriptor(listing.recordings.front());
        vexa::RecordingTelemetry telemetry;
        QString error;
        // Reads the recording's telemetry with an offset of 540 minutes; it must succeed, and its
        // problem line must match, empty where none is expected.
        QVERIFY2(vexa::footageTelemetry(record, folder + u'/', -1, 540, &telemetry, &error), qPrintable(error));
        QCOMPARE(telemetry.problem, problemLine);
    }
}

QTEST_GUILESS_MAIN(TstTelemetryForms)
#include "tst_telemetryforms.moc"
