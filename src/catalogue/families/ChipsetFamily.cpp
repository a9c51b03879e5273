// SPDX-License-Identifier: GPL-3.0-or-later
// The chipset makers' recorders: DCIM/Movie with locked files in RO and parking in Parking. Each
// channel counts its own files, so the counters of one recording differ: pair by time alone.
#include "catalogue/families/FootageFamilies.h"

#include <QRegularExpression>

namespace vexa::families {

std::vector<FootageFile> recogniseChipset(const FolderScan &scan, ProblemList &)
{
    static const QRegularExpression name(u"^(\\d{4})_(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})_(\\d{0,6})([PE]?)([FRIT])\\.mp4$"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
    return filesNamedBy(scan, name, 1, [&scan](const ScannedFile &f, const QRegularExpressionMatch &m, FootageFile &file) {
        const QStringList folders = scan.folderWords(f);
        const QString flag = m.captured(8).toUpper();
        if (folders.contains(u"RO"_qs, Qt::CaseInsensitive))
            file.kindName = u"locked"_qs;
        else if (folders.contains(u"Parking"_qs, Qt::CaseInsensitive) || flag == u"P")
            file.kindName = u"parking"_qs;
        else if (flag == u"E")
            file.kindName = u"event"_qs;
        else
            file.kindName = u"normal"_qs;
        file.role = roleOfLetter(m.captured(9).at(0));
        file.label = cameraRoleName(file.role);
    });
}

} // namespace vexa::families
