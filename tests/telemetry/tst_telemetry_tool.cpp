// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/MediaFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Telemetry of recordings written by the recorder simulator, read back through the stream
// source exactly as the program reads it.
class TstTelemetryTool : public QObject
{
    Q_OBJECT
private slots:
    // Writes the packet list, has the simulator build a recording from it and keeps the tool's
    // output lines. All other slots read those lines or that recording, and QtTest runs this slot
    // before any of them.
    void initTestCase();
    void summary();
    void seconds_data();
    void seconds();
    void exports();
    void fromACard();

private:
    // Holds the packet list, the recording, the exports and the card image, and is removed with
    // the test object.
    QTemporaryDir m_dir;
    QString m_recording;
    QStringList m_lines;
};

void TstTelemetryTool::initTestCase()
{
    // Every packet a test needs, in time order, as the recorder would have stored them.
    const QByteArray packets =
        "4100 M 1 2 3\n"
        "4900 M 9 9 9\n"                                                              // same second: ignored
        "5000 G $GPRMC,081500.000,A,3733.3064,N,12658.2415,E,10.0,90.0,231015,,,A*5C\n" // status at 19
        "6000 G $GPRMC,081501.00,A,3733.3200,N,12658.2415,E,0.5,90.0,231015,,,A*5C\n"   // status at 18
        "7100 G $GPRMC,short\n"                                                       // uses up second 7
        "7500 G $GPRMC,081502.000,A,3733.3200,N,12658.2415,E,10.0,90.0,231015,,,A*5C\n"
        "8000 G $GPRMC,081503.000,V,3733.4000,N,12658.2415,E,10.0,90.0,231015,,,A*5C\n" // no fix
        "9000 M 200 10 5\n"
        "9000 G $GPRMC,081504.000,A,0000.0000,N,12658.2415,E,16.8,90.0,231015,,,A*5C\n" // chain broken
        "10000 G $GPRMC,081505.000,A,3733.3400,N,12658.2415,E,16.8,90.0,231015,,,A*5C\n"
        "11000 X whatever\n"                                                          // unknown kind
        "15000 M 1 1 1\n";                                                            // beyond L
    // One packet a line: time in milliseconds, kind letter, then the payload (three axis values
    // for M, a sentence for G).
    const QString list = m_dir.filePath(u"packets.txt"_qs);
    QFile f(list);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(packets);
    f.close();
    m_recording = m_dir.filePath(u"t.vexa"_qs);
    // The recording is built with 12 here, and the summary expects L=12.
    QVERIFY(testsupport::synth(m_recording, 12, 1, u"none"_qs, {u"--telemetry"_qs, list}));
    QByteArray out;
    QCOMPARE(testsupport::runTool({u"telemetry"_qs, m_recording}, &out), 0);
    // Empty lines are dropped, so index 0 is always the L line and index 4+s is always second s.
    m_lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

void TstTelemetryTool::summary()
{
    // Four summary lines, then one line for each second from 0 to 12, which makes 13 second lines.
    QVERIFY(m_lines.size() >= 17);
    QCOMPARE(m_lines[0], u"L=12"_qs);
    // 5 -> 6 is about 25 m; 9 breaks the chain, so 9 -> 10 adds nothing.
    QVERIFY2(m_lines[1].startsWith(u"distance_m=25."_qs), qPrintable(m_lines[1]));
    // Speeds 18, 0 (0.5 knots), none at 7 and 9 (no latitude, so no speed), 31 at 10.
    QCOMPARE(m_lines[2], u"avg=24"_qs);
    QCOMPARE(m_lines[3], u"max=31"_qs);
    QCOMPARE(m_lines.size(), 4 + 13);
}

void TstTelemetryTool::seconds_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("line");
    // Each second's line holds: second, x, y, z, magnitude, latitude, longitude, speed in km/h.
    // Seconds without data show zeros.
    QTest::newRow("first M of second 4") << 4 << u"4 1 2 3 6 0.000000 0.000000 0"_qs;
    QTest::newRow("fix, 10 knots") << 5 << u"5 0 0 0 0 37.555107 126.970692 18"_qs;
    QTest::newRow("status at 18, 0.5 knots") << 6 << u"6 0 0 0 0 37.555333 126.970692 0"_qs;
    QTest::newRow("short G used up the second") << 7 << u"7 0 0 0 0 0.000000 0.000000 0"_qs;
    QTest::newRow("status V") << 8 << u"8 0 0 0 0 0.000000 0.000000 0"_qs;
    // Second 9 keeps the capped 200 10 5 (magnitude 32). Its latitude of 0000.0000 is stored as 0
    // while its longitude stays.
    QTest::newRow("capped magnitude, invalid latitude") << 9 << u"9 200 10 5 32 0.000000 126.970692 0"_qs;
    QTest::newRow("valid after invalid") << 10 << u"10 0 0 0 0 37.555667 126.970692 31"_qs;
    QTest::newRow("unknown kind skipped") << 11 << u"11 0 0 0 0 0.000000 0.000000 0"_qs;
}

