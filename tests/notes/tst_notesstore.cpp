// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotesTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <future>
#include <thread>

using namespace vexa;
using namespace notestest;

namespace {

// Recording keys in the numeric form the store takes; kKeyText and kOtherText hold the same digits
// as they appear in RecId.
constexpr double kKey = 20150723143005.0;
const QString kKeyText = u"20150723143005"_qs;
constexpr double kOtherKey = 20150724080000.0;
const QString kOtherText = u"20150724080000"_qs;
// A fixed stamp that the batch functions write into ReadId; the dumps compare against its decimal
// text.
constexpr std::int32_t kStamp = 1437634205;

} // namespace

// Runs NotesStore against a real notes file in a temporary folder and reads the results back with
// dumpNotes, whose rows read table|RecId|text-or-TimeIndex|ReadId, with <null> for a null column.
class TstNotesStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void firstOpenCreatesTablesAndOneRow();
    void reopenShowsMemoWithoutSecondRow();
    void memoRoundTrips_data();
    void memoRoundTrips();
    void bookmarkRows_data();
    void bookmarkRows();
    void bookmarkFlags_data();
    void bookmarkFlags();
    void statementsBeforeAnyLoadFail();
    void stampAndPurgeKeepListedRows();
    void notesKeyedByName();
    void batchLeavesFileAsPerRecordingStamping_data();
    void batchLeavesFileAsPerRecordingStamping();
    void readerHoldingFileThroughLoadLosesNothing();
    void loadFindingNothingLeavesFileUntouched();
    void notADatabaseGoesToBackupIntact();
    void otherFailuresNeverReplaceTheFile();
    void lockedFileWaitsThenSucceeds_data();
    void lockedFileWaitsThenSucceeds();
    void lockedPastTimeoutChangesNothing();
    void readOnlyCardLosesNothing();
    void toolPrintsRowsWithoutChangingFile();

private:
    // Source folders end in a slash and notesFilePath adds its own separator, so the file path
    // ends in //info, as the first test checks.
    QString source() const { return m_dir.path() + u'/'; }
    QString info() const { return NotesStore::notesFilePath(source()); }

    // One temporary folder serves every test; init empties it instead of making a new one.
    QTemporaryDir m_dir;
};

void TstNotesStore::init()
{
    QVERIFY(m_dir.isValid());
    QDir dir(m_dir.path());
    // Removes every file and subfolder left by the previous test, so each test starts with no
    // notes file at all.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFileInfo fi(dir.filePath(name));
        if (fi.isDir())
            QDir(fi.filePath()).removeRecursively();
        else
            QFile::remove(fi.filePath());
    }
}

void TstNotesStore::firstOpenCreatesTablesAndOneRow()
{
    NotesStore store;
    // With no file yet, loading creates it and returns an empty memo.
    QCOMPARE(store.loadNotes(source(), kKey, 60), QString());
    QVERIFY(store.memoText().isEmpty());
    QVERIFY(info().endsWith(u"//info"_qs));
    QVERIFY(QFileInfo(m_dir.filePath(u"info"_qs)).isFile());
    // Exactly one memo row, with empty text and null ReadId, and no bookmark rows.
    QCOMPARE(dumpNotes(info()), QStringList{u"memo|%1||<null>"_qs.arg(kKeyText)});
    store.closeNotes();

    // What the recorder's software and any SQLite tool see.
    const QString shell = QStandardPaths::findExecutable(u"sqlite3"_qs);
    if (shell.isEmpty())
        QSKIP("the sqlite3 shell is not installed (./dev installs it)");
    QProcess p;
    // The sqlite3 shell prints the file's text encoding and its table definitions in creation
    // order; both must stay as listed for other programs reading the file.
    p.start(shell, {m_dir.filePath(u"info"_qs), u"PRAGMA encoding; SELECT sql FROM sqlite_master ORDER BY rowid;"_qs});
    QVERIFY(p.waitForFinished());
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts),
             (QStringList{u"UTF-16le"_qs,
                          u"CREATE TABLE rovena_tbl_rec_bookmark ( RecId VARCHAR(14), TimeIndex VARCHAR(3) NOT NULL, "
                          u"ReadId VARCHAR(12) )"_qs,
                          u"CREATE TABLE rovena_tbl_rec_memo ( RecId VARCHAR(14), RecMemo VARCHAR(300), "
                          u"ReadId VARCHAR(12) )"_qs}));
}

