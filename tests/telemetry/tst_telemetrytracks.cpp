// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/GSensorRecords.h"
#include "telemetry/NmeaParser.h"
#include "telemetry/SeiMessage.h"
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TrackSeconds.h"

#include <QTest>

#include <cmath>

using namespace vexa;

// Tests how tracks from other recorders become per-second position, speed, distance and G arrays
// through driveTelemetryFromTracks, and checks the NMEA, GPX, G-record and SEI protobuf readers
// against text and bytes held in memory. Helpers build fixes at known offsets on each kind of
// clock, with each latitude encoding the fix's offset, so a test can tell which second a fix
// landed in. Data-driven tests pair a _data table with a slot that fetches its columns. These two
// declarations register the types with Qt's meta-type system so rows can carry them.
Q_DECLARE_METATYPE(vexa::TelemetryTrack)
Q_DECLARE_METATYPE(vexa::TrackTiming)

// Other recorders' tracks into the per-second arrays, and the text forms' parsers, in memory.
class TstTelemetryTracks : public QObject
{
    Q_OBJECT
private slots:
    void clocks_data();
    void clocks();
    void speedsAndDistance();
    void hemispheres();
    void gSamples();
    void fixesAndGFromTwoTracks();
    void nmea_data();
    void nmea();
    void damagedText();
};

namespace {

constexpr int64_t kStart = 1715956200000; // 2024-05-17 14:30:00 on the recorder's clock
// The offset is in minutes, so kOffset * 60000 turns it into the 32,400,000 ms that the tests
// subtract to move a time nine hours back.
constexpr int kOffset = 540;             // the recorder's clock is UTC + 9 h

// A fix that only knows one clock gets -1 for the other, as track() passes. Longitude and speed
// are fixed so that only the time and latitude vary.
TelemetryFix fixAt(int64_t atMs, int64_t utcMs, double latitude)
{
    TelemetryFix f;
    f.atMs = atMs;
    f.utcMs = utcMs;
    f.latitude = latitude;
    f.longitude = 127;
    f.speedKmh = 30;
    return f;
}

// Fixes 0.0, 0.5, 1.0 and 2.5 s in, by each clock; latitude 37 + the offset in seconds.
TelemetryTrack track(TrackClock clock, int64_t base, std::optional<int64_t> startMs = std::nullopt)
{
    TelemetryTrack t;
    t.clock = clock;
    t.startMs = startMs;
    for (const int64_t ms : {0, 500, 1000, 2500}) {
        const bool utc = clock == TrackClock::Utc;
        // A UTC track fills utcMs and leaves atMs at -1, and other clocks do the reverse. The fix
        // at 2500 ms gets latitude 39.5.
        t.fixes.push_back(fixAt(utc ? -1 : base + ms, utc ? base + ms : -1, 37 + ms / 1000.0));
    }
    return t;
}

} // namespace

void TstTelemetryTracks::clocks_data()
{
    QTest::addColumn<TelemetryTrack>("input");
    QTest::addColumn<QList<double>>("latitudes"); // seconds 0-3; 0 for none
    QTest::addColumn<bool>("fallback");
    // Second 0 shows 37, not 37.5, so of the fixes at 0.0 and 0.5 s the earlier one wins. Second 2
    // takes the fix at 2.5 s, and second 3, after the last fix, stays at 0.
    const QList<double> inPlace{37, 38, 39.5, 0};
    QTest::newRow("file offset") << track(TrackClock::FileOffset, 0) << inPlace << false;
    // Base and startMs are both an hour before kStart, so offsets measured from the track's own
    // start put the fixes back in place.
    QTest::newRow("recorder clock, start in the file (sttm)")
        << track(TrackClock::RecorderEpoch, kStart - 3600000, kStart - 3600000) << inPlace << false;
    QTest::newRow("recorder clock, start from the name") << track(TrackClock::RecorderEpoch, kStart) << inPlace
                                                         << false;
    // Every fix moves one second later: second 0 is empty and second 1 gets the 37 that second 0
    // had.
    QTest::newRow("recorder clock, a second late")
        << track(TrackClock::RecorderEpoch, kStart + 1000) << QList<double>{0, 37, 38, 39.5} << false;
    // A recorder track stamped nine hours before kStart is still expected to land in place,
    // without a fallback.
    QTest::newRow("recorder clock stamped with the real time since 1970")
        << track(TrackClock::RecorderEpoch, kStart - kOffset * 60000) << inPlace << false;
    QTest::newRow("UTC, the offset applied") << track(TrackClock::Utc, kStart - kOffset * 60000) << inPlace << false;
    // A day off, no fix falls inside the recording, so the first fix becomes second 0 and a
    // problem text is set.
    QTest::newRow("UTC, a day off: first fix is second 0")
        << track(TrackClock::Utc, kStart - 86400000) << inPlace << true;
    // Offsets from 60 s onward lie past a 3 s recording, so the same fallback applies.
    QTest::newRow("file offset, all past the end: first fix is second 0")
        << track(TrackClock::FileOffset, 60000) << inPlace << true;
}

