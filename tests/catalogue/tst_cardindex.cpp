// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndex.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "streamsource/ByteSource.h"
#include "support/MediaFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