void TstNotesStore::reopenShowsMemoWithoutSecondRow()
{
    {
        NotesStore store;
        store.loadNotes(source(), kKey, 60);
        QVERIFY(store.saveMemo(u"first"_qs));
    }
    NotesStore store;
    QCOMPARE(store.loadNotes(source(), kKey, 60), u"first"_qs);
    // Loading again for a key that already has a row returns its memo and inserts no second row.
    QCOMPARE(store.loadNotes(source(), kKey, 60), u"first"_qs);
    QCOMPARE(dumpNotes(info()), QStringList{u"memo|%1|first|<null>"_qs.arg(kKeyText)});
}

void TstNotesStore::memoRoundTrips_data()
{
    QTest::addColumn<QString>("memo");
    QTest::newRow("quote") << u"it's"_qs;
    // Text that looks like SQL must be stored as plain data, so the round trip returns it
    // unchanged and the table keeps its single row.
    QTest::newRow("sql in it") << u"x' ; DELETE FROM rovena_tbl_rec_memo; --"_qs;
    // Mixed line breaks come back exactly as saved, because the store itself does not convert
    // them.
    QTest::newRow("line breaks") << u"line one\r\nline two\nthree"_qs;
    QTest::newRow("korean") << QString::fromUtf16(u"앞차가 급정거 '했음' ㅠㅠ");
    // Saving an empty memo after a non-empty one checks that the text is overwritten and not kept.
    QTest::newRow("empty again") << QString(u""_qs);
}

void TstNotesStore::memoRoundTrips()
{
    QFETCH(QString, memo);
    {
        NotesStore store;
        store.loadNotes(source(), kKey, 60);
        // The second save overwrites the first one's row, which is why the dump shows a single
        // memo row.
        QVERIFY(store.saveMemo(u"before"_qs));
        QVERIFY(store.saveMemo(memo));
        QCOMPARE(store.memoText(), memo);
    }
    NotesStore store;
    QCOMPARE(store.loadNotes(source(), kKey, 60), memo);
    QCOMPARE(dumpNotes(info()), QStringList{u"memo|%1|%2|<null>"_qs.arg(kKeyText, memo)});
}

void TstNotesStore::bookmarkRows_data()
{
    QTest::addColumn<int>("second");
    QTest::addColumn<QString>("timeIndex");
    // TimeIndex is the second padded to three digits; past 999 it takes as many digits as it
    // needs, so 1234 gives "1234".
    QTest::newRow("5") << 5 << u"005"_qs;
    QTest::newRow("0") << 0 << u"000"_qs;
    QTest::newRow("999") << 999 << u"999"_qs;
    QTest::newRow("1234 takes four digits") << 1234 << u"1234"_qs;
}

void TstNotesStore::bookmarkRows()
{
    QFETCH(int, second);
    QFETCH(QString, timeIndex);
    // The same TimeIndex under this key and under another one, both with ReadId 1, so removal can
    // be seen to touch only this key's rows.
    writeNotesFile(info(), {{kKeyText, u""_qs, {}}},
                   {{kKeyText, timeIndex, u"1"_qs}, {kOtherText, timeIndex, u"1"_qs}});
    NotesStore store;
    // A length of 2000 makes the flags large enough to hold second 1234.
    store.loadNotes(source(), kKey, 2000);
    QVERIFY(store.isBookmarked(second));
    QVERIFY(store.removeBookmark(second)); // every row of that key and second, no other
    QVERIFY(!store.isBookmarked(second));
    QVERIFY(store.addBookmark(second));
    QVERIFY(store.isBookmarked(second));
    QVERIFY(store.addBookmark(second + 1));
    // Re-added rows carry an empty ReadId and come after the untouched row of the other key.
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1||<null>"_qs.arg(kKeyText),
                                             u"bookmark|%1|%2|1"_qs.arg(kOtherText, timeIndex),
                                             u"bookmark|%1|%2|"_qs.arg(kKeyText, timeIndex),
                                             u"bookmark|%1|%2|"_qs.arg(kKeyText, NotesStore::formatTimeIndex(second + 1))}));
    QVERIFY(store.removeBookmark(second));
    QVERIFY(!store.isBookmarked(second));
    QVERIFY(store.isBookmarked(second + 1));
    // Left are the memo row, the other key's bookmark and the one at second + 1.
    QCOMPARE(dumpNotes(info()).size(), 3);
}

