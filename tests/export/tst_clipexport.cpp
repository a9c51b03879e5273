// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ClipExport.h"
#include "export/RecordingExport.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"
#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gst/gst.h>

#include <cmath>
#include <cstring>

using namespace vexa;

// Clips through vexa-tool and the clip graph, over two recordings that continue one drive (12 s
// each) and a minute of another, read back with ffprobe, ffmpeg and tesseract.
class TstClipExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void canvas_data();
    void canvas();
    void gridCanvas_data();
    void gridCanvas();
    void overlayText_data();
    void overlayText();
    void clipHasPictureAndSound();
    void firstPictureIsTheRangesFirst_data();
    void firstPictureIsTheRangesFirst();
    void overlayShowsTheSecondsSpeed();
    void pipHasTheRearInItsCorner();
    void gridHasEveryCameraInItsCell();
    void timelapseIsShorterAndSilent();
    void playsThroughTheJoin();
    void cancelAndFailureLeaveNothing_data();
    void cancelAndFailureLeaveNothing();
    void stampThatFailsKeepsTheClip();

private:
    QString clip(const QString &name, const QString &recording, double from, double to, const QStringList &extra,
                 const QString &folder = {});
    static QByteArray run(const QString &program, const QStringList &args, QByteArray *err = nullptr);
    static QImage frame(const QString &file, int stream, double at, QSize scaled = {});
    static double difference(const QImage &a, const QImage &b);
    static QList<QByteArray> topBoxes(const QString &file);

    QTemporaryDir m_dir;
    QString m_trip;   // two recordings that join
    QString m_minute; // one recording of 60 s
    // File names of the two trip recordings; their names start 12 s apart, the length of each, so
    // the second begins where the first ends.
    QStringList m_names;
    // Frame rate of every synthesized recording; the duration and position checks below allow one
    // frame, 1/15 s, either way.
    static constexpr int kFps = 15;
    // Length of each trip recording, so trip time 18 s is the second recording's 6 s.
    static constexpr int kSeconds = 12;
};

void TstClipExport::initTestCase()
{
    QVERIFY(registerStreamSource());
    // Only ffprobe and tesseract are looked up; ffmpeg is not checked on its own, though the tests
    // call it.
    if (QStandardPaths::findExecutable(u"ffprobe"_qs).isEmpty() || QStandardPaths::findExecutable(u"tesseract"_qs).isEmpty())
        QSKIP("ffmpeg and tesseract-ocr are needed (./dev deps)");
    m_trip = m_dir.filePath(u"trip"_qs);
    m_minute = m_dir.filePath(u"minute"_qs);
    QVERIFY(QDir().mkpath(m_trip));
    QVERIFY(QDir().mkpath(m_minute));
    m_names = {u"20151023_081500_NF.vexa"_qs, u"20151023_081512_NF.vexa"_qs};
    // Each trip recording gets two picture sizes, aac sound and a route offset of 10 + i * 12, so
    // 10 for the first and 22 for the second, which is the first's offset plus its length.
    for (int i = 0; i < m_names.size(); ++i) {
        QVERIFY(testsupport::synth(QDir(m_trip).filePath(m_names[i]), kSeconds, 2, u"aac"_qs,
                                   {u"--size"_qs, u"640x360,320x240"_qs, u"--fps"_qs, QString::number(kFps),
                                    u"--route-offset"_qs, QString::number(10 + i * kSeconds)}));
    }
    // The minute recording has smaller pictures and no route offset; only the time-lapse test
    // reads it.
    QVERIFY(testsupport::synth(QDir(m_minute).filePath(u"20151023_090000_NF.vexa"_qs), 60, 2, u"aac"_qs,
                               {u"--size"_qs, u"320x180,160x120"_qs, u"--fps"_qs, QString::number(kFps)}));
}

