// SPDX-License-Identifier: GPL-3.0-or-later
// Camera-style folders (DCIM/100UNSVD, 100EVENT, 101SAVED): one camera, names that seldom carry a
// time, the kind in the folder's name.
#include "catalogue/families/FootageFamilies.h"

#include <QRegularExpression>

namespace vexa::families {
namespace {

QString kindOfFolder(const QString &folder)
{
    // The folder name must be three digits starting 1 to 9, then five letters or underscores, in
    // any case. "100EVENT" and "100event" match, but "099EVENT" does not.
    static const QRegularExpression dcf(u"^[1-9]\\d{2}([A-Z_]{5})$"_qs, QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = dcf.match(folder);
    if (!m.hasMatch())
        return {};
    const QString word = m.captured(1).toUpper();
    if (word == u"UNSVD" || word == u"NORML")
        return u"normal"_qs;
    if (word == u"EVENT")
        return u"event"_qs;
    if (word == u"SAVED")
        return u"saved"_qs;
    if (word == u"LOCKD")
        return u"locked"_qs;
    if (word == u"PARKG" || word == u"PARK_")
        return u"parking"_qs;
    if (word == u"MANUL")
        return u"manual"_qs;
    // An unlisted five-letter word gives an empty kind, so the folder's files are skipped.
    return {};
}

} // namespace

std::vector<FootageFile> recogniseFolderKind(const FolderScan &scan, ProblemList &problems)
{
    std::vector<FootageFile> found;
    for (const ScannedFile &f : scan.files) {
        if (!isVideoName(f.name))
            continue;
        const QStringList folders = scan.folderWords(f);
        // Only the folder directly holding the file decides its kind.
        const QString kind = folders.isEmpty() ? QString() : kindOfFolder(folders.constLast());
        if (kind.isEmpty())
            continue;
        // A file whose start cannot be found is skipped. fileStart may add a problem for it.
        const std::optional<qint64> start = fileStart(scan, f, problems);
        if (!start)
            continue;
        FootageFile file;
        file.path = f.path();
        file.kindName = kind;
        file.scope = file.path; // one camera: nothing pairs
        // Every file found here is taken as the front camera.
        file.role = CameraRole::Front;
        file.label = cameraRoleName(file.role);
        file.startClockMs = *start;
        found.push_back(std::move(file));
    }
    return found;
}

} // namespace vexa::families
