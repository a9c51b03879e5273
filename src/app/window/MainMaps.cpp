// SPDX-License-Identifier: GPL-3.0-or-later
// The maps: the small map on the picture, the large map beside the window, the invisible capture
// map for the report, and the view state their pages report.
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "maps/MapServices.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/SmallMapWindow.h"
#include "playback/window/FullScreenWindow.h"
#include "skin/SkinButton.h"

#include <QApplication>

using namespace vexa;

// The map services are read from the settings file again on every call.
QByteArray MainWindow::finishMapPage(const QByteArray &pageTemplate) const
{
    return mapPage(pageTemplate, loadMapServices(m_paths.settingsFile));
}

void MainWindow::buildMaps()
{
    // All three map windows share this window as parent and host, and the same temporary folder.
    m_smallMap = new SmallMapWindow(this, this, m_paths.tempFolder);
    m_largeMap = new LargeMapWindow(this, this, m_paths.tempFolder);
    m_captureMap = new CaptureMapWindow(this, this, m_paths.tempFolder);
    // Closing the large map brings the small one back.
    connect(m_largeMap, &LargeMapWindow::closeRequested, this, &MainWindow::switchToSmallMap);
    connect(m_largeMap, &LargeMapWindow::docked, this, [this] { followMainWindow(); });
    // Shows the small map at the window's corner, centred on the default centre.
    connect(&m_smallMapTimer, &QTimer::timeout, this, [this] {
        m_smallMap->showOn(geometry().topLeft(), m_settings.mapShown);
        m_smallMap->centerMap(QString::fromUtf16(kDefaultCentreLatitude), QString::fromUtf16(kDefaultCentreLongitude));
    });
    // Follows the main player's position, but only while that position is below the recording
    // length.
    connect(&m_mapTimer, &QTimer::timeout, this, [this] {
        const int s = mainPosition();
        if (s < m_length)
            moveMapsToSecond(s);
    });
}

void MainWindow::moveMapsToSecond(int second)
{
    // Nothing moves before the maps exist, for an invalid second, or where the positions array is
    // shorter than the second.
    if (!m_smallMap || !m_telemetry.isSecondValid(second) || size_t(second) >= m_telemetry.positions.size())
        return;
    const GeoPosition &p = m_telemetry.positions[size_t(second)];
    // A second without a valid position leaves both maps where they are.
    if (!p.isValid())
        return;
    m_smallMap->moveMap(p.latitude, p.longitude);
    m_largeMap->moveMap(p.latitude, p.longitude);
}

void MainWindow::mapsAfterNewSource()
{
    const QString lat = QString::fromUtf16(kDefaultCentreLatitude);
    const QString lng = QString::fromUtf16(kDefaultCentreLongitude);
    // After a new source the small and large maps get the current marker and lose their route; the
    // capture map is not reset here.
    for (MapWindow *map : {static_cast<MapWindow *>(m_smallMap), static_cast<MapWindow *>(m_largeMap)}) {
        map->setMarker(m_mapState.marker);
        map->clearRoute();
    }
    m_smallMap->centerMap(lat, lng);
    m_largeMap->centerMap(lat, lng);
}

void MainWindow::showRouteOnMaps()
{
    const QString route = routeJson(m_telemetry);
    for (MapWindow *map : {static_cast<MapWindow *>(m_smallMap), static_cast<MapWindow *>(m_largeMap),
                         static_cast<MapWindow *>(m_captureMap)})
        map->showRoute(route);
}

void MainWindow::clearRouteOnMaps()
{
    if (!m_smallMap)
        return;
    for (MapWindow *map : {static_cast<MapWindow *>(m_smallMap), static_cast<MapWindow *>(m_largeMap),
                         static_cast<MapWindow *>(m_captureMap)})
        map->clearRoute();
}

// Shows whichever map is in use, only if it is not already visible.
void MainWindow::showMapInUse()
{
    if (!m_mapState.largeInUse()) {
        if (!m_smallMap->isVisible())
            m_smallMap->showOn(geometry().topLeft(), m_settings.mapShown);
    } else if (!m_largeMap->isVisible()) {
        m_largeMap->showBeside(geometry().topLeft(), m_settings.mapShown);
    }
}

