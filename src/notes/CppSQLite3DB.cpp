// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/CppSQLite3DB.h"

#include "notes/CppSQLite3Exception.h"

#include <sqlite3.h>

namespace vexa {

CppSQLite3DB::CppSQLite3DB() = default;

CppSQLite3DB::~CppSQLite3DB()
{
    try {
        close();
    } catch (const CppSQLite3Exception &) {
        // Statements still alive keep the handle busy; let SQLite free it after them.
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

void CppSQLite3DB::throwError(int code) const
{
    throw CppSQLite3Exception(code, static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
}

void CppSQLite3DB::open(const QString &path)
{
    close();
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open16(path.utf16(), &db);
    if (rc != SQLITE_OK) {
        // A failed open still hands back a handle for the message; it is of no further use.
        const CppSQLite3Exception error(rc, static_cast<const char16_t *>(sqlite3_errmsg16(db)));
        sqlite3_close(db);
        throw error;
    }
    m_db = db;
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

void CppSQLite3DB::close()
{
    if (!m_db)
        return;
    const int rc = sqlite3_close(m_db);
    if (rc != SQLITE_OK)
        throwError(rc);
    m_db = nullptr;
}

void CppSQLite3DB::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
}

CppSQLite3Query CppSQLite3DB::execute(const QString &statement)
{
    return execute(statement, {});
}

CppSQLite3Query CppSQLite3DB::execute(const QString &statement, const QStringList &parameters)
{
    if (!m_db)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Database not open"_qs);
    for (;;) {
        sqlite3_stmt *stmt = nullptr;
        int rc = sqlite3_prepare16(m_db, statement.utf16(), -1, &stmt, nullptr);
        if (rc != SQLITE_OK)
            throwError(rc);
        if (!stmt) // only blanks or comments: nothing to run
            return CppSQLite3Query();
        for (int i = 0; i < parameters.size(); ++i) {
            const QString &value = parameters.at(i);
            rc = sqlite3_bind_text16(stmt, i + 1, value.utf16(), int(value.size() * 2), SQLITE_TRANSIENT);
            if (rc != SQLITE_OK) {
                const CppSQLite3Exception error(rc, static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
                sqlite3_finalize(stmt);
                throw error;
            }
        }
        const int stepped = sqlite3_step(stmt);
        if (stepped == SQLITE_DONE || stepped == SQLITE_ROW)
            return CppSQLite3Query(m_db, stmt, stepped == SQLITE_DONE);
        rc = sqlite3_finalize(stmt);
        // The compiled form went stale (another connection changed the schema): compile again.
        if (rc != SQLITE_SCHEMA)
            throwError(rc != SQLITE_OK ? rc : stepped);
    }
}

} // namespace vexa
