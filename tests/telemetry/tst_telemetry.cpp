// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/Telemetry.h"

#include <QTest>
#include <deque>

using namespace vexa;

namespace {

// One packet for FakeSource to hand out: its timestamp in milliseconds and the raw bytes copied
// into the caller's buffer.
struct Packet
{
    unsigned ms;
    QByteArray bytes;
};

// Feeds packets as the stream source does, with the occasional "ask again" in between.
class FakeSource : public PacketSource
{
public:
    // Packets are handed out front to back in the order given; a busyEvery of zero never reports
    // busy.
    explicit FakeSource(std::vector<Packet> packets, int busyEvery = 0)
        : m_packets(packets.begin(), packets.end()), m_busyEvery(busyEvery) {}
    int readPacket(unsigned char *buffer, int *length, unsigned *timestamp) override
    {
        // With busyEvery 3, the third, sixth and later calls return 1 before any packet is taken,
        // so the packet waits for the next call. Two packets give: packet, packet, 1, then the
        // end.
        if (m_busyEvery && ++m_calls % m_busyEvery == 0)
            return 1;
        // Once the queue is empty, every further call reports the end, apart from the busy calls
        // that still fall due.
        if (m_packets.empty())
            return kNoMorePackets;
        const Packet p = m_packets.front();
        m_packets.pop_front();
        // Length and timestamp are written only for a real packet; busy and end calls leave them
        // as they were.
        memcpy(buffer, p.bytes.constData(), size_t(p.bytes.size()));
        *length = int(p.bytes.size());
        *timestamp = p.ms;
        return kMorePackets;
    }

private:
    std::deque<Packet> m_packets;
    int m_busyEvery;
    // Counts every call, including busy and end calls, so the busy rhythm does not depend on how
    // many packets remain.
    int m_calls = 0;
};

// Returns the same result on every call and never runs out, so loadTelemetry has to stop on its
// own; retriesAreBounded relies on this.
class EndlessSource : public PacketSource
{
public:
    int result;
    explicit EndlessSource(int r) : result(r) {}
    int readPacket(unsigned char *buffer, int *length, unsigned *timestamp) override
    {
        // Every call writes an 'M' packet of length 7 at time 0, so every packet falls in second
        // 0.
        buffer[0] = 'M';
        *length = 7;
        *timestamp = 0;
        return result;
    }
};

// Builds an 8-byte 'M' packet: the kind byte at 0, then x, y and z as single bytes at 4 to 6, and
// zero elsewhere. The capping tests expect 200 and 250 to read back unchanged.
Packet sample(unsigned ms, int x, int y, int z)
{
    QByteArray b(8, '\0');
    b[0] = 'M';
    b[4] = char(x);
    b[5] = char(y);
    b[6] = char(z);
    return {ms, b};
}

// A GPS packet: the kind byte 'G', then the sentence. The status letter lands at character 19
// with a three-decimal time and at 18 with a two-decimal one.
Packet fix(unsigned ms, const char *lat, const char *lon, const char *knots, char status = 'A',
           bool shortTime = false)
{
    // Layout: 'G' at 0, "$GPRMC," at 1 to 7, the time from 8. A ten-character time ends at 17,
    // with its comma at 18 and the status at 19; a nine-character time moves both back by one.
    QByteArray s = "G$GPRMC,";
    s += shortTime ? "081500.00" : "081500.000";
    s += ',';
    s += status;
    // North and East are fixed, so every fix built here lies in the north-east quarter of the
    // globe; the fields after the speed are constant.
    s += QByteArray(",") + lat + ",N," + lon + ",E," + knots + ",90.0,231015,,,A*5C";
    return {ms, s};
}

} // namespace

