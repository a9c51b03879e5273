// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notes/CppSQLite3Query.h"

#include <QString>
#include <QStringList>

struct sqlite3;
struct sqlite3_stmt;

namespace vexa {

// One connection to an SQLite file, through SQLite's UTF-16 calls only. Every statement
// runs through execute(); every failure is a thrown CppSQLite3Exception.
class CppSQLite3DB
{
public:
    static constexpr int kDefaultBusyTimeoutMs = 60000;

    CppSQLite3DB();
    CppSQLite3DB(const CppSQLite3DB &) = delete;
    CppSQLite3DB &operator=(const CppSQLite3DB &) = delete;
    virtual ~CppSQLite3DB();

    // Opens (and creates when missing) the file. A connection still held is closed first.
    void open(const QString &path);
    void close();
    bool isOpen() const { return m_db != nullptr; }

    // Runs one statement and returns a cursor on its first row, or at end.
    CppSQLite3Query execute(const QString &statement);
    // Same, with the texts bound to the statement's parameters ?1, ?2, ... in order.
    CppSQLite3Query execute(const QString &statement, const QStringList &parameters);

    // Milliseconds a statement waits for another connection's lock; applied at open and at once.
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const { return m_busyTimeoutMs; }

private:
    [[noreturn]] void throwError(int code) const;

    sqlite3 *m_db = nullptr;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};

} // namespace vexa
