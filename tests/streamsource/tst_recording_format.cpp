// SPDX-License-Identifier: GPL-3.0-or-later
// The pieces of a recording without GStreamer: telemetry records, telemetry text, the
// simulated route's sentences.

#include "recorder/Route.h"
#include "recorder/TelemetryText.h"
#include "streamsource/RecordingFormat.h"

#include <QTest>

#include <cmath>

using vexa::rec::TelemetryPacket;

// Lets Qt Test carry packet lists as data columns.
Q_DECLARE_METATYPE(std::vector<TelemetryPacket>)

namespace {

std::vector<uint8_t> bytes(const QByteArray &b)
{
    return {b.begin(), b.end()};
}

// Builds one packet record: little-endian 32-bit time, little-endian 16-bit length, then data; the
// length is written as given, so rows can make it disagree with the data.
std::vector<uint8_t> record(uint32_t time, uint16_t length, const QByteArray &data)
{
    std::vector<uint8_t> out;
    vexa::rec::appendLe32(out, time);
    vexa::rec::appendLe16(out, length);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// Character i of a packet as the telemetry loader counts (the kind letter is 0).
char at(const TelemetryPacket &p, size_t i)
{
    // Past the end it returns '\0', so checks on a short packet fail by value instead of reading
    // out of bounds.
    return i < p.data.size() ? char(p.data[i]) : '\0';
}

} // namespace

class TestRecordingFormat : public QObject
{
    Q_OBJECT

private slots:
    void packetRecords_data();
    void packetRecords();
    void telemetryText_data();
    void telemetryText();
    void rmcSentenceLayout();
    void cityRoute();
};

void TestRecordingFormat::packetRecords_data()
{
    QTest::addColumn<std::vector<uint8_t>>("data");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("valid");

    const auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // 1023 bytes is the largest packet the decoder takes; one byte more is refused below.
    const QByteArray longest(1023, 'G');
    QTest::newRow("two packets") << join(record(0, 3, "M12"), record(100, 1, "G")) << 2 << true;
    QTest::newRow("longest packet") << record(5, 1023, longest) << 1 << true;
    QTest::newRow("none") << std::vector<uint8_t>{} << 0 << true;
    QTest::newRow("too long for the buffer") << record(5, 1024, longest + 'G') << 1 << false;
    // A record with length 0 is refused even though its layout is correct.
    QTest::newRow("empty packet") << record(5, 0, "") << 1 << false;
    // The count passed in must match the records present exactly: one record with count 2 fails,
    // and so do two records with count 1.
    QTest::newRow("count too high") << record(0, 3, "M12") << 2 << false;
    QTest::newRow("count too low") << join(record(0, 3, "M12"), record(1, 1, "G")) << 1 << false;
    QTest::newRow("length past the end") << record(0, 9, "M12") << 1 << false;
    QTest::newRow("absurd count") << record(0, 3, "M12") << 0x7FFFFFFF << false;
}

void TestRecordingFormat::packetRecords()
{
    QFETCH(std::vector<uint8_t>, data);
    QFETCH(int, count);
    QFETCH(bool, valid);
    // out starts with one packet, so the test can see that decoding appends after it and leaves it
    // alone on failure.
    std::vector<TelemetryPacket> out{{1, {'X'}}};
    QCOMPARE(vexa::rec::decodePacketRecords(data.data(), data.size(), uint32_t(count), out), valid);
    QCOMPARE(out.size(), valid ? size_t(count) + 1 : size_t(1)); // nothing added on failure

    // The same packets survive a movi chunk and a trailer.
    if (valid && count > 0) {
        // Drops the seeded packet before re-encoding.
        const std::vector<TelemetryPacket> packets(out.begin() + 1, out.end());
        const std::vector<uint8_t> chunk = vexa::rec::encodeTelemetryChunk(packets);
        std::vector<TelemetryPacket> back;
        QVERIFY(vexa::rec::decodeTelemetryChunk(chunk.data(), chunk.size(), back));
        QVERIFY(back == packets);
        const std::vector<uint8_t> trailer = vexa::rec::encodeTelemetryTrailer(packets);
        // The trailer stores at byte 16 a CRC-32 of everything after its header.
        QCOMPARE(vexa::rec::readLe32(trailer.data() + 16),
                 vexa::rec::crc32(trailer.data() + vexa::rec::kTrailerHeaderSize,
                                  trailer.size() - vexa::rec::kTrailerHeaderSize));
    }
}

void TestRecordingFormat::telemetryText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<std::vector<TelemetryPacket>>("packets");
    QTest::addColumn<QString>("error"); // empty: accepted

