// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devconfig/SetupFile.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

#include <array>
#include <functional>
#include <optional>
#include <span>

// The configuration editor's rules without its window: which slider position and which option
// button stand for which value of the setup record, the value boxes' texts, the battery type's
// re-basing of the safe voltage, the clock check, the keys the window takes and the order of
// saving. The window only wires controls to these.
namespace vexa::config {

// Control ids of the editor; commands carry them.
namespace id {
enum : int
{
    Cancel = 1,
    YearField = 18,
    MonthField = 19,
    DayField = 20,
    HourField = 21,
    MinuteField = 22,
    SecondField = 23,
    ChooseFolder = 1006,
    Ok = 1008,
    Default = 1014,
    Version = 1015,
    VoiceOff = 1057,
    VoiceOn = 1058,
    AutoParkingOff = 1059,
    AutoParkingOn = 1060,
    TempSafeOff = 1061,
    TempSafeOn = 1062,
    QualityHigh = 1063,
    QualityMiddle = 1064,
    QualityLow = 1065,
    Battery12V = 1066,
    Battery24V = 1067,
    BatterySafeOff = 1068,
    BatterySafeOn = 1069,
    SecurityLedOff = 1070,
    SecurityLedOn = 1071,
    MotionLedOff = 1072,
    MotionLedOn = 1073,
    ClockSet = 1074,
    ClockNotSet = 1075,
    FactoryResetOff = 1076,
    FactoryResetOn = 1077,
    DriveGSensor = 1087,
    ParkingGSensor = 1088,
    FrontSensor = 1089,
    RearSensor = 1090,
    SpeakerVolume = 1091,
    ParkingEnterTime = 1092,
    BatteryCalibration = 1093,
    BatterySafeVoltage = 1094,
    MaxTemperature = 1095,
    MinTemperature = 1096,
    LedPeriod = 1097,
    Gmt = 1098,
};
} // namespace id

// How a value box shows its item.
enum class ValueFormat
{
    Decimal,     // "%d"
    SignedVolts, // "%c%d.%d" from tenths of a volt: +0.3, -1.5
    Volts,       // "%d.%d" from tenths of a volt: 11.8
    PlusSigned,  // "%+d": +9, -12
};

// One slider: its item, last position and width; the item value is scale * position + offset
// (the safe voltage's offset is the battery type's base instead).
struct SliderRow
{
    int id;
    int SetupRecord::*item;
    int maximum;
    int width;
    int scale;
    int offset;
    ValueFormat format;
};

std::span<const SliderRow> sliderRows();
// The row of a slider id; nullptr for any other id.
const SliderRow *sliderRow(int sliderId);

// Safe voltage of slider position 0 for a battery type (0 12V, 1 24V), in tenths of a volt.
int safeVoltageBase(int carBatVoltage);

// The item value a slider position stands for.
int valueAtPosition(const SetupRecord &record, int sliderId, int position);
// The slider position that shows the record's value (the inverse, in integer steps, kept within
// the slider's positions): a value between steps shows at the step below.
int positionOfValue(const SetupRecord &record, int sliderId);
// A slider was pressed or dragged to `position`: its item takes the value.
void takeSliderPosition(SetupRecord &record, int sliderId, int position);

QString formatValue(ValueFormat format, int value);
// The value box text of a slider's item as the record holds it.
QString valueBoxText(const SetupRecord &record, int sliderId);

// One option button: the item it sets and the value it stands for.
struct OptionButton
{
    int id;
    int SetupRecord::*item;
    int value;
    const char16_t *caption;
};

std::span<const OptionButton> optionButtons();
const OptionButton *optionButton(int buttonId);
// The buttons of the row `buttonId` belongs to, in their order on the screen.
QList<OptionButton> optionRow(int buttonId);
// The button that shows the record's current value: it is disabled and drawn highlighted.
bool isMarked(const SetupRecord &record, const OptionButton &button);
// An option button was clicked. The battery type re-bases the safe voltage on the safe slider's
// position, so 11.8 V becomes 21.8 V and back.
void chooseOption(SetupRecord &record, int buttonId, int safeSliderPosition);

// The time fields' texts for a moment: "%04d" year, "%02d" the others.
QStringList clockFieldTexts(const QDate &date, const QTime &time);

struct ClockSetting
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
// The six fields read as decimal numbers (no digits count 0); empty when not a valid moment.
std::optional<ClockSetting> clockFromFields(const QStringList &fields);

// Keys the window and its controls take: digits of the main keyboard, Backspace, Escape, Left,
// Right and Delete. Everything else (Tab, Enter, the keypad) is dropped before it arrives.
bool isKeyTaken(int key, bool keypad);

// A chosen folder as the configuration folder: ends with '/'.
QString configFolderFromChoice(const QString &chosen);
QString setupFilePath(const QString &configFolder);
QString timeFilePath(const QString &configFolder);

// A fresh record for a folder: the defaults, then "setup.xml" when it exists.
SetupRecord loadSetup(const QString &configFolder);

// "Version": the firmware text after twelve spaces and a black circle; "-----" when empty.
QString versionText(const QByteArray &firmware, int lang);

enum class SaveOutcome
{
    NoFolder,     // nothing written
    InvalidClock, // nothing written
    NotCreated,   // no "setup.xml" and the user did not want one; "Time.cfg" may be written
    WriteFailed,  // "setup.xml" could not be written; an existing one is unchanged
    Saved,
};

// Saving: the clock (when armed) is checked and "Time.cfg" written first; a missing "setup.xml"
// is created only when `confirmCreate` agrees; then the record is written.
SaveOutcome saveConfiguration(const SetupRecord &record, const QString &configFolder,
                              const std::optional<QStringList> &armedClockFields,
                              const std::function<bool()> &confirmCreate);

} // namespace vexa::config
