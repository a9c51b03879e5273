// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MapWindows.h"

#include "app/MapsController.h"
#include "core/StartupTrace.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/SmallMapWindow.h"

using namespace vexa;

namespace {

// Fits the invisible capture map to the ReportMap interface that printing uses: it is shown, moved
// to the position, then set up for print, in that order.
class CaptureMapReport : public ReportMap
{
public:
    explicit CaptureMapReport(CaptureMapWindow *map) : m_map(map) {}

    void prepareForPrint(double latitude, double longitude) override
    {
        m_map->show(); // never visible to the user: the window draws at opacity 0
        m_map->moveMap(latitude, longitude);
        m_map->printSetup();
    }
    QImage picture() override { return m_map->picture(); }
    void hideMap() override { m_map->hide(); }

private:
    // Not owned here: the window is made in the MapWindows constructor, with the owner widget as
    // its first argument.
    CaptureMapWindow *m_map;
};

} // namespace

// Makes the three map windows and the report adapter. Closing the large map switches back to the
// small one, and docking it places it at once.
MapWindows::MapWindows(QWidget *owner, MapsController &maps, ProgramSettings &settings, const QString &tempFolder)
    : QObject(owner), m_owner(owner), m_maps(maps), m_settings(settings)
{
    m_small = new SmallMapWindow(owner, this, tempFolder);
    m_large = new LargeMapWindow(owner, this, tempFolder);
    m_capture = new CaptureMapWindow(owner, this, tempFolder);
    m_reportMap = std::make_unique<CaptureMapReport>(m_capture);
    connect(m_large, &LargeMapWindow::closeRequested, this, &MapWindows::switchToSmall);
    connect(m_large, &LargeMapWindow::docked, this, &MapWindows::follow);

    // A move reaches only the small and large maps. The capture map is moved only when a report is
    // prepared.
    connect(&m_maps, &MapsController::moveTo, this, [this](double latitude, double longitude) {
        m_small->moveMap(latitude, longitude);
        m_large->moveMap(latitude, longitude);
    });
    // Route changes reach all three maps, so a printed report shows the same route as the maps on
    // screen.
    connect(&m_maps, &MapsController::routeShown, this, [this](const QString &route) {
        for (MapWindow *map : {static_cast<MapWindow *>(m_small), static_cast<MapWindow *>(m_large),
                               static_cast<MapWindow *>(m_capture)})
            map->showRoute(route);
    });
    connect(&m_maps, &MapsController::routeCleared, this, [this] {
        for (MapWindow *map : {static_cast<MapWindow *>(m_small), static_cast<MapWindow *>(m_large),
                               static_cast<MapWindow *>(m_capture)})
            map->clearRoute();
    });
    // A reset puts the marker on the two visible maps, drops their routes and centres both on the
    // given position; the capture map is left as it is.
    connect(&m_maps, &MapsController::resetTo, this,
            [this](const QString &marker, const QString &latitude, const QString &longitude) {
                for (MapWindow *map : {static_cast<MapWindow *>(m_small), static_cast<MapWindow *>(m_large)}) {
                    map->setMarker(marker);
                    map->clearRoute();
                }
                m_small->centerMap(latitude, longitude);
                m_large->centerMap(latitude, longitude);
            });

    // Both timers start at once. After kSmallMapDelayMs (500 ms) the small map shows unless
    // startPages got there first; after kStartupPhaseMs (10000 ms) startupPhase becomes 3, however
    // many pages have loaded.
    m_smallMapTimer.setSingleShot(true);
    m_smallMapTimer.setInterval(kSmallMapDelayMs);
    connect(&m_smallMapTimer, &QTimer::timeout, this, &MapWindows::showSmallMapAtStart);
    m_startupPhaseTimer.setSingleShot(true);
    m_startupPhaseTimer.setInterval(kStartupPhaseMs);
    connect(&m_startupPhaseTimer, &QTimer::timeout, this, [this] { m_startupPhase = 3; });
    m_smallMapTimer.start();
    m_startupPhaseTimer.start();
}

MapWindows::~MapWindows() = default;

void MapWindows::startPages(std::function<void()> then)
{
    // load may be scheduled twice (after the first paint and by the fallback timer), but the
    // m_pagesStarted flag lets its body run only once.
    auto load = [this, then = std::move(then)] {
        if (m_pagesStarted)
            return;
        m_pagesStarted = true;
        // The small map's page first: the pages share one renderer, and the hidden two would
        // hold up the one in sight.
        m_small->startLoading();
        auto others = [this] {
            m_large->startLoading();
            m_capture->startLoading();
        };
        // The large and capture pages start on the small page's first pageShown, through a
        // single-shot connection, and again from the kOtherPagesLatestMs (3000 ms) timer.
        connect(m_small, &MapWindow::pageShown, this, others, Qt::SingleShotConnection);
        QTimer::singleShot(kOtherPagesLatestMs, this, others);
        if (then)
            then();
    };
    // The frame reaches the screen before the engine holds the thread, not after; a frame that is
    // never painted (no display shows it) holds nothing up for long.
    if (m_smallMapTimer.isActive()) {
        // If the start delay is still pending, the small map's frame is shown now instead. Only
        // when that makes it newly visible does loading wait for its first paint, with
        // kFrameWaitMs (1000 ms) as the fallback.
        m_smallMapTimer.stop();
        const bool wasShown = m_small->isVisible();
        showSmallMapAtStart();
        if (!wasShown && m_small->isVisible()) {
            afterFirstPaint(m_small, load);
            QTimer::singleShot(kFrameWaitMs, this, load);
            return;
        }
    }
    // Otherwise loading starts on the next turn of the event loop.
    QTimer::singleShot(0, this, load);
}

