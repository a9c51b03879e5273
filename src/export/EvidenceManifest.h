// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "streamsource/ByteSource.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vexa {

// One file a package holds or was made from: its name, size and SHA-256 (64 lower-case hex
// digits).
struct ManifestEntry
{
    QString name;
    qint64 size = 0;
    QByteArray sha256;
    bool operator==(const ManifestEntry &) const = default;
};

// MANIFEST.txt of an evidence package: what it is, where it came from and what was hidden.
struct EvidenceManifest
{
    QString program;       // "Vexa PC Player 1.1"
    QString recording;     // the recording the range starts in
    QString range;         // seconds into it, "2.000 s - 10.000 s"
    QString recorderClock; // the recorder's clock over the range
    QString pcClock;       // the PC's clock when the package was made
    QStringList blurred;   // one line per box hidden in the clip
    std::vector<ManifestEntry> files;   // of the package, beside the manifest
    std::vector<ManifestEntry> sources; // the recordings (camera files) the clip was cut from
    bool operator==(const EvidenceManifest &) const = default;
};

inline constexpr char kManifestName[] = "MANIFEST.txt";

QByteArray manifestText(const EvidenceManifest &manifest);
// False with the reason for text that is not such a manifest. A name that is not a plain file
// name (a folder, "..", a control character) is refused: verify opens what the names say.
bool parseManifest(const QByteArray &text, EvidenceManifest *manifest, QString *error);
bool isPlainFileName(const QString &name);

// Size and SHA-256 of a file or of a recording's bytes; false with the reason on a read error
// or a cancel.
bool hashFile(const QString &path, ManifestEntry *entry, QString *error, const std::atomic_bool *cancel = nullptr);
bool hashBytes(rec::ByteSource &bytes, ManifestEntry *entry, QString *error, const std::atomic_bool *cancel = nullptr);

// What `vexa-tool verify` finds for one file the manifest names.
struct EvidenceCheck
{
    enum class State
    {
        Intact,
        Differs, // its size or SHA-256 is not the manifest's
        Missing,
        Unreadable,
    };
    QString name;
    bool source = false;
    State state = State::Intact;
    QString detail;
};

struct EvidenceVerdict
{
    QString error; // the manifest could not be read; nothing was checked
    std::vector<EvidenceCheck> checks;
    bool intact() const;
};

// Where the source recordings may be, by the names a manifest gives them (a file name; a card
// recording's name). Each is opened only when the manifest names it; null with the reason when
// it cannot be.
using EvidenceSourceOpen = std::function<std::shared_ptr<rec::ByteSource>(QString *error)>;
using EvidenceSources = std::multimap<QString, EvidenceSourceOpen>;

// Every file under the folder, at any depth.
EvidenceSources filesUnder(const QString &folder);

// Re-hashes every file of the package (a folder holding MANIFEST.txt, or a .zip of one) and,
// given sources, finds each source recording by its name among them and checks it too; a name
// found more than once passes if one of them does.
EvidenceVerdict verifyEvidence(const QString &package, const EvidenceSources *sources);
// The sources are the files under `sourcesDir`, if given.
EvidenceVerdict verifyEvidence(const QString &package, const QString &sourcesDir = {});

} // namespace vexa
