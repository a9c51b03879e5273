// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/NotesStore.h"

#include "notes/CppSQLite3Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <limits>

namespace vexa {
namespace {

QString table(const char16_t *name)
{
    return QString::fromUtf16(name);
}

QString bookmarkTable()
{
    return table(NotesStore::kBookmarkTable);
}

QString memoTable()
{
    return table(NotesStore::kMemoTable);
}

void closeQuietly(CppSQLite3DB &db)
{
    try {
        db.close();
    } catch (const CppSQLite3Exception &) {
    }
}

void rollbackQuietly(CppSQLite3DB &db)
{
    try {
        db.execute(u"rollback"_qs);
    } catch (const CppSQLite3Exception &) {
    }
}

// Opens an existing file, runs the body between "begin" and "commit", closes. Any failure
// rolls back what the body did and the batch counts as failed.
NotesStore::BatchResult runBatch(CppSQLite3DB &db, const QString &path, const std::function<void()> &body)
{
    if (!QFileInfo::exists(path))
        return NotesStore::BatchResult::NoFile;
    try {
        db.open(path);
    } catch (const CppSQLite3Exception &) {
        return NotesStore::BatchResult::Failed;
    }
    try {
        db.execute(u"begin"_qs);
        body();
        db.execute(u"commit"_qs);
    } catch (const CppSQLite3Exception &) {
        rollbackQuietly(db);
        closeQuietly(db);
        return NotesStore::BatchResult::Failed;
    }
    closeQuietly(db);
    return NotesStore::BatchResult::Done;
}

void stampStatements(CppSQLite3DB &db, const QString &recId, std::int32_t loadStamp)
{
    const QString stamp = NotesStore::formatStamp(loadStamp);
    for (const QString &name : {memoTable(), bookmarkTable()})
        db.execute(u"UPDATE %1 SET ReadId = '%2' WHERE RecId = ?"_qs.arg(name, stamp), {recId});
}

// A byte-for-byte copy that replaces `to` only once it is complete and reads back the same.
bool copyVerified(const QString &from, const QString &to)
{
    constexpr qint64 kChunk = 64 * 1024;
    QFile in(from);
    QSaveFile out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return false;
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(kChunk);
        if (chunk.isEmpty() || out.write(chunk) != chunk.size())
            return false;
    }
    if (!out.commit())
        return false;
    in.close();
    QFile a(from), b(to);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly) || a.size() != b.size())
        return false;
    while (!a.atEnd()) {
        const QByteArray chunk = a.read(kChunk);
        if (chunk.isEmpty() || chunk != b.read(kChunk))
            return false;
    }
    return true;
}

} // namespace

NotesStore::NotesStore() = default;

NotesStore::~NotesStore()
{
    closeNotes();
}

QString NotesStore::notesFilePath(const QString &sourcePath, const QString &folder)
{
    QString path = sourcePath + folder + u"/info"_qs;
    // SQLite reads a name starting with "file:" as a URI; a relative name must stay a name.
    if (QDir::isRelativePath(path))
        path.prepend(u"./"_qs);
    return path;
}

QString NotesStore::createTableStatement(const char16_t *name)
{
    const QString t = table(name);
    if (t == bookmarkTable())
        return u"CREATE TABLE %1 ( RecId VARCHAR(14), TimeIndex VARCHAR(3) NOT NULL, ReadId VARCHAR(12) )"_qs.arg(t);
    return u"CREATE TABLE %1 ( RecId VARCHAR(14), RecMemo VARCHAR(300), ReadId VARCHAR(12) )"_qs.arg(t);
}

QString NotesStore::formatKey(double recordingKey)
{
    char text[400]; // a double's "%.0f" has at most 309 digits
    std::snprintf(text, sizeof text, "%012.0f", recordingKey);
    return QString::fromLatin1(text);
}

QString NotesStore::formatTimeIndex(int second)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03d", second);
    return QString::fromLatin1(text);
}

QString NotesStore::formatStamp(std::int32_t loadStamp)
{
    return QString::number(loadStamp);
}

int NotesStore::timeIndexValue(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (i < n && isBlank(text.at(i).unicode()))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    qint64 value = 0;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        value = value * 10 + (text.at(i).unicode() - u'0');
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -value : value);
}

QString NotesStore::loadNotes(const QString &sourcePath, double recordingKey, int lengthSeconds)
{
    return loadNotes(sourcePath, formatKey(recordingKey), lengthSeconds);
}

QString NotesStore::loadNotes(const QString &sourcePath, const QString &recId, int lengthSeconds)
{
    m_memo.clear();
    m_recId = recId;
    m_path = notesFilePath(sourcePath);
    try {
        m_db.open(m_path);
        CppSQLite3Query q = m_db.execute(u"SELECT*from %1 WHERE RecId = ?"_qs.arg(memoTable()), {recId});
        if (q.atEnd()) {
            q = m_db.execute(u"INSERT INTO %1 ( RecId, RecMemo ) VALUES ( ?, '' )"_qs.arg(memoTable()), {recId});
        } else {
            const QString memo = q.fieldText(1);
            if (!memo.isNull())
                m_memo = memo;
        }
    } catch (const CppSQLite3Exception &e) {
        m_memo.clear();
        recover(e.code());
    }
    readBookmarks(lengthSeconds);
    return m_memo;
}