void TstNotesStore::bookmarkFlags_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("set");

    // With no length the flags have 100 entries and a stored 100 falls outside them; a negative
    // length gives the same size.
    QTest::newRow("no length: percentages") << 0 << QStringList{u"000"_qs, u"099"_qs, u"100"_qs, u"050"_qs} << 100
                                            << QList<int>{0, 50, 99};
    QTest::newRow("negative length") << -1 << QStringList{u"007"_qs} << 100 << QList<int>{7};
    // With length 10 only entries 0 to 9 exist, so "010" and "1234" set nothing.
    QTest::newRow("beyond the length") << 10 << QStringList{u"009"_qs, u"010"_qs, u"1234"_qs} << 10
                                       << QList<int>{9};
    // A leading space or trailing letters still give a number: " 12" sets 12 and "7x" sets 7.
    QTest::newRow("odd texts") << 30 << QStringList{u" 12"_qs, u"-01"_qs, u"7x"_qs, u"abc"_qs, u"99999999999"_qs}
                               << 30 << QList<int>{0, 7, 12};
    QTest::newRow("none") << 5 << QStringList{} << 5 << QList<int>{};
}

void TstNotesStore::bookmarkFlags()
{
    QFETCH(int, length);
    QFETCH(QStringList, stored);
    QFETCH(int, size);
    QFETCH(QList<int>, set);

    QList<BookmarkRow> rows;
    for (const QString &t : stored)
        rows.append({kKeyText, t, u""_qs});
    // A row of another key at 001; flag 1 must stay unset in every case.
    rows.append({kOtherText, u"001"_qs, u""_qs}); // another recording's
    writeNotesFile(info(), {}, rows);

    NotesStore store;
    store.loadNotes(source(), kKey, length);
    QVERIFY(store.bookmarkFlags());
    QCOMPARE(int(store.bookmarkFlags()->size()), size);
    QList<int> actual;
    for (int i = 0; i < size; ++i) {
        if ((*store.bookmarkFlags())[std::size_t(i)])
            actual << i;
    }
    QCOMPARE(actual, set);
    // A bookmark past the flag size is stored, but the flags keep their size instead of growing.
    QVERIFY(store.addBookmark(size + 5)); // stored, but beyond the flags
    QCOMPARE(int(store.bookmarkFlags()->size()), size);
}

void TstNotesStore::statementsBeforeAnyLoadFail()
{
    NotesStore store;
    // Before any load there is no open file, so every statement fails and none of them creates the
    // file.
    QVERIFY(!store.addBookmark(1));
    QVERIFY(!store.removeBookmark(1));
    QVERIFY(!store.saveMemo(u"x"_qs));
    QVERIFY(!store.bookmarkFlags());
    QVERIFY(!QFileInfo::exists(info()));
    store.loadNotes(source(), kKey, 10);
    store.closeNotes();
    // After closeNotes, statements fail again just as they did before the load.
    QVERIFY(!store.addBookmark(1));
    QVERIFY(!store.isBookmarked(1));
}

void TstNotesStore::stampAndPurgeKeepListedRows()
{
    // gone has an old stamp and is not listed, so its rows are purged; untouched has a null ReadId
    // memo and a bookmark whose ReadId is empty.
    const QString gone = u"20140101000000"_qs;
    const QString untouched = u"20140202000000"_qs;
    writeNotesFile(info(),
                   {{kKeyText, u"listed"_qs, u"100"_qs}, {gone, u"gone"_qs, u"100"_qs},
                    {untouched, u"never stamped"_qs, {}}, {kOtherText, u"fresh"_qs, {}}},
                   {{kKeyText, u"003"_qs, u""_qs}, {gone, u"004"_qs, u"100"_qs}, {untouched, u"005"_qs, u""_qs}});
    CppSQLite3DB db;
    // Listed keys get kStamp in every row; unlisted rows with a non-null ReadId, even an empty
    // one, are deleted, while untouched's null-ReadId memo is kept, and the connection is closed
    // afterwards.
    QCOMPARE(NotesStore::stampAndPurge(db, source(), {kKey, kOtherKey}, kStamp), NotesStore::BatchResult::Done);
    QVERIFY(!db.isOpen());
    const QString s = QString::number(kStamp);
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1|listed|%2"_qs.arg(kKeyText, s),
                                             u"memo|%1|never stamped|<null>"_qs.arg(untouched),
                                             u"memo|%1|fresh|%2"_qs.arg(kOtherText, s),
                                             u"bookmark|%1|003|%2"_qs.arg(kKeyText, s)}));

    // A second load with another stamp that lists only the first recording.
    QCOMPARE(NotesStore::stampRecording(db, source(), kKey, kStamp + 60), NotesStore::BatchResult::Done);
    // Stamping only kKey with a newer stamp and then purging by it removes kOtherText's memo,
    // which still holds the older stamp.
    QCOMPARE(NotesStore::purgeStale(db, source(), kStamp + 60), NotesStore::BatchResult::Done);
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1|listed|%2"_qs.arg(kKeyText, QString::number(kStamp + 60)),
                                             u"memo|%1|never stamped|<null>"_qs.arg(untouched),
                                             u"bookmark|%1|003|%2"_qs.arg(kKeyText, QString::number(kStamp + 60))}));

    // Folder files are addressed below the source.
    QVERIFY(QDir(m_dir.path()).mkdir(u"INFINITE"_qs));
    // With a folder name the file is addressed below the source, and the purge there deletes the
    // row whose ReadId 1 differs from the stamp.
    writeNotesFile(NotesStore::notesFilePath(source(), u"INFINITE"_qs), {{gone, u"x"_qs, u"1"_qs}}, {});
    QCOMPARE(NotesStore::purgeStale(db, source(), kStamp, u"INFINITE"_qs), NotesStore::BatchResult::Done);
    QVERIFY(dumpNotes(m_dir.filePath(u"INFINITE/info"_qs)).isEmpty());
}

