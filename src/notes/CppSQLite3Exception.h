// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vexa {

// The one failure report of the database layer: an SQLite result code (or the layer's own
// 1000) and a text "NAME[code]: message". Thrown by value, caught by reference.
class CppSQLite3Exception
{
public:
    static constexpr int kLayerError = 1000;

    CppSQLite3Exception(int code, const QString &message);
    // message may be null (no text from SQLite); it then reads as empty.
    CppSQLite3Exception(int code, const char16_t *message);
    CppSQLite3Exception(const CppSQLite3Exception &other) = default;
    CppSQLite3Exception &operator=(const CppSQLite3Exception &other) = default;
    virtual ~CppSQLite3Exception();

    int code() const { return m_code; }
    const QString &text() const { return m_text; }

    // SQLite's own name of a result code (an extended code by its primary one); a code SQLite
    // does not have is "UNKNOWN_ERROR".
    static QString codeName(int code);

private:
    int m_code;
    QString m_text;
};

} // namespace vexa
