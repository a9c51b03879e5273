// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/window/MapWindow.h"

#include <QImage>

// The map photographed for the printed report: 300 x 450, never visible to the user (opacity 0,
// below every other window) yet drawing. It cancels the page's requests and reads nothing.
class CaptureMapWindow : public MapWindow
{
    Q_OBJECT
public:
    static constexpr QRect kPlace{0, 0, 300, 450};

    CaptureMapWindow(QWidget *owner, MapHost *host, const QString &tempFolder);

    // Nothing for a coordinate of exactly 0 (no position).
    bool moveMap(double latitude, double longitude);
    // The print look: the view state's zoom, style and service, the marker on, no buttons.
    void printSetup();
    // The client area as drawn now.
    QImage picture();

protected:
    void onRequest(const QString &url) override;

private:
    QRect loadingPlace() const override;
    void readyTimer() override;
};
