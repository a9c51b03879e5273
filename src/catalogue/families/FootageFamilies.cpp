// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/families/FootageFamilies.h"

#include "catalogue/FootageTimes.h"

namespace vexa::families {

const std::vector<Family> &footageFamilies()
{
    // Built once on first use and shared by every caller; the list order is the order the families
    // are tried, so the catch-all recogniseOther stays last.
    static const std::vector<Family> families = {
        {kFamilyCarMaker, recogniseCarMaker},
        {kFamilyChipset, recogniseChipset},
        {kFamilyTimeKindCamera, recogniseTimeKindCamera},
        {kFamilyPrefix, recognisePrefixNamed},
        {kFamilyFolderKind, recogniseFolderKind},
        {kFamilyOther, recogniseOther},
    };
    return families;
}

CameraRole roleOfLetter(QChar letter)
{
    // The letter is upper-cased first, so 'r' and 'R' both give Rear.
    switch (letter.toUpper().unicode()) {
    case u'F': return CameraRole::Front;
    case u'R': return CameraRole::Rear;
    case u'I': return CameraRole::Interior;
    default: return CameraRole::Other;
    }
}

std::optional<qint64> fileStart(const FolderScan &scan, const ScannedFile &file, ProblemList &problems)
{
    // When the name holds a time, the file is not opened. Otherwise the file itself is read, and a
    // failed read is recorded as a problem and gives no start.
    if (const std::optional<NameTime> named = findTimeInName(file.name))
        return named->clockMs;
    const std::optional<FileStart> start = startOfUnnamedFile(scan.root + file.path());
    if (!start) {
        problems.add(u"file cannot be read: "_qs + file.path());
        return std::nullopt;
    }
    return start->clockMs;
}

} // namespace vexa::families
