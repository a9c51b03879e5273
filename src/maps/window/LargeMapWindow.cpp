// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/LargeMapWindow.h"

#include "maps/window/MapBrowser.h"
#include "skin/SkinButton.h"
#include "telemetry/Telemetry.h"

using namespace vexa;

LargeMapWindow::LargeMapWindow(QWidget *owner, MapHost *host, const QString &tempFolder)
    : MapWindow(owner, host, tempFolder, SkinBitmap::LargeMapBackground)
{
    setObjectName(u"large map"_qs);
    resize(kSize);
    // Each button is 26 x 26 and takes no focus, so a click leaves the keyboard where it was; the
    // normal bitmap also serves as the fourth state.
    auto make = [this](int id, QPoint at, SkinBitmap normal, SkinBitmap pressed, SkinBitmap hover) {
        auto *b = new SkinButton(this, id);
        b->loadSkinBitmaps(normal, pressed, hover, normal);
        b->setGeometry(QRect(at, QSize(26, 26)));
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    m_close = make(Close, {458, 10}, SkinBitmap::CloseOrShrink, SkinBitmap::CloseOrShrinkPressed,
                   SkinBitmap::CloseOrShrinkHovered);
    // Dock-off and dock-on sit at the same place, and only one of them is visible at a time.
    m_dockOff =
        make(DockOff, {16, 10}, SkinBitmap::Locked, SkinBitmap::LockedPressed, SkinBitmap::LockedHovered);
    m_dockOn = make(DockOn, {16, 10}, SkinBitmap::Unlocked, SkinBitmap::UnlockedPressed,
                    SkinBitmap::UnlockedHovered);
    // The window starts docked: dock-off is shown and dock-on is hidden.
    m_dockOn->hide();
    connect(m_close, &QAbstractButton::clicked, this, &LargeMapWindow::closeRequested);
    // Undocking only swaps the buttons and sends no signal; isDocked() turns false, so the band
    // around the map now drags the window.
    connect(m_dockOff, &QAbstractButton::clicked, this, [this] {
        m_dockOff->hide();
        m_dockOn->show();
    });
    // Docking again swaps the buttons back and emits docked(), so that the main window puts the
    // large map back in its place.
    connect(m_dockOn, &QAbstractButton::clicked, this, [this] {
        m_dockOff->show();
        m_dockOn->hide();
        emit docked();
    });
}

SkinButton *LargeMapWindow::button(int id) const
{
    // Any other id gives null.
    return id == Close ? m_close : id == DockOff ? m_dockOff : id == DockOn ? m_dockOn : nullptr;
}

bool LargeMapWindow::isDocked() const
{
    // The docked state is read from the dock-off button's visibility, so the buttons are the only
    // record of it.
    return !m_dockOff->isHidden();
}

void LargeMapWindow::readyTimer()
{
    // Once the page has loaded, the browser takes the kBrowser rectangle inside the band.
    settleLoadedPage(kBrowser);
}

bool LargeMapWindow::moveMap(double latitude, double longitude)
{
    // Which fixes count is the telemetry's to say (a Vexa card's lie north and east); here
    // only a place on the globe.
    if (!GeoPosition{latitude, longitude, true}.isValid())
        return false;
    // This is false when no document has been fetched yet or when the page lacks moveMap.
    return call(u"moveMap"_qs, {mapCoordinate(latitude), mapCoordinate(longitude)});
}

void LargeMapWindow::placeBeside(QPoint mainTopLeft)
{
    // The window's right edge stops one pixel short of the main window: with the main window at x
    // 600, this window spans x 99 to 598.
    setGeometry(QRect(mainTopLeft - QPoint(kSize.width() + 1, 0), kSize));
}

void LargeMapWindow::showBeside(QPoint mainTopLeft, int flag)
{
    placeBeside(mainTopLeft);
    // Showing the window beside the main window always docks it, whatever state the buttons were
    // in.
    m_dockOff->show();
    m_dockOn->hide();
    showWithFlag(flag);
    emit docked();
    // The view state is pushed after the window is shown and docked; calls before the document
    // exists are skipped.
    pushState();
    // Once per run; a page without its document yet gets them at a later showing.
    if (!m_largeOptionsSet)
        m_largeOptionsSet = call(u"setLargeMapOptions"_qs);
}
