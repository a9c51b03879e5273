// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notes/CppSQLite3DB.h"
#include "notes/CppSQLite3Exception.h"
#include "notes/NotesStore.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <functional>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace notestest {

using vexa::CppSQLite3DB;
using vexa::CppSQLite3Query;
using vexa::NotesStore;

inline QString shown(const QString &text)
{
    return text.isNull() ? u"<null>"_qs : text;
}

// Every row of both tables, "table|col|col|col", in rowid order.
inline QStringList dumpNotes(const QString &path)
{
    CppSQLite3DB db;
    db.open(path);
    QStringList rows;
    for (const char16_t *t : {NotesStore::kMemoTable, NotesStore::kBookmarkTable}) {
        const QString name = QString::fromUtf16(t);
        CppSQLite3Query q = db.execute(u"SELECT * FROM %1 ORDER BY rowid"_qs.arg(name));
        while (!q.atEnd()) {
            QStringList cols{name == u"rovena_tbl_rec_memo"_qs ? u"memo"_qs : u"bookmark"_qs};
            for (int i = 0; i < q.columnCount(); ++i)
                cols << shown(q.fieldText(i));
            rows << cols.join(u'|');
            q.advance();
        }
    }
    return rows;
}

struct MemoRow
{
    QString recId, memo, readId; // a null QString is stored as NULL
};
struct BookmarkRow
{
    QString recId, timeIndex, readId;
};

inline QString literal(const QString &text)
{
    if (text.isNull())
        return u"NULL"_qs;
    QString q = text;
    q.replace(u'\'', u"''"_qs);
    return u'\'' + q + u'\'';
}

// An "info" as the program (or the recorder's software) leaves it.
inline void writeNotesFile(const QString &path, const QList<MemoRow> &memos, const QList<BookmarkRow> &marks)
{
    CppSQLite3DB db;
    db.open(path);
    db.execute(NotesStore::createTableStatement(NotesStore::kBookmarkTable));
    db.execute(NotesStore::createTableStatement(NotesStore::kMemoTable));
    for (const MemoRow &m : memos)
        db.execute(u"INSERT INTO rovena_tbl_rec_memo VALUES ( %1, %2, %3 )"_qs.arg(literal(m.recId), literal(m.memo),
                                                                                  literal(m.readId)));
    for (const BookmarkRow &b : marks)
        db.execute(u"INSERT INTO rovena_tbl_rec_bookmark VALUES ( %1, %2, %3 )"_qs.arg(
            literal(b.recId), literal(b.timeIndex), literal(b.readId)));
}

inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Root ignores file modes; for the length of one test the thread gives up the capabilities
// that let it, so that a read-only file is read-only. Does nothing for other users.
class ScopedFileModesHonoured
{
public:
    ScopedFileModesHonoured()
    {
        if (geteuid() != 0)
            return;
        if (syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        m_active = syscall(SYS_capset, &m_header, reduced) == 0;
        m_ok = m_active;
    }
    ~ScopedFileModesHonoured()
    {
        if (m_active)
            syscall(SYS_capset, &m_header, m_saved);
    }
    bool ok() const { return m_ok || geteuid() != 0; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_active = false;
    bool m_ok = false;
};

// The default VFS with one change: every wait of a busy connection is reported first. Lets a
// test release a lock exactly when a statement has started waiting for it.
class BusyWaitWatch
{
public:
    explicit BusyWaitWatch(std::function<void()> onWait)
    {
        s_onWait = std::move(onWait);
        s_real = sqlite3_vfs_find(nullptr);
        m_vfs = *s_real;
        m_vfs.zName = "vexa-busy-watch";
        m_vfs.xSleep = [](sqlite3_vfs *, int microseconds) {
            if (s_onWait)
                s_onWait();
            return s_real->xSleep(s_real, microseconds);
        };
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~BusyWaitWatch()
    {
        sqlite3_vfs_unregister(&m_vfs);
        s_onWait = nullptr;
    }

private:
    sqlite3_vfs m_vfs{};
    static inline sqlite3_vfs *s_real = nullptr;
    static inline std::function<void()> s_onWait;
};

} // namespace notestest
