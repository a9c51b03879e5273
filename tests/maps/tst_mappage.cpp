// SPDX-License-Identifier: GPL-3.0-or-later
#include "MapTestSupport.h"
#include "core/TempFiles.h"
#include "maps/MapServices.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/SmallMapWindow.h"
#include "maps/window/MapEngine.h"
#include "support/TileServer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;
using namespace testsupport;

namespace {

// The main window's side, kept as the main window keeps it.
struct Host : MapHost
{
    // Stands in for the main window: it records what the page sends and folds each request into
    // its view state, as the main window would.
    MapViewState state;
    // Counts page-loaded notices; loadSmallMap waits for it to reach 1.
    int loaded = 0;
    QList<MapRequest> requests;
    QList<int> keys;

    const MapViewState &mapViewState() const override { return state; }
    void mapPageLoaded(MapWindow *) override { ++loaded; }
    // The request is recorded before it is applied, so tests also see kinds that change no state,
    // such as Ignored.
    void mapRequested(MapWindow *, const MapRequest &r) override
    {
        requests << r;
        applyMapRequest(state, r);
    }
    // Only keys the window passes on arrive here; keys the page or window consume never do.
    void mapKey(int key) override { keys << key; }
    QPoint hostTopLeft() const override { return {}; }
};

} // namespace

// init() gives each test function a fresh tile server, folder and host; cleanup() drops the window
// first so it stops before its page folder and tile server disappear.
class TstMapPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void callBeforeTheDocumentIsSkipped();
    void markerPositionAskedAsItsTile();
    void hybridStyleAndReportedState();
    void serviceOneLevelsAndZoomReports();
    void singlePageHasNoServiceSwitch();
    void webAddressesAreCancelled();
    void keysNeverReachTheBrowser();
    void positionsWithoutFixLeaveTheMarker();
    void pageWorksAfterItsFilesAreDeleted();
    void noticeWithoutTiles();
    void routeClickAsksForItsSecond();
    void captureMapDrawsInvisibly();
    void policyRunsNoWrittenScript();

private:
    void writePage(int language);
    void loadSmallMap(int language);

    TileServer *m_tiles = nullptr;
    QTemporaryDir *m_dir = nullptr;
    QString m_folder;
    Host m_host;
    // Empty until loadSmallMap; tests that build their own window leave it empty.
    std::unique_ptr<SmallMapWindow> m_map;
};

void TstMapPage::initTestCase()
{
    // Test mode points the standard locations at test folders, so settings and caches never touch
    // the user's own ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TstMapPage::init()
{
    m_tiles = new TileServer;
    m_dir = new QTemporaryDir;
    m_folder = m_dir->path() + u'/';
    // Resets load counts, recorded requests, keys and view state between test functions.
    m_host = Host();
}

void TstMapPage::cleanup()
{
    m_map.reset();
    delete m_dir;
    delete m_tiles;
}

// Each of the two services gets road, hybrid and label templates on the local tile server with its
// index in the path, so service 1's road layer asks for base/road1/{z}/{x}/{y}.png and asked() can
// tell which service and layer was fetched.
void TstMapPage::writePage(int language)
{
    MapServices s;
    for (int i = 0; i < 2; ++i) {
        const QString n = QString::number(i);
        s[size_t(i)].road = m_tiles->base() + u"/road"_qs + n + u"/{z}/{x}/{y}.png"_qs;
        s[size_t(i)].hybrid = m_tiles->base() + u"/hybrid"_qs + n + u"/{z}/{x}/{y}.png"_qs;
        s[size_t(i)].labels = m_tiles->base() + u"/labels"_qs + n + u"/{z}/{x}/{y}.png"_qs;
        s[size_t(i)].roadAttribution = u"Test tiles"_qs;
    }
    extractMapFiles(m_folder, language, [&s](const QByteArray &t) { return mapPage(t, s); });
}

// A failed QTRY here returns only from this helper, so every caller checks currentTestFailed()
// before going on.
void TstMapPage::loadSmallMap(int language)
{
    writePage(language);
    m_map = std::make_unique<SmallMapWindow>(nullptr, &m_host, m_folder);
    m_map->placeAt({40, 40});
    m_map->show();
    m_map->startLoading();
    // Waits for the host's load notice first, then for the browser to report the document
    // complete; the two can arrive in either order.
    QTRY_COMPARE_WITH_TIMEOUT(m_host.loaded, 1, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_map->explorer()->readyState(), int(MapBrowser::Complete), 10000);
}

void TstMapPage::callBeforeTheDocumentIsSkipped()
{
    writePage(0);
    SmallMapWindow map(nullptr, &m_host, m_folder);
    // Before loading starts there is no document, so calls fail with the bridge's "Cannot
    // GetScript" error.
    QVERIFY(!map.moveMap(37.5, 127.0));
    QVERIFY(!map.bridge().callScript(u"moveMap"_qs, {u"37.5"_qs, u"127.0"_qs}));
    QCOMPARE(map.bridge().lastError(), u"JSCall Error:\nCannot GetScript"_qs);
    // The position is kept for later all the same.
    QCOMPARE(map.lastLatitude(), u"37.500000"_qs);
    QVERIFY(!map.centerMap(u"37.6"_qs, u"127.1"_qs));
    QCOMPARE(map.lastLongitude(), u"127.1"_qs);
}

void TstMapPage::markerPositionAskedAsItsTile()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    QVERIFY(map->setMarker(u"1"_qs));
    m_tiles->clear();
    QVERIFY(map->moveMap(37.566500, 126.978000));
    // tileOf gives the z/x/y path of the zoom-15 tile holding the point, so this proves the move
    // fetched the road tile of service 0 under the marker.
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/road0/"_qs + tileOf(37.5665, 126.978, 15) + u".png"_qs), 10000);
    QCOMPARE(centreOf(*map), u"37.5665,126.9780"_qs);
    QCOMPARE(evalJs(*map, u"maps[0].hasLayer(markers[0])"_qs).toBool(), true);
}