// Other recorders' recordings are known by their file names, which come from the folder: any
// text, quotes included, is a key and never part of a statement.
void TstNotesStore::notesKeyedByName()
{
    // A name with quotes that would change a statement if pasted into it; the store must bind it
    // as a value.
    const QString name = u"20230101_120000_NF.mp4' OR '1'='1"_qs;
    const QString other = u"2023_0101_120100_000001F.MP4"_qs;
    {
        NotesStore store;
        QCOMPARE(store.loadNotes(source(), name, 60), QString());
        QVERIFY(store.saveMemo(u"a \"memo\"; DROP TABLE x"_qs));
        QVERIFY(store.addBookmark(7));
        QVERIFY(store.addBookmark(9));
        QVERIFY(store.removeBookmark(9));
        store.closeNotes();
    }
    {
        NotesStore store;
        // Loading another name in the same store switches records: its bookmarks do not include
        // the first name's.
        QCOMPARE(store.loadNotes(source(), other, 60), QString());
        QVERIFY(!store.isBookmarked(7));
        QCOMPARE(store.loadNotes(source(), name, 60), u"a \"memo\"; DROP TABLE x"_qs);
        QVERIFY(store.isBookmarked(7) && !store.isBookmarked(9));
        store.closeNotes();
    }
    CppSQLite3DB db;
    // Stamps by name: the listed name's rows get the stamp, the other name's memo keeps its null
    // ReadId, and the bookmark removed at 9 does not come back.
    QCOMPARE(NotesStore::stampAndPurgeById(db, source(), {name}, kStamp), NotesStore::BatchResult::Done);
    const QString s = QString::number(kStamp);
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1|a \"memo\"; DROP TABLE x|%2"_qs.arg(name, s),
                                             u"memo|%1||<null>"_qs.arg(other), u"bookmark|%1|007|%2"_qs.arg(name, s)}));
}

void TstNotesStore::batchLeavesFileAsPerRecordingStamping_data()
{
    QTest::addColumn<bool>("oneFails");
    QTest::newRow("all stamped") << false;
    QTest::newRow("one recording fails") << true;
}

// The database header counts write transactions (bytes 24-27, mirrored at 92-95); one
// transaction instead of many changes only that count.
static QByteArray withoutChangeCounter(QByteArray bytes)
{
    // Buffers shorter than the 100-byte header are returned unchanged.
    if (bytes.size() >= 100) {
        bytes.replace(24, 4, QByteArray(4, '\0'));
        bytes.replace(92, 4, QByteArray(4, '\0'));
    }
    return bytes;
}

