// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace vexa {

// Longest Name and FWVersion kept (bytes); longer texts are cut on reading and writing.
inline constexpr int kSetupTextMaxBytes = 1023;

// The recorder's settings as "setup.xml" holds them, one field per item id, in the file's
// order. A default-constructed record holds the defaults. Texts are the file's bytes as
// they stand (no character set is assumed; written back unchanged). Unsigned items keep the
// 32-bit pattern of what was read ("-1" is 4294967295). Keywords and booleans are numbers.
struct SetupRecord
{
    QByteArray Name;
    QByteArray FWVersion;
    int GSensorMode = 0; // NORMAL 0, EXPERT 1
    int GSensorSensi = 5;
    int AccXG = 0;
    int AccYG = 0;
    int AccZG = 0;
    int GMT = 9;
    int AudioRecEnable = 1;
    int SpeakerVol = 5;
    int MicVol = 10;
    int VideoQuality = 1; // LOW 0, MIDDLE 1, HIGH 2
    int VideoType = 0;
    int EventMode = 0; // A 0, B 1, C 2
    int FileSystemAlarmEnable = 1;
    int AutoPmEnable = 1;
    int AutoPmEnterTime = 10;
    int PmRecMode = 1; // EVT 0, INF_EVT 1
    int PmImpactSensi = 3;
    int PmMotionEnable = 1;
    int PmMotionSensi = 1;
    int PmMotionSensi2 = 1;
    int PmMotionAlarmEnable = 1;
    int PmStopCond = 1;
    int PmHoldingTime = 12;
    int CarBatVoltage = 0;    // 12V 0, 24V 1
    int CarBatVoltCalib = 3;  // tenths of a volt
    int CarBatSafeEnable = 1;
    int CarBatSafeVoltage = 118; // tenths of a volt
    int CarBatPmEnable = 0;
    int CarBatPmVoltage = 125;
    int CarBatStartVoltage = 128;
    int TempSafeEnable = 1;
    int TempSafeValue = 90;
    int TempStableValue = 60;
    int SecurityLEDEnable = 1;
    int SecurityLEDPeriod = 500;
    int SecurityLEDMDWarning = 1;
    int SecurityLEDOperating = 2;
    int LcdOffTime = 0;
    int SummerTime = 0;
    int VideoOut = 0; // LCD 0, TV 1
    int FormatDays = 0;
    int LastPowerOnDays = 0;
    int RealUsedDays = 0;
    int FormatAlarmPeriod = 0;
    int FactoryReset = 0;
    int TestMode = 0;
    // Whether the file read had these two items; only then are they written back.
    bool VideoOutPresent = false;
    bool TestModePresent = false;
};

enum class SetupReadResult {
    Read,    // the file had content and was read
    Empty,   // a file of 0 bytes: nothing read (not an error)
    Missing, // no such file: nothing read
    Error,   // unreadable or not well-formed: nothing read (the editor may say "Load Error.")
};

// Every item to its default; the two presence flags stay as they are.
void applySetupDefaults(SetupRecord &record);

// Clears the presence flags, then takes every item the file holds, each brought into its
// range; absent items keep their values, so apply the defaults first.
SetupReadResult readSetupFile(SetupRecord &record, const QString &path);
// Same over the file's bytes.
SetupReadResult readSetupBytes(SetupRecord &record, const QByteArray &content);

// The exact file the recorder expects (header, CR LF, one item per line, its comments).
QByteArray setupFileBytes(const SetupRecord &record);
// Replaces the file only once the new one is completely written; false if it cannot be.
bool writeSetupFile(const SetupRecord &record, const QString &path);

// "Time.cfg": "YYYY MM DD hh mm ss", no line end. False if it cannot be written.
bool writeTimeFile(const QString &path, int year, int month, int day, int hour, int minute, int second);
// The editor's checks before a clock setting is written (Gregorian leap years).
bool isValidClockSetting(int year, int month, int day, int hour, int minute, int second);
// A time field's number: optional blanks and sign, decimal digits; no digits gives 0.
int clockFieldValue(const QString &text);

// Item id and value text of all 48 items in the file's order: texts as read, numbers in
// decimal, unsigned items as unsigned.
QList<std::pair<QByteArray, QByteArray>> setupItemValues(const SetupRecord &record);

} // namespace vexa
