// SPDX-License-Identifier: GPL-3.0-or-later
#include "footage/FootageLayout.h"

#include <algorithm>

namespace vexa::footage {
namespace {

// How one recorder family names one camera.
struct CameraName
{
    CameraRole role;
    const char *label;  // the family's word for the camera
    const char *letter; // in names
    const char *folder; // prefix family: one folder per camera
};

// Returns the table of cameras a family can name. The time-kind-camera family and any unknown
// family fall back to letters. chipset differs from letters only in Other's letter. carMaker uses
// whole words as letters and calls the rear camera back. prefix alone gives each camera its own
// folder.
const std::vector<CameraName> &camerasOf(const QString &family)
{
    static const std::vector<CameraName> letters = {
        {CameraRole::Front, "front", "F", ""},
        {CameraRole::Rear, "rear", "R", ""},
        {CameraRole::Interior, "interior", "I", ""},
        {CameraRole::Other, "other", "O", ""},
    };
    static const std::vector<CameraName> chipset = {
        {CameraRole::Front, "front", "F", ""},
        {CameraRole::Rear, "rear", "R", ""},
        {CameraRole::Interior, "interior", "I", ""},
        {CameraRole::Other, "other", "T", ""},
    };
    static const std::vector<CameraName> carMaker = {
        {CameraRole::Front, "front", "front", ""},
        {CameraRole::Rear, "back", "back", ""},
        {CameraRole::Left, "left_repeater", "left_repeater", ""},
        {CameraRole::Right, "right_repeater", "right_repeater", ""},
        {CameraRole::LeftPillar, "left_pillar", "left_pillar", ""},
        {CameraRole::RightPillar, "right_pillar", "right_pillar", ""},
    };
    static const std::vector<CameraName> prefix = {
        {CameraRole::Front, "front", "F", "Front"},
        {CameraRole::Rear, "back", "B", "Back"},
        {CameraRole::Interior, "interior", "I", "Interior"},
    };
    static const std::vector<CameraName> single = {{CameraRole::Front, "front", "", ""}};
    static const std::vector<CameraName> other = {
        {CameraRole::Front, "front", "F", ""},
        {CameraRole::Rear, "rear", "R", ""},
        {CameraRole::Interior, "interior", "I", ""},
    };
    if (family == QLatin1String(kFamilyChipset))
        return chipset;
    if (family == QLatin1String(kFamilyCarMaker))
        return carMaker;
    if (family == QLatin1String(kFamilyPrefix))
        return prefix;
    if (family == QLatin1String(kFamilyFolderKind))
        return single;
    if (family == QLatin1String(kFamilyOther))
        return other;
    return letters;
}

// Returns the first entry for the role, or null when the family has no such camera; checkLayout
// uses this null to reject a camera.
const CameraName *nameOf(const QString &family, CameraRole role)
{
    const std::vector<CameraName> &names = camerasOf(family);
    const auto it = std::find_if(names.begin(), names.end(), [role](const CameraName &n) { return n.role == role; });
    return it == names.end() ? nullptr : &*it;
}

// kinds and letters are aligned by index, so parking at index 2 gives P. Any kind not in the list
// gives N.
QString kindLetter(const QString &kind)
{
    static const QStringList kinds = {QStringLiteral("normal"), QStringLiteral("event"), QStringLiteral("parking"),
                                      QStringLiteral("manual"), QStringLiteral("impact"), QStringLiteral("overspeed"),
                                      QStringLiteral("acceleration"), QStringLiteral("turn"), QStringLiteral("braking")};
    static const QString letters = QStringLiteral("NEPMIOATB");
    const qsizetype i = kinds.indexOf(kind);
    return i < 0 ? QStringLiteral("N") : letters.mid(i, 1);
}

} // namespace

// This is the list of families checkLayout accepts.
QStringList familyNames()
{
    return {QString::fromLatin1(kFamilyTimeKindCamera), QString::fromLatin1(kFamilyChipset),
            QString::fromLatin1(kFamilyCarMaker),       QString::fromLatin1(kFamilyPrefix),
            QString::fromLatin1(kFamilyFolderKind),     QString::fromLatin1(kFamilyOther)};
}

// An unknown family gets an empty list, so no kind passes for it.
QStringList kindsOf(const QString &family)
{
    if (family == QLatin1String(kFamilyTimeKindCamera))
        return {QStringLiteral("normal"),    QStringLiteral("event"),        QStringLiteral("parking"),
                QStringLiteral("manual"),    QStringLiteral("impact"),       QStringLiteral("overspeed"),
                QStringLiteral("acceleration"), QStringLiteral("turn"),      QStringLiteral("braking")};
    if (family == QLatin1String(kFamilyChipset))
        return {QStringLiteral("normal"), QStringLiteral("event"), QStringLiteral("locked"), QStringLiteral("parking")};
    if (family == QLatin1String(kFamilyCarMaker))
        return {QStringLiteral("normal"), QStringLiteral("saved"), QStringLiteral("sentry")};
    if (family == QLatin1String(kFamilyPrefix))
        return {QStringLiteral("normal"), QStringLiteral("event"), QStringLiteral("locked"), QStringLiteral("timelapse"),
                QStringLiteral("parking")};
    if (family == QLatin1String(kFamilyFolderKind))
        return {QStringLiteral("normal"), QStringLiteral("event"), QStringLiteral("saved")};
    if (family == QLatin1String(kFamilyOther))
        return {QStringLiteral("normal"), QStringLiteral("event"), QStringLiteral("parking"), QStringLiteral("manual")};
    return {};
}

// Each default role here is named in its family's table in camerasOf.
std::vector<CameraRole> defaultCameras(const QString &family)
{
    if (family == QLatin1String(kFamilyCarMaker))
        return {CameraRole::Front, CameraRole::Rear, CameraRole::Left, CameraRole::Right};
    if (family == QLatin1String(kFamilyFolderKind))
        return {CameraRole::Front};
    return {CameraRole::Front, CameraRole::Rear};
}

QStringList defaultSidecars(const QString &family)
{
    if (family == QLatin1String(kFamilyTimeKindCamera))
        return {QStringLiteral("gps"), QStringLiteral("3gf")};
    return {};
}

// Checks run in this order: family, kind, camera count, each camera being named by the family and
// appearing only once, then the container. The first failure is the one reported. Only the other
// family may write MOV or TS.
bool checkLayout(const Layout &layout, const std::vector<CameraRole> &cameras, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    if (!familyNames().contains(layout.family))
        return fail(QStringLiteral("unknown family %1 (known: %2)").arg(layout.family, familyNames().join(QStringLiteral(", "))));
    if (!kindsOf(layout.family).contains(layout.kind))
        return fail(QStringLiteral("the %1 family has no kind %2 (known: %3)")
                        .arg(layout.family, layout.kind, kindsOf(layout.family).join(QStringLiteral(", "))));
    if (cameras.empty() || cameras.size() > size_t(kMaxCameras))
        return fail(QStringLiteral("one to %1 cameras").arg(kMaxCameras));
    for (size_t i = 0; i < cameras.size(); ++i) {
        if (!nameOf(layout.family, cameras[i]))
            return fail(QStringLiteral("the %1 family has no %2 camera").arg(layout.family, cameraRoleName(cameras[i])));
        if (std::count(cameras.begin(), cameras.end(), cameras[i]) > 1)
            return fail(QStringLiteral("the %1 camera is named twice").arg(cameraRoleName(cameras[i])));
    }
    if (layout.family == QLatin1String(kFamilyOther)) {
        if (layout.container != QLatin1String("mp4") && layout.container != QLatin1String("mov") &&
            layout.container != QLatin1String("ts"))
            return fail(QStringLiteral("--container is mp4, mov or ts"));
    } else if (layout.container != QLatin1String("mp4")) {
        return fail(QStringLiteral("the %1 family writes MP4 files").arg(layout.family));
    }
    return true;
}

// Falls back to the generic role name when the family has no word for this camera.
QString cameraLabel(const Layout &layout, CameraRole role)
{
    const CameraName *name = nameOf(layout.family, role);
    return name ? QString::fromLatin1(name->label) : cameraRoleName(role);
}

// Empty for every family but carMaker, and for its normal kind. Any other kind but saved goes to
// the sentry folder, in a subfolder named after the event time as yyyy-MM-dd_HH-mm-ss.
QString eventFolder(const Layout &layout)
{
    if (layout.family != QLatin1String(kFamilyCarMaker) || layout.kind == QLatin1String("normal"))
        return {};
    const QString clips = layout.kind == QLatin1String("saved") ? QStringLiteral("SavedClips") : QStringLiteral("SentryClips");
    return QStringLiteral("TeslaCam/%1/%2").arg(clips, layout.eventTime.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")));
}

// Returns a path relative to the card root, built differently for each family. A role the family
// does not name gets an empty letter.
QString cameraPath(const Layout &layout, CameraRole role, int channel, int recording, const QDateTime &start)
{
    const CameraName *name = nameOf(layout.family, role);
    const QString letter = name ? QString::fromLatin1(name->letter) : QString();
    const QString &f = layout.family;
    const QString &kind = layout.kind;
    // For example, an event recording's front camera becomes Record/<yyyyMMdd_HHmmss>_EF.mp4.
    if (f == QLatin1String(kFamilyTimeKindCamera))
        return QStringLiteral("Record/%1_%2%3.mp4")
            .arg(start.toString(QStringLiteral("yyyyMMdd_HHmmss")), kindLetter(kind), letter);
    // Counter, flag and letter run together with no separator, as in _000105EF.
    if (f == QLatin1String(kFamilyChipset)) {
        const QString folder = kind == QLatin1String("locked")    ? QStringLiteral("DCIM/Movie/RO")
                               : kind == QLatin1String("parking") ? QStringLiteral("DCIM/Movie/Parking")
                                                                  : QStringLiteral("DCIM/Movie");
        const QString flag = kind == QLatin1String("event")     ? QStringLiteral("E")
                             : kind == QLatin1String("parking") ? QStringLiteral("P")
                                                                : QString();
        // Each channel counts its own files from its own number.
        const QString counter =
            layout.counter ? QString::number((channel + 1) * 100 + recording + 1).rightJustified(6, u'0') : QString();
        return QStringLiteral("%1/%2_%3%4%5.MP4")
            .arg(folder, start.toString(QStringLiteral("yyyy_MMdd_HHmmss")), counter, flag, letter);
    }
    if (f == QLatin1String(kFamilyCarMaker)) {
        const QString folder = eventFolder(layout).isEmpty() ? QStringLiteral("TeslaCam/RecentClips") : eventFolder(layout);
        return QStringLiteral("%1/%2-%3.mp4").arg(folder, start.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")), letter);
    }
    // Locked recordings go to Manual with prefix VL, and an unknown kind to Normal with NO. An
    // event front file becomes Event/Front/EV<yyyyMMdd-HHmmss>F.MP4.
    if (f == QLatin1String(kFamilyPrefix)) {
        const QString kindFolder = kind == QLatin1String("event")       ? QStringLiteral("Event")
                                   : kind == QLatin1String("locked")    ? QStringLiteral("Manual")
                                   : kind == QLatin1String("timelapse") ? QStringLiteral("Lapse")
                                   : kind == QLatin1String("parking")   ? QStringLiteral("Parking")
                                                                        : QStringLiteral("Normal");
        const QString prefix = kind == QLatin1String("event")       ? QStringLiteral("EV")
                               : kind == QLatin1String("locked")    ? QStringLiteral("VL")
                               : kind == QLatin1String("timelapse") ? QStringLiteral("LA")
                               : kind == QLatin1String("parking")   ? QStringLiteral("PA")
                                                                    : QStringLiteral("NO");
        return QStringLiteral("%1/%2/%3%4%5.MP4")
            .arg(kindFolder, QString::fromLatin1(name ? name->folder : ""), prefix,
                 start.toString(QStringLiteral("yyyyMMdd-HHmmss")), letter);
    }
    // Only the recording number counts here: recording 0 gives FILE0001, and role and start play
    // no part, which fits this family's single camera.
    if (f == QLatin1String(kFamilyFolderKind)) {
        const QString folder = kind == QLatin1String("event")   ? QStringLiteral("100EVENT")
                               : kind == QLatin1String("saved") ? QStringLiteral("101SAVED")
                                                                : QStringLiteral("100UNSVD");
        return QStringLiteral("DCIM/%1/FILE%2.MP4").arg(folder, QString::number(recording + 1).rightJustified(4, u'0'));
    }
    // The rest, the other family, uses the container upper-cased as the extension, as in
    // cont_rec/REC_<time>_F.TS.
    const QString folder = kind == QLatin1String("event")     ? QStringLiteral("evt_rec")
                           : kind == QLatin1String("parking") ? QStringLiteral("park_rec")
                           : kind == QLatin1String("manual")  ? QStringLiteral("manual_rec")
                                                              : QStringLiteral("cont_rec");
    const QString prefix = kind == QLatin1String("event")     ? QStringLiteral("EVT")
                           : kind == QLatin1String("parking") ? QStringLiteral("PARK")
                           : kind == QLatin1String("manual")  ? QStringLiteral("MAN")
                                                              : QStringLiteral("REC");
    return QStringLiteral("%1/%2_%3_%4.%5")
        .arg(folder, prefix, start.toString(QStringLiteral("yyyyMMdd_HHmmss")), letter, layout.container.toUpper());
}

// The time-kind-camera family drops the camera letter, so one sidecar base serves all cameras of a
// recording. Every other family strips the extension from the first camera's path; with no dot,
// left(-1) returns the whole path.
QString sidecarBase(const Layout &layout, const QString &firstCameraPath, const QDateTime &start)
{
    if (layout.family == QLatin1String(kFamilyTimeKindCamera))
        return QStringLiteral("Record/%1_%2").arg(start.toString(QStringLiteral("yyyyMMdd_HHmmss")), kindLetter(layout.kind));
    const qsizetype dot = firstCameraPath.lastIndexOf(u'.');
    return firstCameraPath.left(dot);
}

} // namespace vexa::footage
