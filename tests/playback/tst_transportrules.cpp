// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TextTable.h"
#include "playback/TransportRules.h"

#include <QTest>

using namespace vexa;
using namespace vexa::transport;

// Registering both enums as metatypes lets QTest::addColumn and QFETCH carry them as data columns
// in speedEnabling_data and kindButtons_data.
Q_DECLARE_METATYPE(vexa::transport::SpeedCommand)
Q_DECLARE_METATYPE(vexa::transport::KindButton)

class TstTransportRules : public QObject
{
    Q_OBJECT
private slots:
    void rates_data();
    void rates();
    void steps();
    void fastPlayLeavesOut_data();
    void fastPlayLeavesOut();
    void bookmarks_data();
    void bookmarks();
    void speedSteps();
    void speedEnabling_data();
    void speedEnabling();
    void kindButtons_data();
    void kindButtons();
    void volumeWord();
    void sliderPixels_data();
    void sliderPixels();
    void enabling();
    void texts();
};

void TstTransportRules::rates_data()
{
    // Step indexes run 0 to 6, slowest to fastest, with 3 as 1x.
    QTest::addColumn<int>("step");
    QTest::addColumn<float>("runs");
    QTest::addColumn<QString>("label");
    // Every step runs at the rate its label says.
    QTest::newRow("1/8x") << 0 << 0.125f << u"1/8x"_qs;
    QTest::newRow("1/4x") << 1 << 0.25f << u"1/4x"_qs;
    QTest::newRow("1/2x") << 2 << 0.5f << u"1/2x"_qs;
    QTest::newRow("1x") << 3 << 1.0f << u"1x"_qs;
    QTest::newRow("2x") << 4 << 2.0f << u"2x"_qs;
    QTest::newRow("4x") << 5 << 4.0f << u"4x"_qs;
    QTest::newRow("8x") << 6 << 8.0f << u"8x"_qs;
}

void TstTransportRules::rates()
{
    QFETCH(int, step);
    QFETCH(float, runs);
    QFETCH(QString, label);
    // The rate goes through clampedRate, so each table rate must come back unchanged from the
    // clamp as well as match its label.
    QCOMPARE(clampedRate(speedRate(step)), runs);
    QCOMPARE(speedLabel(step), label);
}

void TstTransportRules::fastPlayLeavesOut_data()
{
    QTest::addColumn<float>("rate");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<int>("mode");
    // The rows expect the decoding mode to depend on both the rate and the camera count: 4x with
    // two cameras drops only non-reference pictures, but 4x with three cameras already falls back
    // to key frames only.
    QTest::newRow("2x, six cameras: every picture") << 2.0f << 6 << int(TrickMode::None);
    QTest::newRow("4x, two cameras: the pictures nothing refers to")
        << 4.0f << 2 << int(TrickMode::SkipNonReference);
    QTest::newRow("4x, three cameras: key frames") << 4.0f << 3 << int(TrickMode::KeyFramesOnly);
    QTest::newRow("8x, one camera: key frames") << 8.0f << 1 << int(TrickMode::KeyFramesOnly);
}

void TstTransportRules::fastPlayLeavesOut()
{
    QFETCH(float, rate);
    QFETCH(int, cameras);
    QFETCH(int, mode);
    QCOMPARE(int(trickModeFor(rate, cameras)), mode);
}

void TstTransportRules::steps()
{
    // The rows expect a step of 5 seconds either way, clamped at 0 going back (3 gives 0, 12 gives
    // 7) and at the recording length going forward (58 gives 60, not 63).
    QCOMPARE(stepBack(3), 0);
    QCOMPARE(stepBack(12), 7);
    QCOMPARE(stepForward(58, 60), 60);
    QCOMPARE(stepForward(10, 60), 15);
}

void TstTransportRules::bookmarks_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("next");
    // Bookmarks at 0, 10 and 40 in a 60-second recording.
    QTest::newRow("41") << 41 << 10 << -1;
    QTest::newRow("42") << 42 << 40 << -1;
    QTest::newRow("8") << 8 << -1 << 10;
    QTest::newRow("9") << 9 << -1 << 40;
    // The bookmark at second 0 is never returned as previous, even two seconds past it.
    QTest::newRow("2: zero never a target") << 2 << -1 << 10;
    QTest::newRow("12") << 12 << 10 << 40;
    QTest::newRow("38") << 38 << 10 << 40;
    QTest::newRow("39") << 39 << 10 << -1;
}