void TstTelemetryTracks::clocks()
{
    QFETCH(TelemetryTrack, input);
    QFETCH(QList<double>, latitudes);
    QFETCH(bool, fallback);
    QString problem;
    // A length of 3 gives four entries, seconds 0 to 3, as the size check below expects.
    const DriveTelemetry d = driveTelemetryFromTracks({input}, {kStart, kOffset}, 3, &problem);
    QCOMPARE(d.perSecond.positions.size(), size_t(4));
    for (int s = 0; s < 4; ++s)
        QCOMPARE(d.perSecond.positions[size_t(s)].latitude, latitudes[s]);
    // The problem text is non-empty exactly in the two fallback rows.
    QCOMPARE(!problem.isEmpty(), fallback);
}

void TstTelemetryTracks::speedsAndDistance()
{
    TelemetryTrack t;
    t.clock = TrackClock::FileOffset;
    // 0.001 degree of latitude north each second: about 111 m, 400 km/h without a speed given.
    for (int s = 0; s < 6; ++s) {
        if (s == 3)
            continue; // a second without a fix: on the line between its neighbours
        TelemetryFix f = fixAt(s * 1000 + 200, -1, 37.5 + s * 0.001);
        // Only the first fix carries a speed (18.52 km/h), and -1 marks the others as having none,
        // so their speeds come from distance.
        f.speedKmh = s == 0 ? 18.52 : -1;
        t.fixes.push_back(f);
    }
    const DriveTelemetry d = driveTelemetryFromTracks({t}, {}, 6);
    const TelemetryData &p = d.perSecond;
    const auto between = [](int a, int b) {
        return ellipsoidDistanceAnyHemisphere(37.5 + a * 0.001, 127, 37.5 + b * 0.001, 127);
    };
    const auto step = [&](int s) { return between(s - 1, s); };
    QVERIFY(step(1) > 110 && step(1) < 112);
    QCOMPARE(p.speeds[0], 18); // the form's speed, truncated
    // Metres over the one second since the previous fix, times 3.6 and truncated: about 111 m
    // gives 399 km/h.
    QCOMPARE(p.speeds[1], int(step(1) * 3.6)); // from the distance to the fix before
    QCOMPARE(p.speeds[2], int(step(2) * 3.6));
    // Second 3 at 0.8 s of the 2 s between the fixes at 2.2 and 4.2 s.
    QVERIFY(std::abs(p.positions[3].latitude - (37.502 + 0.4 * 0.002)) < 1e-9);
    QVERIFY(p.positions[3].isValid());
    // Seconds 3 and 4 both get the average over the 2 s gap: between(2, 4) / 2 m/s. The fix at 4.2
    // s measures back to the one at 2.2 s.
    QCOMPARE(p.speeds[3], int(between(2, 4) / 2 * 3.6));
    QCOMPARE(p.speeds[4], int(between(2, 4) / 2 * 3.6));
    QCOMPARE(p.speeds[5], int(step(5) * 3.6));
    // The length of the fixes' own line.
    QVERIFY(std::abs(p.distanceMetres - (step(1) + step(2) + between(2, 4) + step(5))) < 1e-6);
    QCOMPARE(p.maximumSpeed, std::max({p.speeds[1], p.speeds[2], p.speeds[3], p.speeds[5]}));
    // The average is the integer mean over all six seconds, including the given 18.
    QCOMPARE(p.averageSpeed, (18 + p.speeds[1] + p.speeds[2] + p.speeds[3] + p.speeds[4] + p.speeds[5]) / 6);

    // Fixes 12 s apart: nothing between them, though the line between them counts.
    TelemetryTrack sparse;
    // 37.51 is step 10 on the 0.001 grid, which is why the distance below is between(0, 10).
    sparse.fixes = {fixAt(200, -1, 37.5), fixAt(12200, -1, 37.51)};
    const DriveTelemetry far = driveTelemetryFromTracks({sparse}, {}, 13);
    // With fixes 12 s apart, seconds 1 to 11 stay empty and only the two fixes' own seconds hold
    // positions.
    for (int s = 1; s < 12; ++s)
        QVERIFY(!far.perSecond.positions[size_t(s)].isValid());
    QVERIFY(far.perSecond.positions[12].isValid());
    QVERIFY(std::abs(far.perSecond.distanceMetres - between(0, 10)) < 1e-6);
    // 10 s apart: every second between them.
    sparse.fixes[1] = fixAt(10200, -1, 37.51);
    const DriveTelemetry near = driveTelemetryFromTracks({sparse}, {}, 11);
    for (int s = 0; s <= 10; ++s)
        QVERIFY(near.perSecond.positions[size_t(s)].isValid());
}

