// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ClipExport.h"
#include "export/Pixelate.h"
#include "export/tracking/BlurTracking.h"
#include "recorder/Synth.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <cmath>

using namespace vexa;

// A recording with a textured square crossing camera 1 (made here): a box drawn on the square
// in one picture is followed by the tracker, and the clip hides what the box covers while the
// rest of its pictures stay as they were.
class TstBlurClip : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void trackerFollowsTheSquare_data();
    void trackerFollowsTheSquare();
    void correctedKeyTakesOver();
    void clipHidesTheSquare();

private:
    // A set holding one track, with id 1 and the camera 1 picture size, that has a single key: box
    // at timeNs.
    BlurSet squareKey(qint64 timeNs, const QRect &box) const;
    Recording sources() const;
    // Where the synthesized square really is at a time; every tracked box is measured against it.
    QRect square(qint64 timeNs) const;
    // Decodes one picture of a file at a time given in seconds, using ffmpeg.
    static QImage frame(const QString &file, double at);
    static QByteArray run(const QString &program, const QStringList &args);

    QTemporaryDir m_dir;
    QString m_recording;
    // Passed to synth as the frame rate and used to turn times into picture numbers.
    static constexpr int kFps = 15;
    static constexpr qint64 kS = 1'000'000'000;
    // Camera 1's size, the first size passed to synth.
    const QSize m_size{320, 240};
};

// Intersection over union: 0 when the boxes are apart and 1 when they are equal. Two 10x10 boxes
// offset by 5 pixels share 50 of 150 pixels, giving 0.333.
double overlap(const QRect &a, const QRect &b)
{
    const QRect both = a & b;
    if (both.isEmpty())
        return 0;
    const double shared = double(both.width()) * both.height();
    return shared / (double(a.width()) * a.height() + double(b.width()) * b.height() - shared);
}

// Sum of squared differences between neighbouring pixels of a grey region: what fine detail holds.
double detail(const QImage &grey, const QRect &region)
{
    double sum = 0;
    // QRect's bottom and right are inclusive. Stopping before them leaves out the last row and
    // column, so the reads at x + 1 and y + 1 stay inside the region.
    for (int y = region.top(); y < region.bottom(); ++y) {
        for (int x = region.left(); x < region.right(); ++x) {
            const int here = qGray(grey.pixel(x, y));
            sum += std::pow(qGray(grey.pixel(x + 1, y)) - here, 2) + std::pow(qGray(grey.pixel(x, y + 1)) - here, 2);
        }
    }
    return sum;
}

void TstBlurClip::initTestCase()
{
    QVERIFY(registerStreamSource());
    // frame() runs ffmpeg, so without it the case is skipped.
    if (QStandardPaths::findExecutable(u"ffmpeg"_qs).isEmpty())
        QSKIP("ffmpeg is needed (./dev deps)");
    m_recording = m_dir.filePath(u"20151023_081500_NF.vexa"_qs);
    // 12 s with two cameras at 320x240 and 160x120. The textured square crosses camera 1 only.
    QVERIFY(testsupport::synth(m_recording, 12, 2, u"none"_qs,
                               {u"--size"_qs, u"320x240,160x120"_qs, u"--fps"_qs, QString::number(kFps),
                                u"--square"_qs, u"1"_qs}));
}

QRect TstBlurClip::square(qint64 timeNs) const
{
    // A time becomes a picture number by rounding t * kFps / kS, so 1 s gives picture 15.
    return recorder::movingSquare(m_size, std::llround(double(timeNs) * kFps / kS), kFps);
}

BlurSet TstBlurClip::squareKey(qint64 timeNs, const QRect &box) const
{
    BlurSet set;
    BlurTrack track;
    track.id = 1;
    track.picture = m_size;
    setBlurKey(track, {timeNs, box});
    set.tracks.push_back(track);
    return set;
}

Recording TstBlurClip::sources() const
{
    return Recording::vexaFile(m_recording);
}

void TstBlurClip::trackerFollowsTheSquare_data()
{
    QTest::addColumn<int>("kind");
    // Both tracker kinds must pass the same checks.
    QTest::newRow("CSRT") << int(TrackerKind::Csrt);
    QTest::newRow("KCF") << int(TrackerKind::Kcf);
}

void TstBlurClip::trackerFollowsTheSquare()
{
    QFETCH(int, kind);
    // Drawn on the picture at 1 s; followed back to the start and on for 10 s.
    const qint64 key = kS;
    // The key at 1 s is drawn exactly on the square.
    BlurSet set = squareKey(key, square(key));
    TrackingOptions options;
    options.kind = TrackerKind(kind);
    int reports = 0;
    QString error;
    // The progress callback only counts reports; the test requires at least one.
    QVERIFY2(trackBlurSet(set, 0, 11 * kS, sources(), options, [&](qint64, qint64) { ++reports; }, nullptr, &error),
             qPrintable(error));
    QVERIFY(reports > 0);
    const BlurTrack &track = set.tracks[0];
    // One box per picture over 11 s: 11 * 15 = 165.
    QCOMPARE(track.boxes.size(), size_t(11 * kFps));
    // The smallest overlap is kept only for the log line; each box is checked on its own.
    double worst = 1;
    for (const BlurBox &box : track.boxes) {
        worst = std::min(worst, overlap(box.box, square(box.timeNs)));
        QVERIFY2(overlap(box.box, square(box.timeNs)) >= 0.6,
                 qPrintable(u"at %1 s: %2 against %3"_qs.arg(box.timeNs / 1e9)
                                .arg(QTest::toString(box.box), QTest::toString(square(box.timeNs)))));
    }
    qInfo("least overlap %.3f", worst);
    // Up to date: nothing more to do for the same range.
    QVERIFY(!needsTracking(set, 0, 11 * kS));
}

