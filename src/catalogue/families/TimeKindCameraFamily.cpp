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
        file.kindName = kindOfLetter(m.captured(7).at(0));
        const QChar camera = m.captured(8).at(0).toUpper();
        file.role = camera == u'F'   ? CameraRole::Front
                    : camera == u'R' ? CameraRole::Rear
                    : camera == u'I' ? CameraRole::Interior
                                     : CameraRole::Other;
        file.label = cameraRoleName(file.role);
        file.startClockMs = *start;
        // A lettered variant (L, S) of a camera's file gives way to the plain one.
        file.preference = m.capturedLength(9);
        const QString base = f.name.left(m.capturedStart(8));
        file.sidecarBases << (f.folder.isEmpty() ? base : f.folder + u'/' + base);
        found.push_back(std::move(file));
    }
    return found;
}

} // namespace vexa::families