void MainWindow::mapOnOffCommand()
{
    setFocus();
    // The flag toggles between 0 and 1.
    m_settings.mapShown = m_settings.mapShown ? 0 : 1;
    MapWindow *map = m_mapState.largeInUse() ? static_cast<MapWindow *>(m_largeMap) : m_smallMap;
    // The small map is placed at the window's current corner first, since the window may have
    // moved while it was hidden.
    if (map == m_smallMap)
        m_smallMap->placeAt(geometry().topLeft());
    map->showWithFlag(m_settings.mapShown);
    // State is pushed only when the map is being shown.
    if (m_settings.mapShown)
        map->pushState();
}

void MainWindow::switchToLargeMap()
{
    m_smallMap->hide();
    // Size is set to "1" here and to "0" in switchToSmallMap.
    m_mapState.size = u"1"_qs;
    m_largeMap->showBeside(geometry().topLeft(), 1);
    // The large map opens on the small map's last centre.
    m_largeMap->centerMap(m_smallMap->lastLatitude(), m_smallMap->lastLongitude());
}

void MainWindow::switchToSmallMap()
{
    m_mapState.size = u"0"_qs;
    m_smallMap->showOn(geometry().topLeft(), 1);
    m_largeMap->hide();
}

void MainWindow::followMainWindow()
{
    // Nothing follows until the maps exist and at least one map page has loaded.
    if (!m_smallMap || m_startupPhase < 1)
        return;
    const QPoint topLeft = geometry().topLeft();
    if (m_smallMap->isVisible())
        m_smallMap->placeAt(topLeft);
    // An undocked large map stays where the user put it.
    if (m_largeMap->isVisible() && m_largeMap->isDocked())
        m_largeMap->placeBeside(topLeft);
}

void MainWindow::enableMaps(bool enabled)
{
    if (!m_smallMap)
        return;
    m_smallMap->setEnabled(enabled);
    m_largeMap->setEnabled(enabled);
}

void MainWindow::mapPageLoaded(MapWindow *map)
{
    // Counts loaded map pages; followMainWindow waits for the first.
    ++m_startupPhase;
    // Centring given before the page was there (the default centre at start) is not lost.
    map->centerMap(m_smallMap->lastLatitude(), m_smallMap->lastLongitude());
    // Nor is a source loaded before (one given at start): its marker and route.
    if (m_transportState == transport::NoSource)
        return;
    map->setMarker(m_mapState.marker);
    if (m_catalogue.currentRecording >= 0)
        map->showRoute(routeJson(m_telemetry));
}

void MainWindow::mapRequested(MapWindow *from, const MapRequest &request)
{
    // Switch requests are honoured only from the map of the other size; unknown kinds go to the
    // view state.
    switch (request.kind) {
    case MapRequest::SwitchToLarge:
        if (from == m_smallMap)
            switchToLargeMap();
        return;
    case MapRequest::SwitchToSmall:
        if (from == m_largeMap)
            switchToSmallMap();
        return;
    case MapRequest::JumpTo: {
        bool ok = false;
        const int second = request.first.toInt(&ok);
        const PlayerState state = playerState();
        // The second must parse as an integer between 0 and m_length and the player must be
        // playing or paused: "abc" or "-3" is ignored.
        if (ok && second >= 0 && second <= m_length && (state == PlayerState::Playing || state == PlayerState::Paused))
            jumpTo(second);
        return;
    }
    default:
        applyMapRequest(m_mapState, request);
        return;
    }
}

// Keys 1 and 2 toggle the mirror at any time. The other keys need playback: Space acts as
// whichever of Pause or Play is visible, and any other key switches the camera in full screen or
// enters full screen.
void MainWindow::mapKey(int key)
{
    if (key == Qt::Key_1 || key == Qt::Key_2) {
        toggleMirror(key == Qt::Key_1 ? 1 : 2);
        return;
    }
    const PlayerState state = playerState();
    if (state != PlayerState::Playing && state != PlayerState::Paused)
        return;
    if (key == Qt::Key_Space)
        onCommand(m_buttons.value(mainid::Pause)->isVisible() ? mainid::Pause : mainid::Play);
    else if (fullScreenShown())
        m_fullScreen->switchCamera();
    else
        onCommand(mainid::FullScreen);
}

QPoint MainWindow::hostTopLeft() const
{
    return geometry().topLeft();
}
