// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Footage.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace vexa {

class ProblemList;
class SidecarIndex;

// A video file as a family's recogniser reads its name, before it joins the other cameras of
// its recording.
struct FootageFile
{
    QString path;      // relative to the source, '/' separated
    QString kindName;
    QString scope;     // files pair only with files of the same kind and scope (an event folder, a name)
    CameraRole role = CameraRole::Front;
    QString label;
    qint64 startClockMs = 0;
    QStringList sidecarBases; // relative paths without extension where its telemetry may be, besides its own
    std::shared_ptr<const FootageEvent> event;
    int preference = 0; // of two files of one camera and time, the lower is kept
};

// Files that start within this of each other are cameras of one recording: per-channel counters
// and small start offsets never split a recording; the next recording is a minute away.
inline constexpr qint64 kPairWindowMs = 2000;

// Joins the files into recordings: within one kind and scope, files whose starts lie within
// kPairWindowMs of the group's first; cameras ordered by role, offsets against the first camera.
// Sidecars attach by base name; unreadable ones are said and left out. A camera that other
// recordings of the kind have and this one lacks is said; a second file of a camera already
// there, or a seventh camera, is said and left out. Recordings come in start order.
std::vector<Footage> pairCameras(std::vector<FootageFile> files, const QString &family, const QString &sourcePath,
                                 const SidecarIndex &sidecars, ProblemList &problems);

} // namespace vexa
