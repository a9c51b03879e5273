// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/window/MapWindow.h"

class SkinButton;

// The large map: 500 x 600 at the main window's left edge, docked (following the main window)
// or floating (dragged by its band around the map), with close, dock-off and dock-on buttons.
class LargeMapWindow : public MapWindow
{
    Q_OBJECT
public:
    enum Control { Close = 1054, DockOff = 1055, DockOn = 1056 };
    static constexpr QSize kSize{500, 600};
    static constexpr QRect kBrowser{3, 41, 495, 556};

    LargeMapWindow(QWidget *owner, MapHost *host, const QString &tempFolder);

    // Only positions with both coordinates at least 10 move the marker.
    bool moveMap(double latitude, double longitude);
    bool isDocked() const;
    SkinButton *button(int id) const;

    // Placed left of the main window, docked, shown with the flag, the view state pushed; the
    // large-map options once per run.
    void showBeside(QPoint mainTopLeft, int flag);
    void placeBeside(QPoint mainTopLeft);

signals:
    void closeRequested();
    // Docking again: the main window places its attached windows.
    void docked();

protected:
    // Floating, the band around the map is the window's caption.
    bool freeSpaceDrags() const override { return !isDocked(); }

private:
    void readyTimer() override;

    SkinButton *m_close = nullptr;
    SkinButton *m_dockOff = nullptr;
    SkinButton *m_dockOn = nullptr;
    bool m_largeOptionsSet = false;
};