void TstBlurClip::correctedKeyTakesOver()
{
    // A box drawn beside the square follows the background; the owner corrects it at 5 s.
    const QRect beside = square(kS).translated(0, -square(kS).height() - 10);
    BlurSet set = squareKey(kS, beside);
    QString error;
    QVERIFY2(trackBlurSet(set, 0, 10 * kS, sources(), {}, {}, nullptr, &error), qPrintable(error));
    const std::vector<BlurBox> before = set.tracks[0].boxes;
    // At 7 s the uncorrected box is away from the square, with an overlap below 0.3.
    QVERIFY(overlap(*blurBoxAt(set.tracks[0], 7 * kS), square(7 * kS)) < 0.3);

    setBlurKey(set.tracks[0], {5 * kS, square(5 * kS)});
    // Adding a key makes the range need tracking again.
    QVERIFY(needsTracking(set, 0, 10 * kS));
    int reports = 0;
    qint64 total = 0;
    // The callback's second argument is kept as the final total. The expected 5000 stands for the
    // 5 s span.
    QVERIFY2(trackBlurSet(set, 0, 10 * kS, sources(), {}, [&](qint64, qint64 t) { ++reports, total = t; }, nullptr, &error),
             qPrintable(error));
    // Only the new key's span was followed again: 5 s of the 10.
    QCOMPARE(total, 5000);
    // From 5 s the boxes follow the square. Before 5 s each one must equal the first run's box at
    // the same time.
    for (const BlurBox &box : set.tracks[0].boxes) {
        if (box.timeNs >= 5 * kS) {
            QVERIFY2(overlap(box.box, square(box.timeNs)) >= 0.6, qPrintable(u"at %1 s"_qs.arg(box.timeNs / 1e9)));
        } else {
            const auto old = std::find_if(before.begin(), before.end(), [&](const BlurBox &b) { return b.timeNs == box.timeNs; });
            QVERIFY(old != before.end() && old->box == box.box);
        }
    }
}

QByteArray TstBlurClip::run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    // Waits up to two minutes and then returns whatever standard output there is.
    p.waitForFinished(120000);
    return p.readAllStandardOutput();
}

QImage TstBlurClip::frame(const QString &file, double at)
{
    // Seeks to `at` with four decimals and writes one PNG picture to standard output. A failed
    // decode gives a null image, which clipHidesTheSquare checks.
    return QImage::fromData(run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, file, u"-ss"_qs, QString::number(at, 'f', 4),
                                                u"-frames:v"_qs, u"1"_qs, u"-f"_qs, u"image2pipe"_qs, u"-vcodec"_qs,
                                                u"png"_qs, u"-"_qs}),
                            "PNG")
        .convertToFormat(QImage::Format_RGB32);
}

void TstBlurClip::clipHidesTheSquare()
{
    // The clip runs from 2 s to 10 s of the recording; the key is at 3 s, inside it.
    const qint64 from = 2 * kS, to = 10 * kS;
    BlurSet set = squareKey(3 * kS, square(3 * kS));
    QString error;
    QVERIFY2(trackBlurSet(set, from, to, sources(), {}, {}, nullptr, &error), qPrintable(error));
    ClipInput input;
    input.recording = Recording::vexaFile(m_recording);
    input.fromNs = from;
    input.toNs = to;
    ClipOptions options;
    options.layout = ClipLayout::Front;
    options.overlay = false;
    const QString plain = m_dir.filePath(u"plain.mp4"_qs);
    // The same input without blur gives the reference clip.
    QVERIFY(writeClip(input, options, plain).ok());
    input.blur = set;
    const QString blurred = m_dir.filePath(u"blurred.mp4"_qs);
    const TripResult result = writeClip(input, options, blurred);
    QVERIFY2(result.ok(), qPrintable(result.error));

    for (double at : {0.5, 2.0, 4.0, 7.5}) {
        // Clip times start at 0 and recording times at from, so at = 0.5 reads the source at 2.5
        // s.
        const qint64 t = from + qint64(at * kS);
        const QImage hidden = frame(blurred, at), shown = frame(plain, at), source = frame(m_recording, double(t) / kS);
        QVERIFY(!hidden.isNull() && !shown.isNull() && !source.isNull());
        // The square shrunk by 2 pixels on each side, so its edges against the background do not
        // count as detail.
        const QRect inner = square(t).adjusted(2, 2, -2, -2);
        const double left = detail(hidden, inner), had = detail(source, inner);
        // The blurred clip must keep under a tenth of the source's detail inside the square.
        QVERIFY2(left < had / 10, qPrintable(u"at %1 s: %2 of %3"_qs.arg(at).arg(left).arg(had)));
        // Beyond the pixelated area (and the codec's 16-pixel blocks around it) the pictures
        // are the unblurred clip's within codec noise.
        const QRect area = pixelArea(*blurBoxAt(set.tracks[0], t), m_size).adjusted(-16, -16, 16, 16);
        double difference = 0;
        int counted = 0;
        for (int y = 0; y < m_size.height(); ++y) {
            for (int x = 0; x < m_size.width(); ++x) {
                if (area.contains(x, y))
                    continue;
                difference += std::abs(qGray(hidden.pixel(x, y)) - qGray(shown.pixel(x, y)));
                ++counted;
            }
        }
        // The mean grey difference per pixel outside the area must stay below 1.5.
        QVERIFY2(difference / counted < 1.5, qPrintable(u"at %1 s: %2"_qs.arg(at).arg(difference / counted)));
    }
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    // No widgets are used, so QCoreApplication is enough.
    QCoreApplication app(argc, argv);
    TstBlurClip t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_blurclip.moc"
