// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/FolderScan.h"
#include "catalogue/FootagePairing.h"
#include "catalogue/FootageTimes.h"

#include <QRegularExpression>

#include <vector>

// One recogniser per recorder family: folder layout and name pattern -> the family's video files.
namespace vexa::families {

using Recogniser = std::vector<FootageFile> (*)(const FolderScan &scan, ProblemList &problems);

struct Family
{
    const char *name;
    Recogniser recognise;
};

// From the most specific layout to the least; the first that finds recordings names the source.
const std::vector<Family> &footageFamilies();

// TeslaCam/{RecentClips,SavedClips,SentryClips}/[event folder/]YYYY-MM-DD_HH-MM-SS-<cam>.mp4
std::vector<FootageFile> recogniseCarMaker(const FolderScan &scan, ProblemList &problems);
// DCIM/Movie[/RO|/Parking]/YYYY_MMDD_HHMMSS_[NNNNNN][P|E]<F|R|I|T>.MP4
std::vector<FootageFile> recogniseChipset(const FolderScan &scan, ProblemList &problems);
// [Record/]YYYYMMDD_HHMMSS_<kind><camera>[L|S].mp4 with _<kind>.gps and _<kind>.3gf
std::vector<FootageFile> recogniseTimeKindCamera(const FolderScan &scan, ProblemList &problems);
// <NO|EV|VL|LA|PA>YYYYMMDD-HHMMSS[-n]<camera>.MP4 under Normal/Event/... and Front/Back/Interior
std::vector<FootageFile> recognisePrefixNamed(const FolderScan &scan, ProblemList &problems);
// DCIM/1xxUNSVD, 100EVENT, 101SAVED: one camera, the kind from the folder
std::vector<FootageFile> recogniseFolderKind(const FolderScan &scan, ProblemList &problems);
// Any other MP4/MOV/TS files
std::vector<FootageFile> recogniseOther(const FolderScan &scan, ProblemList &problems);

// A file's start from the time in its name, else from the file (FootageTimes); nothing after
// saying why when neither can be had.
std::optional<qint64> fileStart(const FolderScan &scan, const ScannedFile &file, ProblemList &problems);

// The files whose names match `name`, with the recorder's clock in six captures from
// `firstClockField` on (year, month, day, hour, minute, second); an impossible time is no file.
// `fill` completes each from its match: kind, camera, and what else the family knows.
template <typename Fill>
std::vector<FootageFile> filesNamedBy(const FolderScan &scan, const QRegularExpression &name, int firstClockField,
                                      Fill fill)
{
    std::vector<FootageFile> found;
    for (const ScannedFile &f : scan.files) {
        const QRegularExpressionMatch m = name.match(f.name);
        if (!m.hasMatch())
            continue;
        const auto field = [&m, firstClockField](int n) { return m.capturedView(firstClockField + n).toInt(); };
        const std::optional<qint64> start = clockMs(field(0), field(1), field(2), field(3), field(4), field(5));
        if (!start)
            continue;
        FootageFile file;
        file.path = f.path();
        file.startClockMs = *start;
        fill(f, m, file);
        found.push_back(std::move(file));
    }
    return found;
}

// F front, R rear, I interior; any other letter is another camera.
CameraRole roleOfLetter(QChar letter);

} // namespace vexa::families