void TstNotesStore::batchLeavesFileAsPerRecordingStamping()
{
    QFETCH(bool, oneFails);
    const QString failing = u"20150101010101"_qs;
    QList<MemoRow> memos;
    QList<BookmarkRow> marks;
    QList<double> keys;
    // Twelve keys 100 apart, each with one bookmark at second i; every third memo (i = 0, 3, 6, 9)
    // has a null ReadId and the rest have 7.
    for (int i = 0; i < 12; ++i) {
        const QString key = QString::number(20150801000000LL + i * 100);
        memos.append({key, u"memo %1"_qs.arg(i), i % 3 ? u"7"_qs : QString()});
        marks.append({key, NotesStore::formatTimeIndex(i), u""_qs});
        keys.append(key.toDouble());
    }
    // The failing recording's memo update succeeds, its bookmark update does not: both must
    // be undone, as its own transaction would be.
    memos.append({failing, u"kept"_qs, u"7"_qs});
    marks.append({failing, u"001"_qs, u"7"_qs});
    // The failing key sits in the middle of the list, so keys on both sides of it are stamped, and
    // kKey at the end has no rows at all.
    keys.insert(6, failing.toDouble());
    keys.append(kKey); // listed, but has no rows

    QStringList sources;
    // Two copies of one file: the first is stamped one key at a time and the second in one batch,
    // and afterwards both must hold the same rows.
    for (const QString &name : {u"single"_qs, u"batch"_qs}) {
        QVERIFY(QDir(m_dir.path()).mkdir(name));
        sources << m_dir.filePath(name) + u'/';
        writeNotesFile(NotesStore::notesFilePath(sources.last()), memos, marks);
        if (oneFails) {
            CppSQLite3DB db;
            db.open(NotesStore::notesFilePath(sources.last()));
            // The trigger aborts any update of the failing key's bookmark row, so stamping that
            // key fails after its memo row has already been updated.
            db.execute(u"CREATE TRIGGER refuse BEFORE UPDATE ON rovena_tbl_rec_bookmark WHEN old.RecId = '%1' "
                       u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs.arg(failing));
        }
    }
    const QByteArray before = fileBytes(NotesStore::notesFilePath(sources[0]));

    CppSQLite3DB db;
    bool anyFailed = false;
    // Each key is stamped in its own call; one failure does not stop the keys after it.
    for (double key : keys)
        anyFailed |= NotesStore::stampRecording(db, sources[0], key, kStamp) != NotesStore::BatchResult::Done;
    QCOMPARE(anyFailed, oneFails);
    // The batch reports Failed if any recording fails, yet it still stamps all the others, exactly
    // as the single calls do.
    QCOMPARE(NotesStore::stampRecordings(db, sources[1], keys, kStamp),
             oneFails ? NotesStore::BatchResult::Failed : NotesStore::BatchResult::Done);

    const QStringList single = dumpNotes(NotesStore::notesFilePath(sources[0]));
    QCOMPARE(dumpNotes(NotesStore::notesFilePath(sources[1])), single);
    // With the trigger, the failing key's memo keeps ReadId 7, which shows its memo update was
    // rolled back together with the refused bookmark.
    QVERIFY(single.contains(u"memo|%1|kept|7"_qs.arg(failing)) == oneFails);
    QVERIFY(single.contains(u"bookmark|20150801000500|005|%1"_qs.arg(kStamp)));
    const QByteArray a = fileBytes(NotesStore::notesFilePath(sources[0]));
    QVERIFY(a != before);
    // Apart from the change counter the two files are byte for byte the same.
    QCOMPARE(withoutChangeCounter(fileBytes(NotesStore::notesFilePath(sources[1]))), withoutChangeCounter(a));

    // A load with a failed stamp does not purge: the unstamped recording keeps its notes.
    if (oneFails) {
        // With a failed stamp nothing is purged, so the failing key's memo survives even though
        // its ReadId differs from the new stamp.
        QCOMPARE(NotesStore::stampAndPurge(db, sources[1], keys, kStamp + 1), NotesStore::BatchResult::Failed);
        QVERIFY(dumpNotes(NotesStore::notesFilePath(sources[1])).contains(u"memo|%1|kept|7"_qs.arg(failing)));
    }
}

