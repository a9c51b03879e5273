// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/VideoWindowRules.h"

#include <algorithm>

#include <Qt>

namespace vexa::videowindow {

namespace {

// The gap between the second window and the main picture's right edge.
constexpr int kRightGap = 4;
constexpr int kBorder = 4;      // two pixels each side of the view
constexpr int kTitleBand = 21;  // title strip and the frame under the view
// The zoomed window is three times the unzoomed view, and three zoomed bands are added to its
// height.
constexpr int kZoomFactor = 3;
constexpr int kZoomedBand = 14; // per zoom step: title band and frame

} // namespace

Video2Placement placement(const Video2State &state, QPoint mainTopLeft)
{
    const int left = mainTopLeft.x();
    const int top = mainTopLeft.y();
    const int pictureRight = left + kMainVideoView.x() + kMainVideoView.width();
    const int pictureBottom = top + kMainVideoView.y() + kMainVideoView.height();
    Video2Placement p;
    // Zoomed and shown, the window sits one pixel right of the main window's width, at the main
    // window's top, with fixed view and title rectangles.
    if (state.videoShown && state.zoomed) {
        p.window = QRect(left + kMainWindowWidth + 1, top, kSecondView.width() * kZoomFactor + kBorder,
                         (kSecondView.height() + kZoomedBand) * kZoomFactor);
        p.view = QRect(5, 37, 654, 495);
        p.title = QRect(262, 2, 146, 26);
        return p;
    }
    // Unzoomed, the window's left edge is set so that a view plus kRightGap ends at the main
    // picture's right edge.
    const int x = pictureRight - kSecondView.width() - kRightGap;
    p.title = QRect(60, 0, 104, kTitleStrip);
    if (!state.videoShown) {
        // Folded, only the title strip shows, resting on the main picture's bottom edge.
        p.window = QRect(x, pictureBottom - kTitleStrip, kSecondView.width() + kBorder, kTitleStrip);
        return p;
    }
    // Shown, the view and its title band stand on the main picture's bottom edge, the view offset
    // by the two-pixel border and the strip above it.
    p.window = QRect(x, pictureBottom - kSecondView.height() - kTitleBand, kSecondView.width() + kBorder,
                     kSecondView.height() + kTitleBand);
    p.view = QRect(QPoint(2, 19), kSecondView);
    return p;
}

bool followsMainWindow(const Video2State &state)
{
    // Only a zoomed, shown window that is unlocked stays where it is when the main window moves.
    return !(state.videoShown && state.zoomed) || state.locked;
}

Video2Buttons buttons(const Video2State &state)
{
    Video2Buttons b;
    // Zoomed, fold and zoom are always available and exactly one of lock and unlock shows,
    // following the locked flag.
    if (state.videoShown && state.zoomed) {
        b.foldShown = true;
        b.zoomEnabled = true;
        b.lockShown = state.locked;
        b.unlockShown = !state.locked;
        return b;
    }
    // Unzoomed, fold and unfold swap with videoShown, and the lock pair is left as Video2Buttons
    // starts.
    b.foldShown = state.videoShown;
    b.unfoldShown = !state.videoShown;
    b.zoomEnabled = state.videoShown;
    return b;
}

std::array<SkinBitmap, 4> buttonBitmaps(int id, bool zoomed)
{
    using B = SkinBitmap;
    // Each array lists a button's pictures in the order normal, pressed, hovered, disabled. Unfold
    // has none while zoomed, and unknown ids get None throughout.
    switch (id) {
    case Fold:
        return zoomed ? std::array{B::FoldEnlarged, B::FoldEnlargedPressed, B::FoldEnlargedHovered,
                                   B::FoldEnlarged}
                      : std::array{B::Fold, B::FoldPressed, B::FoldHovered, B::Fold};
    case Unfold:
        return zoomed ? std::array{B::None, B::None, B::None, B::None}
                      : std::array{B::Unfold, B::UnfoldPressed, B::UnfoldHovered, B::Unfold};
    case Zoom:
        return zoomed ? std::array{B::CloseOrShrink, B::CloseOrShrinkPressed, B::CloseOrShrinkHovered,
                                   B::CloseOrShrinkDisabled}
                      : std::array{B::Enlarge, B::EnlargePressed, B::EnlargeHovered, B::EnlargeDisabled};
    case Lock:
        return {B::Locked, B::LockedPressed, B::LockedHovered, B::Locked};
    case Unlock:
        return {B::Unlocked, B::UnlockedPressed, B::UnlockedHovered, B::Unlocked};
    case Title:
        return zoomed ? std::array{B::CameraTitle, B::CameraTitle, B::CameraTitle, B::CameraTitle}
                      : std::array{B::Camera2Title, B::Camera2Title, B::Camera2Title, B::Camera2Title};
    default:
        return {B::None, B::None, B::None, B::None};
    }
}

QRect buttonRect(int id, bool zoomed)
{
    // The tools sit at the ends of the title strip, the title between them. The lock pair is
    // only shown zoomed and keeps its place and size.
    if (id == Lock || id == Unlock)
        return {5, 2, 26, 26};
    // While zoomed, only fold, unfold and zoom have places; any other id gets an empty rect.
    if (zoomed) {
        switch (id) {
        case Fold:
        case Unfold:
            return {602, 2, 26, 26};
        case Zoom:
            return {633, 2, 26, 26};
        default:
            return {};
        }
    }
    switch (id) {
    case Fold:
    case Unfold:
        return {184, 0, kTitleStrip, kTitleStrip};
    case Zoom:
        return {204, 0, kTitleStrip, kTitleStrip};
    default:
        return {};
    }
}

SkinBitmap background(const Video2State &state)
{
    return state.videoShown && state.zoomed ? SkinBitmap::SecondVideoEnlargedBackground
                                            : SkinBitmap::SecondVideoBackground;
}

bool showsSecondWindow(int channelCount)
{
    return channelCount > 1;
}

QString cameraTitle(const QString &text, bool mirrored)
{
    // A mirrored picture's title gets a fixed two-character mark before the text.
    return mirrored ? QString::fromUtf16(u"\u25D1\u3000") + text : text;
}

int cameraAfterEnter(int shownCamera, int channelCount, bool running)
{
    // Enter switches cameras only with two or more channels and while running, swapping 1 and 2;
    // any other shown camera goes to 1.
    if (channelCount <= 1 || !running)
        return shownCamera;
    return shownCamera == 1 ? 2 : 1;
}

std::vector<QRect> gridCells(QRect area, int columns, int rows)
{
    std::vector<QRect> cells;
    // Columns and rows below one are treated as one, so at least one cell always comes back.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // Edges from rounded fractions: the cells tile the area without gaps whatever its size.
    for (int r = 0; r < rows; ++r) {
        // Edges come from integer fractions, so the remainder is spread out: a width of 100 in 3
        // columns has edges 0, 33, 66, 100 and widths 33, 33, 34. Cells are listed row by row.
        const int top = area.top() + area.height() * r / rows;
        const int bottom = area.top() + area.height() * (r + 1) / rows;
        for (int c = 0; c < columns; ++c) {
            const int left = area.left() + area.width() * c / columns;
            const int right = area.left() + area.width() * (c + 1) / columns;
            cells.emplace_back(left, top, right - left, bottom - top);
        }
    }
    return cells;
}

int cellAfterArrow(int cell, int key, int columns, int rows)
{
    // Cells are numbered row by row, and arrows clamp at the edges without wrapping: in 3 columns,
    // cell 5 stays 5 on Right and goes to 2 on Up.
    int column = cell % columns;
    int row = cell / columns;
    switch (key) {
    case Qt::Key_Left: column = std::max(column - 1, 0); break;
    case Qt::Key_Right: column = std::min(column + 1, columns - 1); break;
    case Qt::Key_Up: row = std::max(row - 1, 0); break;
    case Qt::Key_Down: row = std::min(row + 1, rows - 1); break;
    default: break;
    }
    return row * columns + column;
}

FullScreenLayout fullScreenLayout(QSize screen)
{
    constexpr int kStrip = 40;
    constexpr int kLabelWidth = 100;
    // For a 1920x1080 screen the layout is a 100x40 label at the left, a 1720x40 strip beside it
    // (leaving 100 pixels free on the right) and a 1920x1040 picture below.
    return {QRect(0, 0, kLabelWidth, kStrip), QRect(kLabelWidth, 0, screen.width() - 2 * kLabelWidth, kStrip),
            QRect(0, kStrip, screen.width(), screen.height() - kStrip)};
}

bool endReached(int positionSeconds, int length)
{
    // Any position at or past the length counts as the end.
    return positionSeconds >= length;
}

} // namespace vexa::videowindow