void TstMapPage::hybridStyleAndReportedState()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    m_tiles->clear();
    // Style "1" asks for both the hybrid and label layers at the current zoom of 15.
    QVERIFY(map->call(u"changeMapStyle"_qs, {u"1"_qs}));
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/hybrid0/15/"_qs), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/labels0/15/"_qs), 10000);
    // The page tells what it was told; the state keeps the text.
    QTRY_COMPARE(m_host.state.style, u"1"_qs);
    QCOMPARE(evalJs(*map, u"document.getElementById('btnChangeSatellite').style.display"_qs).toString(), u"none"_qs);
}

void TstMapPage::serviceOneLevelsAndZoomReports()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    QVERIFY(map->call(u"changeMapMode"_qs, {u"1"_qs}));
    QTRY_COMPARE(m_host.state.service, u"1"_qs);
    m_tiles->clear();
    // Level 3 is two steps closer than zoom 15.
    QVERIFY(map->call(u"changeZoom"_qs, {u"16"_qs, u"3"_qs}));
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/road1/17/"_qs), 10000);
    // Each map's listener reports both values; the last report has both changes.
    QTRY_COMPARE(m_host.state.daumLevel, u"3"_qs);
    QCOMPARE(m_host.state.googleZoom, u"16"_qs);
    // The zoom-in button of service 1 lowers its level.
    QVERIFY(map->call(u"setZoomIn"_qs));
    QTRY_COMPARE(m_host.state.daumLevel, u"2"_qs);
    QCOMPARE(m_host.state.googleZoom, u"16"_qs);
}

void TstMapPage::singlePageHasNoServiceSwitch()
{
    loadSmallMap(1);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    // Page language 1 builds one map only, so calls naming the second service fail, while
    // setZoomIn takes the one map from 15 to 16.
    QVERIFY(!map->call(u"changeZoom"_qs, {u"16"_qs, u"3"_qs}));
    QVERIFY(!map->call(u"changeMapMode"_qs, {u"1"_qs}));
    QVERIFY(map->call(u"setZoomIn"_qs));
    QTRY_COMPARE(evalJs(*map, u"maps[0].getZoom()"_qs).toInt(), 16);
    QCOMPARE(evalJs(*map, u"maps.length + ',' + !!document.getElementById('btnChangeMapDaum')"_qs).toString(),
             u"1,false"_qs);
    // Zoom changes are not reported on this page.
    QVERIFY(map->call(u"changeMapScroll"_qs, {u"0"_qs}));
    QTRY_COMPARE(m_host.state.follow, u"0"_qs);
    // The follow report arrives, yet the stored zoom keeps "15" although the map is at 16.
    QCOMPARE(m_host.state.googleZoom, u"15"_qs);
}

void TstMapPage::webAddressesAreCancelled()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    // Navigating away is refused: the host gets exactly one request, of kind Ignored, and the page
    // stays loaded.
    evalJs(*map, u"window.location.href = 'https://www.example.com/'; 1"_qs);
    QTRY_COMPARE(m_host.requests.size(), 1);
    QCOMPARE(int(m_host.requests.first().kind), int(MapRequest::Ignored));
    // Still the same page, still working.
    QCOMPARE(evalJs(*map, u"typeof moveMap"_qs).toString(), u"function"_qs);
    QCOMPARE(map->explorer()->url().fileName(), u"_map.html"_qs);
}