void TstNotesStore::readerHoldingFileThroughLoadLosesNothing()
{
    writeNotesFile(info(), {{kKeyText, u"a"_qs, u"1"_qs}, {kOtherText, u"b"_qs, u"1"_qs}}, {});
    const QByteArray before = fileBytes(info());
    CppSQLite3DB reader;
    reader.open(info());
    CppSQLite3Query reading = reader.execute(u"SELECT * FROM rovena_tbl_rec_memo"_qs);
    QVERIFY(!reading.atEnd()); // holds a shared lock: no commit can happen

    CppSQLite3DB db;
    // A short busy timeout so the blocked commit gives up instead of waiting for the reader.
    db.setBusyTimeout(20);
    // The failed batch closes its connection and, once the reader lets go, the file bytes are
    // unchanged.
    QCOMPARE(NotesStore::stampAndPurge(db, source(), {kKey, kOtherKey}, kStamp), NotesStore::BatchResult::Failed);
    QVERIFY(!db.isOpen());
    reading.release();
    QCOMPARE(fileBytes(info()), before);

    // With the reader gone, a list holding only kKey purges kOtherText's memo, whose ReadId 1
    // differs from the stamp.
    QCOMPARE(NotesStore::stampAndPurge(db, source(), {kKey}, kStamp), NotesStore::BatchResult::Done);
    QCOMPARE(dumpNotes(info()), QStringList{u"memo|%1|a|%2"_qs.arg(kKeyText).arg(kStamp)});
}

void TstNotesStore::loadFindingNothingLeavesFileUntouched()
{
    CppSQLite3DB db;
    // With no notes file each batch call reports NoFile instead of creating one.
    QCOMPARE(NotesStore::stampAndPurge(db, source(), {kKey}, kStamp), NotesStore::BatchResult::NoFile);
    QCOMPARE(NotesStore::stampRecording(db, source(), kKey, kStamp), NotesStore::BatchResult::NoFile);
    QCOMPARE(NotesStore::purgeStale(db, source(), kStamp), NotesStore::BatchResult::NoFile);
    QVERIFY(!QFileInfo::exists(info())); // the catalogue never creates the file

    writeNotesFile(info(), {{kKeyText, u"a"_qs, u"1"_qs}}, {{kKeyText, u"001"_qs, u""_qs}});
    const QByteArray before = fileBytes(info());
    const QDateTime modified = QFileInfo(info()).lastModified();
    // An empty key list leaves the file untouched: same bytes and same modification time, so
    // nothing was written.
    QCOMPARE(NotesStore::stampAndPurge(db, source(), {}, kStamp), NotesStore::BatchResult::Done);
    QCOMPARE(NotesStore::stampRecordings(db, source(), {}, kStamp), NotesStore::BatchResult::Done);
    QCOMPARE(fileBytes(info()), before);
    QCOMPARE(QFileInfo(info()).lastModified(), modified);
}

void TstNotesStore::notADatabaseGoesToBackupIntact()
{
    QByteArray junk;
    // Bytes that cannot form a database header, preceded by a text line.
    for (int i = 0; i < 9000; ++i)
        junk.append(char(i * 7 + 3));
    junk.prepend("my own notes, not SQLite\n");
    QFile f(m_dir.filePath(u"info"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(junk);
    f.close();
    // An older backup is already there, to show that the damaged file replaces it.
    QFile old(m_dir.filePath(u"info.bak"_qs));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older backup");
    old.close();

    NotesStore store;
    QCOMPARE(store.loadNotes(source(), kKey, 30), QString());
    // The unreadable file was moved to info.bak over the older backup, and a fresh, working file
    // took its place.
    QCOMPARE(fileBytes(m_dir.filePath(u"info.bak"_qs)), junk);
    QVERIFY(store.bookmarkFlags());
    QVERIFY(store.addBookmark(3));
    QVERIFY(store.saveMemo(u"new"_qs));
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1|new|<null>"_qs.arg(kKeyText),
                                             u"bookmark|%1|003|"_qs.arg(kKeyText)}));
}

void TstNotesStore::otherFailuresNeverReplaceTheFile()
{
    // A readable file that lacks the memo table: only the missing table is created.
    {
        CppSQLite3DB db;
        // A file that holds only the bookmark table, with one row for the key at 012 and ReadId 5.
        db.open(info());
        db.execute(NotesStore::createTableStatement(NotesStore::kBookmarkTable));
        db.execute(u"INSERT INTO rovena_tbl_rec_bookmark VALUES ( '%1', '012', '5' )"_qs.arg(kKeyText));
    }
    NotesStore store;
    QCOMPARE(store.loadNotes(source(), kKey, 30), QString());
    QVERIFY(store.isBookmarked(12));
    // Only the missing memo table is created; no backup is made and the existing bookmark row is
    // kept.
    QVERIFY(!QFileInfo::exists(m_dir.filePath(u"info.bak"_qs)));
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1||<null>"_qs.arg(kKeyText),
                                             u"bookmark|%1|012|5"_qs.arg(kKeyText)}));
    QVERIFY(store.saveMemo(u"kept"_qs));
    QCOMPARE(store.loadNotes(source(), kKey, 30), u"kept"_qs);
}