void TstClipExport::canvas_data()
{
    // An empty rear QSize stands for a single camera, and an empty QRect for a camera that is not
    // drawn.
    QTest::addColumn<int>("layout");
    QTest::addColumn<QSize>("rear");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("front");
    QTest::addColumn<QRect>("rearPlace");
    const QSize hd(1280, 720);
    QTest::newRow("front") << int(ClipLayout::Front) << QSize(640, 480) << hd << QRect(0, 0, 1280, 720) << QRect();
    // Rear alone: the canvas takes the rear camera's own 640x480.
    QTest::newRow("rear") << int(ClipLayout::Rear) << QSize(640, 480) << QSize(640, 480) << QRect() << QRect(0, 0, 640, 480);
    // A third of the width in the top right corner, clear of the overlay's band at the bottom.
    QTest::newRow("pip") << int(ClipLayout::Pip) << QSize(640, 480) << hd << QRect(0, 0, 1280, 720)
                         << QRect(1280 - 426 - 20, 20, 426, 318);
    // Side by side: the canvas is two 640 wide halves at the rear's height of 480, and the 16:9
    // front fits its half as 640x360, 60 pixels down so it is centred.
    QTest::newRow("side") << int(ClipLayout::Side) << QSize(640, 480) << QSize(1280, 480) << QRect(0, 60, 640, 360)
                          << QRect(640, 0, 640, 480);
    // With no rear size the Pip layout gives the front the whole picture and places no rear.
    QTest::newRow("one camera fills the picture") << int(ClipLayout::Pip) << QSize() << hd << QRect(0, 0, 1280, 720)
                                                  << QRect();
    // The front size is 1281x721 for this row only (see canvas()); the canvas and the front's
    // place come out at 1280x720.
    QTest::newRow("odd sizes become even") << int(ClipLayout::Front) << QSize() << QSize(1280, 720)
                                           << QRect(0, 0, 1280, 720) << QRect();
}

void TstClipExport::canvas()
{
    QFETCH(int, layout);
    QFETCH(QSize, rear);
    QFETCH(QSize, size);
    QFETCH(QRect, front);
    QFETCH(QRect, rearPlace);
    const QSize frontSize = QTest::currentDataTag() == QByteArray("odd sizes become even") ? QSize(1281, 721) : QSize(1280, 720);
    const ClipCanvas c = clipCanvas(ClipLayout(layout), frontSize, rear);
    QCOMPARE(c.size, size);
    QCOMPARE(c.front, front);
    QCOMPARE(c.rear, rearPlace);
    // The overlay stays readable on a phone: capitals of at least 3 % of the picture.
    QVERIFY(clipOverlayFontPixels(c.size.height()) * 0.7 >= c.size.height() * 0.03);
}

void TstClipExport::gridCanvas_data()
{
    QTest::addColumn<int>("columns");
    // cells gives, row by row, the 1-based camera shown in each cell, with 0 for an empty cell;
    // places follows the order of cameras, not of cells.
    QTest::addColumn<QList<int>>("cells");
    QTest::addColumn<QList<QSize>>("cameras");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QList<QRect>>("places");
    const QSize big(1280, 960);
    // Four 1280x960 cameras in 2x2 cells of 640x480 keep a 1280x960 canvas.
    QTest::newRow("four cameras, 2x2") << 2 << QList<int>{1, 2, 3, 4} << QList<QSize>{big, big, big, big} << big
                                       << QList<QRect>{{0, 0, 640, 480}, {640, 0, 640, 480}, {0, 480, 640, 480},
                                                       {640, 480, 640, 480}};
    // Three columns by two rows of 640x480 give 1920x960; camera 1 is in cell 1, camera 2 in cell
    // 4, camera 3 in cell 3 and camera 4 in cell 5, so cells 0 and 2 stay empty.
    QTest::newRow("car maker without pillars: the top corners stay empty")
        << 3 << QList<int>{0, 1, 0, 3, 2, 4} << QList<QSize>{big, big, big, big} << QSize(1920, 960)
        << QList<QRect>{{640, 0, 640, 480}, {640, 480, 640, 480}, {0, 480, 640, 480}, {1280, 480, 640, 480}};
    // The cells are 640x360 here: the 4:3 camera fits as 480x360, 80 pixels in, and the 1280x480
    // camera fits as 640x240, 60 pixels down in the second row.
    QTest::newRow("another shape fits its cell, centred")
        << 2 << QList<int>{1, 2, 3, 0} << QList<QSize>{{1280, 720}, {640, 480}, {1280, 480}} << QSize(1280, 720)
        << QList<QRect>{{0, 0, 640, 360}, {640 + 80, 0, 480, 360}, {0, 360 + 60, 640, 240}};
    // The sizeless second camera gets an empty place, but its cell keeps its slot, so camera 3 is
    // still in cell 2, at (0, 240).
    QTest::newRow("a camera without a size is left out")
        << 2 << QList<int>{1, 2, 3, 0} << QList<QSize>{{640, 480}, {}, {640, 480}} << QSize(640, 480)
        << QList<QRect>{{0, 0, 320, 240}, {}, {0, 240, 320, 240}};
}

