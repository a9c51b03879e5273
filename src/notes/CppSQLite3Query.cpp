// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/CppSQLite3Query.h"

#include "notes/CppSQLite3Exception.h"

#include <sqlite3.h>

namespace vexa {

// An empty cursor has no statement, so every accessor throws the layer error until a real cursor
// is moved in.
CppSQLite3Query::CppSQLite3Query() = default;

// Only the friend CppSQLite3DB builds owning cursors, from a statement already stepped once: atEnd
// true means no row, otherwise the first row is current. The column count is read once here.
CppSQLite3Query::CppSQLite3Query(sqlite3 *db, sqlite3_stmt *statement, bool atEnd)
    : m_db(db), m_statement(statement), m_atEnd(atEnd), m_columnCount(sqlite3_column_count(statement)),
      m_ownsStatement(true)
{
}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query &&other) noexcept
    : m_db(other.m_db), m_statement(other.m_statement), m_atEnd(other.m_atEnd),
      m_columnCount(other.m_columnCount), m_ownsStatement(other.m_ownsStatement)
{
    // Only the source's statement pointer is cleared. That is enough, because checkStatement
    // blocks its accessors and release() skips a null statement.
    other.m_statement = nullptr;
}

CppSQLite3Query &CppSQLite3Query::operator=(CppSQLite3Query &&other) noexcept
{
    if (this == &other)
        return *this;
    // Finalize errors for the old statement are swallowed because this operator is noexcept, and a
    // throw escaping it would terminate the program.
    try {
        release();
    } catch (const CppSQLite3Exception &) {
    }
    m_db = other.m_db;
    m_statement = other.m_statement;
    m_atEnd = other.m_atEnd;
    m_columnCount = other.m_columnCount;
    m_ownsStatement = other.m_ownsStatement;
    other.m_statement = nullptr;
    return *this;
}

CppSQLite3Query::~CppSQLite3Query()
{
    try {
        // Errors are dropped here as well, since an exception leaving a destructor would terminate
        // the program.
        release();
    } catch (const CppSQLite3Exception &) {
    }
}

void CppSQLite3Query::checkStatement() const
{
    if (!m_statement)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Null Virtual Machine pointer"_qs);
}

bool CppSQLite3Query::atEnd() const
{
    checkStatement();
    return m_atEnd;
}

int CppSQLite3Query::columnCount() const
{
    checkStatement();
    return m_columnCount;
}

QString CppSQLite3Query::fieldText(int index) const
{
    checkStatement();
    // Valid indices run from 0 to m_columnCount - 1. With 3 columns, index 3 or -1 throws.
    if (index < 0 || index > m_columnCount - 1)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, u"Invalid field index requested"_qs);
    const void *text = sqlite3_column_text16(m_statement, index);
    // An SQL NULL gives a null pointer and so a null QString, which callers can tell apart from
    // empty text.
    if (!text)
        return QString();
    const int bytes = sqlite3_column_bytes16(m_statement, index);
    // The byte count halved gives UTF-16 units; for example, 10 bytes give 5 characters.
    return QString::fromUtf16(static_cast<const char16_t *>(text), bytes / 2);
}

void CppSQLite3Query::advance()
{
    checkStatement();
    // Stepping a finished statement would run it again from the start (an INSERT twice).
    if (m_atEnd)
        return;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
    } else if (rc != SQLITE_ROW) {
        // After a failed step the statement is finalized and dropped, so later calls throw the
        // layer error. Finalize returns the failed step's error code for the exception.
        const int finalized = sqlite3_finalize(m_statement);
        m_statement = nullptr;
        throw CppSQLite3Exception(finalized, static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
    }
}

void CppSQLite3Query::release()
{
    // A non-owning or already released cursor does nothing, so calling release again is harmless.
    if (!m_statement || !m_ownsStatement)
        return;
    const int rc = sqlite3_finalize(m_statement);
    // The pointer is cleared before any throw, so the destructor never finalizes the same
    // statement twice.
    m_statement = nullptr;
    if (rc != SQLITE_OK)
        throw CppSQLite3Exception(rc, static_cast<const char16_t *>(sqlite3_errmsg16(m_db)));
}

} // namespace vexa