void TstNotesStore::lockedFileWaitsThenSucceeds_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("loadNotes") << u"loadNotes"_qs;
    QTest::newRow("addBookmark") << u"addBookmark"_qs;
    QTest::newRow("saveMemo") << u"saveMemo"_qs;
}

void TstNotesStore::lockedFileWaitsThenSucceeds()
{
    QFETCH(QString, operation);
    writeNotesFile(info(), {{kKeyText, u"old"_qs, u"1"_qs}}, {{kKeyText, u"002"_qs, u"1"_qs}});

    // waiting is fulfilled the first time the watch reports, which releases the holder thread; the
    // exchange makes later reports do nothing, since a promise can be set only once.
    std::promise<void> waiting;
    std::atomic<bool> reported{false};
    BusyWaitWatch watch([&] {
        if (!reported.exchange(true))
            waiting.set_value();
    });
    NotesStore store;
    // A long timeout, so the store keeps waiting until the holder commits.
    store.setBusyTimeout(5000);
    store.loadNotes(source(), kKey, 10);

    // Another connection (the recording list's, say) holds the file until the store waits.
    std::promise<void> locked;
    // The holder takes an exclusive lock, reports it, and commits only after the store has started
    // waiting, so the operation is sure to meet the lock.
    std::thread holder([&] {
        CppSQLite3DB other;
        other.open(info());
        other.execute(u"BEGIN EXCLUSIVE"_qs);
        locked.set_value();
        waiting.get_future().wait();
        other.execute(u"commit"_qs);
    });
    // The operation starts only once the lock is held.
    locked.get_future().wait();

    if (operation == u"loadNotes"_qs) {
        QCOMPARE(store.loadNotes(source(), kKey, 10), u"old"_qs);
        QVERIFY(store.isBookmarked(2));
    } else if (operation == u"addBookmark"_qs) {
        QVERIFY(store.addBookmark(4));
        QVERIFY(store.isBookmarked(4));
    } else {
        QVERIFY(store.saveMemo(u"new"_qs));
    }
    holder.join();
    // The watch reported, so the operation really waited on the lock instead of running before it.
    QVERIFY(reported.load()); // the statement met the lock and waited for it
    store.closeNotes();
}

void TstNotesStore::lockedPastTimeoutChangesNothing()
{
    writeNotesFile(info(), {{kKeyText, u"old"_qs, u"1"_qs}}, {{kKeyText, u"002"_qs, u"1"_qs}});
    NotesStore store;
    store.loadNotes(source(), kKey, 10);
    // The short timeout is set after the load, so the load itself still succeeds.
    store.setBusyTimeout(20);

    CppSQLite3DB other;
    other.open(info());
    // Held for the rest of the checks, so every read and write from the store now times out.
    other.execute(u"BEGIN EXCLUSIVE"_qs);
    QVERIFY(!store.addBookmark(4));
    // A failed write leaves the in-memory flags and memo as they were before the call.
    QVERIFY(!store.isBookmarked(4));
    QVERIFY(!store.removeBookmark(2));
    QVERIFY(store.isBookmarked(2));
    QVERIFY(!store.saveMemo(u"new"_qs));
    QCOMPARE(store.memoText(), u"old"_qs);
    // A load that cannot read leaves the memo empty and the flags absent, adding no row.
    QCOMPARE(store.loadNotes(source(), kKey, 10), QString());
    QVERIFY(!store.bookmarkFlags());
    other.execute(u"commit"_qs);
    // After the lock is released the file still holds only the original rows.
    QCOMPARE(dumpNotes(info()), (QStringList{u"memo|%1|old|1"_qs.arg(kKeyText),
                                             u"bookmark|%1|002|1"_qs.arg(kKeyText)}));
}