void TstClipExport::gridCanvas()
{
    QFETCH(int, columns);
    QFETCH(QList<int>, cells);
    QFETCH(QList<QSize>, cameras);
    QFETCH(QSize, size);
    QFETCH(QList<QRect>, places);
    // Every row of data is laid out in two rows of cells.
    CameraArrangement arrangement{columns, 2, {cells.begin(), cells.end()}};
    const ClipCanvas c = clipGridCanvas(arrangement, {cameras.begin(), cameras.end()});
    QCOMPARE(c.size, size);
    QCOMPARE(QList<QRect>(c.cameras.begin(), c.cameras.end()), places);
}

void TstClipExport::overlayText_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<int>("unit");
    QTest::addColumn<QString>("text");
    // Every row shares this first line: the clock, then the recording's name.
    const QString first = u"2015-10-23 08:15:03   20151023_081500_NF\n"_qs;
    QTest::newRow("km/h") << 62 << 37.5 << int(SpeedUnit::Kmh) << first + u"62 km/h   G 7   37.50000 N  126.97800 E"_qs;
    // 100 km/h is about 62.1 mph and is shown as a whole 62.
    QTest::newRow("mph") << 100 << 37.5 << int(SpeedUnit::Mph) << first + u"62 mph   G 7   37.50000 N  126.97800 E"_qs;
    // With speed -1 and position 0,0 the speed shows as dashes and no position is printed.
    QTest::newRow("no fix") << -1 << 0.0 << int(SpeedUnit::Kmh) << first + u"-- km/h   G 7"_qs;
}

void TstClipExport::overlayText()
{
    QFETCH(int, speed);
    QFETCH(double, latitude);
    QFETCH(int, unit);
    QFETCH(QString, text);
    ClipOverlayFacts facts;
    facts.clock = QDateTime(QDate(2015, 10, 23), QTime(8, 15, 3));
    facts.name = u"20151023_081500_NF"_qs;
    facts.speedKmh = speed;
    facts.gMagnitude = 7;
    // Longitude is set only when latitude is positive, so the no-fix row has position 0,0.
    facts.position = {latitude, latitude > 0 ? 126.978 : 0.0};
    QCOMPARE(clipOverlayText(facts, SpeedUnit(unit)), text);
}

QByteArray TstClipExport::run(const QString &program, const QStringList &args, QByteArray *err)
{
    QProcess p;
    p.start(program, args);
    // On timeout the result is empty and err is left as it was.
    if (!p.waitForFinished(testsupport::kToolWaitMs))
        return {};
    if (err)
        *err = p.readAllStandardError();
    // The exit code is not looked at; callers judge by the output or the error stream.
    return p.readAllStandardOutput();
}

