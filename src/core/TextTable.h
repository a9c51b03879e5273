// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The program's user-visible texts: one constant row per text, one column per language.
namespace vexa {

enum class Lang : int { Korean = 0, English = 1, Japanese = 2, Chinese = 3, None = 4 };

// Row numbers as the rest of the program names them (English text; duplicates carry a suffix).
enum class Txt : int {
    SelectDrive = 1,
    Memo = 2,
    Distance = 3,
    AverageMax = 4,
    KindNormal = 5,
    KindEvent = 6,
    KindMotion = 7,
    Ok = 8,
    Cancel = 9,
    Yes = 10,
    No = 11,
    Hour = 12,
    Minute = 13,
    Second = 14,
    Speed = 15,
    GValue = 16,
    Config = 17,
    Default = 18,
    Open = 19,
    Close = 20,
    Camera1 = 21,
    Camera2 = 22,
    NoMap = 23,
    RecFileLoading = 24,
    NoRecord = 25,
    DbFileError = 26,
    ExitToWindows = 27,
    AddBookmark = 28,
    DeleteBookmark = 29,
    CharacterLimited = 30,
    SetToDefault = 31,
    CaptureComplete = 32,
    SelectConfigurationPath = 33,
    CreateNewConfigurationFile = 34,
    PreparePrinting = 35,
    Converting = 36,
    ConvertComplete = 37,
    LoadError = 38,
    LoadingError = 39,
    ReinstallProgram = 40,
    ConvertToMp4 = 41,
    InputValidDate = 42,
    InputValidDateFuture = 43,
    InvalidDrive = 44,
    FullScreenKeyHelp = 45,
    SourceFilterNotRegistered = 46,
    VideoFilterNotRegistered = 47,
    Exit = 48,
    Minimized = 49,
    SelectFolder = 50,
    FileCopy = 51,
    MapOnOff = 52,
    Capture = 53,
    Print = 54,
    FullScreen = 55,
    Setting = 56,
    PrevFile = 57,
    PrevBookmark = 58,
    PrevStep = 59,
    Pause = 60,
    Play = 61,
    NextStep = 62,
    NextBookmark = 63,
    NextFile = 64,
    MuteOn = 65,
    MuteOff = 66,
    Volume = 67,
    Normal = 68,
    Slower = 69,
    Faster = 70,
    SortOldestFirst = 71, // "Sort": shown on the newest-first button
    SortNewestFirst = 72, // "Sort": shown on the oldest-first button
    NewModifyMemo = 73,
    ToggleZoom = 74,
    Settings = 75,
    Default2 = 76,
    SettingFile = 77,
    DriveGSensor = 78,
    Gmt = 79,
    VoiceRecord = 80,
    SpeakerVol = 81,
    VideoQuality = 82,
    SdCardRatio = 83,
    AutoParkingMode = 84,
    ReqParkingMode = 85,
    ParkingGSensor = 86,
    MotionDetection = 87,
    FrontRearSensor = 88,
    CarBatType = 89,
    CarBatCalib = 90,
    CarBatSafeMode = 91,
    CarBatSafeVolt = 92,
    CarStartVolt = 93,
    TempSafe = 94,
    MaxTemp = 95,
    MinTemp = 96,
    ParkingMode = 97,
    SecurityLed = 98,
    LedBlinkingInter = 99,
    LedDisplay = 100,
    MotionLedDisplay = 101,
    LcdOffTime = 102,
    SystemTime = 103,
    DefaultSetting = 104,
    OK2 = 105,
    Cancel2 = 106,
};

constexpr int kTextRowCount = 106;
constexpr int kLanguageColumns = 5;

// The row's text in the column of the language index; no fallback between columns.
// An out-of-range row or column gives an empty text.
QString text(int row, int lang);
inline QString text(Txt row, int lang) { return text(static_cast<int>(row), lang); }

// Speed labels for the speed steps 0..6; not localised.
constexpr int kSpeedStepCount = 7;
QString speedLabel(int step);

// Language index from a command-line or settings word ("ko", "en", "ja", "zh"); -1 if unknown.
int languageFromCode(const QString &code);

} // namespace vexa