void TstMapPage::keysNeverReachTheBrowser()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    QVERIFY(map->centerMap(u"37.500000"_qs, u"127.000000"_qs));
    QTRY_COMPARE(centreOf(*map), u"37.5000,127.0000"_qs);
    evalJs(*map, u"maps[0].getContainer().focus(); 1"_qs);
    // A web view may receive keys through a focus proxy widget, so the keys go there when one
    // exists.
    QWidget *target = map->explorer()->focusProxy() ? map->explorer()->focusProxy() : map->explorer();
    for (Qt::Key key : {Qt::Key_Left, Qt::Key_Up, Qt::Key_Plus, Qt::Key_Space, Qt::Key_1})
        QTest::keyClick(target, key);
    // Arrows and plus reach neither the map nor the host; only Space and 1 are passed on, in
    // order, and the centre and zoom stay put.
    QCOMPARE(m_host.keys, (QList<int>{Qt::Key_Space, Qt::Key_1}));
    QCOMPARE(centreOf(*map), u"37.5000,127.0000"_qs);
    QCOMPARE(evalJs(*map, u"maps[0].getZoom()"_qs).toInt(), 15);
}

void TstMapPage::positionsWithoutFixLeaveTheMarker()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    QVERIFY(map->setMarker(u"1"_qs));
    QVERIFY(map->moveMap(37.4, 127.1));
    QTRY_COMPARE(evalJs(*map, u"markers[0].getLatLng().lat"_qs).toDouble(), 37.4);
    // 0,0 counts as no fix, and a latitude past 90 or a longitude past 180 is rejected; each
    // refusal leaves the marker and the stored latitude as they were.
    QVERIFY(!map->moveMap(0, 0));
    QVERIFY(!map->moveMap(91.0, 127.1));
    QVERIFY(!map->moveMap(37.4, 180.5));
    QCOMPARE(map->lastLatitude(), u"37.400000"_qs);
    QCOMPARE(evalJs(*map, u"markers[0].getLatLng().lat + ',' + markers[0].getLatLng().lng"_qs).toString(),
             u"37.4,127.1"_qs);
    // Another recorder's fix south and west of Greenwich moves it.
    QVERIFY(map->moveMap(-33.45, -70.66));
    QTRY_COMPARE(evalJs(*map, u"markers[0].getLatLng().lat"_qs).toDouble(), -33.45);
}

void TstMapPage::pageWorksAfterItsFilesAreDeleted()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    // The window deletes its page files after loading and signals it; the page must keep working
    // from what it already loaded.
    QSignalSpy deleted(m_map.get(), &SmallMapWindow::pageFilesDeleted);
    QVERIFY(deleted.wait(10000));
    QVERIFY(!QFile::exists(m_folder + u"_map.html"_qs));
    QVERIFY(!QFile::exists(m_folder + u"_mode_normal.png"_qs));
    m_tiles->clear();
    QVERIFY(map->call(u"changeMapStyle"_qs, {u"1"_qs}));
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/hybrid0/"_qs), 10000);
    // The button that now shows was loaded with the page.
    QCOMPARE(evalJs(*map, u"(function () { var b = document.getElementById('btnChangeNormal');"
                          u" return b.complete && b.naturalWidth > 0; })()"_qs)
                 .toBool(),
             true);
    QVERIFY(map->setMarker(u"1"_qs));
    QVERIFY(map->moveMap(37.45, 127.05));
    QTRY_COMPARE(centreOf(*map), u"37.4500,127.0500"_qs);
}

// The page's policy: markup that reaches the page runs nothing, pictures come only from the tile
// services, and the buttons work through handlers given in the page's script.
void TstMapPage::policyRunsNoWrittenScript()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    TileServer elsewhere;
    // Three attempts: an image with an inline handler, a script element and an image from a second
    // server. Only the two error listeners added by this script should run, so failed reaches 2,
    // injected stays undefined and the second server sees no request.
    evalJs(*map, QStringLiteral(
                     "(function () { window.failed = 0;"
                     " var d = document.createElement('div');"
                     " d.innerHTML = '<img id=\"a\" src=\"x.png\" onerror=\"window.injected = 1\">';"
                     " document.body.appendChild(d);"
                     " document.getElementById('a').addEventListener('error', function () { ++window.failed; });"
                     " var s = document.createElement('script'); s.textContent = 'window.injected = 2';"
                     " document.body.appendChild(s);"
                     " var far = document.createElement('img'); far.src = '%1/far.png';"
                     " far.addEventListener('error', function () { ++window.failed; });"
                     " document.body.appendChild(far); return 1; })()")
                     .arg(elsewhere.base()));
    QTRY_COMPARE(evalJs(*map, u"window.failed"_qs).toInt(), 2);
    QCOMPARE(evalJs(*map, u"typeof window.injected"_qs).toString(), u"undefined"_qs);
    QVERIFY(elsewhere.paths().isEmpty());
    // A button's click, as a user's.
    m_tiles->clear();
    // A click through the page's own handler reports style 1 and loads hybrid tiles.
    evalJs(*map, u"document.getElementById('btnChangeSatellite').click(); 1"_qs);
    QTRY_COMPARE(m_host.state.style, u"1"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/hybrid0/"_qs), 10000);
}