QString TstClipExport::clip(const QString &name, const QString &recording, double from, double to,
                            const QStringList &extra, const QString &folder)
{
    // The clip is written into the test's temporary folder under the name given.
    const QString target = m_dir.filePath(name);
    QByteArray out, err;
    // The tool gets clip, the folder (the trip folder when none is given), the recording's name,
    // --from and --to in seconds, then the extra options, with the target last.
    const int code = testsupport::runTool(QStringList{u"clip"_qs, folder.isEmpty() ? m_trip : folder, recording,
                                                      u"--from"_qs, QString::number(from), u"--to"_qs,
                                                      QString::number(to)} +
                                              extra + QStringList{target},
                                          &out, &err);
    if (code != 0)
        qWarning("vexa-tool clip failed (%d): %s", code, err.constData());
    // An empty result tells the caller that the tool failed; its error stream has been logged.
    return code == 0 ? target : QString();
}

// One picture of a file's video stream at a time, decoded exactly there by ffmpeg, as RGB.
QImage TstClipExport::frame(const QString &file, int stream, double at, QSize scaled)
{
    // -map 0:v:N selects the file's N-th video stream, and -ss given after -i decodes up to the
    // time instead of jumping to a key frame.
    QStringList args{u"-v"_qs, u"error"_qs, u"-i"_qs, file, u"-map"_qs, u"0:v:%1"_qs.arg(stream), u"-ss"_qs,
                     QString::number(at, 'f', 4), u"-frames:v"_qs, u"1"_qs};
    // Scaling lets a full-size source picture be compared with a smaller region of the clip.
    if (scaled.isValid())
        args << u"-vf"_qs << u"scale=%1:%2"_qs.arg(scaled.width()).arg(scaled.height());
    // A single PNG is written to standard output.
    args << u"-f"_qs << u"image2pipe"_qs << u"-vcodec"_qs << u"png"_qs << u"-"_qs;
    // A failed decode gives a null image, which difference() scores as 255.
    return QImage::fromData(run(u"ffmpeg"_qs, args), "PNG").convertToFormat(QImage::Format_RGB888);
}

// Mean absolute difference per RGB888 byte, from 0 for equal pictures to 255 at most; pictures of
// different sizes, or null ones, score 255.
double TstClipExport::difference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y), *q = b.constScanLine(y);
        // Only width * 3 bytes of each line are summed, so any padding at the end of a scan line
        // is left out.
        for (int x = 0; x < a.width() * 3; ++x)
            sum += std::abs(int(p[x]) - int(q[x]));
    }
    // Example: two 2x1 images that differ by 30 in every channel give 180 / 6 = 30.
    return sum / (a.width() * a.height() * 3.0);
}

// The types of the file's top-level boxes, in order.
QList<QByteArray> TstClipExport::topBoxes(const QString &file)
{
    QList<QByteArray> types;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return types;
    qint64 at = 0;
    // Each box starts with a 32-bit big-endian size and a 4-byte type; a size of 1 means that a
    // 64-bit size follows the type.
    while (at + 8 <= f.size()) {
        f.seek(at);
        const QByteArray head = f.read(16);
        qint64 size = qFromBigEndian<quint32>(head.constData());
        if (size == 1)
            size = qint64(qFromBigEndian<quint64>(head.constData() + 8));
        // A size of 0 (box runs to the end of the file) or a garbled size below 8 ends the walk,
        // so the offset always moves forward.
        if (size < 8)
            break;
        types << head.mid(4, 4);
        at += size;
    }
    return types;
}

