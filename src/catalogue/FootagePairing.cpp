// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/FootagePairing.h"

#include "catalogue/FolderScan.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>

#include <algorithm>
#include <unistd.h>

namespace vexa {
namespace {

// Groups the video files a family recognised into recordings. pairCameras sorts the files with
// startsBefore by kind, scope, start, preference and path, then cuts runs of one kind and scope
// whose starts lie within kPairWindowMs of the run's first file. Each run goes to makeRecording
// and then attachSidecars. pairCameras then reports cameras that other recordings of the kind have
// and this one lacks, and sorts the recordings by start. Every dropped or doubtful file is said
// once in the shared ProblemList.
bool startsBefore(const FootageFile &a, const FootageFile &b)
{
    if (a.kindName != b.kindName)
        return a.kindName < b.kindName;
    if (a.scope != b.scope)
        return a.scope < b.scope;
    if (a.startClockMs != b.startClockMs)
        return a.startClockMs < b.startClockMs;
    if (a.preference != b.preference)
        return a.preference < b.preference;
    return a.path < b.path;
}

// One recording's files in time order, the first of each camera kept.
Footage makeRecording(const std::vector<const FootageFile *> &group, const QString &family, ProblemList &problems)
{
    std::vector<const FootageFile *> kept;
    for (const FootageFile *f : group) {
        // The group arrives in startsBefore order, so of two files of one role the earlier is
        // kept, or at equal time the one with the lower preference.
        const auto same = std::find_if(kept.begin(), kept.end(), [f](const FootageFile *k) { return k->role == f->role; });
        if (same != kept.end())
            problems.add(u"%1: a second %2 camera file at the same time, left out: %3"_qs.arg((*same)->path, f->label, f->path));
        else
            kept.push_back(f);
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const FootageFile *a, const FootageFile *b) { return a->role < b->role; });
    if (kept.size() > size_t(kMaxCameras)) {
        for (size_t i = kMaxCameras; i < kept.size(); ++i)
            problems.add(u"%1: more than %2 cameras, left out: %3"_qs.arg(kept.front()->path).arg(kMaxCameras).arg(kept[i]->path));
        kept.resize(kMaxCameras);
    }
    Footage footage;
    footage.family = family;
    footage.kindName = kept.front()->kindName;
    // The start is that of camera 1, the lowest role, not of the earliest file, so other offsets
    // can be negative: front at 1000 ms and rear at 400 ms give rear an offset of -600.
    footage.startClockMs = kept.front()->startClockMs;
    for (const FootageFile *f : kept) {
        footage.cameras.push_back({f->role, f->label, f->path, f->startClockMs - footage.startClockMs});
        // The first camera in role order that carries an event supplies it.
        if (f->event && !footage.event)
            footage.event = *f->event;
    }
    return footage;
}

void attachSidecars(Footage &footage, const std::vector<const FootageFile *> &group, const QString &sourcePath,
                    const SidecarIndex &sidecars, ProblemList &problems)
{
    // The bases are each file's own path without extension, followed by the bases its family
    // gives; a sidecar found through several bases is added once.
    QStringList bases;
    for (const FootageFile *f : group) {
        bases << withoutSuffix(f->path);
        bases << f->sidecarBases;
    }
    for (const QString &base : bases) {
        for (const QString &path : sidecars.find(base)) {
            if (footage.sidecars.contains(path))
                continue;
            // A sidecar that cannot be read is reported and left out, while an empty one is
            // reported but kept.
            if (::access(QFile::encodeName(sourcePath + path).constData(), R_OK) != 0) {
                problems.add(u"sidecar cannot be read: "_qs + path);
                continue;
            }
            // Kept: the recording's own problem line names it too when it is read.
            if (QFileInfo(sourcePath + path).size() == 0)
                problems.add(u"sidecar is empty: "_qs + path);
            footage.sidecars << path;
        }
    }
}

} // namespace

std::vector<Footage> pairCameras(std::vector<FootageFile> files, const QString &family, const QString &sourcePath,
                                 const SidecarIndex &sidecars, ProblemList &problems)
{
    std::sort(files.begin(), files.end(), startsBefore);
    std::vector<Footage> recordings;
    for (size_t i = 0; i < files.size();) {
        const FootageFile &first = files[i];
        std::vector<const FootageFile *> group;
        // The window is measured from the group's first file, not from the previous one: starts at
        // 0, 1500 and 2500 ms make a group of two, and 2500 begins the next group.
        for (; i < files.size() && files[i].kindName == first.kindName && files[i].scope == first.scope &&
               files[i].startClockMs - first.startClockMs <= kPairWindowMs;
             ++i)
            group.push_back(&files[i]);
        recordings.push_back(makeRecording(group, family, problems));
        attachSidecars(recordings.back(), group, sourcePath, sidecars, problems);
    }

    // A camera the kind's other recordings have: the name it goes by there, and who lacks it.
    QHash<QString, QMap<CameraRole, QString>> rolesOfKind;
    for (const Footage &r : recordings) {
        // QMap insert replaces the value, so a role's label is the one from the last recording of
        // the kind that has it.
        for (const CameraFile &c : r.cameras)
            rolesOfKind[r.kindName].insert(c.role, c.label);
    }
    for (const Footage &r : recordings) {
        const QMap<CameraRole, QString> &roles = rolesOfKind[r.kindName];
        for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
            const bool has = std::any_of(r.cameras.begin(), r.cameras.end(),
                                         [&](const CameraFile &c) { return c.role == it.key(); });
            // A recording that already holds kMaxCameras cameras is not reported for missing
            // roles.
            if (!has && int(r.cameras.size()) < kMaxCameras)
                problems.add(u"%1: no %2 camera file"_qs.arg(r.cameras.front().path, it.value()));
        }
    }

    // Ties on start are broken by camera 1's path, so the order does not depend on the kind and
    // scope sort above.
    std::stable_sort(recordings.begin(), recordings.end(), [](const Footage &a, const Footage &b) {
        return a.startClockMs != b.startClockMs ? a.startClockMs < b.startClockMs
                                                : a.cameras.front().path < b.cameras.front().path;
    });
    return recordings;
}

} // namespace vexa
