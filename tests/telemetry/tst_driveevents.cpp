// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndex.h"
#include "catalogue/Recording.h"
#include "catalogue/RecordingEntry.h"
#include "support/MediaFixture.h"
#include "telemetry/DriveEvents.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

namespace {

constexpr int kSeconds = 25;

// The lines in time order, with one extra sample line (sorted by time, stable).
QByteArray withSample(const QByteArray &text, const QByteArray &line = {})
{
    QList<QByteArray> lines = text.split('\n');
    lines.append(line);
    lines.removeAll(QByteArray());
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QByteArray &a, const QByteArray &b) { return a.split(' ')[0].toInt() < b.split(' ')[0].toInt(); });
    return lines.join('\n') + '\n';
}

// A drive at the given speed of each second (km/h; negative: no fix that second), ten G samples
// a second at rest (2, 1, 3) unless a second is listed in jolts with its sample's x.
QByteArray drive(const QList<int> &speeds, const QHash<int, int> &brakingG = {}, bool withG = true)
{
    QByteArray text;
    for (int s = 0; s <= kSeconds; ++s) {
        if (withG) {
            for (int k = 0; k < 10; ++k)
                text += QByteArray::number(s * 1000 + k * 100) + " M " + QByteArray::number(brakingG.value(s, 2)) +
                        " 1 3\n";
        }
        const int v = s < speeds.size() ? speeds[s] : speeds.last();
        const QByteArray time = QByteArray("0815") + QByteArray::number(s).rightJustified(2, '0') + ".000";
        if (v < 0)
            text += QByteArray::number(s * 1000 + 200) + " G $GPRMC," + time + ",V,,,,,,,231015,,,N*5C\n";
        else
            text += QByteArray::number(s * 1000 + 200) + " G $GPRMC," + time + ",A,3733.3064,N,12658.2415,E," +
                    QByteArray::number((v + 0.5) / 1.852, 'f', 3) + ",90.0,231015,,,A*5C\n";
    }
    return withSample(text);
}

QList<int> hardStop()
{
    return {60, 60, 60, 60, 60, 60, 60, 60, 60, 60, 45, 30, 15, 0};
}

} // namespace

// Events found in recordings written by the recorder simulator, read back as the index reads them.
class TstDriveEvents : public QObject
{
    Q_OBJECT
private slots:
    void found_data();
    void found();
    void placeAndMerge();

private:
    QTemporaryDir m_dir;
};

void TstDriveEvents::found_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("telemetry"); // empty: the simulator's own route
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QStringList>("expected"); // kind@second

    QList<int> gentle(10, 60);
    for (int v = 55; v >= 0; v -= 5)
        gentle << v;
    QHash<int, int> braking;
    for (int s = 10; s <= 13; ++s)
        braking[s] = 12;
    QHash<int, int> soft;
    for (int s = 10; s <= 21; ++s)
        soft[s] = 4;
    QList<int> noFix(10, 60);
    noFix << QList<int>(16, -1);

    QTest::newRow("parked, impact at 12") << u"20151023_081500_NF.vexa"_qs << QByteArray()
                                          << QStringList{u"--route"_qs, u"parked"_qs, u"--event-at"_qs, u"12"_qs}
                                          << QStringList{u"impact@12"_qs};
    QTest::newRow("hard stop") << u"20151023_082000_NF.vexa"_qs << drive(hardStop(), braking) << QStringList{}
                               << QStringList{u"braking@10"_qs};
    QTest::newRow("hard start") << u"20151023_082100_NF.vexa"_qs
                                << drive({0, 0, 0, 0, 0, 15, 30, 45}, {{5, 12}, {6, 12}, {7, 12}}) << QStringList{}
                                << QStringList{u"acceleration@5"_qs};
    QTest::newRow("gentle stop") << u"20151023_082200_NF.vexa"_qs << drive(gentle, soft) << QStringList{}
                                 << QStringList{};
    QTest::newRow("pothole") << u"20151023_082300_NF.vexa"_qs
                             << withSample(drive({40}), "15300 M 2 1 28") << QStringList{} << QStringList{};
    // A sample between two seconds' first ones: only reading every sample finds it.
    QTest::newRow("kerb strike in one sample") << u"20151023_082400_NF.vexa"_qs
                                               << withSample(drive({40}), "7400 M 90 20 3") << QStringList{}
                                               << QStringList{u"impact@7"_qs};
    // The fix is lost at 10: speed 0 without a fix is no stop; the impact still counts.
    QTest::newRow("no fix") << u"20151023_082500_NF.vexa"_qs << withSample(drive(noFix), "20500 M 150 40 30")
                            << QStringList{} << QStringList{u"impact@20"_qs};
    QTest::newRow("no G samples") << u"20151023_082600_NF.vexa"_qs << drive(hardStop(), {}, false)
                                  << QStringList{} << QStringList{u"braking@10"_qs};
    // Below the threshold, but the recorder itself filed it as an event.
    QTest::newRow("event recording") << u"20151023_082700_EF.vexa"_qs << withSample(drive({40}), "8300 M 20 1 3")
                                     << QStringList{} << QStringList{u"impact@8"_qs};
}

