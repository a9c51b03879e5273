// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ProgramSettings.h"

#include "core/IniFile.h"

#include <QDateTime>

namespace vexa {

using namespace settings;

// Each key is fetched through IniFile::value, which rereads the file every time, so all reads see
// the file as it is now.
ProgramSettings ProgramSettings::load(const QString &path)
{
    const IniFile ini(path);
    const QString section = QString::fromUtf16(kSection);
    auto number = [&](const char16_t *key, int def) {
        return IniFile::parseNumber(ini.value(section, QString::fromUtf16(key)), def);
    };
    ProgramSettings s;
    s.lastSourceFolder = ini.value(section, QString::fromUtf16(kDir)).value_or(QString());
    // parseNumber gives 0 for text that does not begin with a digit, so VOLUME=abc loads as 0, not
    // as the default.
    s.volume = number(kVolume, kDefaultVolume);
    s.brightness = number(kBright, kDefaultBrightness);
    s.mapShown = number(kMap, kDefaultMapShown);
    // Any non-zero number turns mirroring on; only SOUND_HALF_TO_DOUBLE below needs exactly 1.
    s.mirrorCam1 = number(kMirrorCam1, 0) != 0;
    s.mirrorCam2 = number(kMirrorCam2, 0) != 0;
    s.language = number(kLang, kDefaultLanguage);
    // Keeps the language inside the four text columns that extraText accepts; LANG=7 reads as 0.
    if (s.language < 0 || s.language > 3)
        s.language = kDefaultLanguage;
    const QString units = ini.value(section, QString::fromUtf16(kUnits)).value_or(QString()).trimmed();
    s.exportFolder = ini.value(section, QString::fromUtf16(kExportDir)).value_or(QString());
    // The value is already trimmed by IniFile; "MPH" or "mph" selects miles, anything else,
    // including absence, km/h.
    s.speedUnit = units.compare(QString::fromUtf16(kUnitsMph), Qt::CaseInsensitive) == 0 ? SpeedUnit::Mph
                                                                                         : SpeedUnit::Kmh;
    s.soundHalfToDouble = number(kSoundHalfToDouble, 0) == 1;
    // Drive events and the drive map.
    const auto positive = [&](const char16_t *key, int def) {
        const int v = number(key, def);
        return v >= 1 ? v : def;
    };
    // For thresholds and the radius, a zero or non-numeric value falls back to the default:
    // EVENT_IMPACT=0 gives 40.
    s.eventImpact = positive(kEventImpact, kDefaultEventImpact);
    s.eventSpeedChange = positive(kEventSpeedChange, kDefaultEventSpeedChange);
    s.eventConfirm = positive(kEventConfirm, kDefaultEventConfirm);
    s.passRadius = positive(kPassRadius, kDefaultPassRadius);
    // Read at load time, so the default follows the zone in force when the settings were loaded.
    const int zone = pcZoneOffsetMinutes();
    s.recorderClockOffsetMinutes = number(kRecorderClockOffset, zone);
    // Values beyond fifteen hours from UTC are discarded: 1000 gives the PC's zone.
    if (s.recorderClockOffsetMinutes < -900 || s.recorderClockOffsetMinutes > 900)
        s.recorderClockOffsetMinutes = zone;
    return s;
}

int settings::pcZoneOffsetMinutes()
{
    // offsetFromUtc is in seconds; UTC+9 gives 32400 / 60 = 540.
    return QDateTime::currentDateTime().offsetFromUtc() / 60;
}

// Writes only these five keys, one setValue each, so the file is read and rewritten five times; a
// failure goes to the write-failure handler and the other keys are still tried.
void ProgramSettings::save(const QString &path) const
{
    IniFile ini(path);
    const QString section = QString::fromUtf16(kSection);
    auto put = [&](const char16_t *key, int v) { ini.setValue(section, QString::fromUtf16(key), QString::number(v)); };
    put(kVolume, volume);
    put(kBright, brightness);
    put(kMap, mapShown);
    put(kMirrorCam1, mirrorCam1 ? 1 : 0);
    put(kMirrorCam2, mirrorCam2 ? 1 : 0);
}

// The one-key writers below each change a single line and leave the rest of the file as it was.
void ProgramSettings::writeSourceFolder(const QString &path, const QString &folder)
{
    IniFile(path).setValue(QString::fromUtf16(kSection), QString::fromUtf16(kDir), folder);
}

void ProgramSettings::writeConfigFolder(const QString &path, const QString &folder)
{
    IniFile(path).setValue(QString::fromUtf16(kSection), QString::fromUtf16(kConfig), folder);
}

} // namespace vexa

namespace vexa {

// Writes the exact strings that load compares against, so the choice reads back as written.
void ProgramSettings::writeSpeedUnit(const QString &path, SpeedUnit unit)
{
    IniFile(path).setValue(QString::fromUtf16(settings::kSection), QString::fromUtf16(settings::kUnits),
                           QString::fromUtf16(unit == SpeedUnit::Mph ? settings::kUnitsMph : settings::kUnitsKmh));
}

void ProgramSettings::writeExportFolder(const QString &path, const QString &folder)
{
    IniFile(path).setValue(QString::fromUtf16(settings::kSection), QString::fromUtf16(settings::kExportDir), folder);
}

// Writes 1 or 0, matching load's test for exactly 1.
void ProgramSettings::writeSoundHalfToDouble(const QString &path, bool on)
{
    IniFile(path).setValue(QString::fromUtf16(settings::kSection), QString::fromUtf16(settings::kSoundHalfToDouble),
                           QString::number(on ? 1 : 0));
}

} // namespace vexa
