// SPDX-License-Identifier: GPL-3.0-or-later
#include "card/CardWriter.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/Footage.h"
#include "catalogue/VexaDevice.h"
#include "notes/NotesStore.h"
#include "vexa/zu_vexa.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

namespace {

// Builds a recording file name from n seconds into the day and a kind letter, with two digits each
// for hours, minutes and seconds. name(100) gives "20151023_000140_NF.vexa" and name(50, 'M')
// gives "20151023_000050_MF.vexa". The date part is fixed, so recordings in one test order by n
// alone.
QString name(int n, char kind = 'N')
{
    return QString::asprintf("20151023_%02d%02d%02d_%cF.vexa", n / 3600 % 24, n / 60 % 60, n % 60, kind);
}

// One file to place on a card image: the card folder it goes into and its file name.
struct Entry
{
    const char *folder;
    QString name;
};

// Creates a card image at path and writes each entry into it, each file holding its own name as
// Latin-1 bytes. It returns false as soon as creation, opening, any add or the final close fails,
// so callers wrap it in QVERIFY.
bool makeCard(const QString &path, const QList<Entry> &entries)
{
    card::CardGeometry g;
    // A 64 MiB card with 64 KiB slots, enough for the few small files these tests write.
    g.cardBytes = 64 << 20;
    g.slotBytes = 64 << 10;
    QString error;
    if (!card::CardWriter::create(path, g, &error))
        return false;
    card::CardWriter w;
    if (!w.open(path))
        return false;
    for (const Entry &e : entries) {
        // addFile returns a count below 1 when the file could not be written.
        if (w.addFile(QString::fromLatin1(e.folder), e.name, e.name.toLatin1()) < 1)
            return false;
    }
    return w.close();
}

// Creates an empty file after making its parent folders. The files made this way only need to
// exist under the right name.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// Lists the catalogue in order as folder plus file name per record. Card records have an empty
// folder, so their entries are the bare name.
QStringList names(const Catalogue &c)
{
    QStringList out;
    for (const RecordingRecord &r : c.records())
        out << r.folder + r.fileName();
    return out;
}

// Counts the memo rows plus the bookmark rows in the notes database at infoPath whose RecId equals
// the key as NotesStore formats it. A key with one memo and one bookmark gives 2.
int rows(const QString &infoPath, double key)
{
    CppSQLite3DB db;
    db.open(infoPath);
    CppSQLite3Query q = db.execute(u"SELECT*from rovena_tbl_rec_memo WHERE RecId = '"_qs + NotesStore::formatKey(key) + u"'"_qs);
    int n = 0;
    for (; !q.atEnd(); q.advance())
        ++n;
    q = db.execute(u"SELECT*from rovena_tbl_rec_bookmark WHERE RecId = '"_qs + NotesStore::formatKey(key) + u"'"_qs);
    for (; !q.atEnd(); q.advance())
        ++n;
    // The query is released before the database is closed.
    q.release();
    db.close();
    return n;
}

} // namespace

class TstLoader : public QObject
{
    Q_OBJECT
private slots:
    // The Vexa library is started once for the whole run, before any card image is opened, and
    // stopped after the last test.
    void initTestCase() { Zu_Vexa_Start(); }
    void cleanupTestCase() { Zu_Vexa_Stop(); }
    void cardFolderOfThirtyOne();
    void folderOfPcRecordings();
    void folderHoldingACardImage();
    void sourceChangeListsOnlyTheNewSource();
    void purgeKeepsListedNotes();
    void probeOfARemovableCard_data();
    void probeOfARemovableCard();
    void anotherRecordersCard();
    void removalCheck();
};

// One card holds 31 normal recordings one second apart from n = 100, an event at n = 100 and a
// motion recording at n = 50. It also holds one more EVENT file that must stay off the list.
void TstLoader::cardFolderOfThirtyOne()
{
    QTemporaryDir dir;
    QList<Entry> entries;
    for (int i = 0; i < 31; ++i)
        entries.append({"INFINITE", name(100 + i)});
    entries.append({"EVENT", name(100, 'E')}); // same start as the first normal one
    entries.append({"MOTION", name(50, 'M')});
    entries.append({"EVENT", u"20151023_010203_EF.VEXA"_qs}); // not a recording name
    const QString image = dir.filePath(u"card.img"_qs);
    QVERIFY(makeCard(image, entries));

    // Vexa mode with the image as the physical drive, so the load reads the card through the
    // device.
    SourceChoice source{dir.path() + u'/', SourceMode::Vexa, image};
    VexaDevice device;
    Catalogue catalogue;
    const LoadReport report = loadCatalogue(source, device, catalogue);
    QVERIFY(report.deviceOpen);
    // 31 + 1 + 1 = 33; the upper-case name is left out.
    QCOMPARE(report.listed, 33);
    // Records are ordered by start. The motion recording at n = 50 comes first, and the last
    // normal one, name(130), lands at index 32.
    QCOMPARE(catalogue.record(0).fileName(), name(50, 'M'));
    // Equal keys keep load order: INFINITE before EVENT.
    QCOMPARE(catalogue.record(1).fileName(), name(100));
    QCOMPARE(catalogue.record(2).fileName(), name(100, 'E'));
    QCOMPARE(catalogue.record(32).fileName(), name(130));
    // Card records carry a positive file id from the card index and no folder.
    for (const RecordingRecord &r : catalogue.records())
        QVERIFY(r.fileId > 0 && r.folder.isEmpty());

    // A second load closes the first device and lists the same again.
    void *first = device.handle();
    QVERIFY(first);
    QCOMPARE(loadCatalogue(source, device, catalogue).listed, 33);
    // After the reload the device is open again on the same image.
    QVERIFY(device.isOpen());
}

