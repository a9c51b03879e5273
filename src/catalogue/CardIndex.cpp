// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndex.h"

#include "streamsource/ByteSource.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace vexa {
namespace {

// A batch is written once it holds 64 recordings or its first recording has waited 250 ms,
// whichever comes first.
constexpr size_t kBatchRecordings = 64;
constexpr qint64 kBatchMs = 250;

// One prepared statement, finalised when it goes; every value goes in bound.
class Statement
{
public:
    // A failed prepare leaves a null statement: ok() turns false and step() answers SQLITE_MISUSE,
    // so a read loop ends at once and its caller sees a failure code.
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_stmt != nullptr; }
    void bind(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because the UTF-8 buffer
        // is gone when bind() returns.
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, long long value) { sqlite3_bind_int64(m_stmt, i, value); }
    void bind(int i, double value) { sqlite3_bind_double(m_stmt, i, value); }
    void bind(int i, const QByteArray &blob)
    {
        sqlite3_bind_blob(m_stmt, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    int step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }
    // One step of a write, the statement made ready for the next.
    bool run()
    {
        // Reset and clear run even after a failed step, so the next use starts with a fresh
        // statement and with every parameter NULL.
        const bool done = step() == SQLITE_DONE;
        reset();
        return done;
    }
    void reset()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    QString text(int i) const
    {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                 sqlite3_column_bytes(m_stmt, i));
    }
    long long integer(int i) const { return sqlite3_column_int64(m_stmt, i); }
    double real(int i) const { return sqlite3_column_double(m_stmt, i); }
    QByteArray blob(int i) const
    {
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i));
    }

private:
    sqlite3_stmt *m_stmt = nullptr;
};

bool exec(sqlite3 *db, const char *sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool isDamage(int code)
{
    // Extended codes keep the primary code in their low byte. For example, SQLITE_CORRUPT_VTAB
    // (267) masks to 11, SQLITE_CORRUPT, and so counts as damage.
    code &= 0xff;
    return code == SQLITE_NOTADB || code == SQLITE_CORRUPT;
}

// SQLite's words, and the system's where a system call failed ("disk I/O error (No space left
// on device)").
QString lastError(sqlite3 *db)
{
    // A null handle is what sqlite3_open_v2 leaves when it could not even allocate a connection.
    if (!db)
        return QStringLiteral("out of memory");
    QString text = QString::fromUtf8(sqlite3_errmsg(db));
    if (const int system = sqlite3_system_errno(db); system != 0)
        text += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(system)) + u')';
    return text;
}

// A write of its own: begun at once as the writer (waiting out another program's write up to
// the busy timeout), committed whole or not at all.
class WriteTransaction
{
public:
    // BEGIN IMMEDIATE takes the write lock at the start, so a competing writer is met here and not
    // partway through the rows. The destructor rolls back whatever was not committed, so every
    // early return undoes a partial write.
    explicit WriteTransaction(sqlite3 *db) : m_db(db), m_open(exec(db, "BEGIN IMMEDIATE")) {}
    ~WriteTransaction()
    {
        if (m_open)
            exec(m_db, "ROLLBACK");
    }
    bool isOpen() const { return m_open; }
    bool commit()
    {
        // A failed COMMIT leaves m_open set, so the destructor still rolls back.
        if (!m_open || !exec(m_db, "COMMIT"))
            return false;
        m_open = false;
        return true;
    }

private:
    sqlite3 *m_db;
    bool m_open;
};

// The layout is the piece count, then for each piece its point count and, per point, latitude,
// longitude, then second and speed narrowed to 32 bits. The stream version is fixed so that
// decodeRoute reads what this wrote.
QByteArray encodeRoute(const std::vector<RoutePiece> &route)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out << quint32(route.size());
    for (const RoutePiece &piece : route) {
        out << quint32(piece.size());
        for (const RoutePoint &p : piece)
            out << p.latitude << p.longitude << qint32(p.second) << qint32(p.speed);
    }
    return bytes;
}