void TstTelemetryTracks::hemispheres()
{
    // The Vexa recorder's rule is unchanged; other recorders' positions may lie anywhere.
    QVERIFY(!(GeoPosition{-33.4, -70.6}.isValid()));
    QVERIFY((GeoPosition{37.5, 127}.isValid()));
    QVERIFY((GeoPosition{-33.4, -70.6, true}.isValid()));
    QVERIFY((GeoPosition{5, 5, true}.isValid()));
    QVERIFY(!(GeoPosition{0, 0, true}.isValid()));
    QVERIFY(!(GeoPosition{91, 10, true}.isValid()));
    QVERIFY(!(GeoPosition{10, -181, true}.isValid()));

    TelemetryTrack t;
    t.fixes = {fixAt(0, -1, -33.4489), fixAt(1000, -1, -33.4499)};
    for (TelemetryFix &f : t.fixes)
        f.longitude = -70.6693;
    const DriveTelemetry d = driveTelemetryFromTracks({t}, {}, 2);
    QVERIFY(d.perSecond.positions[0].isValid());
    QCOMPARE(d.perSecond.positions[1].latitude, -33.4499);
    // 0.001 degree of latitude is about 111 m, in the southern hemisphere too.
    QVERIFY(d.perSecond.distanceMetres > 110 && d.perSecond.distanceMetres < 112);
    // The recorder's own formula gives nothing there.
    QCOMPARE(ellipsoidDistance(-33.4489, -70.6693, -33.4499, -70.6693), 0.0);
}

