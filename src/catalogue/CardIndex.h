// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/SourceProbe.h"
#include "telemetry/DriveEvents.h"
#include "telemetry/DriveRoute.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;

namespace vexa::rec {
class ByteSource;
}

// The whole card at a glance: per recording its simplified route, its drive events and its
// extent, kept in an SQLite file in the user's cache folder so that the second look is quick.
namespace vexa {

// A recording's telemetry read through its trailer (a small part of the file): false, with a
// reason, for a recording whose header cannot be read.
bool readDriveTelemetry(const std::shared_ptr<rec::ByteSource> &source, DriveTelemetry *telemetry,
                        std::string *error);

// What the index knows about one recording of the catalogue.
struct IndexedRecording
{
    int record = -1; // index into the catalogue's records
    int length = 0;  // seconds
    std::vector<RoutePiece> route;
    std::vector<DriveEvent> events;
    RouteExtent extent;
};

struct IndexReport
{
    int recordings = 0; // in the catalogue
    int reused = 0;     // taken from the index unread
    int indexed = 0;    // read now
    int damaged = 0;    // could not be read; skipped
    long long bytesRead = 0;
    bool cancelled = false;
    QString error;   // the index could not be used at all; nothing was stored
    QString notKept; // the index file could not be opened: everything was read, nothing kept
};

// done of total recordings looked at.
using IndexProgress = std::function<void(int done, int total)>;
// A recording's bytes and where it lies (with a PC file's modification time, so that a file
// replaced under the same name and size is still read again).
struct OpenedRecording
{
    std::shared_ptr<rec::ByteSource> bytes; // null when it cannot be opened: counted as damaged
    QString place;
};
using RecordingOpener = std::function<OpenedRecording(const RecordingRecord &)>;

// The index file in the user's cache folder.
QString defaultCardIndexPath();

// What identifies a card across loads: its Vexa serial number, or a folder's absolute path.
QString cardIdentity(const SourceChoice &source);

// Opens the recordings of a source: PC files under its folder, or files of the open device.
RecordingOpener sourceOpener(const SourceChoice &source, void *deviceHandle);

class CardIndex
{
public:
    explicit CardIndex(const QString &path);
    ~CardIndex();
    CardIndex(const CardIndex &) = delete;
    CardIndex &operator=(const CardIndex &) = delete;

    // Creates the file and its tables when missing. A file that cannot be opened is replaced by
    // an index in memory, which works but keeps nothing (fileProblem() says why); false only
    // when not even that works.
    bool open(QString *error);
    QString fileProblem() const { return m_fileProblem; }

    // Reads what is new or changed on the card (name, size and place as the key), reuses the
    // rest, forgets recordings no longer there and fills out with the catalogue's recordings in
    // catalogue order (damaged ones left out). Cancelling stops between recordings and keeps
    // what was indexed so far.
    IndexReport update(const QString &card, const std::vector<RecordingRecord> &records, const RecordingOpener &opener,
                       std::vector<IndexedRecording> *out, const DriveEventThresholds &thresholds = {},
                       const IndexProgress &progress = {}, const std::atomic_bool *cancel = nullptr);

private:
    bool createTables(QString *error);

    sqlite3 *m_db = nullptr;
    QString m_path;
    QString m_fileProblem;
};

// One time the car passed a place, newest first when listed.
struct PassHit
{
    int record = -1;
    int second = 0;
    double distanceMetres = 0;
};
inline constexpr double kDefaultPassRadiusMetres = 50;
std::vector<PassHit> findPasses(const std::vector<IndexedRecording> &index, const std::vector<RecordingRecord> &records,
                                double latitude, double longitude, double radiusMetres = kDefaultPassRadiusMetres);

} // namespace vexa