void TstTransportRules::bookmarks()
{
    QFETCH(int, position);
    QFETCH(int, previous);
    QFETCH(int, next);
    // One byte per second of the 60-second recording, nonzero where a bookmark sits. nextBookmark
    // also takes the length, 60, as its bound.
    std::vector<std::uint8_t> flags(60, 0);
    flags[0] = flags[10] = flags[40] = 1;
    QCOMPARE(previousBookmark(flags, position), previous);
    QCOMPARE(nextBookmark(flags, position, 60), next);
}

void TstTransportRules::speedSteps()
{
    // Faster from 1x: 2x and silent; slower from 2x restores the sound.
    SpeedChange c = faster(3);
    QCOMPARE(c.step, 4);
    // volumeChanged says the sound must be set again, and soundOn says to what.
    QVERIFY(c.volumeChanged && !c.soundOn);
    QCOMPARE(speedRate(c.step), 2.0f);
    c = slower(4);
    QCOMPARE(c.step, 3);
    QVERIFY(c.volumeChanged && c.soundOn);
    // Asked for, 1/2x and 2x keep their sound; 4x does not.
    QVERIFY(faster(3, true).soundOn);
    QVERIFY(slower(3, true).soundOn);
    QVERIFY(!faster(4, true).soundOn);
    QVERIFY(!slower(2, true).soundOn);
    // Both ends are reached one step at a time, and stop there.
    int step = 3;
    for (int expected : {2, 1, 0, 0}) {
        c = slower(step);
        QCOMPARE(c.step, expected);
        // A press that moves the step reports a volume change, including 3 to 2. The extra press
        // at either end keeps the step (0 or 6) and reports none.
        QCOMPARE(c.volumeChanged, expected != step);
        step = c.step;
    }
    for (int expected : {1, 2, 3, 4, 5, 6, 6}) {
        c = faster(step);
        QCOMPARE(c.step, expected);
        QCOMPARE(c.volumeChanged, expected != step);
        step = c.step;
    }
}

void TstTransportRules::speedEnabling_data()
{
    QTest::addColumn<SpeedCommand>("command");
    QTest::addColumn<int>("step");
    QTest::addColumn<bool>("normal");
    QTest::addColumn<bool>("slower");
    QTest::addColumn<bool>("faster");
    // The rows expect Normal to be offered everywhere except at 1x, Slower to be withdrawn only at
    // 1/8x (step 0), and Faster only at 8x (step 6).
    QTest::newRow("back to 1x") << SpeedCommand::Normal << 3 << false << true << true;
    QTest::newRow("slower to 1x") << SpeedCommand::Slower << 3 << false << true << true;
    QTest::newRow("slower to 1/4x") << SpeedCommand::Slower << 1 << true << true << true;
    QTest::newRow("slower to 1/8x stops offering itself") << SpeedCommand::Slower << 0 << true << false << true;
    QTest::newRow("slower to 4x offers faster") << SpeedCommand::Slower << 5 << true << true << true;
    QTest::newRow("faster to 1x") << SpeedCommand::Faster << 3 << false << true << true;
    QTest::newRow("faster to 2x") << SpeedCommand::Faster << 4 << true << true << true;
    QTest::newRow("faster to 4x") << SpeedCommand::Faster << 5 << true << true << true;
    QTest::newRow("faster to 8x stops offering itself") << SpeedCommand::Faster << 6 << true << true << false;
}

void TstTransportRules::speedEnabling()
{
    QFETCH(SpeedCommand, command);
    QFETCH(int, step);
    QFETCH(bool, normal);
    QFETCH(bool, slower);
    QFETCH(bool, faster);
    const SpeedEnabling e = speedEnablingAfter(command, step);
    QCOMPARE(e.normal, normal);
    QCOMPARE(e.slower, slower);
    QCOMPARE(e.faster, faster);
}

// "nem" names the kinds that are on (normal, event, motion); "-" one that is off.
static KindsOn kinds(const QByteArray &on)
{
    // Reads the first three bytes, so the string must hold at least three characters. Any letter
    // other than the expected one at a place counts as off.
    return KindsOn{on[0] == 'n', on[1] == 'e', on[2] == 'm'};
}

static QByteArray letters(const KindsOn &on)
{
    // Inverse of kinds(), so results can be compared as short strings such as "n-m".
    return QByteArray(on.normal ? "n" : "-") + (on.event ? "e" : "-") + (on.motion ? "m" : "-");
}