void TstNotesStore::readOnlyCardLosesNothing()
{
    const QString card = m_dir.filePath(u"card"_qs) + u'/';
    const QString damaged = m_dir.filePath(u"damaged"_qs) + u'/';
    QVERIFY(QDir().mkpath(card) && QDir().mkpath(damaged));
    writeNotesFile(NotesStore::notesFilePath(card), {{kKeyText, u"it's mine"_qs, u"9"_qs}},
                   {{kKeyText, u"004"_qs, u"9"_qs}});
    QFile junk(damaged + u"info"_qs);
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("not a database, and the card is locked");
    junk.close();
    const QByteArray cardBytes = fileBytes(card + u"info"_qs);
    const QByteArray damagedBytes = fileBytes(damaged + u"info"_qs);

    // The file becomes read-only; the folders also keep execute rights so the file can still be
    // reached.
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    const auto folderReadOnly = readOnly | QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    for (const QString &dir : {card, damaged}) {
        QVERIFY(QFile::setPermissions(dir + u"info"_qs, readOnly));
        QVERIFY(QFile::setPermissions(dir, folderReadOnly));
    }
    {
        // Makes the process obey file modes for this scope; the test skips if it cannot.
        ScopedFileModesHonoured modes;
        if (!modes.ok())
            QSKIP("cannot give up the right to ignore file modes");
        NotesStore store;
        QCOMPARE(store.loadNotes(card, kKey, 10), u"it's mine"_qs);
        QVERIFY(store.isBookmarked(4));
        // Writes on the read-only card fail, and the memo in memory stays unchanged.
        QVERIFY(!store.addBookmark(5));
        QVERIFY(!store.saveMemo(u"changed"_qs));
        QCOMPARE(store.memoText(), u"it's mine"_qs);
        QCOMPARE(store.loadNotes(card, kOtherKey, 10), QString()); // no row, none can be added
        QVERIFY(store.bookmarkFlags());
        CppSQLite3DB db;
        // Stamping on the read-only card fails outright.
        QCOMPARE(NotesStore::stampAndPurge(db, card, {kOtherKey}, kStamp), NotesStore::BatchResult::Failed);

        // A damaged file in a read-only folder cannot be moved aside, so the load returns empty
        // and the flags are absent.
        QCOMPARE(store.loadNotes(damaged, kKey, 10), QString());
        QVERIFY(!store.bookmarkFlags());
        store.closeNotes();
    }
    for (const QString &dir : {card, damaged}) {
        // Gives back write permission so the temporary folder can be cleaned up.
        QFile::setPermissions(dir, folderReadOnly | QFileDevice::WriteOwner);
        QFile::setPermissions(dir + u"info"_qs, readOnly | QFileDevice::WriteOwner);
    }
    QCOMPARE(fileBytes(card + u"info"_qs), cardBytes);
    QCOMPARE(fileBytes(damaged + u"info"_qs), damagedBytes);
    // Only info is left in each folder: no backup or other extra file was created.
    QCOMPARE(QDir(card).entryList(QDir::Files), QStringList{u"info"_qs});
    QCOMPARE(QDir(damaged).entryList(QDir::Files), QStringList{u"info"_qs});
}

// The tool calls gst_init, whose one-time glib allocations a leak checker reports at exit;
// they are not what these tests look at.
static QProcessEnvironment toolEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(u"ASAN_OPTIONS"_qs);
    // Appends detect_leaks=0 to any options already set, joined with a colon.
    env.insert(u"ASAN_OPTIONS"_qs, (asan.isEmpty() ? QString() : asan + u':') + u"detect_leaks=0"_qs);
    return env;
}

void TstNotesStore::toolPrintsRowsWithoutChangingFile()
{
    const QString tool = qEnvironmentVariable("VEXA_TOOL");
    if (tool.isEmpty())
        QSKIP("VEXA_TOOL is not set (run through ctest)");
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    // The folder path has no trailing slash and there is no notes file; the tool exits with 1 and
    // must not create one.
    p.start(tool, {u"notes"_qs, m_dir.path()});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 1);
    QVERIFY(!QFileInfo::exists(info()));

    writeNotesFile(info(), {{kKeyText, QString::fromUtf16(u"it's\t\n두 줄"), {}}, {kOtherText, u""_qs, u"12"_qs}},
                   {{kKeyText, u"005"_qs, u""_qs}});
    const QByteArray before = fileBytes(info());
    p.start(tool, {u"notes"_qs, source()});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    // One tab-separated line per row; a tab or line feed inside the text is written as \t or \n,
    // and a null ReadId as \N.
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()),
             QString::fromUtf16(u"memo\t20150723143005\tit's\\t\\n두 줄\t\\N\n"
                                u"memo\t20150724080000\t\t12\n"
                                u"bookmark\t20150723143005\t005\t\n"));
    // Printing leaves the file's bytes unchanged.
    QCOMPARE(fileBytes(info()), before);
}

QTEST_GUILESS_MAIN(TstNotesStore)
#include "tst_notesstore.moc"
