// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/SmallMapWindow.h"

#include "core/TempFiles.h"
#include "maps/window/MapBrowser.h"
#include "telemetry/Telemetry.h"

using namespace vexa;

// The delete timer is single-shot, so each start() removes the page files at most once. On timeout
// it clears the temp folder's map files and then emits pageFilesDeleted.
SmallMapWindow::SmallMapWindow(QWidget *owner, MapHost *host, const QString &tempFolder)
    : MapWindow(owner, host, tempFolder, SkinBitmap::SmallMapBackground)
{
    setObjectName(u"small map"_qs);
    resize(kSize);
    m_deleteTimer.setSingleShot(true);
    connect(&m_deleteTimer, &QTimer::timeout, this, [this] {
        m_deleteTimer.stop();
        deleteMapFiles(m_tempFolder);
        emit pageFilesDeleted();
    });
}

void SmallMapWindow::readyTimer()
{
    // The countdown starts only when settleLoadedPage accepts the browser rect. Starting it while
    // it is already running restarts the full 4000 ms.
    if (settleLoadedPage(kBrowser))
        m_deleteTimer.start(4000);
}

bool SmallMapWindow::centerMap(const QString &latitude, const QString &longitude)
{
    // The pair is stored before the base call, so lastLatitude()/lastLongitude() keep it even when
    // that call returns false.
    m_lastLatitude = latitude;
    m_lastLongitude = longitude;
    return MapWindow::centerMap(latitude, longitude);
}

bool SmallMapWindow::moveMap(double latitude, double longitude)
{
    // Which fixes count is the telemetry's to say (a Vexa card's lie north and east); here
    // only a place on the globe.
    if (!GeoPosition{latitude, longitude, true}.isValid())
        return false;
    // The stored strings are the same ones handed to call(), so the getters read back exactly what
    // was sent.
    m_lastLatitude = mapCoordinate(latitude);
    m_lastLongitude = mapCoordinate(longitude);
    return call(u"moveMap"_qs, {m_lastLatitude, m_lastLongitude});
}

void SmallMapWindow::placeAt(QPoint mainTopLeft)
{
    // For example, a main window at (100, 200) puts this window at (106, 245), sized 300 x 150.
    setGeometry(QRect(mainTopLeft + kOffset, kSize));
}

void SmallMapWindow::showOn(QPoint mainTopLeft, int flag)
{
    // Geometry is set before the window is shown, and the state is pushed only after it is
    // visible.
    placeAt(mainTopLeft);
    showWithFlag(flag);
    pushState();
}
