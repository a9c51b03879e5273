// SPDX-License-Identifier: GPL-3.0-or-later
// Stamping the notes of one catalogue load: one transaction per recording (as the original
// program does) against one transaction for the load, on a file with notes for every
// recording. Usage: bench_notes_stamp FOLDER RECORDINGS
#include "notes/CppSQLite3DB.h"
#include "notes/NotesStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

using namespace vexa;

namespace {

// Creates the folder and its notes file with both tables, then inserts one memo and one bookmark
// row per recording inside a single explicit transaction, returning the keys in insertion order.
QList<double> makeFile(const QString &source, int count)
{
    QDir().mkpath(source);
    CppSQLite3DB db;
    db.open(NotesStore::notesFilePath(source));
    db.execute(NotesStore::createTableStatement(NotesStore::kBookmarkTable));
    db.execute(NotesStore::createTableStatement(NotesStore::kMemoTable));
    db.execute(QStringLiteral("begin"));
    QList<double> keys;
    for (int i = 0; i < count; ++i) {
        // Keys are 100 apart and distinct for every i: i = 3 gives 20150801000300.
        const double key = 20150801000000.0 + i * 100;
        keys.append(key);
        db.execute(QStringLiteral("INSERT INTO rovena_tbl_rec_memo VALUES ( '%1', 'memo', '1' )")
                       .arg(NotesStore::formatKey(key)));
        db.execute(QStringLiteral("INSERT INTO rovena_tbl_rec_bookmark VALUES ( '%1', '010', '1' )")
                       .arg(NotesStore::formatKey(key)));
    }
    db.execute(QStringLiteral("commit"));
    return keys;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_notes_stamp FOLDER RECORDINGS\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    const QString single = folder + QStringLiteral("/single/");
    const QString batch = folder + QStringLiteral("/batch/");
    // Two folders with identical contents, so each stamping method works on its own fresh file;
    // the second call's keys equal the first's and are not kept.
    const QList<double> keys = makeFile(single, count);
    makeFile(batch, count);

    CppSQLite3DB db;
    QElapsedTimer timer;
    timer.start();
    for (double key : keys)
        NotesStore::stampRecording(db, single, key, 1437634205);
    const double perRecordingMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    NotesStore::stampRecordings(db, batch, keys, 1437634205);
    const double batchMs = double(timer.nsecsElapsed()) / 1e6;

    std::printf("recordings: %d\n", count);
    std::printf("per-recording stamping: %.1f ms (%.2f ms each)\n", perRecordingMs, perRecordingMs / count);
    std::printf("one transaction:        %.1f ms\n", batchMs);
    // The ratio of the two totals, e.g. 800 ms per recording against 40 ms in one transaction
    // prints 20.0x.
    std::printf("speed-up: %.1fx\n", perRecordingMs / batchMs);
    return 0;
}