std::vector<RoutePiece> decodeRoute(const QByteArray &bytes)
{
    std::vector<RoutePiece> route;
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 pieces = 0;
    in >> pieces;
    // Each loop stops at the first stream error. A truncated or empty blob then yields no route at
    // all rather than part of one: an empty array already fails on the piece count.
    for (quint32 i = 0; i < pieces && in.status() == QDataStream::Ok; ++i) {
        quint32 count = 0;
        in >> count;
        RoutePiece piece;
        for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
            RoutePoint p;
            qint32 second = 0, speed = 0;
            in >> p.latitude >> p.longitude >> second >> speed;
            p.second = second;
            p.speed = speed;
            piece.push_back(p);
        }
        route.push_back(std::move(piece));
    }
    if (in.status() != QDataStream::Ok)
        route.clear();
    return route;
}

QString thresholdsText(const DriveEventThresholds &t)
{
    // Used as part of the row key. For example, thresholds 2.5, 20 and 3 give "2.5/20/3", so
    // passes with other thresholds keep rows of their own.
    return QStringLiteral("%1/%2/%3").arg(t.impact).arg(t.speedChangeKmh).arg(t.confirm);
}

QString rowKey(const QString &name, long long size, const QString &place)
{
    // For example, name "a.mp4", size 100 and place "p" give "a.mp4\n100\np".
    return name + QChar(u'\n') + QString::number(size) + QChar(u'\n') + place;
}

} // namespace

// One stored row: id links it to its events, damaged marks a recording stored as unreadable, and
// route is the encoded blob, decoded only when the row is reused.
struct StoredRow
{
    long long id = 0;
    bool damaged = false;
    int length = 0;
    QByteArray route;
};

// What the index holds of one card under one set of thresholds: rows by their key, events by row.
struct StoredRows
{
    QHash<QString, StoredRow> rows;
    QHash<long long, std::vector<DriveEvent>> events;
};

