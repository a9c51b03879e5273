// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TrackExport.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

// Track files of a small per-second table: which seconds become points, the times in UTC, and
// that a reader other than ours (gpsbabel) sees the same points.
class TstTrackExport : public QObject
{
    Q_OBJECT
private slots:
    // Sets up five seconds of telemetry that are shared by every test.
    void initTestCase();
    void gpxPoints();
    void gpxReadByGpsbabel();
    void csvParsesBack_data();
    void csvParsesBack();
    void mphColumn();
    void unwritableTargetLeavesNothing();

private:
    TelemetryData m_data;
    TrackHeader m_header;
};

void TstTrackExport::initTestCase()
{
    // Five seconds: fixes at 0, 2 and 3; no fix at 1; at 4 only a longitude (a broken sentence).
    m_data.length = 4;
    // The default position at second 1 means no fix. Second 4 has latitude 0, which is the
    // "longitude only" case.
    m_data.positions = {{37.5551070, 126.9706920}, {}, {37.5553330, 126.9706920}, {37.5556670, 126.9710000},
                        {0, 126.97}};
    m_data.speeds = {18, 0, 100, 31, 0};
    m_data.gsensor = {{{1, 2, 3}}, {{0, 0, 0}}, {{200, 10, 5}}, {{4, 5, 6}}, {{0, 0, 1}}};
    m_data.gMagnitude = {6, 0, 32, 15, 1};
    // The ampersand checks that the name is escaped in the XML.
    m_header.name = u"20151023_081500_NF & co"_qs;
    // The recorder's clock 2015-10-23 08:15:00 at GMT+9.
    m_header.startUtc = QDateTime(QDate(2015, 10, 22), QTime(23, 15, 0), Qt::UTC);
}

void TstTrackExport::gpxPoints()
{
    // Only seconds 0, 2 and 3 have both coordinates, so they are the three track points.
    const QByteArray gpx = gpxBytes(m_data, m_header);
    QVERIFY(gpx.contains("<gpx version=\"1.1\""));
    QCOMPARE(gpx.count("<trk>"), 1);
    QCOMPARE(gpx.count("<trkseg>"), 1);
    QCOMPARE(gpx.count("<trkpt "), 3);
    QVERIFY(gpx.contains("<name>20151023_081500_NF &amp; co</name>"));
    QVERIFY(gpx.contains("<trkpt lat=\"37.5553330\" lon=\"126.9706920\"><time>2015-10-22T23:15:02Z</time>"));
    // 100 km/h in m/s.
    QVERIFY(gpx.contains("<gpxtpx:speed>27.78</gpxtpx:speed>"));

    // Without a start time the points are still written, but with no time elements.
    TrackHeader noTime = m_header;
    noTime.startUtc = QDateTime();
    QVERIFY(!gpxBytes(m_data, noTime).contains("<time>"));
}

void TstTrackExport::gpxReadByGpsbabel()
{
    const QString gpsbabel = QStandardPaths::findExecutable(u"gpsbabel"_qs);
    if (gpsbabel.isEmpty())
        QSKIP("gpsbabel is not installed (./dev deps installs it)");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"t.gpx"_qs);
    QVERIFY(writeFileCompletely(path, gpxBytes(m_data, m_header)));
    QProcess p;
    // unicsv with utc=0 writes the times in UTC to stdout ("-F -"). gpsbabel prints six decimals,
    // which is why the expected figures are shorter than ours.
    p.start(gpsbabel, {u"-t"_qs, u"-i"_qs, u"gpx"_qs, u"-f"_qs, path, u"-o"_qs, u"unicsv,utc=0"_qs, u"-F"_qs, u"-"_qs});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
    const QList<QByteArray> expected = {
        "No,Latitude,Longitude,Date,Time",
        "1,37.555107,126.970692,2015/10/22,23:15:00",
        "2,37.555333,126.970692,2015/10/22,23:15:02",
        "3,37.555667,126.971000,2015/10/22,23:15:03",
    };
    QCOMPARE(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        QCOMPARE(lines[i].trimmed(), expected[i]);
}

void TstTrackExport::csvParsesBack_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("row");
    QTest::newRow("fix") << 0 << u"0,2015-10-22T23:15:00Z,37.5551070,126.9706920,18,1,2,3,6"_qs;
    // A second without a fix leaves latitude, longitude and speed empty but keeps the G columns.
    // Second 4 follows the same pattern.
    QTest::newRow("no fix") << 1 << u"1,2015-10-22T23:15:01Z,,,,0,0,0,0"_qs;
    QTest::newRow("capped magnitude") << 2 << u"2,2015-10-22T23:15:02Z,37.5553330,126.9706920,100,200,10,5,32"_qs;
    QTest::newRow("longitude only") << 4 << u"4,2015-10-22T23:15:04Z,,,,0,0,1,1"_qs;
}

void TstTrackExport::csvParsesBack()
{
    QFETCH(int, second);
    QFETCH(QString, row);
    // The final line end leaves an empty last element after the split.
    const QList<QByteArray> rows = csvBytes(m_data, m_header).split('\n');
    // 1 header + 5 seconds (L = 4) + 1 empty = 7.
    QCOMPARE(rows.size(), 1 + 5 + 1); // header, L + 1 seconds, the final line end
    QCOMPARE(rows[0], QByteArray("second,utc_time,latitude,longitude,speed_kmh,g_x,g_y,g_z,g_magnitude"));
    QVERIFY(rows.last().isEmpty());
    const QList<QByteArray> header = rows[0].split(',');
    const QList<QByteArray> fields = rows[1 + second].split(',');
    QCOMPARE(fields.size(), header.size());
    QCOMPARE(QString::fromLatin1(rows[1 + second]), row);
    QCOMPARE(fields[0].toInt(), second);
    // The time in each row parses back to the start time plus that row's second, e.g. 23:15:02 for
    // second 2.
    QCOMPARE(QDateTime::fromString(QString::fromLatin1(fields[1]), Qt::ISODate), m_header.startUtc.addSecs(second));
}

void TstTrackExport::mphColumn()
{
    const QList<QByteArray> rows = csvBytes(m_data, m_header, SpeedUnit::Mph).split('\n');
    QVERIFY(rows[0].contains(",speed_mph,"));
    // rows[3] is second 2, whose 100 km/h becomes 62 mph.
    QCOMPARE(rows[3].split(',')[4], QByteArray("62")); // 100 km/h
    QCOMPARE(speedInUnit(100, SpeedUnit::Mph), 62);
    QCOMPARE(speedInUnit(100, SpeedUnit::Kmh), 100);
}

// Writing below a path that is a plain file must fail, report a reason and create nothing.
void TstTrackExport::unwritableTargetLeavesNothing()
{
    // A folder that is really a file stops even root.
    QTemporaryDir dir;
    const QString notAFolder = dir.filePath(u"file"_qs);
    QFile f(notAFolder);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QString error;
    QVERIFY(!writeFileCompletely(notAFolder + u"/t.gpx"_qs, gpxBytes(m_data, m_header), &error));
    QVERIFY(!error.isEmpty());
    // Only the blocking file remains, with no temporary file beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{u"file"_qs});
}

// No GUI application is needed, since nothing here shows or decodes pictures.
QTEST_GUILESS_MAIN(TstTrackExport)
#include "tst_trackexport.moc"