void TstTelemetryTracks::gSamples()
{
    TelemetryTrack t;
    // Each sample is time in ms, then x, y, z in g. The sample at 9000 ms lies past the 3 s
    // recording.
    t.gSamples = {{0, 0, 0, 1}, {400, -0.5, 0.1, 1}, {1100, 20, 0, 0}, {2900, 0.02, -0.03, 0.98}, {9000, 1, 1, 1}};
    const DriveTelemetry d = driveTelemetryFromTracks({t}, {}, 3);
    QCOMPARE(rawGUnits(1), 15);
    // One g is 15 units. -0.5 g scales to -7.5, which gives 8, so the sign is dropped. 20 g, which
    // would be 300, is clamped to 255, and NaN gives 0.
    QCOMPARE(rawGUnits(-0.5), 8); // 7.5 rounded, either sign
    QCOMPARE(rawGUnits(20), 255);
    QCOMPARE(rawGUnits(qQNaN()), 0);
    // The first sample of each second; every sample inside the recording kept in order.
    QCOMPARE(d.perSecond.gsensor[0], (std::array<int, 3>{0, 0, 15}));
    QCOMPARE(d.perSecond.gsensor[1], (std::array<int, 3>{255, 0, 0}));
    QCOMPARE(d.perSecond.gMagnitude[1], TelemetryData::kMaxMagnitude);
    // sqrt(0.3² + 0.45² + 14.7²) is about 14.71, which rounds to 15.
    QCOMPARE(d.perSecond.gMagnitude[2], 15); // 0.3, 0.45 and 14.7 units
    // Four of the five samples are kept: the one at 9000 ms is outside the recording.
    QCOMPARE(d.samples.size(), size_t(4));
    QCOMPARE(d.samples[1].ms, 400u);
    // Kept samples hold raw units, so -0.5 g is stored as 8.
    QCOMPARE(int(d.samples[1].x), 8);
}

void TstTelemetryTracks::fixesAndGFromTwoTracks()
{
    // A .gps on the recorder's clock and a .3gf counted from the start.
    TelemetryTrack gps = track(TrackClock::RecorderEpoch, kStart);
    TelemetryTrack g;
    g.clock = TrackClock::FileOffset;
    g.gSamples = {{1500, 0, 0, 1}};
    // The G track comes first in the list, and its sample at 1.5 s and the GPS fix at 1.0 s both
    // land in second 1.
    const DriveTelemetry d = driveTelemetryFromTracks({g, gps}, {kStart, kOffset}, 3);
    QCOMPARE(d.perSecond.positions[1].latitude, 38.0);
    QCOMPARE(d.perSecond.gsensor[1][2], 15);
    QCOMPARE(d.samples.size(), size_t(1));
}

void TstTelemetryTracks::nmea_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("fixes");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("altitude");
    const QByteArray rmc = "$GPRMC,053000.000,A,3733.9780,N,12658.6740,E,4.320,60.00,170524,,,A*61";
    const QByteArray gga = "$GPGGA,053000.000,3733.9780,N,12658.6740,E,1,09,0.9,38.0,M,25.0,M,,*69";
    // NMEA gives degrees and minutes as ddmm.mmmm, so 3733.9780 is 37 degrees plus 33.978 minutes.
    const double lat = 37 + 33.978 / 60, lon = 126 + 58.674 / 60;
    QTest::newRow("RMC") << rmc << 1 << 0 << lat << lon << qQNaN();
    // Only GGA carries altitude (38.0). Rows with RMC alone expect NaN. Sentences sharing a time
    // merge into one fix.
    QTest::newRow("GGA and RMC of one second: one fix") << gga + "\r\n" + rmc << 1 << 0 << lat << lon << 38.0;
    QTest::newRow("a bad checksum") << rmc.chopped(1) + "2" << 0 << 1 << 0.0 << 0.0 << qQNaN();
    // chopped(3) removes the '*' and both checksum digits.
    QTest::newRow("no checksum") << rmc.chopped(3) << 0 << 1 << 0.0 << 0.0 << qQNaN();
    // RMC status V and GGA quality 0 mean no fix, so each line is counted as skipped.
    QTest::newRow("status V") << QByteArray("$GPRMC,053000.000,V,,,,,,,170524,,,N*4E") << 0 << 1 << 0.0 << 0.0
                              << qQNaN();
    QTest::newRow("fix quality 0") << QByteArray("$GPGGA,053000.000,,,,,0,00,99.9,,M,,M,,*69") << 0 << 1 << 0.0
                                   << 0.0 << qQNaN();
    // S and W make the latitude and longitude negative.
    QTest::newRow("south and west") << QByteArray("$GPRMC,120000,A,3326.9340,S,07040.1580,W,0.0,,010124,,,A*51")
                                    << 1 << 0 << -(33 + 26.934 / 60) << -(70 + 40.158 / 60) << qQNaN();
    QTest::newRow("not a sentence") << QByteArray("hello") << 0 << 1 << 0.0 << 0.0 << qQNaN();
}