namespace {

// SQLITE_OK, or the code of the read that failed.
int readStoredRows(sqlite3 *db, const QString &card, const QString &thresholdKey, StoredRows *stored)
{
    // Cleared first, so that a failed read never leaves rows of an earlier call behind.
    stored->rows.clear();
    stored->events.clear();
    Statement rows(db, "SELECT id, name, size, place, damaged, length, route FROM recordings"
                       " WHERE card = ? AND thresholds = ?");
    rows.bind(1, card);
    rows.bind(2, thresholdKey);
    int stepped = rows.step();
    for (; stepped == SQLITE_ROW; stepped = rows.step())
        stored->rows.insert(rowKey(rows.text(1), rows.integer(2), rows.text(3)),
                            {rows.integer(0), rows.integer(4) != 0, int(rows.integer(5)), rows.blob(6)});
    // Any end other than SQLITE_DONE is a failed read, and its code is what readStored tests for
    // damage.
    if (stepped != SQLITE_DONE)
        return sqlite3_extended_errcode(db);
    Statement ev(db, "SELECT e.recording, e.second, e.kind, e.strength, e.lat, e.lon FROM events e"
                     " JOIN recordings r ON r.id = e.recording WHERE r.card = ? AND r.thresholds = ?"
                     " ORDER BY e.recording, e.second");
    ev.bind(1, card);
    ev.bind(2, thresholdKey);
    stepped = ev.step();
    for (; stepped == SQLITE_ROW; stepped = ev.step()) {
        DriveEvent e;
        e.second = int(ev.integer(1));
        // A stored kind is clamped to 0 through 2 before it becomes a DriveEventKind.
        e.kind = DriveEventKind(std::clamp<long long>(ev.integer(2), 0, 2));
        e.strength = ev.real(3);
        e.place = {ev.real(4), ev.real(5)};
        stored->events[ev.integer(0)].push_back(e);
    }
    return stepped == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(db);
}

// Writes recordings' rows in batches that stay short (a quarter of a second of reading at most),
// so that another program waits little, while a commit (and the disk's flushes that come with
// it) is paid per batch, not per recording: 1,000 one-by-one commits cost 16 s.
class BatchWriter
{
public:
    BatchWriter(sqlite3 *db, const QString &card, const QString &thresholdKey, IndexReport &report)
        : m_db(db), m_card(card), m_thresholdKey(thresholdKey), m_report(report),
          m_removeRow(db, "DELETE FROM recordings WHERE card = ? AND name = ? AND size = ? AND place = ?"
                          " AND thresholds = ?"),
          m_insert(db, "INSERT INTO recordings (card, name, size, place, thresholds, damaged, length,"
                       " min_lat, min_lon, max_lat, max_lon, route) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
          m_insertEvent(db, "INSERT INTO events (recording, second, kind, strength, lat, lon)"
                            " VALUES (?, ?, ?, ?, ?, ?)")
    {
    }

    void store(const QString &name, long long size, const QString &place, bool readable, const IndexedRecording &r)
    {
        // The age clock starts with a batch's first recording. No transaction is open while
        // recordings wait, so the time spent reading never holds the write lock.
        if (m_pending.empty())
            m_batchAge.start();
        m_pending.push_back({name, size, place, readable, r});
        if (m_pending.size() >= kBatchRecordings || m_batchAge.elapsed() >= kBatchMs)
            flush();
    }

    void flush()
    {
        if (m_pending.empty())
            return;
        // The whole batch is one transaction. The first row that fails stops the rest, and the
        // transaction's destructor rolls back the batch.
        WriteTransaction write(m_db);
        bool ok = write.isOpen();
        for (size_t k = 0; ok && k < m_pending.size(); ++k)
            ok = storeRows(m_pending[k]);
        // Every pending recording of a failed batch counts as a failed write. The batch is dropped
        // either way, so those recordings are missing from the index and are read again on the
        // next pass.
        if (!ok || !write.commit()) {
            m_report.failedWrites += int(m_pending.size());
            m_report.storeError = lastError(m_db);
        }
        m_pending.clear();
    }

private:
    struct Pending
    {
        QString name;
        long long size;
        QString place;
        bool readable;
        IndexedRecording r;
    };

    // One recording's rows, inside the transaction of its batch.
    bool storeRows(const Pending &p)
    {
        // The old row is deleted first because the UNIQUE key (card, name, size, place,
        // thresholds) would refuse a second insert. Its events go with it through ON DELETE
        // CASCADE, which prepare() switches on.
        m_removeRow.bind(1, m_card);
        m_removeRow.bind(2, p.name);
        m_removeRow.bind(3, p.size);
        m_removeRow.bind(4, p.place);
        m_removeRow.bind(5, m_thresholdKey);
        bool ok = m_removeRow.run();
        if (ok) {
            m_insert.bind(1, m_card);
            m_insert.bind(2, p.name);
            m_insert.bind(3, p.size);
            m_insert.bind(4, p.place);
            m_insert.bind(5, m_thresholdKey);
            // An unreadable recording is stored with damaged = 1, so that later passes skip it
            // unread.
            m_insert.bind(6, (long long)(p.readable ? 0 : 1));
            m_insert.bind(7, (long long)p.r.length);
            // With an empty extent, columns 8 to 11 are left unbound. The bindings cleared by the
            // previous run() make them NULL, not the last recording's values.
            if (!p.r.extent.empty) {
                m_insert.bind(8, p.r.extent.minLatitude);
                m_insert.bind(9, p.r.extent.minLongitude);
                m_insert.bind(10, p.r.extent.maxLatitude);
                m_insert.bind(11, p.r.extent.maxLongitude);
            }
            m_insert.bind(12, encodeRoute(p.r.route));
            ok = m_insert.run();
        }
        // The rowid is read whether or not the insert worked, but the event loop runs only after a
        // successful insert.
        const long long id = sqlite3_last_insert_rowid(m_db);
        for (size_t k = 0; ok && k < p.r.events.size(); ++k) {
            const DriveEvent &e = p.r.events[k];
            m_insertEvent.bind(1, id);
            m_insertEvent.bind(2, (long long)e.second);
            m_insertEvent.bind(3, (long long)e.kind);
            m_insertEvent.bind(4, e.strength);
            m_insertEvent.bind(5, e.place.latitude);
            m_insertEvent.bind(6, e.place.longitude);
            ok = m_insertEvent.run();
        }
        return ok;
    }

    sqlite3 *m_db;
    // These references must outlive the writer; update() declares the card, the key and the report
    // before it.
    const QString &m_card;
    const QString &m_thresholdKey;
    IndexReport &m_report;
    Statement m_removeRow;
    Statement m_insert;
    Statement m_insertEvent;
    std::vector<Pending> m_pending;
    QElapsedTimer m_batchAge;
};

// Recordings gone from the card leave the index, whatever thresholds found them; one that could
// not be opened this time keeps its rows.
void dropVanishedRows(sqlite3 *db, const QString &card, const QSet<QString> &names, const QSet<QString> &openedNames,
                      const QSet<QString> &openedKeys, IndexReport &report)
{
    Statement rows(db, "SELECT id, name, size, place FROM recordings WHERE card = ?");
    rows.bind(1, card);
    std::vector<long long> gone;
    while (rows.step() == SQLITE_ROW) {
        const QString name = rows.text(1);
        // A row goes when its name is no longer in the catalogue, or when its recording opened now
        // under another size or place. For example, "a.mp4" stored at 100 bytes and opened at 120
        // loses its old row. This holds under every set of thresholds, since the query does not
        // filter on them.
        if (!names.contains(name) ||
            (openedNames.contains(name) && !openedKeys.contains(rowKey(name, rows.integer(2), rows.text(3)))))
            gone.push_back(rows.integer(0));
    }
    if (gone.empty())
        return;
    WriteTransaction write(db);
    // Each recording's events are removed through ON DELETE CASCADE.
    Statement drop(db, "DELETE FROM recordings WHERE id = ?");
    bool ok = write.isOpen();
    for (size_t k = 0; ok && k < gone.size(); ++k) {
        drop.bind(1, gone[k]);
        ok = drop.run();
    }
    if (!ok || !write.commit()) {
        ++report.failedWrites;
        report.storeError = lastError(db);
    }
}

// A recording found in the index, as the pass hands it out.
IndexedRecording indexedFromStore(int record, const StoredRow &row, const StoredRows &stored)
{
    IndexedRecording r;
    r.record = record;
    r.length = row.length;
    r.route = decodeRoute(row.route);
    // The extent is computed again from the decoded route; the stored min and max columns are not
    // read back.
    r.extent = routeExtent(r.route);
    r.events = stored.events.value(row.id);
    return r;
}

} // namespace

QString defaultCardIndexPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/vexa-player/card-index.sqlite");
}

