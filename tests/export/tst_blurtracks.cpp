// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/BlurTracks.h"
#include "export/Pixelate.h"

#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

// The blur boxes as kept and as the clip reads them: which key governs which pictures, the file
// that keeps them (and refuses what is not one), and the pixelation's blocks.
class TstBlurTracks : public QObject
{
    Q_OBJECT
private slots:
    void spans_data();
    void spans();
    void boxAtPicture();
    void fileRoundTrip();
    void badFiles_data();
    void badFiles();
    void blockSize_data();
    void blockSize();
    void pixelateKeepsTheRest();
};

namespace {

constexpr qint64 kS = 1'000'000'000;

// A track with id 1 and a 320x240 picture. The keys go through setBlurKey one by one, in the given
// order.
BlurTrack trackOf(std::initializer_list<BlurKey> keys)
{
    BlurTrack t;
    t.id = 1;
    t.picture = QSize(320, 240);
    for (const BlurKey &k : keys)
        setBlurKey(t, k);
    return t;
}

const QRect kBox(10, 20, 40, 30);

} // namespace

void TstBlurTracks::spans_data()
{
    QTest::addColumn<BlurTrack>("track");
    QTest::addColumn<QString>("spans"); // from-to(seconds)[<|>] per span
    // The spans are taken over 0 to 10 s: one key gives a backward span to the start and a forward
    // span to the range's end.
    QTest::newRow("one key: back to the start, on to the end") << trackOf({{3 * kS, kBox}}) << u"0-3< 3-10>"_qs;
    QTest::newRow("a correction ends the first key's span")
        << trackOf({{3 * kS, kBox}, {6 * kS, kBox}}) << u"0-3< 3-6> 6-10>"_qs;
    QTest::newRow("an end stops it; the next key looks back to the end")
        << trackOf({{3 * kS, kBox}, {5 * kS, {}}, {7 * kS, kBox}}) << u"0-3< 3-5> 5-7< 7-10>"_qs;
    QTest::newRow("a key on the range's start looks back at nothing") << trackOf({{0, kBox}}) << u"0-10>"_qs;
    // A key past the 10 s range still gets a backward span to 0 and a span of zero length at its
    // own time.
    QTest::newRow("a key after the range holds its own picture")
        << trackOf({{12 * kS, kBox}}) << u"0-12< 12-12>"_qs;
}

void TstBlurTracks::spans()
{
    QFETCH(BlurTrack, track);
    QFETCH(QString, spans);
    QStringList shown;
    for (const TrackSpan &s : trackSpans(track, 0, 10 * kS))
        shown << u"%1-%2%3"_qs.arg(s.fromNs / kS).arg(s.toNs / kS).arg(s.forward ? u">"_qs : u"<"_qs);
    QCOMPARE(shown.join(u' '), spans);
}

void TstBlurTracks::boxAtPicture()
{
    // A key at 2 s and an end at 4 s.
    BlurTrack track = trackOf({{2 * kS, kBox}, {4 * kS, {}}});
    // Untracked: the key's box from its picture to the end, nothing before it or after the end.
    QCOMPARE(blurBoxAt(track, 2 * kS), std::optional<QRect>(kBox));
    QCOMPARE(blurBoxAt(track, 3 * kS), std::optional<QRect>(kBox));
    QVERIFY(!blurBoxAt(track, kS));
    QVERIFY(!blurBoxAt(track, 4 * kS));
    // Tracked over 0-6 s: the nearest tracked box of the span holding the picture.
    track.trackedFromNs = 0;
    track.trackedToNs = 6 * kS;
    track.boxes = {{kS, kBox.translated(-5, 0)}, {2 * kS, kBox}, {3 * kS, kBox.translated(5, 0)},
                   {5 * kS, kBox.translated(50, 0)}};
    QCOMPARE(blurBoxAt(track, kS + kS / 10), std::optional<QRect>(kBox.translated(-5, 0)));
    QCOMPARE(blurBoxAt(track, 3 * kS - kS / 10), std::optional<QRect>(kBox.translated(5, 0)));
    QCOMPARE(blurBoxAt(track, 0), std::optional<QRect>(kBox.translated(-5, 0)));
    // After the end nothing shows, even a box left behind there.
    QVERIFY(!blurBoxAt(track, 5 * kS));
}

void TstBlurTracks::fileRoundTrip()
{
    BlurSet set;
    set.recording = u"20151023_081500_NF.vexa"_qs;
    // A key time that is not a whole number of milliseconds, to be carried through the file as is.
    BlurTrack track = trackOf({{qint64(1.066666667 * kS), kBox}, {3 * kS, {}}});
    track.camera = 1;
    track.trackedFromNs = 0;
    track.trackedToNs = 10 * kS;
    track.boxes = {{kS, kBox}, {qint64(1.066666667 * kS), kBox.translated(1, 1)}};
    set.tracks.push_back(track);
    BlurTrack found = trackOf({{5 * kS, QRect(0, 0, 8, 8)}});
    found.id = 7;
    found.found = true;
    set.tracks.push_back(found);

    BlurSet back;
    QString error;
    // A round trip through the JSON text.
    QVERIFY2(parseBlurSet(blurSetJson(set), &back, &error), qPrintable(error));
    // A file read back counts as tracked over its spans.
    QCOMPARE(back.tracks[0].trackedSpans.size(), trackSpans(track, 0, 10 * kS).size());
    back.tracks[0].trackedSpans.clear();
    QCOMPARE(back, set);
    // One above the highest id, 7.
    QCOMPARE(back.nextId(), 8);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"boxes.json"_qs);
    QVERIFY(saveBlurSet(path, set, &error));
    QVERIFY(loadBlurSet(path, &back, &error));
    QCOMPARE(back.tracks.size(), size_t(2));
    // No boxes left: no file.
    QVERIFY(saveBlurSet(path, BlurSet(), &error));
    QVERIFY(!QFile::exists(path));
    // Loading a path with no file succeeds and gives an empty set.
    QVERIFY(loadBlurSet(path, &back, &error));
    QVERIFY(back.tracks.empty());
}

