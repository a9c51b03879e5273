// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CardIdentity.h"
#include "catalogue/CardIndexReading.h"
#include "catalogue/Catalogue.h"
#include "catalogue/PassSearch.h"
#include "telemetry/DriveEvents.h"

#include <QString>

#include <atomic>
#include <functional>
#include <vector>

struct sqlite3;

// The whole card at a glance: per recording its simplified route, its drive events and its
// extent, kept in an SQLite file in the user's cache folder so that the second look is quick.
// The player and the tool may write it at the same time: each recording is stored in a short
// transaction of its own, and rows are kept per set of event thresholds, so that neither
// undoes what the other found with its own thresholds.
namespace vexa {

struct IndexReport
{
    int recordings = 0; // in the catalogue
    int reused = 0;     // taken from the index unread
    int indexed = 0;    // read now
    int damaged = 0;    // could not be read; skipped
    int failedWrites = 0; // writes the index refused (held too long by another program, a full
                          // disk): what they held is answered all the same, and read again next time
    long long bytesRead = 0;
    bool cancelled = false;
    bool sourceGone = false; // the card or folder went away while it was read: stopped there
    bool recreated = false;  // the index file was damaged and was made anew
    QString error;      // the index could not be used at all; nothing was stored
    QString notKept;    // the index file could not be opened: everything was read, nothing kept
    QString storeError; // why the last write failed
};

// done of total recordings looked at.
using IndexProgress = std::function<void(int done, int total)>;

// The index file in the user's cache folder.
QString defaultCardIndexPath();

struct StoredRows;

class CardIndex
{
public:
    // The layout of the file; another one is only a cache of an older program and starts afresh.
    static constexpr int kSchemaVersion = 2;
    static constexpr int kDefaultBusyTimeoutMs = 5000;

    explicit CardIndex(const QString &path);
    ~CardIndex();
    CardIndex(const CardIndex &) = delete;
    CardIndex &operator=(const CardIndex &) = delete;

    // How long a write waits for another program's write to end.
    void setBusyTimeout(int ms) { m_busyTimeoutMs = ms; }
    // Asked after a recording could not be opened or read: false stops the pass, the source has gone.
    void setSourceCheck(std::function<bool()> present) { m_sourcePresent = std::move(present); }

    // Creates the file and its tables when missing; a damaged file is made anew (it is only a
    // cache). A file that cannot be opened is replaced by an index in memory, which works but
    // keeps nothing (fileProblem() says why); false only when not even that works.
    bool open(QString *error);
    QString fileProblem() const { return m_fileProblem; }
    bool wasRecreated() const { return m_recreated; }

    // Reads what is new or changed on the card (name, size, place and thresholds as the key),
    // reuses the rest, forgets recordings no longer there and fills out with the catalogue's
    // recordings in catalogue order (damaged ones left out). Cancelling stops between recordings
    // and keeps what was indexed so far.
    IndexReport update(const QString &card, const std::vector<RecordingRecord> &records, const RecordingOpener &opener,
                       std::vector<IndexedRecording> *out, const DriveEventThresholds &thresholds = {},
                       const IndexProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

private:
    // What the index holds for the pass; false when the index cannot be opened again after damage.
    bool readStored(const QString &card, const QString &thresholdKey, StoredRows *stored, IndexReport *report);
    bool openFile(QString *error);
    bool prepare(QString *error);
    bool recreate(QString *error);
    void close();

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_fileProblem;
    bool m_recreated = false;
    bool m_damageFound = false;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
    std::function<bool()> m_sourcePresent;
};

} // namespace vexa