class TstTelemetry : public QObject
{
    Q_OBJECT
private slots:
    void firstSampleOfASecond();
    void magnitudeCapped();
    void shortSentenceUsesUpItsSecond();
    void noFixIgnored();
    void bothStatusLayouts();
    void distanceOfTwentyFiveMetres();
    void noDistanceAcrossAnInvalidFix();
    void damagedFixTakesNoDistance_data();
    void damagedFixTakesNoDistance();
    void speeds_data();
    void speeds();
    void averageAndMaximum();
    void packetsBeyondLengthSkipped();
    void noLengthNoArrays();
    void retriesAreBounded();
    void seekBarTable();
};

// Two samples fall in second 4 (4100 and 4900 ms), with a busy call between them. Only the first,
// 1 2 3, is expected to be kept. Its magnitude of 6 matches 1+2+3, and second 3 got no sample, so
// it stays 0.
void TstTelemetry::firstSampleOfASecond()
{
    FakeSource src({sample(4100, 1, 2, 3), sample(4900, 9, 9, 9)}, 3);
    const TelemetryData t = loadTelemetry(src, 10);
    QCOMPARE(t.gsensor[4], (std::array<int, 3>{1, 2, 3}));
    QCOMPARE(t.gMagnitude[4], 6);
    QCOMPARE(t.gMagnitude[3], 0);
}

// 200+10+5 = 215 and 250×3 = 750 both come out as 32, so the magnitude is capped while the raw
// axes keep 250.
void TstTelemetry::magnitudeCapped()
{
    FakeSource src({sample(0, 200, 10, 5), sample(1000, 250, 250, 250)});
    const TelemetryData t = loadTelemetry(src, 2);
    QCOMPARE(t.gMagnitude[0], 32);
    QCOMPARE(t.gsensor[1], (std::array<int, 3>{250, 250, 250}));
    QCOMPARE(t.gMagnitude[1], 32);
}

// A G packet at 7100 ms, too short to hold the status, is expected to use up second 7. The sound
// fix at 7500 ms in the same second is then not taken, so latitude and speed stay 0.
void TstTelemetry::shortSentenceUsesUpItsSecond()
{
    FakeSource src({{7100, "G$GPRMC,short"}, fix(7500, "3733.3064", "12658.2415", "10.0")});
    const TelemetryData t = loadTelemetry(src, 10);
    QCOMPARE(t.positions[7].latitude, 0.0);
    QCOMPARE(t.speeds[7], 0);
}

// Fixes at seconds 1, 2 and 3; the one at second 2 has status 'V' and is expected to leave its
// second empty.
void TstTelemetry::noFixIgnored()
{
    FakeSource src({fix(1000, "3733.3064", "12658.2415", "10.0"), fix(2000, "3733.3200", "12658.2415", "10.0", 'V'),
                    fix(3000, "3733.3200", "12658.2415", "10.0")});
    const TelemetryData t = loadTelemetry(src, 5);
    QCOMPARE(t.positions[2].latitude, 0.0);
    QCOMPARE(t.speeds[2], 0);
    // The chain goes from second 1 to 3 unbroken: the 'V' sentence left the previous fix alone.
    QVERIFY(t.distanceMetres > 24.0 && t.distanceMetres < 26.0);
}

void TstTelemetry::bothStatusLayouts()
{
    // The first fix uses the two-decimal time, so its status sits at 18. Both fixes must give 37 +
    // 33.3064/60 ≈ 37.5551067 and 126 + 58.2415/60 ≈ 126.9706917, and 10 knots must give 18 km/h.
    FakeSource src({fix(0, "3733.3064", "12658.2415", "10.0", 'A', true), fix(1000, "3733.3064", "12658.2415", "10.0")});
    const TelemetryData t = loadTelemetry(src, 2);
    for (int s : {0, 1}) {
        QVERIFY(qAbs(t.positions[size_t(s)].latitude - 37.5551066666) < 1e-9);
        QVERIFY(qAbs(t.positions[size_t(s)].longitude - 126.9706916666) < 1e-9);
        QCOMPARE(t.speeds[size_t(s)], 18);
    }
}