void TstBlurTracks::badFiles_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("why");
    const QByteArray head = R"({"format":"vexa-blur","version":1,"tracks":[)";
    // Wraps a track body in the valid header and the tracks array, so only the track is at fault.
    const auto track = [&](const QByteArray &body) { return head + body + "]}"; };
    QTest::newRow("not JSON") << QByteArray("{\"format\":") << u"not a JSON object"_qs;
    QTest::newRow("another format") << QByteArray(R"({"format":"x","version":1})") << u"not a blur file"_qs;
    QTest::newRow("a later version") << QByteArray(R"({"format":"vexa-blur","version":2})") << u"version 2"_qs;
    QTest::newRow("camera 7")
        << track(R"({"id":1,"camera":7,"picture":[320,240],"keys":[{"t":1,"box":[0,0,8,8]}]})") << u"camera"_qs;
    QTest::newRow("box outside the picture")
        << track(R"({"id":1,"camera":1,"picture":[320,240],"keys":[{"t":1,"box":[400,0,8,8]}]})") << u"box"_qs;
    QTest::newRow("negative time")
        << track(R"({"id":1,"camera":1,"picture":[320,240],"keys":[{"t":-1,"box":[0,0,8,8]}]})") << u"\"t\""_qs;
    QTest::newRow("time not a number")
        << track(R"({"id":1,"camera":1,"picture":[320,240],"keys":[{"t":"1","box":[0,0,8,8]}]})") << u"\"t\""_qs;
    QTest::newRow("only an end")
        << track(R"({"id":1,"camera":1,"picture":[320,240],"keys":[{"t":1,"end":true}]})") << u"no key has a box"_qs;
    QTest::newRow("two tracks, one id")
        << track(R"({"id":1,"camera":1,"picture":[32,24],"keys":[{"t":1,"box":[0,0,8,8]}]},)"
                 R"({"id":1,"camera":1,"picture":[32,24],"keys":[{"t":1,"box":[0,0,8,8]}]})")
        << u"\"id\""_qs;
}

void TstBlurTracks::badFiles()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, why);
    BlurSet set;
    set.recording = u"kept"_qs;
    QString error;
    // A failed parse leaves the set as it was and names the cause in the error.
    QVERIFY(!parseBlurSet(json, &set, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(set.recording, u"kept"_qs);
}

void TstBlurTracks::blockSize_data()
{
    QTest::addColumn<QSize>("box");
    QTest::addColumn<int>("block");
    // 160 / 8 = 20. For 100x100, 12.5 becomes 14, the even number above it. For 200x40, 200 / 16 =
    // 12.5 also gives 14. For 10x10 the block is at least 4.
    QTest::newRow("a face: an eighth of its side") << QSize(160, 160) << 20;
    QTest::newRow("odd sizes round up to even") << QSize(100, 100) << 14;
    QTest::newRow("a long plate: a sixteenth of its length") << QSize(200, 40) << 14;
    QTest::newRow("tiny: four pixels") << QSize(10, 10) << 4;
}

void TstBlurTracks::blockSize()
{
    QFETCH(QSize, box);
    QFETCH(int, block);
    QCOMPARE(pixelBlock(box), block);
    // At most eight blocks fit across the shorter side; for 200x40, 14 * 8 = 112 >= 40.
    QVERIFY(pixelBlock(box) * 8 >= std::min(box.width(), box.height()));
}

void TstBlurTracks::pixelateKeepsTheRest()
{
    QImage image(64, 48, QImage::Format_RGB32);
    // A fixed seed gives the same image every run. The alpha byte is forced opaque so that the
    // pixel comparisons are exact.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random.generate() | 0xff000000u);
    }
    const QImage before = image;
    const QRect box(21, 11, 16, 16);
    pixelateImage(image, box);
    const QRect area = pixelArea(box, image.size());
    // The pixelated area covers at least the box.
    QVERIFY(area.contains(box));
    const int block = pixelBlock(box.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (!area.contains(x, y)) {
                QCOMPARE(image.pixel(x, y), before.pixel(x, y));
                continue;
            }
            // Every pixel of a block is the block's first.
            const int bx = area.left() + (x - area.left()) / block * block;
            const int by = area.top() + (y - area.top()) / block * block;
            QCOMPARE(image.pixel(x, y), image.pixel(bx, by));
        }
    }
}

// Runs without a GUI application.
QTEST_GUILESS_MAIN(TstBlurTracks)
#include "tst_blurtracks.moc"
