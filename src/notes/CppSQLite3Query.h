// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace vexa {

// Forward-only cursor over the rows of one executed statement. A statement has exactly
// one owner: assigning a cursor moves the statement over and leaves the source empty.
class CppSQLite3Query
{
public:
    CppSQLite3Query();
    CppSQLite3Query(CppSQLite3Query &&other) noexcept;
    // Releases this cursor's own statement (errors dropped), then takes over the other's.
    CppSQLite3Query &operator=(CppSQLite3Query &&other) noexcept;
    CppSQLite3Query(const CppSQLite3Query &) = delete;
    CppSQLite3Query &operator=(const CppSQLite3Query &) = delete;
    virtual ~CppSQLite3Query();

    bool atEnd() const;
    int columnCount() const;
    // Text of a column of the current row; a null QString for an SQL NULL.
    QString fieldText(int index) const;
    void advance();
    // Finalizes an owned statement; throws when SQLite reports an error for it.
    void release();

private:
    friend class CppSQLite3DB;
    CppSQLite3Query(sqlite3 *db, sqlite3_stmt *statement, bool atEnd);
    void checkStatement() const;

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    bool m_atEnd = true;
    int m_columnCount = 0;
    bool m_ownsStatement = false;
};

} // namespace vexa