CardIndex::CardIndex(const QString &path) : m_path(path) {}

CardIndex::~CardIndex()
{
    close();
}

void CardIndex::close()
{
    // sqlite3_close accepts a null handle, so close() may run any number of times.
    sqlite3_close(m_db);
    m_db = nullptr;
}

bool CardIndex::open(QString *error)
{
    // An index already open, whether the file or the one in memory, is kept as it is.
    if (m_db)
        return true;
    // Creates the cache folder so SQLite can create the file; a folder that cannot be made shows
    // up as a failed open.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString why;
    if (openFile(&why))
        return true;
    // An unwritable cache folder costs speed, never the answer: an index in memory serves once.
    m_fileProblem = why;
    // m_fileProblem stays set, so readStored reports it as notKept and never tries to recreate the
    // index in memory.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        prepare(&why))
        return true;
    if (error)
        *error = why;
    close();
    return false;
}

bool CardIndex::openFile(QString *error)
{
    const int opened = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (opened == SQLITE_OK && prepare(error))
        return true;
    // A failed open can still leave a handle carrying the error; without one, the open's own code
    // is used.
    const int code = m_db ? sqlite3_extended_errcode(m_db) : opened;
    // The message from prepare() takes precedence; SQLite's last error is only used when prepare()
    // set none.
    if (error->isEmpty())
        *error = lastError(m_db);
    close();
    // A damaged index is only a cache: it is made anew rather than worked around on every run.
    return (isDamage(code) || m_damageFound) && recreate(error);
}

