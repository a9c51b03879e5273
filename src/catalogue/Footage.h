// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/RecordingEntry.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Other recorders' footage: a recording is one start time, a kind and one to six camera files.
namespace vexa {

// The enum's order is the order cameras are shown in.
enum class CameraRole : unsigned char { Front, Rear, Interior, Left, Right, LeftPillar, RightPillar, Other };

inline constexpr int kMaxCameras = 6;

// "front", "rear", "interior", "left", "right", "left_pillar", "right_pillar", "other".
QString cameraRoleName(CameraRole role);
// A camera word or letter as recorders write it ("F", "back", "left_repeater", "cabin", ...).
std::optional<CameraRole> cameraRoleOfWord(const QString &word);

struct CameraFile
{
    CameraRole role = CameraRole::Front;
    QString label;     // as the family names the camera: "front", "back", "left_repeater", ...
    QString path;      // relative to the source path, '/' separated
    qint64 offsetMs = 0; // this file's start minus the first camera's; may be negative
};

// What a car maker's event.json says about a saved or sentry event; text as written, bounded.
struct FootageEvent
{
    QString timestamp;
    QString city;
    std::optional<double> latitude;  // est_lat, -90..90
    std::optional<double> longitude; // est_lon, -180..180
    QString reason;
};

// Null for anything that is not a small JSON object.
std::optional<FootageEvent> parseFootageEvent(const QByteArray &json);

struct Footage
{
    QString family;
    std::vector<CameraFile> cameras; // ordered by role; the first is camera 1
    QStringList sidecars;            // relative paths of telemetry files beside the video
    QString kindName;                // the family's own word: "normal", "event", "locked", "parking", ...
    qint64 startClockMs = 0;         // camera 1's start on the recorder's clock, ms since 1970 read as UTC
    std::optional<FootageEvent> event;
};

// The recognised families, as the load report names them.
inline constexpr char kFamilyVexa[] = "vexa";
inline constexpr char kFamilyTimeKindCamera[] = "time-kind-camera";
inline constexpr char kFamilyChipset[] = "chipset";
inline constexpr char kFamilyCarMaker[] = "car-maker";
inline constexpr char kFamilyPrefix[] = "prefix";
inline constexpr char kFamilyFolderKind[] = "folder-kind";
inline constexpr char kFamilyOther[] = "other";

// normal; event = event, locked, saved, sentry, manual and the recorders' alarms; motion =
// parking and timelapse. Unknown words are normal.
KindClass kindClassOfKindName(const QString &kindName);

// The camera's file as an absolute path.
QString footageFilePath(const QString &sourcePath, const CameraFile &camera);

// "front,rear": the cameras' labels in order.
QString cameraLabels(const Footage &footage);

} // namespace vexa