void TstClipExport::clipHasPictureAndSound()
{
    // Seconds 1 to 11 with the overlay make a 10 s clip.
    const QString target = clip(u"ten.mp4"_qs, m_names[0], 1, 11, {u"--overlay"_qs});
    QVERIFY(!target.isEmpty());
    // The movie box first: a player starts without reading to the end.
    const QList<QByteArray> boxes = topBoxes(target);
    // moov must be present and come before mdat; a missing mdat gives -1 and fails the check as
    // well.
    QVERIFY2(boxes.indexOf("moov") >= 0 && boxes.indexOf("moov") < boxes.indexOf("mdat"), boxes.join(' ').constData());
    // The compact format gives lines such as codec_name=h264|duration=10.000000, plus the format's
    // tags.
    const QByteArray probe = run(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs,
                                                 u"stream=codec_name,duration:format_tags=creation_time,location"_qs,
                                                 u"-of"_qs, u"compact=p=0:nk=0"_qs, target});
    const QStringList lines = QString::fromUtf8(probe).split(u'\n', Qt::SkipEmptyParts);
    QStringList codecs;
    for (const QString &line : lines) {
        const QRegularExpressionMatch m = QRegularExpression(u"codec_name=(\\w+)\\|duration=([0-9.]+)"_qs).match(line);
        if (!m.hasMatch())
            continue;
        codecs << m.captured(1);
        // Each stream lasts 10 s, within one frame.
        QVERIFY2(std::abs(m.captured(2).toDouble() - 10.0) <= 1.0 / kFps, qPrintable(line));
    }
    // Exactly one h264 stream followed by one aac stream.
    QCOMPARE(codecs, (QStringList{u"h264"_qs, u"aac"_qs}));
    // The recording's start (08:15:00 at the recorder's default GMT+9) and its route's place.
    QVERIFY2(probe.contains("creation_time=2015-10-22T23:15:01"), probe.constData());
    // A location of signed latitude and longitude with four decimals, ended by a slash.
    QVERIFY2(QRegularExpression(u"location=\\+\\d\\d\\.\\d{4}\\+\\d{3}\\.\\d{4}/"_qs).match(QString::fromUtf8(probe)).hasMatch(),
             probe.constData());

    QByteArray err;
    // Decoding the whole clip into the null muxer at -v error must print nothing on the error
    // stream.
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, target, u"-f"_qs, u"null"_qs, u"-"_qs}, &err);
    QCOMPARE(err, QByteArray());
}

void TstClipExport::firstPictureIsTheRangesFirst_data()
{
    QTest::addColumn<double>("from");
    QTest::newRow("on a key frame") << 3.0;
    QTest::newRow("between key frames") << 4.4;
}

void TstClipExport::firstPictureIsTheRangesFirst()
{
    QFETCH(double, from);
    // A 2 s clip of the front camera alone, so the clip's picture can be set against the source's.
    const QString target = clip(u"first.mp4"_qs, m_names[0], from, from + 2, {u"--layout"_qs, u"front"_qs});
    QVERIFY(!target.isEmpty());
    const QImage first = frame(target, 0, 0);
    QVERIFY(!first.isNull());
    // The camera's pictures slide by a few pixels a frame: the one a frame off is plainly further.
    const QString source = QDir(m_trip).filePath(m_names[0]);
    // The clip's first picture must be nearer the source's picture at from than the pictures one
    // frame, 1/15 s, before and after it.
    const double here = difference(first, frame(source, 0, from));
    const double before = difference(first, frame(source, 0, from - 1.0 / kFps));
    const double after = difference(first, frame(source, 0, from + 1.0 / kFps));
    QVERIFY2(here < before && here < after, qPrintable(u"%1 %2 %3"_qs.arg(before).arg(here).arg(after)));
}

