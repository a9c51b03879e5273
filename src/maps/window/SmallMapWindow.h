// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/window/MapWindow.h"

// The small map on the picture: 300 x 150 at the main window + (6, 45). Four seconds after its
// page has loaded the page files leave the temp folder; the loaded pages stay usable.
class SmallMapWindow : public MapWindow
{
    Q_OBJECT
public:
    static constexpr QPoint kOffset{6, 45};
    static constexpr QSize kSize{300, 150};
    static constexpr QRect kBrowser{3, 3, 294, 144};

    SmallMapWindow(QWidget *owner, MapHost *host, const QString &tempFolder);

    // Stores the pair as the last position even when there is no document yet.
    bool centerMap(const QString &latitude, const QString &longitude);
    // Only positions with both coordinates at least 10 move the marker.
    bool moveMap(double latitude, double longitude);
    QString lastLatitude() const { return m_lastLatitude; }
    QString lastLongitude() const { return m_lastLongitude; }

    void placeAt(QPoint mainTopLeft);
    // Placed on the main window, shown with the flag, and the view state pushed.
    void showOn(QPoint mainTopLeft, int flag);

signals:
    void pageFilesDeleted();

private:
    void readyTimer() override;

    QString m_lastLatitude = QString::fromUtf16(vexa::kDefaultCentreLatitude);
    QString m_lastLongitude = QString::fromUtf16(vexa::kDefaultCentreLongitude);
    QTimer m_deleteTimer;
};
