// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SpeedUnit.h"

#include <QString>

namespace vexa {

namespace settings {
inline constexpr char16_t kSection[] = u"SYSTEM";
inline constexpr char16_t kDir[] = u"DIR";
inline constexpr char16_t kVolume[] = u"VOLUME";
inline constexpr char16_t kBright[] = u"BRIGHT";
inline constexpr char16_t kMap[] = u"MAP";
inline constexpr char16_t kMirrorCam1[] = u"MIRROR_CAM1";
inline constexpr char16_t kMirrorCam2[] = u"MIRROR_CAM2";
inline constexpr char16_t kConfig[] = u"CONFIG";
inline constexpr char16_t kLang[] = u"LANG";
inline constexpr char16_t kUnits[] = u"UNITS";
inline constexpr char16_t kUnitsKmh[] = u"km/h";
inline constexpr char16_t kUnitsMph[] = u"mph";
inline constexpr char16_t kExportDir[] = u"EXPORT_DIR";
// Sound at 1/2x and 2x as well as at 1x.
inline constexpr char16_t kSoundHalfToDouble[] = u"SOUND_HALF_TO_DOUBLE";

inline constexpr int kDefaultVolume = 50;
inline constexpr int kDefaultBrightness = 50;
inline constexpr int kDefaultMapShown = 1;
inline constexpr int kDefaultLanguage = 0;

// Drive events and the drive map: thresholds in the G sensor's raw units (0-255 per axis) and
// km/h, the "passed here" radius in metres. Read only; a value below 1 reads as the default.
inline constexpr char16_t kEventImpact[] = u"EVENT_IMPACT";
inline constexpr char16_t kEventSpeedChange[] = u"EVENT_SPEED_CHANGE";
inline constexpr char16_t kEventConfirm[] = u"EVENT_CONFIRM";
inline constexpr char16_t kPassRadius[] = u"PASS_RADIUS";
inline constexpr int kDefaultEventImpact = 40;
inline constexpr int kDefaultEventSpeedChange = 12;
inline constexpr int kDefaultEventConfirm = 2;
inline constexpr int kDefaultPassRadius = 50;

// Other recorders' clocks: minutes their clock runs ahead of UTC, for GPS times given in UTC.
// Read only; absent, the PC's own zone.
inline constexpr char16_t kRecorderClockOffset[] = u"RECORDER_CLOCK_OFFSET";
// The PC's own zone now, minutes ahead of UTC: the recorder clock offset unless set.
int pcZoneOffsetMinutes();
} // namespace settings

// The program's own settings, section "SYSTEM" of its settings file.
struct ProgramSettings
{
    QString lastSourceFolder; // DIR
    int volume = settings::kDefaultVolume;
    int brightness = settings::kDefaultBrightness;
    int mapShown = settings::kDefaultMapShown;
    bool mirrorCam1 = false;
    bool mirrorCam2 = false;
    int language = settings::kDefaultLanguage; // LANG, 0-3; anything else reads as 0
    SpeedUnit speedUnit = SpeedUnit::Kmh;       // UNITS, "km/h" or "mph"; anything else reads as km/h
    QString exportFolder;                       // EXPORT_DIR: where the last export went
    bool soundHalfToDouble = false;             // SOUND_HALF_TO_DOUBLE, 0 or 1
    // Drive events and the drive map.
    int eventImpact = settings::kDefaultEventImpact;
    int eventSpeedChange = settings::kDefaultEventSpeedChange;
    int eventConfirm = settings::kDefaultEventConfirm;
    int passRadius = settings::kDefaultPassRadius;
    int recorderClockOffsetMinutes = 0; // RECORDER_CLOCK_OFFSET, -900..900; absent: the PC's zone now

    // Reads the keys; a missing or unreadable file leaves the defaults.
    static ProgramSettings load(const QString &path);
    // Writes VOLUME, BRIGHT, MAP, MIRROR_CAM1 and MIRROR_CAM2; only the confirmed exit calls it.
    void save(const QString &path) const;
    // DIR is written on every source choice.
    static void writeSourceFolder(const QString &path, const QString &folder);
    // CONFIG is written by the configuration editor; nothing reads it back.
    static void writeConfigFolder(const QString &path, const QString &folder);
    // UNITS is written when the user switches it.
    static void writeSpeedUnit(const QString &path, SpeedUnit unit);
    // EXPORT_DIR is written after every export that chose a file.
    static void writeExportFolder(const QString &path, const QString &folder);
    // SOUND_HALF_TO_DOUBLE is written when the user switches it.
    static void writeSoundHalfToDouble(const QString &path, bool on);
};

} // namespace vexa