void TstClipExport::overlayShowsTheSecondsSpeed()
{
    const QString target = clip(u"speed.mp4"_qs, m_names[0], 2, 8, {u"--overlay"_qs, u"--layout"_qs, u"front"_qs});
    QVERIFY(!target.isEmpty());
    RecordingTelemetry track;
    QString error;
    QVERIFY2(Recording::vexaFile(QDir(m_trip).filePath(m_names[0])).readTelemetry(-1, &track, &error),
             qPrintable(error));
    // Clip time 3.5 s is the recording's second 5; the band is read from an enlarged picture.
    const QString band = m_dir.filePath(u"band.png"_qs);
    // -ss before -i seeks in the input; the filter keeps the bottom fifth of the picture, enlarges
    // it three times and makes it grey for tesseract.
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-y"_qs, u"-ss"_qs, u"3.5"_qs, u"-i"_qs, target, u"-frames:v"_qs, u"1"_qs,
                       u"-vf"_qs, u"crop=iw:ih/5:0:ih*4/5,scale=iw*3:-1,format=gray"_qs, band});
    const QString text = QString::fromUtf8(run(u"tesseract"_qs, {band, u"stdout"_qs}));
    // The clip starts at 2 s, so clip time 3.5 s is the recording's 5.5 s, which falls in
    // per-second entry 5.
    const int kmh = track.drive.perSecond.speeds.at(5);
    QVERIFY(kmh > 0); // a moving car: a zero reads too much like an O
    // The number must start the text or follow blank space, so 62 does not match inside 162.
    QVERIFY2(text.contains(QRegularExpression(u"(^|\\s)%1 ?km/h"_qs.arg(kmh))), qPrintable(text));
    // The recording's clock starts at 08:15:00, so second 5 shows as 08:15:05.
    QVERIFY2(text.contains(u"08:15:05"_qs), qPrintable(text));
}

void TstClipExport::pipHasTheRearInItsCorner()
{
    const QString target = clip(u"pip.mp4"_qs, m_names[0], 2, 4, {u"--layout"_qs, u"pip"_qs});
    QVERIFY(!target.isEmpty());
    // The expected corner comes from the same layout function, given the trip's 640x360 front and
    // 320x240 rear.
    const ClipCanvas canvas = clipCanvas(ClipLayout::Pip, QSize(640, 360), QSize(320, 240));
    const QImage picture = frame(target, 0, 0);
    QCOMPARE(picture.size(), canvas.size);
    const QString source = QDir(m_trip).filePath(m_names[0]);
    const QImage corner = picture.copy(canvas.rear);
    // The corner is set against the rear camera at 2 s scaled to the corner's size, and against
    // the same rectangle cut from the front camera.
    const double rear = difference(corner, frame(source, 1, 2, canvas.rear.size()));
    const double front = difference(corner, frame(source, 0, 2).copy(canvas.rear));
    // Under 12 per byte from the rear, and at least three times as far from the front.
    QVERIFY2(rear < 12 && front > 3 * rear, qPrintable(u"rear %1, front %2"_qs.arg(rear).arg(front)));
}

void TstClipExport::gridHasEveryCameraInItsCell()
{
    const QString folder = m_dir.filePath(u"car"_qs);
    // Six 320x240 cameras of 4 s each at kFps, written without sidecar files.
    QCOMPARE(testsupport::runTool({u"footage"_qs, u"car-maker"_qs, folder, u"--seconds"_qs, u"4"_qs, u"--cameras"_qs,
                                   u"front,back,left_repeater,right_repeater,left_pillar,right_pillar"_qs, u"--size"_qs,
                                   u"320x240"_qs, u"--fps"_qs, QString::number(kFps), u"--sidecars"_qs, u"none"_qs}),
             0);
    // The clip is asked for by the front camera's file name, in the car folder.
    const QString target =
        clip(u"grid.mp4"_qs, u"2023-05-01_12-00-00-front.mp4"_qs, 1, 3, {u"--layout"_qs, u"grid"_qs}, folder);
    QVERIFY(!target.isEmpty());
    QByteArray err;
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, target, u"-f"_qs, u"null"_qs, u"-"_qs}, &err);
    QCOMPARE(err, QByteArray());

    // As on the car: pillars beside the front above, repeaters beside the back below.
    const QString labels[] = {u"left_pillar"_qs, u"front"_qs, u"right_pillar"_qs,
                              u"left_repeater"_qs, u"back"_qs, u"right_repeater"_qs};
    const QImage picture = frame(target, 0, 0);
    // Three columns by two rows: each 320x240 camera is halved to a 160x120 cell.
    QCOMPARE(picture.size(), QSize(3 * 160, 2 * 120));
    const QString base = folder + u"/TeslaCam/RecentClips/2023-05-01_12-00-00-"_qs;
    for (int cell = 0; cell < 6; ++cell) {
        // Cells are counted row by row; cell 4, for example, sits at (160, 120).
        const QRect place(cell % 3 * 160, cell / 3 * 120, 160, 120);
        const QImage region = picture.copy(place);
        // Each region is its own camera's picture, far nearer it than any other camera's.
        double own = 255, nearestOther = 255;
        for (int k = 0; k < 6; ++k) {
            // Each camera's source at 1 s, the clip's start, scaled to the size of a cell.
            const double d = difference(region, frame(base + labels[k] + u".mp4"_qs, 0, 1, place.size()));
            (k == cell ? own : nearestOther) = k == cell ? d : std::min(nearestOther, d);
        }
        QVERIFY2(own < 12 && nearestOther > 2 * own,
                 qPrintable(u"%1: own %2, nearest other %3"_qs.arg(labels[cell]).arg(own).arg(nearestOther)));
    }
}

