// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndex.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "streamsource/ByteSource.h"
#include "support/MediaFixture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <thread>

using namespace vexa;

// The card index over a folder of recordings: reused when nothing changed, read again where
// something did, damaged recordings counted and skipped, passes found on every route.
class TstCardIndex : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void reuseAndReplace();
    void cancelled();
    void unusableFileStillAnswers();
    void twoWritersAtOnce();
    void refusedWritesAreCounted();
    void damagedIndexIsMadeAnew_data();
    void damagedIndexIsMadeAnew();
    void pulledCardStopsAndKeepsNoFalseRows();
    void toolSaysOnceThatTheIndexWasMadeAnew();
    void passesOfOneRoute();

private:
    IndexReport update(std::vector<IndexedRecording> *out = nullptr, const std::atomic_bool *cancel = nullptr);
    QTemporaryDir m_dir;
    QString m_source;
    Catalogue m_catalogue;
};

void TstCardIndex::initTestCase()
{
    m_source = m_dir.filePath(u"source/"_qs);
    QVERIFY(QDir().mkpath(m_source + u"INFINITE"_qs));
    // The same stretch of the drive on two days.
    for (const QString &name : {u"20151023_081500_NF.vexa"_qs, u"20151024_081500_NF.vexa"_qs})
        QVERIFY(testsupport::synth(m_source + u"INFINITE/"_qs + name, 20, 1, u"none"_qs,
                                   {u"--fps"_qs, u"5"_qs, u"--route-offset"_qs, u"30"_qs}));
    QFile damaged(m_source + u"INFINITE/20151025_081500_NF.vexa"_qs);
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(4096, 'x'));
}

IndexReport TstCardIndex::update(std::vector<IndexedRecording> *out, const std::atomic_bool *cancel)
{
    VexaDevice device;
    const SourceChoice source = chooseSource(m_source);
    loadCatalogue(source, device, m_catalogue);
    CardIndex index(m_dir.filePath(u"cache/card-index.sqlite"_qs));
    return index.update(cardIdentity(source), m_catalogue.records(), sourceOpener(source, device.handle()), out, {},
                        {}, cancel);
}

void TstCardIndex::reuseAndReplace()
{
    IndexReport first = update();
    QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
    QCOMPARE(first.recordings, 3);
    QCOMPARE(first.indexed, 3);
    QCOMPARE(first.damaged, 1);
    QVERIFY(first.bytesRead > 0);

    const IndexReport again = update();
    QCOMPARE(again.reused, 3);
    QCOMPARE(again.indexed, 0);
    QCOMPARE(again.damaged, 1);
    QCOMPARE(again.bytesRead, 0LL);

    // A recording replaced under the same name is read again, and only that one.
    const QString replaced = m_source + u"INFINITE/20151024_081500_NF.vexa"_qs;
    QVERIFY(QFile::remove(replaced));
    QVERIFY(testsupport::synth(replaced, 12, 1, u"none"_qs, {u"--fps"_qs, u"5"_qs, u"--event-at"_qs, u"3"_qs}));
    std::vector<IndexedRecording> out;
    const IndexReport third = update(&out);
    QCOMPARE(third.indexed, 1);
    QCOMPARE(third.reused, 2);
    QCOMPARE(out.size(), size_t(2)); // the damaged one is left out
    const auto it = std::find_if(out.begin(), out.end(), [&](const IndexedRecording &r) {
        return m_catalogue.record(r.record).fileName() == u"20151024_081500_NF.vexa"_qs;
    });
    QVERIFY(it != out.end());
    QCOMPARE(it->length, 12);
    QVERIFY(std::any_of(it->events.begin(), it->events.end(),
                        [](const DriveEvent &e) { return e.kind == DriveEventKind::Impact && std::abs(e.second - 3) <= 1; }));
}

void TstCardIndex::cancelled()
{
    QTemporaryDir cache;
    const std::atomic_bool cancel{true};
    VexaDevice device;
    const SourceChoice source = chooseSource(m_source);
    loadCatalogue(source, device, m_catalogue);
    CardIndex index(cache.filePath(u"card-index.sqlite"_qs));
    const IndexReport report =
        index.update(cardIdentity(source), m_catalogue.records(), sourceOpener(source, device.handle()), nullptr, {}, {}, &cancel);
    QVERIFY(report.cancelled);
    QCOMPARE(report.indexed, 0);
}

