// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notes/CppSQLite3DB.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vexa {

// The memos and bookmarks of the recordings of one source, kept in the file "info" in the
// source's root so that they travel with the card. The file is shared with the recorder's
// software on its original platform: tables, column order, text formats and the pruning by
// load stamp are fixed.
//
// A source path always ends with "/"; the file is source path + "/info" (the doubled
// separator is harmless and matches the original program's path building).
class NotesStore
{
public:
    static constexpr char16_t kBookmarkTable[] = u"rovena_tbl_rec_bookmark";
    static constexpr char16_t kMemoTable[] = u"rovena_tbl_rec_memo";
    // Entries of the flags when the recording has no length: percentages of it.
    static constexpr int kPercentFlags = 100;

    NotesStore();
    ~NotesStore();
    NotesStore(const NotesStore &) = delete;
    NotesStore &operator=(const NotesStore &) = delete;

    // Opens the notes connection on the source's file (created when missing), reads the
    // recording's memo (creating its row) and builds the bookmark flags. Returns the memo to
    // show: empty when it cannot be read. Never throws; the connection stays open.
    QString loadNotes(const QString &sourcePath, double recordingKey, int lengthSeconds);
    // The same for a recording known by another text (other recorders' footage: its name, in a
    // file of the program's own); the text is bound, never part of a statement.
    QString loadNotes(const QString &sourcePath, const QString &recId, int lengthSeconds);
    // Rows of the current recording; false (and nothing changed) when the statement failed.
    bool addBookmark(int second);
    bool removeBookmark(int second);
    bool saveMemo(const QString &text);
    // Why the last memo could not be saved, in SQLite's words ("database or disk is full").
    const QString &lastError() const { return m_lastError; }
    void closeNotes();

    const QString &memoText() const { return m_memo; }
    // One byte per second (or per percent), 1 where a bookmark is set; null while absent.
    const std::vector<std::uint8_t> *bookmarkFlags() const;
    bool isBookmarked(int second) const;

    // For tests: a shorter wait for another connection's lock than the 60 s default.
    void setBusyTimeout(int milliseconds) { m_db.setBusyTimeout(milliseconds); }

    // ---- Catalogue side: run on the catalogue's own connection, opened and closed here
    // around each batch. None of them creates the file.
    enum class BatchResult {
        NoFile, // no "info" at the source: nothing to do
        Done,   // every statement of the batch committed
        Failed, // the batch (or part of it, see stampRecordings) was rolled back
    };

    // "info" of a source, or of a folder under it (folder as the catalogue holds it).
    static QString notesFilePath(const QString &sourcePath, const QString &folder = QString());
    // Writes the load stamp into the memo and bookmark rows of one recording.
    static BatchResult stampRecording(CppSQLite3DB &db, const QString &sourcePath, double recordingKey,
                                      std::int32_t loadStamp);
    static BatchResult stampRecording(CppSQLite3DB &db, const QString &sourcePath, const QString &recId,
                                      std::int32_t loadStamp);
    // Same for every recording of a load in one transaction; the file ends as one
    // stampRecording per key would leave it, and a failure loses no more stamps than those
    // calls would have lost. Failed when any recording could not be stamped.
    static BatchResult stampRecordings(CppSQLite3DB &db, const QString &sourcePath,
                                       const QList<double> &recordingKeys, std::int32_t loadStamp);
    static BatchResult stampRecordingsById(CppSQLite3DB &db, const QString &sourcePath, const QStringList &recIds,
                                       std::int32_t loadStamp);
    // Deletes every row whose stamp is not this load's (rows never stamped, NULL, stay).
    static BatchResult purgeStale(CppSQLite3DB &db, const QString &sourcePath, std::int32_t loadStamp,
                                  const QString &folder = QString());
    // The notes side of one catalogue load: nothing when the load found no recording;
    // otherwise stamp them all and purge, but only when every stamp was written, so that a
    // listed recording whose stamp failed keeps its notes.
    static BatchResult stampAndPurge(CppSQLite3DB &db, const QString &sourcePath,
                                     const QList<double> &recordingKeys, std::int32_t loadStamp);
    static BatchResult stampAndPurgeById(CppSQLite3DB &db, const QString &sourcePath, const QStringList &recIds,
                                     std::int32_t loadStamp);

    // Statement texts, exactly as the file's other users write them.
    static QString createTableStatement(const char16_t *table);
    static QString formatKey(double recordingKey);      // "%012.0f"
    static QStringList formatKeys(const QList<double> &recordingKeys);
    static QString formatTimeIndex(int second);         // "%03d"
    static QString formatStamp(std::int32_t loadStamp); // "%d"
    // Integer of a stored TimeIndex: optional blanks and sign, then digits; else 0.
    static int timeIndexValue(const QString &text);

private:
    void recover(int code);
    bool replaceNotADatabase();
    void readBookmarks(int lengthSeconds);

    CppSQLite3DB m_db;
    QString m_path;
    QString m_recId;
    QString m_memo;
    QString m_lastError;
    std::optional<std::vector<std::uint8_t>> m_flags;
};

} // namespace vexa
