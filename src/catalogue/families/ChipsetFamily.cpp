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
    std::vector<FootageFile> found;
    for (const ScannedFile &f : scan.files) {
        const QRegularExpressionMatch m = name.match(f.name);
        if (!m.hasMatch())
            continue;
        const auto field = [&m](int n) { return m.capturedView(n).toInt(); };
        const std::optional<qint64> start = clockMs(field(1), field(2), field(3), field(4), field(5), field(6));
        if (!start)
            continue;
        FootageFile file;
        file.path = f.path();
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
        const QChar camera = m.captured(9).at(0).toUpper();
        file.role = camera == u'F'   ? CameraRole::Front
                    : camera == u'R' ? CameraRole::Rear
                    : camera == u'I' ? CameraRole::Interior
                                     : CameraRole::Other;
        file.label = cameraRoleName(file.role);
        file.startClockMs = *start;
        found.push_back(std::move(file));
    }
    return found;
}

} // namespace vexa::families
