// SPDX-License-Identifier: GPL-3.0-or-later
#include "Commands.h"

#include "notes/CppSQLite3DB.h"
#include "notes/CppSQLite3Exception.h"
#include "notes/NotesStore.h"

#include <QFileInfo>
#include <QTextStream>

using namespace vexa;

namespace {

// Tab-separated fields; a NULL prints as \N, and tabs, line breaks and backslashes in texts
// are escaped so that one row stays one line.
QString field(const QString &text)
{
    // A null text prints as \N, but an empty text prints as nothing, so the two stay distinct in
    // the output.
    if (text.isNull())
        return u"\\N"_qs;
    // Each character is handled on its own and a backslash is doubled, so a literal backslash-t in
    // the data (giving "\\t") cannot be confused with an escaped tab (giving "\t"). For example,
    // "a<TAB>b\c" prints as "a\tb\\c".
    QString out;
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'\\': out += u"\\\\"_qs; break;
        case u'\t': out += u"\\t"_qs; break;
        case u'\n': out += u"\\n"_qs; break;
        case u'\r': out += u"\\r"_qs; break;
        default: out += c;
        }
    }
    return out;
}

bool printTable(CppSQLite3DB &db, const char16_t *table, const QString &label, QTextStream &out,
                QTextStream &err)
{
    try {
        // The columns come out in the table's own declared order, because the query selects every
        // column.
        CppSQLite3Query q = db.execute(u"SELECT*from %1"_qs.arg(QString::fromUtf16(table)));
        while (!q.atEnd()) {
            out << label;
            for (int i = 0; i < q.columnCount(); ++i)
                out << u'\t' << field(q.fieldText(i));
            out << u'\n';
            q.advance();
        }
        return true;
    } catch (const CppSQLite3Exception &e) {
        err << "vexa-tool notes: " << QString::fromUtf16(table) << ": " << e.text() << "\n";
        return false;
    }
}

} // namespace

int runNotesCommand(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    // Exactly one argument, the source folder, is accepted. Anything else is a usage error with
    // exit code 2.
    if (args.size() != 1) {
        err << "usage: vexa-tool notes SOURCE\n"
               "  prints every row of SOURCE's \"info\" without changing it:\n"
               "  memo<TAB>RecId<TAB>RecMemo<TAB>ReadId\n"
               "  bookmark<TAB>RecId<TAB>TimeIndex<TAB>ReadId   (NULL prints as \\N)\n";
        return 2;
    }
    QString source = args.first();
    if (!source.endsWith(u'/'))
        source += u'/';
    const QString path = NotesStore::notesFilePath(source);
    // The path is checked before it is opened, so a missing notes file is reported as missing
    // rather than handed to SQLite.
    if (!QFileInfo(path).isFile()) {
        err << "vexa-tool notes: no notes file " << path << "\n";
        return 1;
    }
    CppSQLite3DB db;
    bool ok = true;
    try {
        db.open(path);
        // With query_only set, SQLite refuses any write on this connection, so printing cannot
        // change the file.
        db.execute(u"PRAGMA query_only = 1"_qs);
    } catch (const CppSQLite3Exception &e) {
        err << "vexa-tool notes: " << path << ": " << e.text() << "\n";
        return 1;
    }
    // printTable comes before "&& ok" so it always runs. Written the other way round, a failure on
    // the memo table would skip the bookmark table.
    ok = printTable(db, NotesStore::kMemoTable, u"memo"_qs, out, err) && ok;
    ok = printTable(db, NotesStore::kBookmarkTable, u"bookmark"_qs, out, err) && ok;
    // The exit code is 1 when either table failed to print, even if the other one printed rows.
    return ok ? 0 : 1;
}