void MapWindows::showSmallMapAtStart()
{
    // Whether the frame really shows depends on the mapShown flag; the default centre is given
    // even before the page exists, and mapPageLoaded passes it on.
    m_small->showOn(hostTopLeft(), m_settings.mapShown);
    m_small->centerMap(QString::fromUtf16(kDefaultCentreLatitude),
                       QString::fromUtf16(kDefaultCentreLongitude));
}

void MapWindows::showInUse()
{
    // Only the map in use is shown, and only when it is not visible already.
    if (!m_maps.viewState().largeInUse()) {
        if (!m_small->isVisible())
            m_small->showOn(hostTopLeft(), m_settings.mapShown);
    } else if (!m_large->isVisible()) {
        m_large->showBeside(hostTopLeft(), m_settings.mapShown);
    }
}

void MapWindows::toggleShown()
{
    // Flips the flag between 0 and 1 and stores it in the program settings.
    m_settings.mapShown = m_settings.mapShown ? 0 : 1;
    MapWindow *map = m_maps.viewState().largeInUse() ? static_cast<MapWindow *>(m_large) : m_small;
    // The small map is first put back on the main window, which may have moved while it was
    // hidden.
    if (map == m_small)
        m_small->placeAt(hostTopLeft());
    map->showWithFlag(m_settings.mapShown);
    if (m_settings.mapShown)
        map->pushState();
}

// Marks the large map as in use with size "1" and centres it where the small map last was, so the
// view carries on.
void MapWindows::switchToLarge()
{
    m_small->hide();
    m_maps.viewState().size = u"1"_qs;
    m_large->showBeside(hostTopLeft(), 1);
    m_large->centerMap(m_small->lastLatitude(), m_small->lastLongitude());
}

// Marks the small map as in use with size "0". The small map shows before the large one hides.
void MapWindows::switchToSmall()
{
    m_maps.viewState().size = u"0"_qs;
    m_small->showOn(hostTopLeft(), 1);
    m_large->hide();
}

void MapWindows::follow()
{
    // Ignored until startupPhase reaches 1, that is, until the first page has loaded or the
    // ten-second timer has run out.
    if (m_startupPhase < 1)
        return;
    const QPoint topLeft = hostTopLeft();
    if (m_small->isVisible())
        m_small->placeAt(topLeft);
    // The large map moves with the window only while it is docked.
    if (m_large->isVisible() && m_large->isDocked())
        m_large->placeBeside(topLeft);
}

void MapWindows::setEnabled(bool enabled)
{
    m_small->setEnabled(enabled);
    m_large->setEnabled(enabled);
}

// The lambdas capture this, so the hooks are valid only while this MapWindows exists.
MapWindowHooks MapWindows::hooks()
{
    MapWindowHooks hooks;
    // Only visible maps change state; a hidden map keeps whatever state it had.
    hooks.setVisibleMapsEnabled = [this](bool enabled) {
        for (QWidget *map : {static_cast<QWidget *>(m_small), static_cast<QWidget *>(m_large)}) {
            if (map->isVisible())
                map->setEnabled(enabled);
        }
    };
    hooks.hideSmallMap = [this] { m_small->hide(); };
    hooks.restoreSmallMap = [this] {
        if (!m_maps.viewState().largeInUse())
            m_small->showOn(hostTopLeft(), m_settings.mapShown);
    };
    return hooks;
}

const MapViewState &MapWindows::mapViewState() const
{
    return m_maps.viewState();
}

void MapWindows::mapPageLoaded(MapWindow *map)
{
    // Each loaded page adds one to the phase, which lets follow start moving the maps.
    ++m_startupPhase;
    // Centring given before the page was there (the default centre at start) is not lost.
    map->centerMap(m_small->lastLatitude(), m_small->lastLongitude());
    // Nor is a source loaded before (one given at start): its marker and route.
    if (!m_maps.hasSource())
        return;
    map->setMarker(m_maps.viewState().marker);
    // The route is passed on only when it is not empty.
    if (const QString route = m_maps.route(); !route.isEmpty())
        map->showRoute(route);
    // A recording opened before the page was there: the car where it is now.
    m_maps.catchUp();
}

void MapWindows::mapRequested(MapWindow *from, const MapRequest &request)
{
    // A size switch is honoured only from the window it concerns. A jump is emitted only for a
    // second of 0 or more, and any other request goes to the maps controller.
    switch (request.kind) {
    case MapRequest::SwitchToLarge:
        if (from == m_small)
            switchToLarge();
        return;
    case MapRequest::SwitchToSmall:
        if (from == m_large)
            switchToSmall();
        return;
    case MapRequest::JumpTo:
        if (const int second = m_maps.jumpTarget(request); second >= 0)
            emit jumpRequested(second);
        return;
    default:
        m_maps.applyRequest(request);
        return;
    }
}

void MapWindows::mapKey(int key)
{
    emit keyPressed(key);
}

QPoint MapWindows::hostTopLeft() const
{
    // The owner's geometry: the screen position when the owner is a top-level window.
    return m_owner->geometry().topLeft();
}