bool CardIndex::recreate(QString *error)
{
    close();
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(m_path + QLatin1String(suffix));
    if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK ||
        !prepare(error)) {
        if (error->isEmpty())
            *error = lastError(m_db);
        close();
        return false;
    }
    // Reported through IndexReport.recreated and wasRecreated().
    m_recreated = true;
    return true;
}

bool CardIndex::prepare(QString *error)
{
    // Cleared so that each call judges only the file now open.
    error->clear();
    m_damageFound = false;
    // Set before any statement, so the check and BEGIN IMMEDIATE wait out another program's write.
    sqlite3_busy_timeout(m_db, m_busyTimeoutMs);
    // The foreign-key setting is per connection, and the cascade from recordings to events depends
    // on it.
    exec(m_db, "PRAGMA foreign_keys = ON");
    {
        // A file that is no database, or whose pages are damaged, says so here.
        Statement check(m_db, "PRAGMA quick_check(1)");
        const int stepped = check.step();
        if (stepped != SQLITE_ROW) {
            *error = lastError(m_db);
            return false;
        }
        // quick_check(1) reports at most one problem and answers "ok" when it finds none.
        if (check.text(0) != u"ok") {
            *error = QStringLiteral("the index is damaged: ") + check.text(0);
            m_damageFound = true;
            return false;
        }
    }
    auto version = [this] {
        Statement v(m_db, "PRAGMA user_version");
        return v.ok() && v.step() == SQLITE_ROW ? int(v.integer(0)) : -1;
    };
    // The common case needs no write lock; a version that cannot be read (-1) leads to a new
    // layout.
    if (version() == kSchemaVersion)
        return true;
    WriteTransaction layout(m_db);
    // Another program may have laid it out while this one waited.
    if (layout.isOpen() && version() == kSchemaVersion)
        return true;
    const QByteArray setVersion = "PRAGMA user_version = " + QByteArray::number(kSchemaVersion);
    // An index of another layout is only a cache: start it afresh.
    const bool ok =
        layout.isOpen() && exec(m_db, "DROP TABLE IF EXISTS events") && exec(m_db, "DROP TABLE IF EXISTS recordings") &&
        exec(m_db, "CREATE TABLE recordings ("
                   " id INTEGER PRIMARY KEY, card TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,"
                   " place TEXT NOT NULL, thresholds TEXT NOT NULL, damaged INTEGER NOT NULL, length INTEGER NOT NULL,"
                   " min_lat REAL, min_lon REAL, max_lat REAL, max_lon REAL, route BLOB,"
                   " UNIQUE (card, name, size, place, thresholds))") &&
        exec(m_db, "CREATE TABLE events ("
                   " recording INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,"
                   " second INTEGER NOT NULL, kind INTEGER NOT NULL, strength REAL NOT NULL, lat REAL, lon REAL)") &&
        exec(m_db, "CREATE INDEX events_recording ON events(recording)") && exec(m_db, setVersion.constData()) &&
        layout.commit();
    if (!ok)
        *error = lastError(m_db);
    return ok;
}

bool CardIndex::readStored(const QString &card, const QString &thresholdKey, StoredRows *stored, IndexReport *report)
{
    int readCode = readStoredRows(m_db, card, thresholdKey, stored);
    // Damage that the first look missed: the index starts afresh, the pass goes on.
    QString damage;
    // Only the file index is recreated. If recreate fails, open() tries the file again and then
    // memory; if even that fails, the pass ends with report->error.
    if (isDamage(readCode) && m_fileProblem.isEmpty()) {
        if (recreate(&damage))
            readCode = readStoredRows(m_db, card, thresholdKey, stored);
        else if (!open(&report->error))
            return false;
    }
    // Emptied rows mean every recording is read anew this pass.
    if (readCode != SQLITE_OK) {
        // Unread, the index is no help this time; every recording is read and nothing kept.
        report->storeError = lastError(m_db);
        *stored = {};
    }
    report->notKept = m_fileProblem;
    report->recreated = m_recreated;
    return true;
}