void TstTelemetry::distanceOfTwentyFiveMetres()
{
    // 3733.3064 to 3733.3200 is 0.0136 minutes of latitude, about 0.0136 × 1852 m ≈ 25.2 m, so the
    // window is 25.0 to 25.4.
    FakeSource src({fix(5000, "3733.3064", "12658.2415", "0.0"), fix(6000, "3733.3200", "12658.2415", "0.0")});
    const TelemetryData t = loadTelemetry(src, 10);
    // 0.0136 minutes of latitude.
    QVERIFY2(t.distanceMetres > 25.0 && t.distanceMetres < 25.4, qPrintable(QString::number(t.distanceMetres)));
    // Identical points give zero, and this far-apart pair is expected to give zero as well rather
    // than any other value.
    QCOMPARE(ellipsoidDistance(37.5, 127.0, 37.5, 127.0), 0.0);
    QCOMPARE(ellipsoidDistance(37.5, 127.0, 0.5, 0.5), 0.0);
}

void TstTelemetry::damagedFixTakesNoDistance_data()
{
    QTest::addColumn<QByteArray>("latitude");
    QTest::addColumn<QByteArray>("longitude");
    // Off the globe (found by fuzzing), or a glitch so far that the formula goes negative.
    QTest::newRow("latitude past the pole") << QByteArray("9500.0000") << QByteArray("12658.2415");
    QTest::newRow("latitude of 133 degrees") << QByteArray("13333.0000") << QByteArray("12658.2415");
    QTest::newRow("longitude of 306 degrees") << QByteArray("3733.3200") << QByteArray("30658.2415");
    QTest::newRow("glitch to the Sahara") << QByteArray("1100.0000") << QByteArray("01200.0000");
}

void TstTelemetry::damagedFixTakesNoDistance()
{
    QFETCH(QByteArray, latitude);
    QFETCH(QByteArray, longitude);
    // The first two fixes are 25 m apart; the third, at second 7, carries the damaged position
    // from the data row.
    FakeSource src({fix(5000, "3733.3064", "12658.2415", "0.0"), fix(6000, "3733.3200", "12658.2415", "0.0"),
                    fix(7000, latitude.constData(), longitude.constData(), "0.0")});
    const TelemetryData t = loadTelemetry(src, 10);
    // The 25 m of the two sound fixes stay.
    QVERIFY2(t.distanceMetres > 25.0 && t.distanceMetres < 25.4, qPrintable(QString::number(t.distanceMetres)));
}

void TstTelemetry::noDistanceAcrossAnInvalidFix()
{
    // Latitude 0 at second 9 is expected to be stored as 0 while the longitude is kept, and to
    // break the chain. Seconds 8 and 10 are 25 m apart, yet no distance is added.
    FakeSource src({fix(8000, "3733.3064", "12658.2415", "0.0"), fix(9000, "0000.0000", "12658.2415", "0.0"),
                    fix(10000, "3733.3200", "12658.2415", "0.0")});
    const TelemetryData t = loadTelemetry(src, 12);
    QCOMPARE(t.positions[9].latitude, 0.0);
    QVERIFY(t.positions[9].longitude > 126);
    QCOMPARE(t.distanceMetres, 0.0);
}

void TstTelemetry::speeds_data()
{
    QTest::addColumn<QByteArray>("knots");
    QTest::addColumn<int>("kmh");
    // Knots become km/h by ×1.852, truncated: 10 → 18.52 → 18, 0.5 → 0.926 → 0, 54 → 100.008 →
    // 100. An empty field gives 0.
    QTest::newRow("10.0 knots") << QByteArray("10.0") << 18;
    QTest::newRow("0.5 knots") << QByteArray("0.5") << 0;
    QTest::newRow("54 knots") << QByteArray("54.0") << 100;
    QTest::newRow("no number") << QByteArray("") << 0;
}

