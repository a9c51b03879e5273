// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"

#include <QTest>

#include <limits>

using namespace vexa;

// Tests the catalogue's handling of recording names and lists. A name is parsed into an entry that
// gives a kind class from its letter and a numeric sort key from its date and time. An entry
// becomes a record with a base name, extension, folder and a place, card or PC folder, chosen by
// the sign of its file id. Sorting must keep load order on equal keys. Refreshing the list under a
// kind filter and sort direction must keep the current position, the index list and the long-list
// choice consistent. KindFilter is registered with Qt's meta-type system.
Q_DECLARE_METATYPE(KindFilter)

namespace {

// Parses a name that must be valid and sets its id and folder; a bad name stops the whole run
// through qFatal rather than failing one check.
RecordingEntry descriptor(const QString &name, int fileId, const QString &folder = QString())
{
    std::optional<RecordingEntry> d = parseRecordingName(name);
    if (!d)
        qFatal("not a recording name: %s", qPrintable(name));
    d->fileId = fileId;
    d->folder = folder;
    return *d;
}

} // namespace

class TstCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void names_data();
    void names();
    void recordFromDescriptor();
    void cardOrPcFile_data();
    void cardOrPcFile();
    void sameKeyKeepsLoadOrder();
    void listChoiceFollowsAllRecords_data();
    void listChoiceFollowsAllRecords();
    void filtersAndOrder();
    void everythingFilteredGivesPlaceholder();
    void emptyCatalogueShowsNothing();
};

// The key is the date and time digits read as one number, so 20150723_143005 gives 20150723143005.
// Upper-case E is class 1, lower-case e falls back to 0, and M, G and P are all 2. The extension
// must be exactly lower-case .vexa, and the digits are not checked against calendar ranges, so
// month 13 and hour 25 are accepted.
void TstCatalogue::names_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("kindClass");
    QTest::addColumn<double>("key");

    QTest::newRow("event") << u"20150723_143005_EF.vexa"_qs << true << 1 << 20150723143005.0;
    QTest::newRow("lower-case e is normal") << u"20150723_143005_ef.vexa"_qs << true << 0 << 20150723143005.0;
    QTest::newRow("normal") << u"20151023_081500_NF.vexa"_qs << true << 0 << 20151023081500.0;
    QTest::newRow("motion M") << u"20151023_081500_MR.vexa"_qs << true << 2 << 20151023081500.0;
    QTest::newRow("motion G") << u"20151023_081500_GF.vexa"_qs << true << 2 << 20151023081500.0;
    QTest::newRow("motion P") << u"20151023_081500_PF.vexa"_qs << true << 2 << 20151023081500.0;
    QTest::newRow("upper-case extension") << u"20150723_143005_EF.VEXA"_qs << false << 0 << 0.0;
    QTest::newRow("avi") << u"20150723_143005_EF.avi"_qs << false << 0 << 0.0;
    QTest::newRow("no range checks") << u"20151399_256199_NF.vexa"_qs << true << 0 << 20151399256199.0;
    QTest::newRow("missing underscore") << u"20150723-143005_EF.vexa"_qs << false << 0 << 0.0;
    QTest::newRow("short") << u"20150723_143005_E.vexa"_qs << false << 0 << 0.0;
    QTest::newRow("info") << u"info"_qs << false << 0 << 0.0;
    QTest::newRow("year 2005") << u"20050102_030405_NF.vexa"_qs << true << 0 << 20050102030405.0;
}

// Rejected names stop after the has_value check; accepted ones must also keep the full name
// unchanged in the entry.
void TstCatalogue::names()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QFETCH(int, kindClass);
    QFETCH(double, key);
    const std::optional<RecordingEntry> d = parseRecordingName(name);
    QCOMPARE(d.has_value(), accepted);
    if (!accepted)
        return;
    QCOMPARE(int(kindClassOf(d->kindLetter)), kindClass);
    QCOMPARE(recordingKey(*d), key);
    QCOMPARE(d->name, name);
}

