// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Control identifiers of the main window; commands carry them.
namespace mainid {
// Values have gaps (1005, 1008, 1014, 1015 and 1030 are unused), and MemoDisplay stands apart at
// 26000. Several commands come in pairs of on and off buttons.
enum : int {
    Exit = 1002,
    Minimise = 1003,
    About = 1004,
    ChooseSource = 1006,
    CopyRecording = 1007,
    MapOnOff = 1009,
    Capture = 1010,
    Print = 1011,
    FullScreen = 1012,
    Configuration = 1013,
    PreviousFile = 1016,
    PreviousBookmark = 1017,
    StepBack = 1018,
    Stop = 1019,
    Play = 1020,
    Pause = 1021,
    StepForward = 1022,
    NextBookmark = 1023,
    NextFile = 1024,
    SoundOn = 1025,
    Muted = 1026,
    NormalSpeed = 1027,
    Slower = 1028,
    Faster = 1029,
    NormalKindOn = 1031,
    NormalKindOff = 1032,
    EventKindOn = 1033,
    EventKindOff = 1034,
    MotionKindOn = 1035,
    MotionKindOff = 1036,
    OldestFirst = 1037,
    NewestFirst = 1038,
    Memo = 1039,
    PositionSlider = 1040,
    VolumeSlider = 1041,
    BrightnessSlider = 1042,
    IndexList = 1043,
    Camera1Title = 1044,
    MemoDisplay = 26000,
};
} // namespace mainid