void TstDriveEvents::found()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, telemetry);
    QFETCH(QStringList, extra);
    QFETCH(QStringList, expected);

    const QString path = m_dir.filePath(name);
    if (!telemetry.isEmpty()) {
        const QString text = path + u".txt"_qs;
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(telemetry);
        f.close();
        extra << u"--telemetry"_qs << text;
    }
    QVERIFY(testsupport::synth(path, kSeconds, 1, u"none"_qs, extra + QStringList{u"--fps"_qs, u"5"_qs}));

    QString why;
    RecordingTelemetry read;
    QVERIFY2(Recording::vexaFile(path).readTelemetry(-1, &read, &why), qPrintable(why));
    const DriveTelemetry &t = read.drive;
    const std::optional<RecordingEntry> entry = parseRecordingName(name);
    QVERIFY(entry);
    const std::vector<DriveEvent> events = findDriveEvents(t, kindClassOf(entry->kindLetter) == KindEvent);

    QStringList found;
    for (const DriveEvent &e : events)
        found << driveEventKindName(e.kind) + u'@' + QString::number(e.second);
    QCOMPARE(found.size(), expected.size());
    for (int i = 0; i < found.size(); ++i) {
        const QStringList want = expected[i].split(u'@');
        QCOMPARE(driveEventKindName(events[size_t(i)].kind), want[0]);
        QVERIFY2(std::abs(events[size_t(i)].second - want[1].toInt()) <= 1, qPrintable(found.join(u' ')));
    }
}

// Places come from the nearest fix; detections of one kind close together are one event.
void TstDriveEvents::placeAndMerge()
{
    DriveTelemetryBuilder builder(20);
    const auto sample = [&](unsigned ms, unsigned char x) {
        const unsigned char m[8] = {'M', 0, 0, 0, x, 1, 3, 0};
        builder.addPacket(m, 7, ms);
    };
    for (unsigned ms = 0; ms <= 20000; ms += 100)
        sample(ms, 2);
    sample(4000, 120); // 4 and 6 merge; 11 stands alone
    sample(6000, 150);
    sample(11000, 100);
    const QByteArray fix = "G$GPRMC,081505.000,A,3733.3064,N,12658.2415,E,10.0,90.0,231015,,,A*5C";
    builder.addPacket(reinterpret_cast<const unsigned char *>(fix.constData()), int(fix.size()), 5200);
    const DriveTelemetry t = builder.finish();
    const std::vector<DriveEvent> events = findDriveEvents(t, false);
    QCOMPARE(events.size(), size_t(2));
    QCOMPARE(events[0].second, 6); // the stronger of the two
    QVERIFY(events[0].place.isValid());
    QCOMPARE(events[1].second, 11);
    QVERIFY(!events[1].place.isValid()); // the one fix is 6 s away
}

QTEST_GUILESS_MAIN(TstDriveEvents)
#include "tst_driveevents.moc"