// A list line is the kind digit, then year, month, day and time. The second argument picks h/m/s
// units (1) or the Korean units (0). For 2005 the line begins 05, the kind digit 0 followed by 5,
// with no padding on the year. A folder gains a trailing slash, and a name that only starts with a
// dot keeps it all as the base name.
void TstCatalogue::recordFromDescriptor()
{
    const RecordingRecord r = RecordingRecord::fromDescriptor(descriptor(u"20150703_090507_EF.vexa"_qs, 12));
    QCOMPARE(r.baseName, u"20150703_090507_EF"_qs);
    QCOMPARE(r.extension, u".vexa"_qs);
    QVERIFY(r.folder.isEmpty());
    QCOMPARE(r.fileId, 12);
    QCOMPARE(Catalogue::listLine(r, 1), u"115.7.3-9h5m7s"_qs);
    QCOMPARE(Catalogue::listLine(r, 0), QString::fromUtf16(u"115.7.3-9시5분7초"));

    RecordingEntry pc = descriptor(u"20050102_030405_NF.vexa"_qs, -3, u"EVENT"_qs);
    const RecordingRecord p = RecordingRecord::fromDescriptor(pc);
    QCOMPARE(p.folder, u"EVENT/"_qs);
    QCOMPARE(Catalogue::listLine(p, 1), u"05.1.2-3h4m5s"_qs);

    RecordingEntry odd;
    odd.name = u".hidden"_qs;
    QCOMPARE(RecordingRecord::fromDescriptor(odd).baseName, u".hidden"_qs);
    QVERIFY(RecordingRecord::fromDescriptor(odd).extension.isEmpty());
}

// Zero and positive ids belong to the card and every negative id to the PC folder, including the
// int extremes.
void TstCatalogue::cardOrPcFile_data()
{
    QTest::addColumn<int>("fileId");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("onCard");
    QTest::newRow("first card id") << 1 << QString() << true;
    QTest::newRow("id 0 is the card's") << 0 << QString() << true;
    QTest::newRow("highest card id") << std::numeric_limits<int>::max() << QString() << true;
    QTest::newRow("pc file in the source folder") << -1 << QString() << false;
    QTest::newRow("pc file in a subfolder") << -7 << u"EVENT"_qs << false;
    QTest::newRow("lowest id") << std::numeric_limits<int>::min() << u"SELECT"_qs << false;
}

// The place must agree for the entry and for the record made from it. A PC path joins base, folder
// with a slash, and file name, with no slash added when there is no folder.
void TstCatalogue::cardOrPcFile()
{
    QFETCH(int, fileId);
    QFETCH(QString, folder);
    QFETCH(bool, onCard);
    const RecordingEntry d = descriptor(u"20150723_143005_EF.vexa"_qs, fileId, folder);
    const RecordingPlace expected = onCard ? RecordingPlace::Card : RecordingPlace::PcFolder;
    QCOMPARE(recordingPlace(d), expected);
    const RecordingRecord r = RecordingRecord::fromDescriptor(d);
    QCOMPARE(recordingPlace(r), expected);
    if (!onCard) {
        const QString expectedPath =
            u"/media/pc/"_qs + (folder.isEmpty() ? QString() : folder + u'/') + u"20150723_143005_EF.vexa"_qs;
        QCOMPARE(pcFilePath(r, u"/media/pc/"_qs), expectedPath);
    }
}

// Sorting is ascending by key, so 100000, 120000, then the two 143005 recordings. Ids 1 and 3
// share a key and must stay in the order they were appended.
void TstCatalogue::sameKeyKeepsLoadOrder()
{
    Catalogue c;
    c.append(descriptor(u"20150723_143005_NF.vexa"_qs, 1));  // INFINITE
    c.append(descriptor(u"20150723_120000_NF.vexa"_qs, 2));  // INFINITE
    c.append(descriptor(u"20150723_143005_EF.vexa"_qs, 3));  // EVENT, same key as id 1
    c.append(descriptor(u"20150723_100000_MF.vexa"_qs, 4));  // MOTION
    c.sort();
    QCOMPARE(c.count(), 4);
    const int expected[] = {4, 2, 1, 3};
    for (int i = 0; i < 4; ++i)
        QCOMPARE(c.record(i).fileId, expected[i]);
}