// A cache folder that cannot hold the file: everything is read, the answer is the same.
void TstCardIndex::unusableFileStillAnswers()
{
    QTemporaryDir cache;
    QFile blocker(cache.filePath(u"not-a-folder"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    VexaDevice device;
    const SourceChoice source = chooseSource(m_source);
    loadCatalogue(source, device, m_catalogue);
    CardIndex index(cache.filePath(u"not-a-folder/card-index.sqlite"_qs));
    std::vector<IndexedRecording> out;
    const IndexReport report =
        index.update(cardIdentity(source), m_catalogue.records(), sourceOpener(source, device.handle()), &out);
    QVERIFY(report.error.isEmpty());
    QVERIFY(!report.notKept.isEmpty());
    QCOMPARE(report.indexed, 3);
    QCOMPARE(report.damaged, 1);
    QCOMPARE(out.size(), size_t(2));
}

namespace {

// The same source as the player loads it, for work beside the test's own.
struct LoadedSource
{
    VexaDevice device;
    SourceChoice source;
    Catalogue catalogue;
    explicit LoadedSource(const QString &folder)
    {
        source = chooseSource(folder);
        loadCatalogue(source, device, catalogue);
    }
    IndexReport update(CardIndex &index, std::vector<IndexedRecording> *out = nullptr,
                       const DriveEventThresholds &thresholds = {})
    {
        return index.update(cardIdentity(source), catalogue.records(), sourceOpener(source, device.handle()), out,
                            thresholds);
    }
};

QString sqlValue(const QString &path, const char *sql)
{
    sqlite3 *db = nullptr;
    QString value;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW)
        value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
}

// The player's thresholds from its settings and the tool's defaults.
DriveEventThresholds programThresholds()
{
    DriveEventThresholds t;
    t.impact += 0.25;
    t.speedChangeKmh += 3;
    return t;
}

} // namespace

// The player and the tool index one card into one file at the same time, each with its own
// thresholds: both finish, the file is whole, and neither undoes the other's rows.
void TstCardIndex::twoWritersAtOnce()
{
    QTemporaryDir cache;
    const QString path = cache.filePath(u"card-index.sqlite"_qs);
    LoadedSource player(m_source), tool(m_source);
    IndexReport fromPlayer, fromTool;
    std::vector<IndexedRecording> playerOut, toolOut;
    std::thread a([&] {
        CardIndex index(path);
        fromPlayer = player.update(index, &playerOut, programThresholds());
    });
    std::thread b([&] {
        CardIndex index(path);
        fromTool = tool.update(index, &toolOut);
    });
    a.join();
    b.join();
    for (const IndexReport *r : {&fromPlayer, &fromTool}) {
        QVERIFY2(r->error.isEmpty() && r->notKept.isEmpty(), qPrintable(r->error + r->notKept));
        QCOMPARE(r->failedWrites, 0);
        QCOMPARE(r->indexed, 3);
        QCOMPARE(r->damaged, 1);
    }
    QCOMPARE(playerOut.size(), size_t(2));
    QCOMPARE(toolOut.size(), size_t(2));
    QCOMPARE(sqlValue(path, "PRAGMA integrity_check"), u"ok"_qs);
    QCOMPARE(sqlValue(path, "SELECT count(*) FROM recordings"), u"6"_qs);
    // Each finds its own rows again, however the other looked.
    CardIndex again(path);
    QCOMPARE(player.update(again, nullptr, programThresholds()).reused, 3);
    QCOMPARE(tool.update(again).reused, 3);
    QCOMPARE(player.update(again, nullptr, programThresholds()).indexed, 0);
}

// Another program holds the index past the wait: every write that fails is counted and said,
// the answer is whole all the same, and what was not kept is read again next time.
void TstCardIndex::refusedWritesAreCounted()
{
    QTemporaryDir cache;
    const QString path = cache.filePath(u"card-index.sqlite"_qs);
    LoadedSource loaded(m_source);
    {
        // The file and its tables, nothing in them.
        CardIndex empty(path);
        QString error;
        QVERIFY2(empty.open(&error), qPrintable(error));
    }
    sqlite3 *holder = nullptr;
    QCOMPARE(sqlite3_open(QFile::encodeName(path).constData(), &holder), SQLITE_OK);
    // Another writer in the middle of its write: reading goes on, writing waits.
    QCOMPARE(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::vector<IndexedRecording> out;
    {
        CardIndex index(path);
        index.setBusyTimeout(50);
        const IndexReport held = loaded.update(index, &out);
        QVERIFY2(held.error.isEmpty(), qPrintable(held.error));
        QCOMPARE(held.indexed, 3);
        QCOMPARE(held.failedWrites, 3);
        QVERIFY2(held.storeError.contains(u"locked"_qs), qPrintable(held.storeError));
        QCOMPARE(out.size(), size_t(2));
    }
    sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    CardIndex index(path);
    const IndexReport free = loaded.update(index);
    QCOMPARE(free.indexed, 3);
    QCOMPARE(free.failedWrites, 0);
    QCOMPARE(loaded.update(index).reused, 3);
    QCOMPARE(sqlValue(path, "PRAGMA integrity_check"), u"ok"_qs);
}

void TstCardIndex::damagedIndexIsMadeAnew_data()
{
    QTest::addColumn<int>("keep");   // bytes of a good index kept; -1: none of it
    QTest::addColumn<int>("damage"); // garbage bytes written after them
    QTest::newRow("not a database") << -1 << 4096;
    QTest::newRow("header only") << 100 << 0;
    QTest::newRow("damaged pages") << 4096 << 8192;
}

// An index that is not a database, or is one no more: made anew at once, said once, and used
// as a good one from then on.
void TstCardIndex::damagedIndexIsMadeAnew()
{
    QFETCH(int, keep);
    QFETCH(int, damage);
    QTemporaryDir cache;
    const QString path = cache.filePath(u"card-index.sqlite"_qs);
    LoadedSource loaded(m_source);
    QByteArray bytes;
    if (keep >= 0) {
        CardIndex good(path);
        loaded.update(good);
    }
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        bytes = file.readAll().left(std::max(keep, 0));
        QVERIFY(file.resize(0));
        file.write(bytes + QByteArray(damage, '\x55'));
    }
    CardIndex index(path);
    std::vector<IndexedRecording> out;
    const IndexReport report = loaded.update(index, &out);
    QVERIFY2(report.error.isEmpty(), qPrintable(report.error));
    QVERIFY2(report.notKept.isEmpty(), qPrintable(report.notKept));
    QVERIFY(report.recreated);
    QCOMPARE(report.indexed, 3);
    QCOMPARE(out.size(), size_t(2));
    CardIndex next(path);
    const IndexReport again = loaded.update(next);
    QVERIFY(!again.recreated);
    QCOMPARE(again.reused, 3);
    QCOMPARE(sqlValue(path, "PRAGMA integrity_check"), u"ok"_qs);
}

// The card goes while it is indexed: the pass stops there and says so, keeps what it read, and
// stores nothing about the recordings it could not read, which are read when the card is back.
void TstCardIndex::pulledCardStopsAndKeepsNoFalseRows()
{
    QTemporaryDir folder;
    const QString image = folder.filePath(u"card.img"_qs);
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, image, u"--size"_qs, u"64"_qs}), 0);
    for (const char *name : {"20151023_081500_NF.vexa", "20151023_081520_NF.vexa", "20151023_081540_NF.vexa"}) {
        const QString recording = folder.filePath(QString::fromLatin1(name));
        QVERIFY(testsupport::synth(recording, 10, 1, u"none"_qs, {u"--fps"_qs, u"5"_qs}));
        QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, recording}), 0);
        QVERIFY(QFile::remove(recording));
    }
    const QString kept = image + u".kept"_qs;
    QVERIFY(QFile::copy(image, kept));
    const QString path = folder.filePath(u"cache/card-index.sqlite"_qs);
    std::vector<IndexedRecording> out;
    IndexReport report;
    {
        LoadedSource loaded(folder.path());
        QCOMPARE(loaded.catalogue.count(), 3);
        const RecordingOpener opener = sourceOpener(loaded.source, loaded.device.share());
        int opened = 0;
        const RecordingOpener pulling = [&](const RecordingRecord &record) {
            if (opened++ == 1) {
                QFile::resize(image, 0);
                QFile::remove(image);
            }
            return opener(record);
        };
        CardIndex index(path);
        index.setSourceCheck([source = loaded.source] { return isSourceStillPresent(source); });
        report = index.update(cardIdentity(loaded.source), loaded.catalogue.records(), pulling, &out);
    }
    QVERIFY(report.sourceGone);
    QCOMPARE(report.indexed, 1);
    QCOMPARE(out.size(), size_t(1));
    QCOMPARE(sqlValue(path, "SELECT count(*) FROM recordings"), u"1"_qs);
    // Back, and chosen again: the two it could not read are read now, none of them damaged.
    QVERIFY(QFile::rename(kept, image));
    LoadedSource back(folder.path());
    CardIndex index(path);
    const IndexReport later = back.update(index, &out);
    QCOMPARE(later.reused, 1);
    QCOMPARE(later.indexed, 2);
    QCOMPARE(later.damaged, 0);
    QCOMPARE(out.size(), size_t(3));
}