void TstTelemetryTool::seconds()
{
    QFETCH(int, second);
    QFETCH(QString, line);
    // Skips the four summary lines: second s is at 4+s.
    QCOMPARE(m_lines[4 + second], line);
}

void TstTelemetryTool::exports()
{
    const QString gpx = m_dir.filePath(u"t.gpx"_qs), csv = m_dir.filePath(u"t.csv"_qs);
    QCOMPARE(testsupport::runTool({u"telemetry"_qs, m_recording, u"--gpx"_qs, gpx, u"--csv"_qs, csv}), 0);
    QFile g(gpx);
    QVERIFY(g.open(QIODevice::ReadOnly));
    const QByteArray track = g.readAll();
    // Only seconds with a valid position become track points.
    QCOMPARE(track.count("<trkpt "), 3); // seconds 5, 6 and 10
    QVERIFY(track.contains("<gpx version=\"1.1\""));
    QFile c(csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    // rows[0] is the header, so second s is rows[s+1]: row 5 is second 4 and row 6 is second 5.
    const QList<QByteArray> rows = c.readAll().split('\n');
    QCOMPARE(rows[0], QByteArray("second,utc_time,latitude,longitude,speed_kmh,g_x,g_y,g_z,g_magnitude"));
    // The file is not named as the recorder names them: no start time, so no UTC times.
    QCOMPARE(rows[5], QByteArray("4,,,,,1,2,3,6"));
    QCOMPARE(rows[6], QByteArray("5,,37.5551067,126.9706917,18,0,0,0,0"));
    // A file that does not exist makes the tool exit with 1.
    QCOMPARE(testsupport::runTool({u"telemetry"_qs, m_dir.filePath(u"missing.vexa"_qs)}), 1);
}

void TstTelemetryTool::fromACard()
{
    const QString image = m_dir.filePath(u"card.img"_qs);
    // Creates a 64-size card image, then adds the recording to it under a recorder-style name.
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, image, u"--size"_qs, u"64"_qs}), 0);
    QByteArray added;
    QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, m_recording, u"--name"_qs,
                                   u"20151023_081500_NF.vexa"_qs},
                                  &added),
             0);
    // The second tab-separated field of the add output is the id that the tool then reads as
    // image:id.
    const QString id = QString::fromUtf8(added).split(u'\t').value(1).trimmed();
    QVERIFY(!id.isEmpty());
    QByteArray out;
    QCOMPARE(testsupport::runTool({u"telemetry"_qs, image + u':' + id}, &out), 0);
    // Reading the recording from the card must give exactly the lines of reading the file itself.
    QCOMPARE(QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts), m_lines);
}

QTEST_GUILESS_MAIN(TstTelemetryTool)
#include "tst_telemetry_tool.moc"
