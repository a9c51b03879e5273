// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/ClipExport.h"
#include "export/EvidenceManifest.h"

#include <QDateTime>
#include <QString>

#include <atomic>

namespace vexa {

// The files of a package, beside MANIFEST.txt.
inline constexpr char kEvidenceClip[] = "clip.mp4";
inline constexpr char kEvidenceTrack[] = "track.gpx";
inline constexpr char kEvidencePage[] = "summary.pdf";

struct EvidenceRequest
{
    // The range, layout and boxes (tracked over the range before); its targets are the package's.
    ClipRequest clip;
    QString folder;      // made when missing; one that holds files already is refused
    bool zip = false;    // a .zip of the folder beside it, named after it
    int language = 0;    // of the summary page: 0 Korean, others English
    QString program;     // name and version, for the manifest and the page
    QDateTime exportedAt; // the PC's clock; invalid: now
};

struct EvidenceResult
{
    TripStatus status = TripStatus::SourceFailed;
    QString error;
    QString zip; // the .zip written, if asked
    EvidenceManifest manifest;
    bool ok() const { return status == TripStatus::Written; }
};

// Hashes the source recordings, writes the clip, its GPX, the summary page (needs a
// QGuiApplication) and the manifest into the folder, and zips it when asked. Progress counts
// thousandths of the whole.
EvidenceResult writeEvidence(const Catalogue &catalogue, const EvidenceRequest &request, const SourceAccess &access,
                             const TripProgress &progress = {},
                             const std::atomic_bool *cancel = nullptr);

// The recordings of a loaded source (a card, its image, a folder of recordings or another
// recorder's footage) by the names the package's manifest gives its sources: a card recording
// read through the device, a camera file by its own name.
EvidenceSources catalogueSources(const Catalogue &catalogue, const SourceAccess &access);

// One line of the manifest per box: where it is and how it was followed.
QString blurredLine(const QString &recording, const BlurTrack &track);

// Zips `folder` as `target` (its files under the folder's name); false with the reason.
bool zipFolder(const QString &folder, const QString &target, QString *error);

} // namespace vexa