void TstClipExport::timelapseIsShorterAndSilent()
{
    // The whole 60 s at speed 8 should play for 60 / 8 = 7.5 s.
    const QString target = clip(u"lapse.mp4"_qs, u"20151023_090000_NF.vexa"_qs, 0, 60,
                                {u"--speed"_qs, u"8"_qs, u"--overlay"_qs}, m_minute);
    QVERIFY(!target.isEmpty());
    const QByteArray probe = run(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs,
                                                 u"stream=codec_type,duration"_qs, u"-of"_qs, u"csv=p=0"_qs, target});
    const QStringList streams = QString::fromUtf8(probe).split(u'\n', Qt::SkipEmptyParts);
    // A single stream, and that one video, so the time-lapse has no sound.
    QCOMPARE(streams.size(), 1);
    QVERIFY2(streams[0].startsWith(u"video,"_qs), probe.constData());
    QVERIFY2(std::abs(streams[0].section(u',', 1).toDouble() - 7.5) <= 1.0 / kFps, probe.constData());
}

void TstClipExport::playsThroughTheJoin()
{
    // From second 6 of the first recording to second 6 of the next.
    const QString target = clip(u"join.mp4"_qs, m_names[0], 6, 18, {u"--layout"_qs, u"front"_qs});
    QVERIFY(!target.isEmpty());
    // Only the video stream's duration is read.
    const QByteArray duration = run(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-select_streams"_qs, u"v"_qs,
                                                    u"-show_entries"_qs, u"stream=duration"_qs, u"-of"_qs,
                                                    u"csv=p=0"_qs, target});
    // Trip seconds 6 to 18 make 12 s.
    QVERIFY2(std::abs(duration.trimmed().toDouble() - 12.0) <= 1.0 / kFps, duration.constData());
    QByteArray err;
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, target, u"-f"_qs, u"null"_qs, u"-"_qs}, &err);
    QCOMPARE(err, QByteArray());
    // Either side of the join the pictures are the recordings' own.
    const QImage before = frame(target, 0, 3);
    const QImage after = frame(target, 0, 9);
    const QString first = QDir(m_trip).filePath(m_names[0]), second = QDir(m_trip).filePath(m_names[1]);
    // Each picture must be nearer the matching source frame than the frame 0.2 s later.
    QVERIFY(difference(before, frame(first, 0, 9)) < difference(before, frame(first, 0, 9.2)));
    QVERIFY(difference(after, frame(second, 0, 3)) < difference(after, frame(second, 0, 3.2)));
}

void TstClipExport::cancelAndFailureLeaveNothing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<bool>("folderMissing");
    QTest::newRow("cancelled") << true << false;
    QTest::newRow("unwritable folder") << false << true;
}

