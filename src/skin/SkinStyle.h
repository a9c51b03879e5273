// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRgb>

class QWidget;

// Colours, fonts and the window drag shared by the skinned controls and their owners.
namespace vexa {

// A colour written as the program's 0x00BBGGRR value (red in the low byte).
constexpr QRgb colorRefRgb(quint32 colorRef)
{
    return qRgb(int(colorRef & 0xFF), int((colorRef >> 8) & 0xFF), int((colorRef >> 16) & 0xFF));
}
inline QColor fromColorRef(quint32 colorRef) { return QColor(colorRefRgb(colorRef)); }

// The dark theme: the colours the windows name, kept in one place for the art and the controls.
namespace skin {
constexpr QRgb kPanel = colorRefRgb(0x2C2C2C);      // main panel
constexpr QRgb kPanelLight = colorRefRgb(0x454545); // file name strip
constexpr QRgb kPanelDeep = colorRefRgb(0x262626);  // memo label, text wells
constexpr QRgb kText = colorRefRgb(0xA29891);       // ordinary captions (145,152,162)
constexpr QRgb kAccent = colorRefRgb(0xD1B112);     // highlighted text (18,177,209)
constexpr QRgb kHotOrange = qRgb(236, 88, 0);       // hovered captions of dialog buttons
constexpr QRgb kSpeedHot = colorRefRgb(0x0086E0);   // hovered speed label
constexpr QRgb kLabelBack = colorRefRgb(0x617B81);  // "G value" / "Speed" tags
constexpr QRgb kLabelText = colorRefRgb(0xC6E0E7);
constexpr QRgb kGraphBack = qRgb(51, 51, 51);
} // namespace skin

// A font whose character cell (ascent + descent) is about cellHeight pixels, which is how the
// windows give their font heights; Qt sizes fonts by the em instead.
QFont fontFromCellHeight(const QStringList &families, int cellHeight, bool bold);

// The main window's fonts 1 to 4 for a language index: font 1 normal, 2 to 4 bold.
QFont mainWindowFont(int number, int lang);

// Starts moving the top-level window of `widget` with the mouse, as a press on a caption does.
// Uses the window system's move when it offers one, else follows the mouse until the button is
// released (for servers without a window manager).
void startWindowDrag(QWidget *widget, const QPoint &globalPressPos);

// Centres a top-level window over the top-level window of `owner`, or over the primary screen's
// free area without one.
void centreOverOwner(QWidget *window, const QWidget *owner);

// Keeps a parentless top-level window above the top-level window of `owner`, as an owned
// window stays above its owner.
void keepAboveOwner(QWidget *window, const QWidget *owner);

} // namespace vexa
