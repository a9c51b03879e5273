// SPDX-License-Identifier: GPL-3.0-or-later
// Files named by time, kind letter and camera letter, usually in Record/; the GPS and G samples of
// a recording are one .gps and one .3gf for all its cameras, named by time and kind alone.
#include "catalogue/families/FootageFamilies.h"

#include <QRegularExpression>

namespace vexa::families {
namespace {

QString kindOfLetter(QChar letter)
{
    switch (letter.toUpper().unicode()) {
    case u'E': return u"event"_qs;
    case u'P': return u"parking"_qs;
    case u'M': return u"manual"_qs;
    case u'I': return u"impact"_qs; // an impact while parked
    case u'O': return u"overspeed"_qs;
    case u'A': return u"acceleration"_qs;
    case u'T': return u"turn"_qs;
    case u'B': return u"braking"_qs;
    default: break;
    }
    return u"normal"_qs;
}

} // namespace

std::vector<FootageFile> recogniseTimeKindCamera(const FolderScan &scan, ProblemList &)
{
    static const QRegularExpression name(u"^(\\d{4})(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})_([NEPMIOATB])([FRIO])([LS]?)\\.mp4$"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
    return filesNamedBy(scan, name, 1, [](const ScannedFile &f, const QRegularExpressionMatch &m, FootageFile &file) {
        file.kindName = kindOfLetter(m.captured(7).at(0));
        file.role = roleOfLetter(m.captured(8).at(0));
        file.label = cameraRoleName(file.role);
        // A lettered variant (L, S) of a camera's file gives way to the plain one.
        file.preference = m.capturedLength(9);
        const QString base = f.name.left(m.capturedStart(8));
        file.sidecarBases << (f.folder.isEmpty() ? base : f.folder + u'/' + base);
    });
}

} // namespace vexa::families