void NotesStore::recover(int code)
{
    // A file locked past the timeout is not missing its tables; creating them would only
    // wait again and, once the lock clears, add a second memo row for the recording.
    if (code == SQLITE_BUSY)
        return;
    if (code == SQLITE_NOTADB && !replaceNotADatabase())
        return;
    // Each table on its own: one that exists must not keep the other from being created.
    for (const char16_t *name : {kBookmarkTable, kMemoTable}) {
        try {
            m_db.execute(createTableStatement(name));
        } catch (const CppSQLite3Exception &) {
        }
    }
    try {
        m_db.execute(u"INSERT INTO %1 ( RecId, RecMemo ) VALUES ( ?, '' )"_qs.arg(memoTable()), {m_recId});
    } catch (const CppSQLite3Exception &) {
    }
}

// Only a file SQLite itself calls "not a database" gets here. It is moved aside to
// "info.bak" (a verified copy, never read back by the program) before a new file replaces it;
// if any step fails, "info" stays as it was.
bool NotesStore::replaceNotADatabase()
{
    try {
        m_db.close();
    } catch (const CppSQLite3Exception &) {
        return false;
    }
    if (!copyVerified(m_path, m_path + u".bak"_qs) || !QFile::remove(m_path))
        return false;
    try {
        m_db.open(m_path);
    } catch (const CppSQLite3Exception &) {
        return false;
    }
    return true;
}

void NotesStore::readBookmarks(int lengthSeconds)
{
    const int count = lengthSeconds < 1 ? kPercentFlags : lengthSeconds;
    m_flags.emplace(std::size_t(count), std::uint8_t(0));
    try {
        CppSQLite3Query q = m_db.execute(u"SELECT*from %1 WHERE RecId = ?"_qs.arg(bookmarkTable()), {m_recId});
        while (!q.atEnd()) {
            const int second = timeIndexValue(q.fieldText(1));
            if (second >= 0 && second < count)
                (*m_flags)[std::size_t(second)] = 1;
            q.advance();
        }
    } catch (const CppSQLite3Exception &) {
        m_flags.reset();
    }
}

bool NotesStore::addBookmark(int second)
{
    try {
        m_db.execute(u"INSERT INTO %1 ( RecId, TimeIndex, ReadId ) VALUES ( ?, '%2', '' )"_qs.arg(
                         bookmarkTable(), formatTimeIndex(second)),
                     {m_recId});
    } catch (const CppSQLite3Exception &) {
        return false;
    }
    if (m_flags && second >= 0 && std::size_t(second) < m_flags->size())
        (*m_flags)[std::size_t(second)] = 1;
    return true;
}

bool NotesStore::removeBookmark(int second)
{
    try {
        m_db.execute(u"DELETE FROM %1 WHERE RecId = ? AND TimeIndex = '%2'"_qs.arg(bookmarkTable(), formatTimeIndex(second)),
                     {m_recId});
    } catch (const CppSQLite3Exception &) {
        return false;
    }
    if (m_flags && second >= 0 && std::size_t(second) < m_flags->size())
        (*m_flags)[std::size_t(second)] = 0;
    return true;
}

bool NotesStore::saveMemo(const QString &text)
{
    // The memo is the user's own text: bound as a parameter, it never becomes SQL.
    try {
        m_db.execute(u"UPDATE %1 SET RecMemo = ? WHERE RecId = ?"_qs.arg(memoTable()), {text, m_recId});
    } catch (const CppSQLite3Exception &e) {
        m_lastError = e.text();
        return false;
    }
    m_memo = text;
    return true;
}

void NotesStore::closeNotes()
{
    closeQuietly(m_db);
}

const std::vector<std::uint8_t> *NotesStore::bookmarkFlags() const
{
    return m_flags ? &*m_flags : nullptr;
}

bool NotesStore::isBookmarked(int second) const
{
    return m_flags && second >= 0 && std::size_t(second) < m_flags->size() && (*m_flags)[std::size_t(second)];
}

NotesStore::BatchResult NotesStore::stampRecording(CppSQLite3DB &db, const QString &sourcePath,
                                                   double recordingKey, std::int32_t loadStamp)
{
    return stampRecording(db, sourcePath, formatKey(recordingKey), loadStamp);
}

NotesStore::BatchResult NotesStore::stampRecording(CppSQLite3DB &db, const QString &sourcePath, const QString &recId,
                                                   std::int32_t loadStamp)
{
    return runBatch(db, notesFilePath(sourcePath), [&] { stampStatements(db, recId, loadStamp); });
}

QStringList NotesStore::formatKeys(const QList<double> &recordingKeys)
{
    QStringList recIds;
    recIds.reserve(recordingKeys.size());
    for (double key : recordingKeys)
        recIds << formatKey(key);
    return recIds;
}