    using P = std::vector<TelemetryPacket>;
    // An M line stores the kind letter, three zero bytes, then the three values as bytes: 200 10 5
    // becomes M 0 0 0 200 10 5.
    QTest::newRow("sample") << QByteArray("4100 M 200 10 5\n") << P{{4100, {'M', 0, 0, 0, 200, 10, 5}}} << "";
    // After the kind, the rest of a G line is kept verbatim, inner spaces included; CR LF endings,
    // blank lines and # comments are skipped.
    QTest::newRow("sentence verbatim, CR LF, comments")
        << QByteArray("# drive\r\n\r\n7000 G $GPRMC,a  b,*\r\n") << P{{7000, bytes("G$GPRMC,a  b,*")}} << "";
    QTest::newRow("other kind, no text") << QByteArray("0 X\n") << P{{0, {'X'}}} << "";
    QTest::newRow("same time twice") << QByteArray("5 M 1 2 3\n5 G x\n")
                                     << P{{5, {'M', 0, 0, 0, 1, 2, 3}}, {5, bytes("Gx")}} << "";
    // The kind letter plus 1022 text bytes makes 1023, the most a packet holds; 1023 text bytes
    // make 1024 and are refused.
    QTest::newRow("longest") << "1 G " + QByteArray(1022, 'y') << P{{1, bytes("G" + QByteArray(1022, 'y'))}}
                             << "";
    QTest::newRow("too long") << "1 G " + QByteArray(1023, 'y') << P{}
                              << "line 1: a packet holds at most 1023 bytes";
    // Times may repeat but never go back.
    QTest::newRow("out of order") << QByteArray("9 M 1 1 1\n8 M 1 1 1\n") << P{}
                                  << "line 2: packets must be in time order";
    QTest::newRow("value above 255") << QByteArray("0 M 1 256 1\n") << P{} << "line 1: M values are 0 to 255";
    QTest::newRow("two values") << QByteArray("0 M 1 2\n") << P{} << "line 1: an M packet has three values";
    QTest::newRow("negative time") << QByteArray("-1 M 1 2 3\n") << P{}
                                   << "line 1: expected a time in milliseconds";
    // 4294967296 is 2^32, one past the largest 32-bit time.
    QTest::newRow("time past 32 bits")
        << QByteArray("4294967296 G x\n") << P{} << "line 1: expected a time in milliseconds";
    QTest::newRow("long kind") << QByteArray("0 GPS x\n") << P{}
                               << "line 1: the packet kind is one character";
    // A line with only a time is reported as a time error.
    QTest::newRow("no kind") << QByteArray("12\n") << P{} << "line 1: expected a time in milliseconds";
}

void TestRecordingFormat::telemetryText()
{
    QFETCH(QByteArray, text);
    QFETCH(std::vector<TelemetryPacket>, packets);
    QFETCH(QString, error);
    std::vector<TelemetryPacket> out;
    QString why;
    QCOMPARE(vexa::recorder::parseTelemetryText(text, out, &why), error.isEmpty());
    QCOMPARE(why, error);
    // A refused text adds no packets.
    QVERIFY(out == packets);
}

void TestRecordingFormat::rmcSentenceLayout()
{
    const QDateTime utc(QDate(2015, 10, 22), QTime(23, 15, 0, 200), Qt::UTC);
    const double lat = 37 + 33.3064 / 60;
    const double lon = 126 + 58.2415 / 60;
    // 2 and 3 set how many digits follow the seconds' decimal point: 231500.20 here and 231500.200
    // below.
    QByteArray s = vexa::recorder::rmcSentence(utc, 2, true, lat, lon, 10.0, 90.0);
    QByteArray body = s.mid(1, s.indexOf('*') - 1);
    // The checksum is the XOR of every character between $ and *, written as two uppercase hex
    // digits.
    uint8_t sum = 0;
    for (char c : body)
        sum ^= uint8_t(c);
    // 37 + 33.3064 / 60 degrees is written as degrees and minutes, 3733.3064.
    QCOMPARE(body, QByteArray("GPRMC,231500.20,A,3733.3064,N,12658.2415,E,10.0,90.0,221015,,,A"));
    QCOMPARE(s.mid(s.indexOf('*') + 1), QByteArray::number(sum, 16).toUpper().rightJustified(2, '0'));
    s = vexa::recorder::rmcSentence(utc, 3, false, lat, lon, 0, 0);
    // Without a fix the status is V, the position and speed fields are empty and the mode is N.
    QVERIFY(s.startsWith("$GPRMC,231500.200,V,,,,,,,221015,,,N*"));
}