// The long-list choice flips between 14 and 15 records.
void TstCatalogue::listChoiceFollowsAllRecords_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<bool>("longList");
    QTest::newRow("14") << 14 << false;
    QTest::newRow("15") << 15 << true;
}

// Seconds run 00 to 14 and the first three names take E, so the event-only filter below leaves
// exactly three lines.
void TstCatalogue::listChoiceFollowsAllRecords()
{
    QFETCH(int, records);
    QFETCH(bool, longList);
    Catalogue c;
    for (int i = 0; i < records; ++i)
        c.append(descriptor(QStringLiteral("20150723_1430%1_%2F.vexa").arg(i, 2, 10, QLatin1Char('0')).arg(QChar(i < 3 ? u'E' : u'N')), i));
    c.sort();
    QCOMPARE(c.refresh(KindFilter{}, true, 1).longList, longList);
    // The choice stays with the count of all records even when a filter leaves three lines.
    const RecordingList events = c.refresh(KindFilter{false, true, false}, true, 1);
    QCOMPARE(events.lines.size(), 3);
    QCOMPARE(events.longList, longList);
}

// currentRecording is an index into the sorted records. Its list position follows the sort
// direction: position 1 ascending, 2 descending. It becomes -1 once the filter hides that
// recording. recordOfListPosition maps back and gives -1 for a position beyond the list.
void TstCatalogue::filtersAndOrder()
{
    Catalogue c;
    c.append(descriptor(u"20150101_000001_NF.vexa"_qs, 1));
    c.append(descriptor(u"20150101_000002_EF.vexa"_qs, 2));
    c.append(descriptor(u"20150101_000003_MF.vexa"_qs, 3));
    c.append(descriptor(u"20150101_000004_NF.vexa"_qs, 4));
    c.sort();
    c.currentRecording = 1; // the event recording

    RecordingList asc = c.refresh(KindFilter{}, true, 1);
    QCOMPARE(asc.lines, QStringList({u"015.1.1-0h0m1s"_qs, u"115.1.1-0h0m2s"_qs, u"215.1.1-0h0m3s"_qs,
                                     u"015.1.1-0h0m4s"_qs}));
    QCOMPARE(asc.itemData, QVector<int>({0, 1, 0, 0}));
    QCOMPARE(c.currentListPosition, 1);
    QCOMPARE(c.indexList(), QVector<int>({0, 1, 2, 3}));

    RecordingList desc = c.refresh(KindFilter{}, false, 1);
    QCOMPARE(desc.lines.first(), u"015.1.1-0h0m4s"_qs);
    QCOMPARE(c.indexList(), QVector<int>({3, 2, 1, 0}));
    QCOMPARE(c.currentListPosition, 2);
    QCOMPARE(c.recordOfListPosition(2), 1);

    RecordingList normalOnly = c.refresh(KindFilter{true, false, false}, false, 1);
    QCOMPARE(normalOnly.lines.size(), 2);
    QCOMPARE(c.indexList(), QVector<int>({3, 0}));
    QCOMPARE(c.currentListPosition, -1);
    QCOMPARE(normalOnly.itemData, QVector<int>({0, 0}));
    QCOMPARE(c.recordOfListPosition(5), -1);
}

// A filter that hides every record still yields one empty line with item data -1, while the index
// list stays empty.
void TstCatalogue::everythingFilteredGivesPlaceholder()
{
    Catalogue c;
    c.append(descriptor(u"20150101_000001_NF.vexa"_qs, 1));
    c.sort();
    const RecordingList list = c.refresh(KindFilter{false, true, true}, true, 0);
    QCOMPARE(list.lines, QStringList({QString()}));
    QCOMPARE(list.itemData, QVector<int>({-1}));
    QVERIFY(c.indexList().isEmpty());
}

// With no records at all, the refreshed list is empty instead of holding the placeholder, and
// there is no current position.
void TstCatalogue::emptyCatalogueShowsNothing()
{
    Catalogue c;
    QVERIFY(c.refresh(KindFilter{}, true, 0).empty());
    QCOMPARE(c.currentListPosition, -1);
}

QTEST_GUILESS_MAIN(TstCatalogue)
#include "tst_catalogue.moc"