void TstClipExport::cancelAndFailureLeaveNothing()
{
    QFETCH(bool, cancel);
    QFETCH(bool, folderMissing);
    QTemporaryDir out;
    // Root writes into any folder: a folder that is a file cannot be written by anyone.
    const QString folder = folderMissing ? out.filePath(u"file"_qs) : out.path();
    if (folderMissing) {
        // An empty file is created where the folder's path would be, so the clip cannot be written
        // under it.
        QFile file(folder);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    ClipInput input;
    input.recording = Recording::vexaFile(QDir(m_trip).filePath(m_names[0]));
    // The range is 1 s to 11 s, in nanoseconds.
    input.fromNs = 1 * qint64(GST_SECOND);
    input.toNs = 11 * qint64(GST_SECOND);
    std::atomic_bool stop{false};
    int reports = 0;
    // Each progress report is counted, and in the cancelled row it sets the stop flag that
    // writeClip is given.
    const TripResult result = writeClip(input, ClipOptions{}, QDir(folder).filePath(u"clip.mp4"_qs),
                                        [&](qint64, qint64) {
                                            ++reports;
                                            stop = cancel;
                                        },
                                        &stop);
    // Cancelling gives Cancelled; the file in place of the folder gives TargetFailed; either way
    // an error text comes back.
    QCOMPARE(result.status, cancel ? TripStatus::Cancelled : TripStatus::TargetFailed);
    QVERIFY(!result.error.isEmpty());
    // Nothing is left behind, hidden files included, besides the file made in place of the folder.
    QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             folderMissing ? QStringList{u"file"_qs} : QStringList());
    // Cancelling happens only inside the callback, so the cancelled row proves that progress was
    // reported.
    if (cancel)
        QVERIFY(reports > 0);
}

// The disk has room for the clip once but not for the stamped copy: the clip is kept as the
// muxer wrote it, and the result says it lacks its time and place, in the system's words.
void TstClipExport::stampThatFailsKeepsTheClip()
{
    ClipInput input;
    input.recording = Recording::vexaFile(QDir(m_trip).filePath(m_names[0]));
    input.fromNs = 1 * qint64(GST_SECOND);
    input.toNs = 9 * qint64(GST_SECOND);
    input.metadata.creationUtc = QDateTime(QDate(2015, 10, 22), QTime(23, 15, 1), Qt::UTC);
    input.metadata.place = {37.5, 126.97};
    QTemporaryDir elsewhere;
    // A first clip written to an ordinary disk measures how large the clip is.
    const QString probe = elsewhere.filePath(u"probe.mp4"_qs);
    QVERIFY(writeClip(input, ClipOptions{}, probe).ok());
    const qint64 size = QFileInfo(probe).size();
    // A tmpfs holding four clips plus 1 MiB.
    testsupport::SmallDisk disk(4 * size + (1 << 20));
    if (!disk.mounted())
        QSKIP("no tmpfs can be mounted here");
    // Filling one and a half clips leaves about two and a half clips plus 1 MiB.
    QVERIFY(disk.fill(size + size / 2));
    const QString target = disk.filePath(u"clip.mp4"_qs);
    const TripResult result = writeClip(input, ClipOptions{}, target);
    QVERIFY2(result.ok(), qPrintable(result.error));
    // The warning must hold the system's own text for ENOSPC.
    QVERIFY2(result.warning.contains(QString::fromLocal8Bit(std::strerror(ENOSPC))), qPrintable(result.warning));
    // Only the clip is left on the small disk.
    QCOMPARE(disk.names(), QStringList{u"clip.mp4"_qs});
    QByteArray err;
    // The kept clip must still decode without errors.
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, target, u"-f"_qs, u"null"_qs, u"-"_qs}, &err);
    QCOMPARE(err, QByteArray());
}

int main(int argc, char **argv)
{
    // GStreamer is set up before the Qt application and before any test runs.
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    TstClipExport t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_clipexport.moc"