void TestRecordingFormat::cityRoute()
{
    vexa::recorder::RouteOptions o;
    o.start = QDateTime(QDate(2015, 10, 23), QTime(8, 15, 0), Qt::UTC);
    // Runs 30 s past the end of the city route, rounded up to whole seconds.
    o.seconds = std::ceil(vexa::recorder::routeLength(QStringLiteral("city"))) + 30;
    // eventAt 42 puts the impact at 42 s: from 42000 to 42200 ms the summed values must reach 32,
    // and outside 41 to 44 s driving stays below 20.
    o.eventAt = 42;
    std::vector<TelemetryPacket> packets;
    QVERIFY(vexa::recorder::routeTelemetry(o, packets, nullptr));

    int samples = 0, fixes = 0, noFix = 0, at18 = 0, at19 = 0, stops = 0;
    double fastest = 0;
    bool wasMoving = false;
    for (const TelemetryPacket &p : packets) {
        if (p.data[0] == 'M') {
            ++samples;
            QCOMPARE(p.data.size(), size_t(7));
            // g sums the three value bytes that follow the kind letter and its three zero bytes.
            const int g = p.data[4] + p.data[5] + p.data[6];
            // Ordinary driving stays low on the graph; the impact reaches the cap.
            if (p.timeMs >= 42000 && p.timeMs < 42200)
                QVERIFY2(g >= 32, qPrintable(QString::number(g)));
            else if (p.timeMs < 41000 || p.timeMs > 44000)
                QVERIFY2(g < 20, qPrintable(QStringLiteral("%1 at %2 ms").arg(g).arg(p.timeMs)));
            continue;
        }
        QCOMPARE(at(p, 0), 'G');
        QVERIFY(p.data.size() < 1024);
        const QByteArray text(reinterpret_cast<const char *>(p.data.data()), qsizetype(p.data.size()));
        QVERIFY(text.startsWith("G$GPRMC,"));
        // The status letter sits at 18 with two decimals in the time and at 19 with three:
        // G$GPRMC, is 8 characters, 231500.20 fills 8 to 16, and the comma is at 17.
        if (at(p, 18) == 'V' || at(p, 19) == 'V') {
            ++noFix;
            continue;
        }
        ++fixes;
        QVERIFY(text.size() > 50);
        (at(p, 18) == 'A' ? at18 : at19)++;
        QVERIFY(at(p, 18) == 'A' || at(p, 19) == 'A');
        // Field 7 after splitting on commas is the speed in knots; multiplying by 1.852 gives
        // km/h.
        const double kmh = text.split(',')[7].toDouble() * 1.852;
        fastest = std::max(fastest, kmh);
        // A stop counts when a fix under 0.5 km/h follows one above 5 km/h.
        if (wasMoving && kmh < 0.5)
            ++stops;
        wasMoving = kmh > 5;
    }
    const int seconds = int(o.seconds);
    // The route gives ten M samples and one G sentence each second.
    QCOMPARE(samples, seconds * 10);
    QCOMPARE(fixes + noFix, seconds);
    QVERIFY(noFix >= 3 && noFix <= 20);
    // Both time precisions must occur somewhere in the route.
    QVERIFY(at18 > 0 && at19 > 0);
    QVERIFY2(fastest > 95 && fastest < 102, qPrintable(QString::number(fastest)));
    QVERIFY2(stops >= 5, qPrintable(QString::number(stops))); // traffic lights, and parking
}

QTEST_GUILESS_MAIN(TestRecordingFormat)
#include "tst_recording_format.moc"
