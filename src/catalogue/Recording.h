// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CameraArrangement.h"
#include "catalogue/Catalogue.h"
#include "catalogue/Footage.h"
#include "catalogue/RecordingTelemetry.h"
#include "streamsource/CardHandle.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace vexa::rec {
class ByteSource;
}

namespace vexa {

class CopySource;

// The Vexa recorder's offset from UTC in hours: GMT of the card's "setup.xml" in the source
// folder when it is there and readable, otherwise the recorder's default.
int recorderGmtOffset(const QString &sourcePath);
struct CopyFile;

// What a source's recordings are read through: its folder, the open card (null for a folder)
// and the clock of other recorders (minutes ahead of UTC) where their names do not say it.
struct SourceAccess
{
    QString path;
    CardHandle card = {};
    int recorderUtcOffsetMinutes = 0;
};

// One camera's pictures: the file they are in and where they stand on the recording's clock.
// A Vexa recording keeps every camera in one file, read by our stream source, which hands out
// camera `stream`; another recorder's camera has a file of its own.
struct CameraInput
{
    CameraRole role = CameraRole::Front;
    QString path;          // the file; on the card, the recording's name
    CardHandle card;       // set when the file is read from the card by its id
    int fileId = -1;
    int stream = 0;        // the camera inside a file that holds several
    bool ownFile = false;  // a camera file of its own, demuxed by GStreamer
    qint64 offsetNs = 0;   // its start minus camera 1's

    bool isNull() const { return path.isEmpty(); }
};

// A catalogue record opened for reading, whatever made it: a Vexa recording on the card, in a
// card image or a PC file, or another recorder's camera files. Callers ask it for the bytes, the
// cameras and the telemetry; only this type and the family recognisers tell the kinds apart.
class Recording
{
public:
    Recording() = default;
    Recording(const RecordingRecord &record, SourceAccess access);
    // A Vexa recording outside any catalogue (a joined trip, a file given to the tool, a test's):
    // a PC file, or with a card the recording of that file id, named `path`.
    static Recording vexaFile(const QString &path, CardHandle card = {}, int fileId = -1);
    // Camera files outside any catalogue, camera 1 first, each with its start against camera 1's
    // in nanoseconds.
    static Recording ofCameraFiles(const std::vector<std::pair<QString, qint64>> &files);

    const RecordingRecord &record() const { return m_record; }
    const SourceAccess &access() const { return m_access; }
    bool isNull() const { return m_record.baseName.isEmpty() && !m_record.footage; }
    // What messages name: the recording's file name.
    QString name() const;
    // The file that holds camera 1 (on the card: the recording's name).
    QString path() const;
    // False, with why, when its files cannot be reached now (the card is not open, a file is gone).
    bool reachable(QString *why = nullptr) const;

    // The one opener of its bytes: the recording file, or camera 1's. Null with why.
    std::shared_ptr<rec::ByteSource> openBytes(QString *error = nullptr) const;
    // The bytes of every file the pictures come from, each under its file name: the recording's
    // one file, or each camera's. A file that cannot be opened has null bytes, and says why.
    struct OpenedFile
    {
        QString name;
        std::shared_ptr<rec::ByteSource> bytes;
    };
    std::vector<OpenedFile> openFiles(QString *error = nullptr) const;
    // The names openFiles gives, without opening anything, and one of those files opened.
    QStringList fileNames() const;
    std::shared_ptr<rec::ByteSource> openFile(const QString &name, QString *error = nullptr) const;
    // The same bytes for a copy, which holds the card for as long as it reads.
    std::unique_ptr<CopySource> copySource() const;
    // Camera 1's file and every file beside it (cameras, sidecars), to be copied together:
    // camera 1's to `cameraOneTarget`, the others beside it under their own names.
    std::vector<CopyFile> copyFiles(const QString &cameraOneTarget) const;
    // "<folder>/<name>" to suggest for a copy.
    QString suggestedCopyName() const;

    // Cameras with files of their own, in camera order; empty when every camera rides in the
    // recording's one file, whose header says how many (cameraCount from the graph).
    std::vector<CameraInput> cameraFiles() const;
    // How many cameras it has (a Vexa recording's header says); 0 when that cannot be read.
    int cameraCount() const;
    // Camera `index` (0 is camera 1); null when the recording has no such camera file.
    CameraInput camera(int index) const;
    // True when the cameras ride in one file read by our stream source.
    bool camerasInOneFile() const { return !m_record.footage; }
    std::vector<CameraRole> cameraRoles(int cameraCount) const;
    CameraArrangement arrangement(int cameraCount) const;
    // "front,rear": the cameras as the recorder names them; empty for a Vexa recording.
    QString cameraLabels() const;

    // What a reading cost, and whether a read failed on the way (a card pulled, an I/O error: the
    // recording may be whole, unlike one whose bytes do not parse).
    struct ReadCost
    {
        long long bytes = 0;
        bool failed = false;
    };
    // The one telemetry call: every form the recording holds, on the recording's time line. A
    // length below 0 takes camera 1's whole seconds. False, with why, when nothing can be read.
    bool readTelemetry(int lengthSeconds, RecordingTelemetry *out, QString *error = nullptr,
                       ReadCost *cost = nullptr) const;
    // Milliseconds it lasts (camera 1), from its header; -1 when it cannot be read.
    qint64 durationMs() const;
    // Its start on the recorder's clock (from its name) and in UTC; invalid for an impossible date.
    QDateTime startClock() const;
    QDateTime startUtc() const;

    // Where its bytes lie, for a store of what was read from them: another key when they may
    // have changed (a PC file's or sidecar's modification time, the clock offset its fixes need).
    QString placeKey() const;

    // Where its memo and bookmarks are kept.
    NotesPlace notesPlace() const;

    // Whether recordings of this source can be joined into one (a trip, a clip over several).
    bool joinable() const { return !m_record.footage; }

private:
    RecordingRecord m_record;
    SourceAccess m_access;
};

} // namespace vexa
