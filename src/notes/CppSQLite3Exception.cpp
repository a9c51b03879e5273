// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/CppSQLite3Exception.h"

namespace vexa {

// The text is built once, here. For example, code 5 with message "x" reads "SQLITE_BUSY[5]: x".
CppSQLite3Exception::CppSQLite3Exception(int code, const QString &message)
    : m_code(code), m_text(codeName(code) + u'[' + QString::number(code) + u"]: "_qs + message)
{
}

// A null message becomes a null QString, so the text ends at ": " with nothing after it.
CppSQLite3Exception::CppSQLite3Exception(int code, const char16_t *message)
    : CppSQLite3Exception(code, message ? QString::fromUtf16(message) : QString())
{
}

CppSQLite3Exception::~CppSQLite3Exception() = default;

QString CppSQLite3Exception::codeName(int code)
{
    // Primary codes 0 to 28, 100 and 101 map directly, and kLayerError gets the layer's own name
    // before the default branch is reached.
    switch (code) {
    case 0: return u"SQLITE_OK"_qs;
    case 1: return u"SQLITE_ERROR"_qs;
    case 2: return u"SQLITE_INTERNAL"_qs;
    case 3: return u"SQLITE_PERM"_qs;
    case 4: return u"SQLITE_ABORT"_qs;
    case 5: return u"SQLITE_BUSY"_qs;
    case 6: return u"SQLITE_LOCKED"_qs;
    case 7: return u"SQLITE_NOMEM"_qs;
    case 8: return u"SQLITE_READONLY"_qs;
    case 9: return u"SQLITE_INTERRUPT"_qs;
    case 10: return u"SQLITE_IOERR"_qs;
    case 11: return u"SQLITE_CORRUPT"_qs;
    case 12: return u"SQLITE_NOTFOUND"_qs;
    case 13: return u"SQLITE_FULL"_qs;
    case 14: return u"SQLITE_CANTOPEN"_qs;
    case 15: return u"SQLITE_PROTOCOL"_qs;
    case 16: return u"SQLITE_EMPTY"_qs;
    case 17: return u"SQLITE_SCHEMA"_qs;
    case 18: return u"SQLITE_TOOBIG"_qs;
    case 19: return u"SQLITE_CONSTRAINT"_qs;
    case 20: return u"SQLITE_MISMATCH"_qs;
    case 21: return u"SQLITE_MISUSE"_qs;
    case 22: return u"SQLITE_NOLFS"_qs;
    case 23: return u"SQLITE_AUTH"_qs;
    case 24: return u"SQLITE_FORMAT"_qs;
    case 25: return u"SQLITE_RANGE"_qs;
    case 26: return u"SQLITE_NOTADB"_qs;
    case 27: return u"SQLITE_NOTICE"_qs;
    case 28: return u"SQLITE_WARNING"_qs;
    case 100: return u"SQLITE_ROW"_qs;
    case 101: return u"SQLITE_DONE"_qs;
    case kLayerError: return u"CPPSQLITE_ERROR"_qs;
    default:
        // An extended code carries its primary code in the low byte (266 is an SQLITE_IOERR).
        if (code > 255 && code < kLayerError && (code & 0xff) <= 28)
            return codeName(code & 0xff);
        // This is reached for negative codes, 29 to 99, 102 to 255, any code from 1001 up, and a
        // code from 256 to 999 whose low byte exceeds 28 (285, low byte 29).
        return u"UNKNOWN_ERROR"_qs;
    }
}

} // namespace vexa
