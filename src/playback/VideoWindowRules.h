// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <vector>

// The rules of the second video window and the full-screen window, free of widgets: where the
// second window goes against the main window, which of its buttons show, which camera the
// full-screen window shows.
namespace vexa::videowindow {

constexpr int kMainWindowWidth = 1024;
constexpr QRect kMainVideoView{6, 45, 804, 460}; // in the main window
constexpr QSize kSecondView{220, 165};
constexpr int kTitleStrip = 18;

// Control identifiers of the second video window.
enum Id : int { Fold = 1045, Unfold = 1046, Zoom = 1047, Lock = 1048, Unlock = 1049, Title = 1050 };

struct Video2State
{
    bool videoShown = true; // false while folded to its title strip
    bool zoomed = false;
    bool locked = true; // follows the main window
};

struct Video2Placement
{
    QRect window; // screen coordinates
    QRect view;   // in the window; empty while folded
    QRect title;  // in the window
};

// From the main window's top-left corner on the screen.
Video2Placement placement(const Video2State &state, QPoint mainTopLeft);

// Whether a move of the main window takes the second window along: a zoomed window stays where
// the user put it unless it is locked.
bool followsMainWindow(const Video2State &state);

struct Video2Buttons
{
    bool foldShown = false;
    bool unfoldShown = false;
    bool zoomEnabled = false;
    bool lockShown = false;   // the "locked" face; a click unlocks
    bool unlockShown = false; // the "unlocked" face; a click locks
};
Video2Buttons buttons(const Video2State &state);

// Normal, pressed, hovered and disabled faces by button and zoom; None for a hidden button.
std::array<SkinBitmap, 4> buttonBitmaps(int id, bool zoomed);
// Where each button sits (the title's place is part of the placement).
QRect buttonRect(int id, bool zoomed);
SkinBitmap background(const Video2State &state);

// The second window is offered only for recordings with more than one camera.
bool showsSecondWindow(int channelCount);

// A camera title: the mirror mark and an ideographic space in front while mirrored.
QString cameraTitle(const QString &text, bool mirrored);

// The full-screen window: camera 1 on entering; Enter shows the other camera only while its
// graph has more than one camera and runs. Returns the camera shown after Enter.
constexpr int kFirstCamera = 1;
int cameraAfterEnter(int shownCamera, int channelCount, bool running);

// The full-screen grid: the cells of `columns` x `rows` over the area, row by row, and the cell
// an arrow key moves to from `cell` (it stays at the edges).
std::vector<QRect> gridCells(QRect area, int columns, int rows);
int cellAfterArrow(int cell, int key, int columns, int rows);

struct FullScreenLayout
{
    QRect cameraLabel;
    QRect keyHelp;
    QRect views;
};
FullScreenLayout fullScreenLayout(QSize screen);

// The end watcher's test: the main graph stands at or beyond the recording's length.
bool endReached(int positionSeconds, int length);

} // namespace vexa::videowindow