void TstTelemetry::speeds()
{
    QFETCH(QByteArray, knots);
    QFETCH(int, kmh);
    FakeSource src({fix(0, "3733.3064", "12658.2415", knots.constData())});
    const TelemetryData t = loadTelemetry(src, 1);
    QCOMPARE(t.speeds[0], kmh);
    // With a single second of data, the average equals that second's speed, and it stays 0 when
    // that speed is 0.
    QCOMPARE(t.averageSpeed, kmh);
}

void TstTelemetry::averageAndMaximum()
{
    // 20, 0 and 31 km/h: the standing second does not count toward the average.
    FakeSource src({fix(0, "3733.3064", "12658.2415", "10.8"), fix(1000, "3733.3064", "12658.2415", "0.0"),
                    fix(2000, "3733.3064", "12658.2415", "16.8")});
    // 10.8 knots → 20.0016 → 20 and 16.8 knots → 31.1136 → 31. The average is (20+31)/2 = 25.5,
    // truncated to 25.
    const TelemetryData t = loadTelemetry(src, 3);
    QCOMPARE(t.speeds[0], 20);
    QCOMPARE(t.speeds[2], 31);
    QCOMPARE(t.averageSpeed, 25);
    QCOMPARE(t.maximumSpeed, 31);
}

void TstTelemetry::packetsBeyondLengthSkipped()
{
    // A length of 3 gives four slots, for seconds 0 to 3. 3999 ms falls in second 3 after 3000 ms
    // and is ignored; 4000 ms is second 4, beyond the end, and is skipped. Slot 3 therefore holds
    // 1+1+1 = 3.
    FakeSource src({sample(3000, 1, 1, 1), sample(3999, 2, 2, 2), sample(4000, 3, 3, 3)});
    const TelemetryData t = loadTelemetry(src, 3);
    QCOMPARE(t.gsensor.size(), size_t(4));
    QCOMPARE(t.gMagnitude[3], 3);
}

void TstTelemetry::noLengthNoArrays()
{
    FakeSource src({sample(0, 1, 1, 1)});
    // A length of zero is expected to give no arrays at all, not a single slot.
    const TelemetryData t = loadTelemetry(src, 0);
    QVERIFY(!t.hasArrays());
    QVERIFY(t.gsensor.empty());
}

void TstTelemetry::retriesAreBounded()
{
    // Neither source ever reports the end, yet each load must return. With result 5 the arrays
    // still exist; with result 0, second 0 still shows magnitude 0.
    EndlessSource busy(5);
    QVERIFY(loadTelemetry(busy, 10).hasArrays());
    EndlessSource endless(0);
    QCOMPARE(loadTelemetry(endless, 10).gMagnitude[0], 0);
}

void TstTelemetry::seekBarTable()
{
    // 121 entries for seconds 0 to 120, spanning 0 to 715 in steps of 715/120 ≈ 5.958, truncated:
    // entry 1 = 5, entry 2 = 11.9 → 11, entry 120 = 715.
    const SeekBarTable t = buildSeekBarTable(120);
    QCOMPARE(t.entries.size(), size_t(121));
    QCOMPARE(t.entry(1), 5);
    QCOMPARE(t.entry(2), 11);
    QCOMPARE(t.entry(120), 715);
    QVERIFY(qAbs(t.step - 5.958333f) < 1e-5f);

    // A length of zero or less falls back to 101 entries with a step of 7.15: entry 50 = 357.5 →
    // 357. The stored length of the zero case is 0.
    const SeekBarTable none = buildSeekBarTable(0);
    QCOMPARE(none.entries.size(), size_t(101));
    QCOMPARE(none.length, 0);
    QCOMPARE(none.entry(50), 357);
    QCOMPARE(none.entry(100), 715);
    QCOMPARE(buildSeekBarTable(-1).entries.size(), size_t(101));
}

QTEST_GUILESS_MAIN(TstTelemetry)
#include "tst_telemetry.moc"