// Names in the root and in EVENT and MOTION count as recordings. notes.txt, the .avi file and the
// recording inside OTHER do not, which leaves 3.
void TstLoader::folderOfPcRecordings()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    touch(root + name(3));
    touch(root + u"EVENT/"_qs + name(2, 'E'));
    touch(root + u"MOTION/"_qs + name(1, 'M'));
    touch(root + u"INFINITE/notes.txt"_qs);
    touch(root + u"20151023_000004_NF.avi"_qs);
    touch(root + u"OTHER/"_qs + name(5));

    const SourceChoice source = chooseSource(dir.path());
    QCOMPARE(source.mode, SourceMode::Folder);
    // The source path is the chosen folder with a trailing slash.
    QCOMPARE(source.sourcePath, root);
    VexaDevice device;
    Catalogue catalogue;
    QCOMPARE(loadCatalogue(source, device, catalogue).listed, 3);
    // Sorted by start (n = 1, 2, 3), each name with its folder prefix; the root recording has
    // none.
    QCOMPARE(names(catalogue), QStringList({u"MOTION/"_qs + name(1, 'M'), u"EVENT/"_qs + name(2, 'E'), name(3)}));
    QSet<int> ids;
    for (const RecordingRecord &r : catalogue.records()) {
        // Folder records get negative file ids, unlike the positive ids of card records. The set
        // of three values shows the ids are distinct.
        QVERIFY(r.fileId < 0);
        ids.insert(r.fileId);
    }
    QCOMPARE(ids.size(), 3);
    // The folder load leaves the device closed.
    QVERIFY(!device.isOpen());
}

// A folder holding a card image beside other files is taken as a Vexa source whose drive is that
// image. Its two recordings are then listed from the card.
void TstLoader::folderHoldingACardImage()
{
    QTemporaryDir dir;
    touch(dir.filePath(u"readme.txt"_qs));
    QVERIFY(makeCard(dir.filePath(u"sd.img"_qs), {{"INFINITE", name(7)}, {"EVENT", name(8, 'E')}}));
    const SourceChoice source = chooseSource(dir.path());
    QCOMPARE(source.mode, SourceMode::Vexa);
    QCOMPARE(source.physicalDrivePath, dir.filePath(u"sd.img"_qs));
    VexaDevice device;
    Catalogue catalogue;
    QCOMPARE(loadCatalogue(source, device, catalogue).listed, 2);
}

// Loads a card and then a plain folder into the same device and catalogue. The second load
// replaces the card's record with the folder's record and closes the device.
void TstLoader::sourceChangeListsOnlyTheNewSource()
{
    QTemporaryDir cardDir;
    QTemporaryDir plain;
    QVERIFY(makeCard(cardDir.filePath(u"sd.img"_qs), {{"INFINITE", name(7)}}));
    touch(plain.filePath(name(9)));
    VexaDevice device;
    Catalogue catalogue;
    QCOMPARE(loadCatalogue(chooseSource(cardDir.path()), device, catalogue).listed, 1);
    QVERIFY(device.isOpen());
    QCOMPARE(loadCatalogue(chooseSource(plain.path()), device, catalogue).listed, 1);
    QCOMPARE(catalogue.record(0).fileName(), name(9));
    QVERIFY(!device.isOpen());
}