// vexa-tool events over a damaged index: made anew and said on that run, quiet on the next.
void TstCardIndex::toolSaysOnceThatTheIndexWasMadeAnew()
{
    QTemporaryDir cache;
    const QString index = cache.filePath(u"vexa-player/card-index.sqlite"_qs);
    QVERIFY(QDir().mkpath(QFileInfo(index).absolutePath()));
    {
        QFile f(index);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, 'x'));
    }
    const auto events = [&](QByteArray *err) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"XDG_CACHE_HOME"_qs, cache.path());
        p.setProcessEnvironment(env);
        p.start(testsupport::toolPath(), {u"events"_qs, m_source});
        if (!p.waitForFinished(120000))
            return -1;
        *err = p.readAllStandardError();
        return p.exitCode();
    };
    QByteArray err;
    QCOMPARE(events(&err), 0);
    QVERIFY2(err.contains("was damaged and has been made anew") && !err.contains("cannot be kept"), err.constData());
    QCOMPARE(events(&err), 0);
    QVERIFY2(!err.contains("made anew") && !err.contains("cannot be kept"), err.constData());
    QCOMPARE(sqlValue(index, "PRAGMA integrity_check"), u"ok"_qs);
}

void TstCardIndex::passesOfOneRoute()
{
    // Rewrite the replaced recording as the second drive of the route again.
    const QString second = m_source + u"INFINITE/20151024_081500_NF.vexa"_qs;
    QVERIFY(QFile::remove(second));
    QVERIFY(testsupport::synth(second, 20, 1, u"none"_qs, {u"--fps"_qs, u"5"_qs, u"--route-offset"_qs, u"30"_qs}));
    std::vector<IndexedRecording> out;
    update(&out);
    QCOMPARE(out.size(), size_t(2));
    // A place the first drive passed 10 s in.
    const RecordingRecord &older = m_catalogue.record(out[0].record);
    QCOMPARE(older.fileName(), u"20151023_081500_NF.vexa"_qs);
    const RoutePiece &piece = out[0].route.front();
    QVERIFY(piece.size() >= 2);
    const RoutePoint &a = piece[piece.size() / 2];

    const std::vector<PassHit> hits = findPasses(out, m_catalogue.records(), a.latitude, a.longitude);
    QCOMPARE(hits.size(), size_t(2));
    QCOMPARE(m_catalogue.record(hits[0].record).fileName(), u"20151024_081500_NF.vexa"_qs); // newest first
    QCOMPARE(m_catalogue.record(hits[1].record).fileName(), u"20151023_081500_NF.vexa"_qs);
    for (const PassHit &hit : hits) {
        QVERIFY(std::abs(hit.second - a.second) <= 1);
        QVERIFY(hit.distanceMetres < 5);
    }
    // Far away: nothing.
    QVERIFY(findPasses(out, m_catalogue.records(), a.latitude + 0.01, a.longitude).empty());
}

QTEST_GUILESS_MAIN(TstCardIndex)
#include "tst_cardindex.moc"