// One transaction for the whole load instead of one per recording, and without one table scan
// per recording (the tables have no index, and a full card lists thousands): the rows of both
// tables are read once, and each listed recording's rows are then stamped by their row ids, in
// the order that recording's own UPDATEs would have met them, recording after recording in
// load order. The file therefore ends exactly as per-recording stamping leaves it, byte for
// byte. Each recording runs inside its own savepoint: a failure rolls back that recording's
// updates, as its own transaction would have been, and the others go on. Should the
// transaction as a whole fail (begin, the reading, a savepoint, commit), it is rolled back and
// the load is stamped again recording by recording, so nothing beyond what that form loses is
// lost.
NotesStore::BatchResult NotesStore::stampRecordings(CppSQLite3DB &db, const QString &sourcePath,
                                                    const QList<double> &recordingKeys, std::int32_t loadStamp)
{
    return stampRecordingsById(db, sourcePath, formatKeys(recordingKeys), loadStamp);
}

NotesStore::BatchResult NotesStore::stampRecordingsById(CppSQLite3DB &db, const QString &sourcePath,
                                                    const QStringList &recordingKeys, std::int32_t loadStamp)
{
    const QString path = notesFilePath(sourcePath);
    if (!QFileInfo::exists(path))
        return BatchResult::NoFile;
    if (recordingKeys.isEmpty())
        return BatchResult::Done;
    const QString stamp = formatStamp(loadStamp);
    bool someFailed = false;
    const BatchResult result = runBatch(db, path, [&] {
        // Row ids of each key, in the order a scan of the table meets them. Only text keys can
        // equal the quoted key of an UPDATE.
        auto rowsByKey = [&db](const QString &table) {
            QHash<QString, QList<qint64>> rows;
            CppSQLite3Query q =
                db.execute(u"SELECT rowid, RecId FROM %1 WHERE typeof(RecId) = 'text' ORDER BY rowid"_qs.arg(table));
            for (; !q.atEnd(); q.advance())
                rows[q.fieldText(1)].append(q.fieldText(0).toLongLong());
            return rows;
        };
        const QHash<QString, QList<qint64>> memoRows = rowsByKey(memoTable());
        const QHash<QString, QList<qint64>> bookmarkRows = rowsByKey(bookmarkTable());
        for (const QString &key : recordingKeys) {
            const QList<qint64> memos = memoRows.value(key);
            const QList<qint64> bookmarks = bookmarkRows.value(key);
            if (memos.isEmpty() && bookmarks.isEmpty())
                continue; // that recording's own UPDATEs would change nothing
            db.execute(u"SAVEPOINT stamp"_qs);
            try {
                for (qint64 row : memos)
                    db.execute(u"UPDATE %1 SET ReadId = '%2' WHERE rowid = %3"_qs.arg(memoTable(), stamp).arg(row));
                for (qint64 row : bookmarks)
                    db.execute(
                        u"UPDATE %1 SET ReadId = '%2' WHERE rowid = %3"_qs.arg(bookmarkTable(), stamp).arg(row));
            } catch (const CppSQLite3Exception &) {
                someFailed = true;
                db.execute(u"ROLLBACK TO stamp"_qs);
            }
            db.execute(u"RELEASE stamp"_qs);
        }
    });
    if (result == BatchResult::NoFile)
        return result;
    if (result == BatchResult::Done)
        return someFailed ? BatchResult::Failed : BatchResult::Done;

    someFailed = false;
    for (const QString &key : recordingKeys) {
        if (stampRecording(db, sourcePath, key, loadStamp) != BatchResult::Done)
            someFailed = true;
    }
    return someFailed ? BatchResult::Failed : BatchResult::Done;
}

NotesStore::BatchResult NotesStore::purgeStale(CppSQLite3DB &db, const QString &sourcePath,
                                               std::int32_t loadStamp, const QString &folder)
{
    return runBatch(db, notesFilePath(sourcePath, folder), [&] {
        for (const QString &name : {memoTable(), bookmarkTable()})
            db.execute(u"DELETE FROM %1 WHERE ReadId != '%2'"_qs.arg(name, formatStamp(loadStamp)));
    });
}

NotesStore::BatchResult NotesStore::stampAndPurge(CppSQLite3DB &db, const QString &sourcePath,
                                                  const QList<double> &recordingKeys, std::int32_t loadStamp)
{
    return stampAndPurgeById(db, sourcePath, formatKeys(recordingKeys), loadStamp);
}

NotesStore::BatchResult NotesStore::stampAndPurgeById(CppSQLite3DB &db, const QString &sourcePath,
                                                  const QStringList &recordingKeys, std::int32_t loadStamp)
{
    if (recordingKeys.isEmpty())
        return QFileInfo::exists(notesFilePath(sourcePath)) ? BatchResult::Done : BatchResult::NoFile;
    const BatchResult stamped = stampRecordingsById(db, sourcePath, recordingKeys, loadStamp);
    if (stamped != BatchResult::Done)
        return stamped;
    return purgeStale(db, sourcePath, loadStamp);
}

} // namespace vexa