// Notes are stored for a key that is on the card (n = 10) and for one that is not (n = 30). The
// load's purge then removes only the bookmark of the missing key.
void TstLoader::purgeKeepsListedNotes()
{
    QTemporaryDir dir;
    const QString root = dir.path() + u'/';
    QVERIFY(makeCard(dir.filePath(u"sd.img"_qs), {{"INFINITE", name(10)}, {"EVENT", name(20, 'E')}}));
    // The keys come from parsed names, so they match what the loader computes for the same
    // recordings.
    const double listed = recordingKey(*parseRecordingName(name(10)));
    const double gone = recordingKey(*parseRecordingName(name(30)));
    {
        // The store lives in its own scope, so it is gone before the loader opens the same notes
        // file.
        NotesStore store;
        store.loadNotes(root, listed, 60);
        store.saveMemo(u"kept"_qs);
        store.addBookmark(5);
        store.loadNotes(root, gone, 60);
        store.saveMemo(u"vanished"_qs);
        store.addBookmark(7);
        store.closeNotes();
    }
    // The bookmarks carry an empty stamp, the memos none; stamp once so that the purge can tell.
    VexaDevice device;
    Catalogue catalogue;
    // The load is given 1000 as its stamp, and it lists both card recordings (n = 10 and n = 20).
    QCOMPARE(loadCatalogue(chooseSource(dir.path()), device, catalogue, 1000).listed, 2);
    // The listed key keeps its memo and its bookmark: 2 rows.
    QCOMPARE(rows(root + u"info"_qs, listed), 2);
    QCOMPARE(rows(root + u"info"_qs, gone), 1); // the never-stamped memo row stays, its bookmark is gone

    // A load that finds nothing leaves the file as it was.
    QTemporaryDir empty;
    // The notes file is copied into a folder with no recordings and its bytes are kept, so the
    // next load can be checked to change nothing.
    QFile::copy(root + u"info"_qs, empty.filePath(u"info"_qs));
    const QByteArray before = [&] { QFile f(empty.filePath(u"info"_qs)); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // This load, with stamp 2000, lists nothing. The file must then match its copy byte for byte.
    QCOMPARE(loadCatalogue(chooseSource(empty.path()), device, catalogue, 2000).listed, 0);
    QFile after(empty.filePath(u"info"_qs));
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

// Four fake systems, each giving the disk name, whether sysfs marks the disk removable, whether
// the root file system sits on its first partition, and the mode expected. An mmcblk disk counts
// as a card even when not marked removable. A removable disk holding the root does not count, and
// a fixed sd disk is a plain folder.
void TstLoader::probeOfARemovableCard_data()
{
    QTest::addColumn<QString>("disk");
    QTest::addColumn<bool>("removable");
    QTest::addColumn<bool>("holdsRoot");
    QTest::addColumn<int>("mode");
    QTest::newRow("usb reader") << u"sdb"_qs << true << false << int(SourceMode::Vexa);
    QTest::newRow("sd slot") << u"mmcblk0"_qs << false << false << int(SourceMode::Vexa);
    QTest::newRow("disk of the system root") << u"sdb"_qs << true << true << int(SourceMode::NoVexa);
    QTest::newRow("fixed disk is a folder") << u"sdc"_qs << false << false << int(SourceMode::Folder);
}

void TstLoader::probeOfARemovableCard()
{
    QFETCH(QString, disk);
    QFETCH(bool, removable);
    QFETCH(bool, holdsRoot);
    QFETCH(int, mode);

    // A fake system: the card's FAT partition mounted at <tmp>/media, its disk a card image.
    QTemporaryDir dir;
    const QString media = dir.filePath(u"media"_qs);
    QVERIFY(QDir().mkpath(media));
    // Partition names follow the kernel pattern: mmcblk0 gets "p1" and sdb gets "1".
    const QString part = disk.startsWith(u"mmc"_qs) ? disk + u"p1"_qs : disk + u'1';
    const QString sys = dir.filePath(u"sys"_qs);
    QVERIFY(QDir().mkpath(sys + u"/devices/"_qs + disk + u'/' + part));
    QVERIFY(QDir().mkpath(sys + u"/dev/block"_qs));
    QVERIFY(QDir().mkpath(sys + u"/block/"_qs + disk));
    // The "partition" file marks the directory as a partition. The two links under dev/block tie
    // the device numbers used in mountinfo to the partition directory and to the disk directory.
    touch(sys + u"/devices/"_qs + disk + u'/' + part + u"/partition"_qs);
    QFile::link(sys + u"/devices/"_qs + disk + u'/' + part, sys + u"/dev/block/8:17"_qs);
    QFile::link(sys + u"/devices/"_qs + disk, sys + u"/dev/block/8:16"_qs);
    {
        // The removable flag is a single digit and a newline, as in sysfs.
        QFile f(sys + u"/block/"_qs + disk + u"/removable"_qs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(removable ? "1\n" : "0\n");
    }
    QVERIFY(QDir().mkpath(dir.filePath(u"dev"_qs)));
    // The disk's node under the fake dev folder is a real card image holding one recording.
    QVERIFY(makeCard(dir.filePath(u"dev/"_qs + disk), {{"INFINITE", name(1)}}));
    QFile info(dir.filePath(u"mountinfo"_qs));
    QVERIFY(info.open(QIODevice::WriteOnly));
    // The root line names 8:17 when the root should sit on the card's partition; otherwise it
    // names a device found nowhere else in the fake tree. The second line mounts 8:17 at media as
    // vfat.
    info.write(QStringLiteral("22 1 %1 / / rw - ext4 /dev/root rw\n").arg(holdsRoot ? u"8:17"_qs : u"254:1"_qs).toUtf8());
    info.write(QStringLiteral("40 22 8:17 / %1 rw - vfat /dev/%2 rw\n").arg(media, part).toUtf8());
    info.close();

    // The probe reads mountinfo, sysfs and dev from these paths instead of the real system.
    SystemLayout layout{info.fileName(), sys, dir.filePath(u"dev"_qs)};
    const SourceChoice choice = chooseSource(media, layout);
    QCOMPARE(int(choice.mode), mode);
    if (choice.mode == SourceMode::Vexa)
        QCOMPARE(choice.physicalDrivePath, dir.filePath(u"dev/"_qs + disk));
    // Whatever the mode, the source path is the mount point with a trailing slash.
    QCOMPARE(choice.sourcePath, media + u'/');
}

void TstLoader::anotherRecordersCard()
{
    // A fake system: a removable card mounted at <tmp>/media whose disk holds no Vexa partition.
    QTemporaryDir dir;
    const QString media = dir.filePath(u"media"_qs);
    const QString sys = dir.filePath(u"sys"_qs);
    QVERIFY(QDir().mkpath(sys + u"/devices/sdb/sdb1"_qs));
    QVERIFY(QDir().mkpath(sys + u"/dev/block"_qs));
    QVERIFY(QDir().mkpath(sys + u"/block/sdb"_qs));
    touch(sys + u"/devices/sdb/sdb1/partition"_qs);
    QFile::link(sys + u"/devices/sdb/sdb1"_qs, sys + u"/dev/block/8:17"_qs);
    QFile::link(sys + u"/devices/sdb"_qs, sys + u"/dev/block/8:16"_qs);
    {
        QFile f(sys + u"/block/sdb/removable"_qs);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("1\n");
        QFile disk(dir.filePath(u"dev/sdb"_qs));
        QVERIFY(QDir().mkpath(dir.filePath(u"dev"_qs)) && disk.open(QIODevice::WriteOnly));
        // 1 MiB of zeros, which carries no Vexa card layout.
        disk.write(QByteArray(1 << 20, '\0'));
    }
    touch(media + u"/DCIM/Movie/2023_0501_120000_000101F.MP4"_qs);
    touch(media + u"/DCIM/Movie/2023_0501_120000_000201R.MP4"_qs);
    QFile info(dir.filePath(u"mountinfo"_qs));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write("22 1 254:1 / / rw - ext4 /dev/root rw\n");
    info.write(QStringLiteral("40 22 8:17 / %1 rw - vfat /dev/sdb1 rw\n").arg(media).toUtf8());
    info.close();

    const SourceChoice choice = chooseSource(media, SystemLayout{info.fileName(), sys, dir.filePath(u"dev"_qs)});
    QCOMPARE(choice.mode, SourceMode::NoVexa);
    VexaDevice device;
    Catalogue catalogue;
    const LoadReport report = loadCatalogue(choice, device, catalogue);
    // The other recorder's files are read as the "chipset" family. The front and rear files of one
    // start make a single record with footage attached.
    QCOMPARE(report.family, u"chipset"_qs);
    QCOMPARE(report.listed, 1);
    QVERIFY(catalogue.record(0).footage);
    QVERIFY(!device.isOpen());
}

// Presence depends on the mode: a Vexa source needs its drive image, while a folder source only
// needs its folder.
void TstLoader::removalCheck()
{
    QTemporaryDir dir;
    const QString image = dir.filePath(u"sd.img"_qs);
    QVERIFY(makeCard(image, {{"INFINITE", name(1)}}));
    SourceChoice source = chooseSource(dir.path());
    QVERIFY(isSourceStillPresent(source));
    QFile::remove(image);
    QVERIFY(!isSourceStillPresent(source));
    // In Folder mode only sourcePath matters, and that folder still exists.
    source.mode = SourceMode::Folder;
    QVERIFY(isSourceStillPresent(source));
    source.sourcePath = dir.filePath(u"gone/"_qs);
    QVERIFY(!isSourceStillPresent(source));
}

QTEST_GUILESS_MAIN(TstLoader)
#include "tst_loader.moc"