IndexReport CardIndex::update(const QString &card, const std::vector<RecordingRecord> &records,
                              const RecordingOpener &opener, std::vector<IndexedRecording> *out,
                              const DriveEventThresholds &thresholds, const IndexProgress &progress,
                              const std::atomic_bool *cancel)
{
    IndexReport report;
    // Set before opening, so even a failed report gives the catalogue's size.
    report.recordings = int(records.size());
    if (out)
        out->clear();
    if (!m_db && !open(&report.error))
        return report;
    const QString thresholdKey = thresholdsText(thresholds);

    StoredRows stored;
    if (!readStored(card, thresholdKey, &stored, &report))
        return report;

    BatchWriter writer(m_db, card, thresholdKey, report);
    // A recording that cannot be read while the source has gone is no fault of its own.
    const auto sourceGone = [&] { return report.sourceGone = m_sourcePresent && !m_sourcePresent(); };
    QSet<QString> names;     // every recording of the catalogue
    QSet<QString> openedNames;
    QSet<QString> openedKeys; // name, size and place of those that could be opened
    // The names of the whole catalogue are taken up front, and dropVanishedRows judges against all
    // of them.
    for (const RecordingRecord &record : records)
        names.insert(record.fileName());
    for (size_t i = 0; i < records.size(); ++i) {
        if (cancel && cancel->load()) {
            report.cancelled = true;
            break;
        }
        if (progress)
            progress(int(i), int(records.size()));
        const RecordingRecord &record = records[i];
        OpenedRecording opened = opener(record);
        // A recording that cannot be opened is neither reused nor stored, and it stays out of
        // openedNames, so its rows survive dropVanishedRows.
        if (!opened.bytes) {
            if (sourceGone())
                break;
            ++report.damaged;
            continue;
        }
        const QString name = record.fileName();
        // The size comes from the opened bytes, so a file rewritten at another length misses its
        // stored key and is read again.
        const long long size = opened.bytes->size();
        const QString key = rowKey(name, size, opened.place);
        openedNames.insert(name);
        openedKeys.insert(key);
        if (const auto found = stored.rows.constFind(key); found != stored.rows.constEnd()) {
            ++report.reused;
            // A row stored as damaged counts as both reused and damaged, and it is never read
            // again or handed out.
            if (found->damaged)
                ++report.damaged;
            else if (out)
                out->push_back(indexedFromStore(int(i), *found, stored));
            continue;
        }

        IndexedRecording r;
        r.record = int(i);
        bool readFailed = false;
        std::string reason;
        const bool readable = readIndexedRecording(opened, thresholds, &r, &report.bytesRead, &readFailed, &reason);
        // readFailed marks a failed read of the source, not an unreadable recording. Unlike the
        // unreadable case below, nothing is stored, so the recording is tried again next time.
        if (readFailed) {
            // Not the recording's fault: nothing is kept of it, so that it is read again next time.
            if (sourceGone())
                break;
            ++report.damaged;
            continue;
        }
        ++report.indexed;
        if (!readable)
            ++report.damaged;
        // For an unreadable recording an empty result is stored, so its row records only the
        // damage.
        writer.store(name, size, opened.place, readable, readable ? r : IndexedRecording{});
        if (readable && out)
            out->push_back(std::move(r));
    }
    // The last partial batch is written even after a cancel or a lost source, so recordings read
    // so far are kept.
    writer.flush();
    // A stopped pass has not looked at all.
    if (!report.cancelled && !report.sourceGone) {
        dropVanishedRows(m_db, card, names, openedNames, openedKeys, report);
        if (progress)
            progress(int(records.size()), int(records.size()));
    }
    return report;
}

} // namespace vexa
