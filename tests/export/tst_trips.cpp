// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Trips.h"

#include <QHash>
#include <QTest>

using namespace vexa;

// Name and length in milliseconds (-1: unreadable).
struct Entry
{
    const char16_t *name;
    qint64 ms;
};

Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(QList<Entry>)

// Which recordings join into a trip: one kind, each starting within 2 s of the previous end.
class TstTrips : public QObject
{
    Q_OBJECT
private slots:
    void tripAround_data();
    void tripAround();
};

void TstTrips::tripAround_data()
{
    QTest::addColumn<QList<Entry>>("entries");
    QTest::addColumn<int>("from");
    QTest::addColumn<std::vector<int>>("trip");

    const QList<Entry> drive = {
        {u"20151023_081500_NF.vexa", 60000}, {u"20151023_081600_NF.vexa", 60000},
        {u"20151023_081701_NF.vexa", 60000}, // 1 s late: joins
        {u"20151023_081805_NF.vexa", 60000}, // 4 s late: a new trip
        {u"20151023_081905_NF.vexa", 60000},
    };
    QTest::newRow("middle of a trip") << drive << 1 << std::vector<int>{0, 1, 2};
    QTest::newRow("first of a trip") << drive << 0 << std::vector<int>{0, 1, 2};
    QTest::newRow("after a gap") << drive << 4 << std::vector<int>{3, 4};

    // An event recording between two normal ones belongs to no normal trip and does not cut it.
    QTest::newRow("other kind between")
        << QList<Entry>{{u"20151023_081500_NF.vexa", 60000}, {u"20151023_081530_EF.vexa", 20000},
                        {u"20151023_081600_NF.vexa", 60000}}
        << 2 << std::vector<int>{0, 2};
    QTest::newRow("event alone")
        << QList<Entry>{{u"20151023_081500_NF.vexa", 60000}, {u"20151023_081530_EF.vexa", 20000},
                        {u"20151023_081600_NF.vexa", 60000}}
        << 1 << std::vector<int>{1};
    // A recording cut short ends earlier: the next one starts 30 s after it.
    QTest::newRow("short recording ends the trip")
        << QList<Entry>{{u"20151023_081500_NF.vexa", 30000}, {u"20151023_081600_NF.vexa", 60000}} << 1
        << std::vector<int>{1};
    // Starts a second early (the clock's seconds are whole): still joins.
    QTest::newRow("overlap within the limit")
        << QList<Entry>{{u"20151023_081500_NF.vexa", 60900}, {u"20151023_081559_NF.vexa", 60000}} << 0
        << std::vector<int>{0, 1};
    QTest::newRow("unreadable recording")
        << QList<Entry>{{u"20151023_081500_NF.vexa", 60000}, {u"20151023_081600_NF.vexa", -1},
                        {u"20151023_081700_NF.vexa", 60000}}
        << 0 << std::vector<int>{0};
    QTest::newRow("out of range") << drive << 9 << std::vector<int>{};
}

void TstTrips::tripAround()
{
    QFETCH(QList<Entry>, entries);
    QFETCH(int, from);
    QFETCH(std::vector<int>, trip);
    Catalogue catalogue;
    QHash<QString, qint64> lengths;
    for (const Entry &e : entries) {
        const QString name = QString::fromUtf16(e.name);
        std::optional<RecordingEntry> d = parseRecordingName(name);
        QVERIFY(d);
        catalogue.append(*d);
        lengths.insert(name, e.ms);
    }
    catalogue.sort();
    const std::vector<int> got = vexa::tripAround(catalogue, from, [&](int index) {
        return lengths.value(catalogue.record(index).fileName());
    });
    QCOMPARE(got, trip);
}

QTEST_GUILESS_MAIN(TstTrips)
#include "tst_trips.moc"