void TstMapPage::noticeWithoutTiles()
{
    // The tile server fails from the start, so the page must show its notice while the marker
    // still draws.
    m_tiles->setFailing(true);
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    const QString notice = u"document.getElementById('noMap').style.display"_qs;
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(*map, notice).toString(), u"block"_qs, 10000);
    QCOMPARE(evalJs(*map, u"document.getElementById('noMap').innerText"_qs).toString(), u"No Map"_qs);
    // The marker still draws.
    QVERIFY(map->setMarker(u"1"_qs));
    QVERIFY(map->moveMap(37.4, 127.1));
    QTRY_VERIFY(evalJs(*map, u"maps[0].hasLayer(markers[0])"_qs).toBool());
    // Tiles arriving take the notice away.
    m_tiles->setFailing(false);
    // A style change fetches new tiles, and their arrival hides the notice again.
    QVERIFY(map->call(u"changeMapStyle"_qs, {u"1"_qs}));
    QTRY_COMPARE_WITH_TIMEOUT(evalJs(*map, notice).toString(), u"none"_qs, 10000);
}

void TstMapPage::routeClickAsksForItsSecond()
{
    loadSmallMap(0);
    if (QTest::currentTestFailed())
        return;
    auto &map = m_map;
    QVERIFY(map->showRoute(u"[null,[37.40,127.10,20],[37.41,127.11,60],[37.42,127.12,110],null]"_qs));
    QTRY_COMPARE(evalJs(*map, u"routes[0].getLayers().length > 0"_qs).toBool(), true);
    // A click beside the second listed point makes the page ask the host to jump, naming "2".
    evalJs(*map, u"routes[0].getLayers()[0].fire('click', { latlng: L.latLng(37.4101, 127.1099) }); 1"_qs);
    QTRY_COMPARE(m_host.requests.size(), 1);
    QCOMPARE(int(m_host.requests.first().kind), int(MapRequest::JumpTo));
    QCOMPARE(m_host.requests.first().first, u"2"_qs);
    // Clearing removes every layer of the route group.
    QVERIFY(map->clearRoute());
    QTRY_COMPARE(evalJs(*map, u"routes[0].getLayers().length"_qs).toInt(), 0);
}

void TstMapPage::captureMapDrawsInvisibly()
{
    writePage(0);
    CaptureMapWindow capture(nullptr, &m_host, m_folder);
    capture.show();
    capture.startLoading();
    QTRY_COMPARE_WITH_TIMEOUT(capture.explorer()->readyState(), int(MapBrowser::Complete), 30000);
    // The capture window draws at zero opacity, and like the small map it refuses latitude 0.
    QCOMPARE(capture.windowOpacity(), 0.0);
    QVERIFY(!capture.moveMap(0, 127.0));
    QVERIFY(capture.moveMap(37.566500, 126.978000));
    // printSetup hides the zoom buttons, which the check below waits for.
    capture.printSetup();
    QTRY_COMPARE(evalJs(capture, u"document.getElementById('btnZoomIn').style.display"_qs).toString(), u"none"_qs);
    QTRY_COMPARE(centreOf(capture), u"37.5665,126.9780"_qs);
    QTRY_VERIFY_WITH_TIMEOUT(m_tiles->asked(u"/road0/"_qs + tileOf(37.5665, 126.978, 15)), 10000);
    // The picture shows the marker where the page drew it (the browser sits at -2, -2).
    const QStringList at = evalJs(capture, u"(function () { var p = maps[0].latLngToContainerPoint(markers[0].getLatLng());"
                                           u" return Math.round(p.x) + ',' + Math.round(p.y); })()"_qs)
                               .toString()
                               .split(u',');
    QCOMPARE(at.size(), 2);
    // The browser sits at -2,-2 in the picture, so a marker at container point 150,225 is read at
    // pixel 148,223.
    const QPoint marker(at[0].toInt() - 2, at[1].toInt() - 2);
    QImage picture;
    // Drawing is asynchronous, so the picture is taken again until the marker's red shows at that
    // pixel.
    QTRY_VERIFY_WITH_TIMEOUT((picture = capture.picture(), picture.pixelColor(marker).red() > 180
                                                               && picture.pixelColor(marker).green() < 100),
                             10000);
    QCOMPARE(picture.size(), QSize(300, 450));
    // Its page's requests change nothing.
    QCOMPARE(m_host.requests.size(), 0);
}

int main(int argc, char **argv)
{
    // prepareMapEngine runs before the QApplication exists, which is why this test has its own
    // main instead of QTEST_MAIN.
    prepareMapEngine();
    QApplication app(argc, argv);
    TstMapPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mappage.moc"
