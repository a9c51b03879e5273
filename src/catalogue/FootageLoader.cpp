// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/FootageLoader.h"

#include "catalogue/FolderScan.h"
#include "catalogue/Footage.h"
#include "catalogue/FootagePairing.h"
#include "catalogue/FootageTimes.h"
#include "catalogue/families/FootageFamilies.h"
#include "container/CutRecording.h"

#include <QSet>

namespace vexa {
namespace {

// Turns a source folder into catalogue entries. It scans the folder, lets the families try it in
// their listed order until one returns files, and reports video files that family did not claim.
// It then pairs the files into recordings with their sidecars and checks only the last recording
// of each drive for a cut. Each recording becomes a RecordingEntry with a negative file id and a
// shared copy of its Footage.
constexpr int kProgressEvery = 500;
// Recordings further apart than this belong to different drives.
constexpr qint64 kDriveGapMs = 10 * 60 * 1000;

int kindLetterOf(KindClass kind)
{
    switch (kind) {
    case KindEvent: return 'E';
    case KindMotion: return 'M';
    case KindNormal: break;
    }
    return 'N';
}

} // namespace

RecordingEntry footageEntry(const Footage &footage, int fileId)
{
    RecordingEntry d;
    const ClockFields t = clockFields(footage.startClockMs);
    d.year = t.year;
    d.month = t.month;
    d.day = t.day;
    d.hour = t.hour;
    d.minute = t.minute;
    d.second = t.second;
    d.kindLetter = kindLetterOf(kindClassOfKindName(footage.kindName));
    // This needs at least one camera, and pairCameras never makes a recording without one.
    // DCIM/Movie/A.mp4 gives folder DCIM/Movie and name A.mp4; a file at the root gives an empty
    // folder.
    const QString &first = footage.cameras.front().path;
    const qsizetype slash = first.lastIndexOf(u'/');
    d.folder = slash < 0 ? QString() : first.left(slash);
    d.name = first.mid(slash + 1);
    d.fileId = fileId;
    d.footage = std::make_shared<const Footage>(footage);
    return d;
}

FootageListing listFootage(const QString &sourcePath, const LoadProgress &progress)
{
    FootageListing listing;
    ProblemList problems;
    const FolderScan scan = scanFolder(sourcePath, problems);
    std::vector<FootageFile> files;
    for (const families::Family &family : families::footageFamilies()) {
        files = family.recognise(scan, problems);
        // Problems added by families tried earlier stay in the list even when a later family wins.
        if (!files.empty()) {
            listing.family = QString::fromLatin1(family.name);
            break;
        }
    }
    if (listing.family.isEmpty()) {
        listing.problems = problems.texts();
        return listing;
    }

    QSet<QString> taken;
    for (const FootageFile &f : files)
        taken.insert(f.path);
    for (const ScannedFile &f : scan.files) {
        if (isVideoName(f.name) && !taken.contains(f.path()))
            problems.add(u"not named as %1 footage, left out: %2"_qs.arg(listing.family, f.path()));
    }

    const SidecarIndex sidecars(scan);
    const std::vector<Footage> recordings = pairCameras(std::move(files), listing.family, scan.root, sidecars, problems);
    // A power cut leaves the last recording of a drive without its index: only those files are
    // opened, so that a listing otherwise reads names alone.
    for (size_t i = 0; i < recordings.size(); ++i) {
        // A recording followed within kDriveGapMs by another is not the last of its drive. With
        // starts at 0, 60 000 and 900 000 ms, the first is skipped; the second (gap 840 000) and
        // the last are checked.
        if (i + 1 < recordings.size() && recordings[i + 1].startClockMs - recordings[i].startClockMs <= kDriveGapMs)
            continue;
        for (const CameraFile &camera : recordings[i].cameras) {
            if (const QString problem = cutRecordingProblem(footageFilePath(scan.root, camera)); !problem.isEmpty())
                problems.add(u"%1: %2"_qs.arg(camera.path, problem));
        }
    }
    listing.recordings.reserve(qsizetype(recordings.size()));
    // Ids count down from -1 in start order.
    int nextId = -1;
    for (const Footage &footage : recordings) {
        listing.recordings.append(footageEntry(footage, nextId--));
        // Progress is reported at each 500th entry and not for a final partial batch.
        if (progress && listing.recordings.size() % kProgressEvery == 0)
            progress(int(listing.recordings.size()));
    }
    listing.problems = problems.texts();
    return listing;
}

} // namespace vexa