void TstTransportRules::kindButtons_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<KindButton>("pressed");
    QTest::addColumn<QByteArray>("after"); // empty: refused
    // The rows expect an ...On press to switch that kind off and an ...Off press to switch it on.
    QTest::newRow("normal off") << QByteArray("nem") << KindButton::NormalOn << QByteArray("-em");
    QTest::newRow("event off beside normal") << QByteArray("ne-") << KindButton::EventOn << QByteArray("n--");
    QTest::newRow("motion off beside event") << QByteArray("-em") << KindButton::MotionOn << QByteArray("-e-");
    // A press that would leave no kind on is refused and gives no result.
    QTest::newRow("last kind normal stays") << QByteArray("n--") << KindButton::NormalOn << QByteArray();
    QTest::newRow("last kind event stays") << QByteArray("-e-") << KindButton::EventOn << QByteArray();
    QTest::newRow("last kind motion stays") << QByteArray("--m") << KindButton::MotionOn << QByteArray();
    QTest::newRow("normal on") << QByteArray("-e-") << KindButton::NormalOff << QByteArray("ne-");
    QTest::newRow("event on") << QByteArray("n--") << KindButton::EventOff << QByteArray("ne-");
    QTest::newRow("motion on") << QByteArray("n--") << KindButton::MotionOff << QByteArray("n-m");
    // Switching on a kind that is already on still gives a result, the unchanged set, rather than
    // a refusal.
    QTest::newRow("on while on still acts") << QByteArray("nem") << KindButton::EventOff << QByteArray("nem");
}

void TstTransportRules::kindButtons()
{
    QFETCH(QByteArray, before);
    QFETCH(KindButton, pressed);
    QFETCH(QByteArray, after);
    const std::optional<KindsOn> result = kindsAfterPress(kinds(before), pressed);
    // A refusal, std::nullopt, becomes an empty array, so it matches the empty "after" column.
    QCOMPARE(result ? letters(*result) : QByteArray(), after);
}

void TstTransportRules::volumeWord()
{
    // Each expected word repeats the same 16-bit level in both halves: 100 gives all ones, and 50
    // gives 0x7FFF in each half.
    QCOMPARE(waveOutVolume(37), 0x5EB75EB7u);
    QCOMPARE(waveOutVolume(100), 0xFFFFFFFFu);
    QCOMPARE(waveOutVolume(50), 0x7FFF7FFFu);
    // The expected offsets are symmetric about 50: 0 and 100 give -150 and +150.
    QCOMPARE(luminanceOffset(0), -150);
    QCOMPARE(luminanceOffset(50), 0);
    QCOMPARE(luminanceOffset(100), 150);
}

void TstTransportRules::sliderPixels_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("second");
    // L = 120 on 715 pixels: about 6 pixels a second, half a step is 2.
    QTest::newRow("left edge") << 120 << 0 << 0;
    // Three pixels is past half a step and rounds up to second 1, while two pixels stays at 0.
    QTest::newRow("just past half a step") << 120 << 3 << 1;
    QTest::newRow("within half a step") << 120 << 2 << 0;
    QTest::newRow("middle") << 120 << 358 << 60;
    // Even the last pixel maps to L - 1, 119, never to L itself.
    QTest::newRow("right edge stops before L") << 120 << 715 << 119;
    // With a one-second recording the only second is 0, whatever the pixel.
    QTest::newRow("one-second recording") << 1 << 500 << 0;
}

void TstTransportRules::sliderPixels()
{
    QFETCH(int, length);
    QFETCH(int, x);
    QFETCH(int, second);
    QCOMPARE(secondAtPixel(buildSeekBarTable(length), x, length), second);
}

void TstTransportRules::enabling()
{
    // Each check looks at only some of the returned flags for that state and its two switches.
    Enabling e = enablingFor(NoSource, false, false);
    QVERIFY(!e.kindsAndOrder && !e.transport && !e.captureAndPrint);
    e = enablingFor(CatalogueLoaded, false, true);
    QVERIFY(e.kindsAndOrder && !e.transport && !e.bookmarks);
    e = enablingFor(Playing, false, true);
    QVERIFY(e.captureAndPrint && e.fullScreen && e.transport && e.bookmarks);
    e = enablingFor(Paused, true, false);
    QVERIFY(!e.captureAndPrint && e.fullScreen && !e.bookmarks);
}

void TstTransportRules::texts()
{
    // Minutes are not folded into hours: 3600 seconds shows as 60:00.
    QCOMPARE(timeText(65, 3600), u"01:05/60:00"_qs);
    QCOMPARE(minutesSeconds(40), u"00:40"_qs);
    // The digits are always three, zero-padded at the front.
    QCOMPARE(speedDigits(18), (std::vector<int>{0, 1, 8}));
    QCOMPARE(speedDigits(105), (std::vector<int>{1, 0, 5}));
}

// The rules need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstTransportRules)
#include "tst_transportrules.moc"
