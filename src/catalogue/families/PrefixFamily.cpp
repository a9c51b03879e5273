// SPDX-License-Identifier: GPL-3.0-or-later
// Files named by a two-letter kind, the time and a camera letter, in kind folders (Normal, Event,
// Parking, Lapse, Manual) that may hold one folder per camera (Front, Back, Interior).
#include "catalogue/families/FootageFamilies.h"

#include <QRegularExpression>

namespace vexa::families {

std::vector<FootageFile> recognisePrefixNamed(const FolderScan &scan, ProblemList &)
{
    static const QRegularExpression name(u"^(NO|EV|VL|LA|PA)(\\d{4})(\\d{2})(\\d{2})-(\\d{2})(\\d{2})(\\d{2})(-\\d+)?([FBRI])\\.mp4$"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
    return filesNamedBy(scan, name, 2, [](const ScannedFile &, const QRegularExpressionMatch &m, FootageFile &file) {
        const QString prefix = m.captured(1).toUpper();
        file.kindName = prefix == u"EV"   ? u"event"_qs
                        : prefix == u"VL" ? u"locked"_qs
                        : prefix == u"LA" ? u"timelapse"_qs
                        : prefix == u"PA" ? u"parking"_qs
                                          : u"normal"_qs;
        const QChar camera = m.captured(9).at(0).toUpper();
        file.role = camera == u'F' ? CameraRole::Front : camera == u'I' ? CameraRole::Interior : CameraRole::Rear;
        file.label = camera == u'B' ? u"back"_qs : cameraRoleName(file.role);
    });
}

} // namespace vexa::families
