// SPDX-License-Identifier: GPL-3.0-or-later
// Catalogue load of a card with many recordings and notes: the program's load (one
// transaction for all stamps) against stamping recording by recording, in one run.
#include "card/CardWriter.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "notes/CppSQLite3DB.h"
#include "notes/CppSQLite3Exception.h"
#include "notes/NotesStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

using namespace vexa;

namespace {

// Recordings written to the card, and how many of them get notes.
constexpr int kRecordings = 10000;
constexpr int kWithNotes = 1000;

// Names follow minute i: i = 1500 gives day 2, 01:00, "20151002_010000_NF.vexa". Every tenth name
// is marked E instead of N.
QString nameOf(int i)
{
    // Ten thousand consecutive minutes of driving.
    const int day = 1 + i / 1440, hour = i / 60 % 24, minute = i % 60;
    return QString::asprintf("201510%02d_%02d%02d00_%cF.vexa", day, hour, minute, i % 10 == 0 ? 'E' : 'N');
}

// Creates both note tables and adds a memo and a bookmark for each of the kWithNotes keys, all in
// one transaction. It returns false after printing the first SQLite error.
bool makeNotes(const QString &info)
{
    CppSQLite3DB db;
    try {
        db.open(info);
        CppSQLite3Query q = db.execute(NotesStore::createTableStatement(NotesStore::kBookmarkTable));
        q = db.execute(NotesStore::createTableStatement(NotesStore::kMemoTable));
        q = db.execute(u"begin"_qs);
        for (int i = 0; i < kWithNotes; ++i) {
            // Every tenth recording with notes is no longer on the card.
            const int n = i % 10 == 9 ? kRecordings + i : i * (kRecordings / kWithNotes);
            const QString key = NotesStore::formatKey(recordingKey(*parseRecordingName(nameOf(n))));
            q = db.execute(u"INSERT INTO rovena_tbl_rec_memo ( RecId, RecMemo ) VALUES ( '%1', 'memo %2' )"_qs.arg(key).arg(i));
            q = db.execute(u"INSERT INTO rovena_tbl_rec_bookmark ( RecId, TimeIndex, ReadId ) VALUES ( '%1', '005', '' )"_qs.arg(key));
        }
        q = db.execute(u"commit"_qs);
        q.release();
        db.close();
        return true;
    } catch (const CppSQLite3Exception &e) {
        QTextStream(stderr) << "notes: " << e.text() << "\n";
        return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTemporaryDir dir;
    const QString image = dir.filePath(u"card.img"_qs);

    // 96 MiB split 90/10 between the first two shares, with 4096-byte slots.
    card::CardGeometry g;
    g.cardBytes = 96LL << 20;
    g.slotBytes = 4096;
    g.sharePercent = {90, 10, 0, 0};
    QString error;
    if (!card::CardWriter::create(image, g, &error)) {
        out << "create: " << error << "\n";
        return 1;
    }
    card::CardWriter writer;
    writer.open(image);
    for (int i = 0; i < kRecordings; ++i) {
        const QString name = nameOf(i);
        // E names go to EVENT and the rest to INFINITE. Each file's bytes are just its name in
        // Latin-1. Below 1 is failure.
        if (writer.addFile(name.contains(u"_E"_qs) ? u"EVENT"_qs : u"INFINITE"_qs, name, name.toLatin1()) < 1) {
            out << "add: " << writer.errorString() << "\n";
            return 1;
        }
    }
    writer.close();
    // The notes go to a copy that is never loaded, so each run can start from the same file.
    const QString pristine = dir.filePath(u"info.pristine"_qs);
    if (!makeNotes(pristine))
        return 1;

    const SourceChoice source{dir.path() + u'/', SourceMode::Vexa, image};
    const QString info = dir.filePath(u"info"_qs);
    VexaLibrary library;
    VexaDevice device;
    Catalogue catalogue;

    // Replaces info with the pristine notes, so every load stamps and purges the same starting
    // state.
    auto fresh = [&] {
        QFile::remove(info);
        QFile::copy(pristine, info);
    };
    constexpr int kRuns = 3;
    qint64 best = std::numeric_limits<qint64>::max();
    for (int run = 0; run < kRuns; ++run) {
        fresh();
        QElapsedTimer t;
        t.start();
        // Each run uses a distinct stamp.
        loadCatalogue(source, device, catalogue, 1000000 + run);
        best = std::min(best, t.nsecsElapsed());
    }

    // The same load with a transaction per recording.
    fresh();
    QElapsedTimer t;
    t.start();
    // Lists through the device left open by the last load.
    QList<RecordingEntry> listed = listCardRecordings(device.handle());
    CppSQLite3DB db;
    for (const RecordingEntry &d : listed)
        NotesStore::stampRecording(db, source.sourcePath, recordingKey(d), 2000000);
    // Purging with the same stamp drops the notes of recordings not stamped above, as the load
    // does.
    NotesStore::purgeStale(db, source.sourcePath, 2000000);
    const qint64 perRecording = t.nsecsElapsed();

    out << "recordings=" << catalogue.count() << " with_notes=" << kWithNotes << "\n";
    // A ratio below 1 means the one-transaction load is faster.
    out << QString::asprintf("load_s=%.3f per_recording_commits_s=%.3f ratio=%.4f goal_load_s<=0.3\n", best / 1e9,
                             perRecording / 1e9, double(best) / double(perRecording));
    return 0;
}
