// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndex.h"

#include "streamsource/ByteSource.h"
#include "streamsource/RecordingReader.h"
#include "streamsource/VexaByteSource.h"
#include "vexa/CardVolume.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

namespace vexa {
namespace {

constexpr int kSchemaVersion = 1;
constexpr long long kNanosPerSecond = 1000000000LL;

// Counts what a recording costs to index.
class CountingByteSource final : public rec::ByteSource
{
public:
    CountingByteSource(std::shared_ptr<rec::ByteSource> inner, long long *counter)
        : m_inner(std::move(inner)), m_counter(counter)
    {
    }
    int64_t size() const override { return m_inner->size(); }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override
    {
        const int64_t n = m_inner->readAt(offset, buffer, length);
        if (n > 0)
            *m_counter += n;
        return n;
    }

private:
    std::shared_ptr<rec::ByteSource> m_inner;
    long long *m_counter;
};

// One prepared statement, finalised when it goes; every value goes in bound.
class Statement
{
public:
    Statement(sqlite3 *db, const char *sql)
    {
        if (sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            m_stmt = nullptr;
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    bool ok() const { return m_stmt != nullptr; }
    sqlite3_stmt *get() const { return m_stmt; }
    void bind(int i, const QString &text)
    {
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(m_stmt, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    }
    void bind(int i, long long value) { sqlite3_bind_int64(m_stmt, i, value); }
    void bind(int i, double value) { sqlite3_bind_double(m_stmt, i, value); }
    void bind(int i, const QByteArray &blob)
    {
        sqlite3_bind_blob(m_stmt, i, blob.constData(), int(blob.size()), SQLITE_TRANSIENT);
    }
    int step() { return sqlite3_step(m_stmt); }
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
    return QStringLiteral("%1/%2/%3").arg(t.impact).arg(t.speedChangeKmh).arg(t.confirm);
}

struct StoredRow
{
    long long id = 0;
    bool damaged = false;
    QString thresholds;
    int length = 0;
    QByteArray route;
};

QString rowKey(const QString &name, long long size, const QString &place)
{
    return name + QChar(u'\n') + QString::number(size) + QChar(u'\n') + place;
}

} // namespace

bool readDriveTelemetry(const std::shared_ptr<rec::ByteSource> &source, DriveTelemetry *telemetry, std::string *error)
{
    rec::RecordingInfo info;
    if (!readRecordingInfo(*source, info, error))
        return false;
    const int length = int(info.durationNs / uint64_t(kNanosPerSecond));
    DriveTelemetryBuilder builder(length);
    rec::TelemetryReader reader(source, info);
    rec::TelemetryPacket packet;
    std::vector<unsigned char> buffer;
    while (reader.next(packet)) {
        // The per-second parser reads text up to a terminator, as the player's buffer has one.
        buffer.assign(packet.data.begin(), packet.data.end());
        buffer.push_back(0);
        builder.addPacket(buffer.data(), int(packet.data.size()), packet.timeMs);
    }
    *telemetry = builder.finish();
    return true;
}

QString defaultCardIndexPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/vexa-player/card-index.sqlite");
}

QString cardIdentity(const SourceChoice &source)
{
    if (source.mode == SourceMode::Vexa) {
        int fd = -1;
        if (source.grantedDisk.isValid())
            fd = ::dup(source.grantedDisk.fd());
        else
            fd = ::open(source.physicalDrivePath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            card::Volume volume;
            std::string why;
            const bool ok = card::readVolume(fd, &volume, &why, false) == card::VolumeStatus::Ok;
            ::close(fd);
            if (ok)
                return QStringLiteral("vexa:%1").arg(volume.superblock.serial, 16, 16, QLatin1Char('0'));
        }
        return QStringLiteral("vexa-path:") + QFileInfo(source.physicalDrivePath).absoluteFilePath();
    }
    return QStringLiteral("folder:") + QDir(source.sourcePath).absolutePath();
}

RecordingOpener sourceOpener(const SourceChoice &source, void *deviceHandle)
{
    const QString sourcePath = source.sourcePath;
    return [sourcePath, deviceHandle](const RecordingRecord &record) -> OpenedRecording {
        std::string why;
        OpenedRecording opened;
        if (recordingPlace(record) == RecordingPlace::Card) {
            if (deviceHandle)
                opened.bytes = rec::VexaByteSource::open(deviceHandle, record.fileId, &why);
            opened.place = QStringLiteral("card:%1").arg(record.fileId);
        } else {
            const QString path = pcFilePath(record, sourcePath);
            opened.bytes = rec::FileByteSource::open(path.toStdString(), &why);
            opened.place = QStringLiteral("pc:%1@%2")
                               .arg(record.folder)
                               .arg(QFileInfo(path).lastModified().toMSecsSinceEpoch());
        }
        return opened;
    };
}

CardIndex::CardIndex(const QString &path) : m_path(path) {}

CardIndex::~CardIndex()
{
    sqlite3_close(m_db);
}

bool CardIndex::open(QString *error)
{
    if (m_db)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString why;
    if (sqlite3_open_v2(m_path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK &&
        createTables(&why))
        return true;
    if (why.isEmpty())
        why = QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : "out of memory");
    sqlite3_close(m_db);
    m_db = nullptr;
    // An unwritable cache folder costs speed, never the answer: an index in memory serves once.
    m_fileProblem = why;
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
        createTables(&why))
        return true;
    if (error)
        *error = why;
    sqlite3_close(m_db);
    m_db = nullptr;
    return false;
}

bool CardIndex::createTables(QString *error)
{
    sqlite3_busy_timeout(m_db, 2000);
    exec(m_db, "PRAGMA foreign_keys = ON");
    int version = 0;
    {
        Statement v(m_db, "PRAGMA user_version");
        if (v.ok() && v.step() == SQLITE_ROW)
            version = int(v.integer(0));
    }
    // An index of another layout is only a cache: start it afresh.
    if (version != kSchemaVersion) {
        exec(m_db, "DROP TABLE IF EXISTS events");
        exec(m_db, "DROP TABLE IF EXISTS recordings");
    }
    const bool ok =
        exec(m_db, "CREATE TABLE IF NOT EXISTS recordings ("
                   " id INTEGER PRIMARY KEY, card TEXT NOT NULL, name TEXT NOT NULL, size INTEGER NOT NULL,"
                   " place TEXT NOT NULL, damaged INTEGER NOT NULL, thresholds TEXT NOT NULL, length INTEGER NOT NULL,"
                   " min_lat REAL, min_lon REAL, max_lat REAL, max_lon REAL, route BLOB,"
                   " UNIQUE (card, name, size, place))") &&
        exec(m_db, "CREATE TABLE IF NOT EXISTS events ("
                   " recording INTEGER NOT NULL REFERENCES recordings(id) ON DELETE CASCADE,"
                   " second INTEGER NOT NULL, kind INTEGER NOT NULL, strength REAL NOT NULL, lat REAL, lon REAL)") &&
        exec(m_db, "CREATE INDEX IF NOT EXISTS events_recording ON events(recording)") &&
        exec(m_db, "PRAGMA user_version = 1");
    if (!ok && error)
        *error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return ok;
}

IndexReport CardIndex::update(const QString &card, const std::vector<RecordingRecord> &records,
                              const RecordingOpener &opener, std::vector<IndexedRecording> *out,
                              const DriveEventThresholds &thresholds, const IndexProgress &progress,
                              const std::atomic_bool *cancel)
{
    IndexReport report;
    report.recordings = int(records.size());
    if (out)
        out->clear();
    if (!m_db && !open(&report.error))
        return report;
    report.notKept = m_fileProblem;

    QHash<QString, StoredRow> stored;
    {
        Statement rows(m_db, "SELECT id, name, size, place, damaged, thresholds, length, route FROM recordings"
                             " WHERE card = ?");
        if (!rows.ok()) {
            report.error = QString::fromUtf8(sqlite3_errmsg(m_db));
            return report;
        }
        rows.bind(1, card);
        while (rows.step() == SQLITE_ROW) {
            stored.insert(rowKey(rows.text(1), rows.integer(2), rows.text(3)),
                          {rows.integer(0), rows.integer(4) != 0, rows.text(5), int(rows.integer(6)), rows.blob(7)});
        }
    }
    QHash<long long, std::vector<DriveEvent>> storedEvents;
    {
        Statement ev(m_db, "SELECT e.recording, e.second, e.kind, e.strength, e.lat, e.lon FROM events e"
                           " JOIN recordings r ON r.id = e.recording WHERE r.card = ? ORDER BY e.recording, e.second");
        ev.bind(1, card);
        while (ev.ok() && ev.step() == SQLITE_ROW) {
            DriveEvent e;
            e.second = int(ev.integer(1));
            e.kind = DriveEventKind(std::clamp<long long>(ev.integer(2), 0, 2));
            e.strength = ev.real(3);
            e.place = {ev.real(4), ev.real(5)};
            storedEvents[ev.integer(0)].push_back(e);
        }
    }

    exec(m_db, "BEGIN");
    Statement insert(m_db, "INSERT OR REPLACE INTO recordings (card, name, size, place, damaged, thresholds, length,"
                           " min_lat, min_lon, max_lat, max_lon, route) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    Statement insertEvent(m_db, "INSERT INTO events (recording, second, kind, strength, lat, lon)"
                                " VALUES (?, ?, ?, ?, ?, ?)");
    const QString thresholdKey = thresholdsText(thresholds);
    QSet<long long> seen;
    for (size_t i = 0; i < records.size(); ++i) {
        if (cancel && cancel->load()) {
            report.cancelled = true;
            break;
        }
        if (progress)
            progress(int(i), int(records.size()));
        const RecordingRecord &record = records[i];
        OpenedRecording opened = opener(record);
        if (!opened.bytes) {
            ++report.damaged;
            continue;
        }
        const QString name = record.fileName();
        const long long size = opened.bytes->size();
        const auto found = stored.constFind(rowKey(name, size, opened.place));
        if (found != stored.constEnd() && found->thresholds == thresholdKey) {
            seen.insert(found->id);
            ++report.reused;
            if (found->damaged) {
                ++report.damaged;
                continue;
            }
            if (out) {
                IndexedRecording r;
                r.record = int(i);
                r.length = found->length;
                r.route = decodeRoute(found->route);
                r.extent = routeExtent(r.route);
                r.events = storedEvents.value(found->id);
                out->push_back(std::move(r));
            }
            continue;
        }

        ++report.indexed;
        DriveTelemetry telemetry;
        std::string why;
        const bool readable = readDriveTelemetry(
            std::make_shared<CountingByteSource>(opened.bytes, &report.bytesRead), &telemetry, &why);
        IndexedRecording r;
        r.record = int(i);
        if (readable) {
            r.length = std::max(telemetry.perSecond.length, 0);
            r.route = simplifyRoute(telemetry.perSecond);
            r.extent = routeExtent(r.route);
            r.events = findDriveEvents(telemetry, record.kindClass == KindEvent, thresholds);
        } else {
            ++report.damaged;
        }
        insert.bind(1, card);
        insert.bind(2, name);
        insert.bind(3, size);
        insert.bind(4, opened.place);
        insert.bind(5, (long long)(readable ? 0 : 1));
        insert.bind(6, thresholdKey);
        insert.bind(7, (long long)r.length);
        if (!r.extent.empty) {
            insert.bind(8, r.extent.minLatitude);
            insert.bind(9, r.extent.minLongitude);
            insert.bind(10, r.extent.maxLatitude);
            insert.bind(11, r.extent.maxLongitude);
        }
        insert.bind(12, encodeRoute(r.route));
        const bool stepped = insert.ok() && insert.step() == SQLITE_DONE;
        insert.reset();
        if (stepped) {
            const long long id = sqlite3_last_insert_rowid(m_db);
            seen.insert(id);
            for (const DriveEvent &e : r.events) {
                insertEvent.bind(1, id);
                insertEvent.bind(2, (long long)e.second);
                insertEvent.bind(3, (long long)e.kind);
                insertEvent.bind(4, e.strength);
                insertEvent.bind(5, e.place.latitude);
                insertEvent.bind(6, e.place.longitude);
                insertEvent.step();
                insertEvent.reset();
            }
        }
        if (readable && out)
            out->push_back(std::move(r));
    }
    // Recordings gone from the card leave the index; a cancelled pass has not looked at all.
    if (!report.cancelled) {
        Statement ids(m_db, "SELECT id FROM recordings WHERE card = ?");
        ids.bind(1, card);
        std::vector<long long> gone;
        while (ids.ok() && ids.step() == SQLITE_ROW) {
            if (!seen.contains(ids.integer(0)))
                gone.push_back(ids.integer(0));
        }
        Statement drop(m_db, "DELETE FROM recordings WHERE id = ?");
        for (const long long id : gone) {
            drop.bind(1, id);
            drop.step();
            drop.reset();
        }
    }
    if (!exec(m_db, "COMMIT")) {
        report.error = QString::fromUtf8(sqlite3_errmsg(m_db));
        exec(m_db, "ROLLBACK");
    }
    if (progress && !report.cancelled)
        progress(int(records.size()), int(records.size()));
    return report;
}

std::vector<PassHit> findPasses(const std::vector<IndexedRecording> &index, const std::vector<RecordingRecord> &records,
                                double latitude, double longitude, double radiusMetres)
{
    std::vector<PassHit> hits;
    for (const IndexedRecording &r : index) {
        if (r.extent.empty)
            continue;
        // Most routes are nowhere near: their extent, grown by the radius, says so at once.
        const double margin = radiusMetres / 111000.0 * 2;
        if (latitude < r.extent.minLatitude - margin || latitude > r.extent.maxLatitude + margin)
            continue;
        const double lonMargin = margin / std::max(0.1, std::cos(latitude * 3.141592653589793 / 180));
        if (longitude < r.extent.minLongitude - lonMargin || longitude > r.extent.maxLongitude + lonMargin)
            continue;
        for (const RoutePass &pass : passesNear(r.route, latitude, longitude, radiusMetres))
            hits.push_back({r.record, pass.second, pass.distanceMetres});
    }
    std::stable_sort(hits.begin(), hits.end(), [&](const PassHit &a, const PassHit &b) {
        const double ka = records[size_t(a.record)].key;
        const double kb = records[size_t(b.record)].key;
        if (ka != kb)
            return ka > kb;
        return a.second > b.second;
    });
    return hits;
}

} // namespace vexa