void TstTelemetryTracks::nmea()
{
    QFETCH(QByteArray, text);
    QFETCH(int, fixes);
    QFETCH(int, skipped);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    QFETCH(double, altitude);
    TelemetryTrack t;
    NmeaParser parser(t);
    QByteArray line = "[1715956200000]" + text;
    // The bracketed prefix holds milliseconds, and the fix's atMs is expected to equal it.
    QCOMPARE(NmeaParser::takeTimePrefix(line), kStart);
    parser.addText(line, kStart);
    parser.finish();
    QCOMPARE(int(t.fixes.size()), fixes);
    QCOMPARE(t.skipped, skipped);
    if (fixes == 0)
        return;
    QVERIFY(std::abs(t.fixes[0].latitude - latitude) < 1e-9);
    QVERIFY(std::abs(t.fixes[0].longitude - longitude) < 1e-9);
    // NaN never equals itself, so the test compares whether each value is NaN.
    QCOMPARE(std::isnan(t.fixes[0].altitude), std::isnan(altitude));
    QCOMPARE(t.fixes[0].atMs, kStart);
}

void TstTelemetryTracks::damagedText()
{
    // GPX cut off in its third point: the two before it stay, and the stop is said.
    const QByteArray gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\"><trk><trkseg>"
                           "<trkpt lat=\"-33.1\" lon=\"-70.1\"><time>2024-05-17T05:30:00.250Z</time></trkpt>"
                           "<trkpt lat=\"-33.2\" lon=\"-70.2\"><time>2024-05-17T05:30:01Z</time><extensions><x>1</x>"
                           "</extensions></trkpt><trkpt lat=\"-33.3\" lon=";
    std::unique_ptr<mp4::ByteReader> file = mp4::memoryBytes(gpx);
    const TelemetryTrack t = readSidecarTelemetry(*file);
    QCOMPARE(t.form, u"GPX"_qs);
    QCOMPARE(t.fixes.size(), size_t(2));
    // 05:30:00.250 UTC is kStart less the nine-hour offset, plus 250 ms.
    QCOMPARE(t.fixes[0].utcMs, kStart - kOffset * 60000 + 250);
    // The cut-off third point leaves a non-empty problem text, while the two complete points are
    // kept.
    QVERIFY(!t.problem.isEmpty());

    // G records cut short: the whole records stay, the part is counted.
    QByteArray records = QByteArray::fromHex("00000064" "0080" "0000" "ff80") + QByteArray::fromHex("000000c8" "00");
    // The one whole record becomes a sample, and the trailing partial record is counted in
    // skipped.
    const GSensorRecords g = readGSensorRecords(records);
    QCOMPARE(g.samples.size(), size_t(1));
    QCOMPARE(g.samples[0].x, 1.0);
    QCOMPARE(g.samples[0].z, -1.0);
    QCOMPARE(g.skipped, 1);

    // A protobuf length far past its message, and a key cut off.
    SeiTelemetry sei;
    QString why;
    // Damage comes back as SeiResult::Damaged with a reason written to why.
    QCOMPARE(parseSeiProtobuf(QByteArray::fromHex("32ffffffff0f"), &sei, &why), SeiResult::Damaged);
    QVERIFY(!why.isEmpty());
    QCOMPARE(parseSeiProtobuf(QByteArray::fromHex("5900"), &sei, &why), SeiResult::Damaged);
    // Emulation-prevention bytes are removed, so the output is shorter than the input.
    QCOMPARE(removeEmulationPrevention(QByteArray::fromHex("0000030100000300")), QByteArray::fromHex("000001000000"));

    // Not a sidecar at all.
    std::unique_ptr<mp4::ByteReader> other = mp4::memoryBytes("just some words");
    // Text that matches no sidecar form leaves form empty.
    QVERIFY(readSidecarTelemetry(*other).form.isEmpty());
}

// Generates a main that runs these slots with a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstTelemetryTracks)
#include "tst_telemetrytracks.moc"
