// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "e2e/MainWindowStart.h"
#include "e2e/OpenLine.h"
#include "maps/MapState.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/SmallMapWindow.h"
#include "maps/window/MapEngine.h"
#include "maps/MapTestSupport.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;
using namespace testsupport;

namespace {

// Path of the one recording, relative to the source folder.
const QString kName = u"INFINITE/20151023_081500_NF.vexa"_qs;
// Centre text expected from centreOf on the small map once the source has loaded.
const QString kDefaultCentre = u"37.5551,126.9707"_qs;

} // namespace

// The real main window with its three map windows, on a folder holding one recording driven
// through the city.
class TstMapWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void smallMapSitsOnTheWindow();
    void pageRequestsLandInTheViewState_data();
    void pageRequestsLandInTheViewState();
    void routeClickJumpsAndTheMarkerFollows();
    void largeMapCentresOnTheSmallMapsPosition();
    void dockedFollowsAndFloatingStays();
    void mapButtonShowsAndHidesTheMapInUse();
    void keysInTheMapDriveThePlayer();

private:
    void openRecording();
    void screenshot(QWidget *w, const QString &name);

    QTemporaryDir m_media;
    QTemporaryDir m_home;
    QString m_source;
    std::unique_ptr<MainWindow> m_dlg;
};

// One 40-second recording is synthesized along the city route at 5 fps. Standard path test mode
// keeps writable locations apart from the user's own.
void TstMapWindows::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(registerStreamSource());
    m_source = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_source + u"/INFINITE"_qs));
    QVERIFY(testsupport::synth(m_source + u'/' + kName, 40, 1, u"aac"_qs,
                               {u"--route"_qs, u"city"_qs, u"--fps"_qs, u"5"_qs}));
}

void TstMapWindows::init()
{
    // The window is placed at x 600 so that the docked large map, 501 px to its left, still starts
    // at x 99 on the screen.
    m_dlg = std::make_unique<MainWindow>(e2eStartOptions(m_home, m_source));
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->move(600, 100);
    m_dlg->show();
    QVERIFY(loaded.wait(30000));
    // Both pages (small and large) have loaded.
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->startupPhase() >= 2, 30000);
    // Both browsers must report Complete before a test evaluates scripts in them.
    QTRY_VERIFY(m_dlg->smallMap()->explorer()->readyState() == MapBrowser::Complete);
    QTRY_VERIFY(m_dlg->largeMap()->explorer()->readyState() == MapBrowser::Complete);
    QTRY_VERIFY(m_dlg->smallMap()->isVisible());
}

void TstMapWindows::cleanup()
{
    m_dlg.reset();
}

void TstMapWindows::openRecording()
{
    openLineByDoubleClick(*m_dlg, 0);
}

void TstMapWindows::screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + u".png"_qs);
}

void TstMapWindows::smallMapSitsOnTheWindow()
{
    SmallMapWindow *small = m_dlg->smallMap();
    // Shown half a second after the controls exist, which may be after the pages have loaded.
    QTRY_VERIFY(small->isVisible());
    // The small map sits at offset (6,45) from the window's top left and is 300x150. Its browser
    // is inset by 3 px, giving 300 - 6 = 294 by 150 - 6 = 144.
    QCOMPARE(small->geometry(), QRect(m_dlg->geometry().topLeft() + QPoint(6, 45), QSize(300, 150)));
    QCOMPARE(small->explorer()->geometry(), QRect(3, 3, 294, 144));
    QVERIFY(!m_dlg->largeMap()->isVisible());
    QVERIFY(!m_dlg->captureMap()->isVisible());
    // Centred on the default place after the source was loaded.
    QTRY_COMPARE(centreOf(*small), kDefaultCentre);
    // lastLatitude keeps the latitude text of the default centre.
    QCOMPARE(small->lastLatitude(), QString::fromUtf16(kDefaultCentreLatitude));
}

void TstMapWindows::pageRequestsLandInTheViewState_data()
{
    // Each row holds a request the page reports, the view-state field it should change, and the
    // text that field should read afterwards.
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    // The two zoom parts land in googleZoom "16" and daumLevel "3", which read joins as "16/3".
    QTest::newRow("zoom") << u"changeZoom:16&3"_qs << u"zoom"_qs << u"16/3"_qs;
    QTest::newRow("style") << u"changeStyle:1"_qs << u"style"_qs << u"1"_qs;
    QTest::newRow("follow") << u"changeScroll:0"_qs << u"follow"_qs << u"0"_qs;
    QTest::newRow("service") << u"changeMode:1"_qs << u"service"_qs << u"1"_qs;
    // The request name is matched without regard to case.
    QTest::newRow("capitals") << u"CHANGESTYLE:1"_qs << u"style"_qs << u"1"_qs;
}

void TstMapWindows::pageRequestsLandInTheViewState()
{
    QFETCH(QString, request);
    QFETCH(QString, field);
    QFETCH(QString, value);
    // For zoom, read joins googleZoom and daumLevel with '/'. For style and follow it returns that
    // field. Any other field reads service.
    auto read = [this, &field] {
        const MapViewState &s = m_dlg->maps().viewState();
        return field == u"zoom" ? s.googleZoom + u'/' + s.daumLevel
               : field == u"style" ? s.style
               : field == u"follow" ? s.follow
                                    : s.service;
    };
    evalJs(*m_dlg->smallMap(), u"report('%1'); 1"_qs.arg(request));
    QTRY_COMPARE(read(), value);
    // A web address is cancelled and changes nothing; the request after it shows it was seen.
    evalJs(*m_dlg->smallMap(), u"window.location.href = 'https://www.example.com/'; report('changeMode:7'); 1"_qs);
    // changeMode:7 sets service to "7". For the service row this overwrites the value just
    // checked, so only the other fields are compared again.
    QTRY_COMPARE(m_dlg->maps().viewState().service, u"7"_qs);
    if (field != u"service")
        QCOMPARE(read(), value);
    // The browser still shows _map.html, so the navigation to the web address did not happen.
    QCOMPARE(m_dlg->smallMap()->explorer()->url().fileName(), u"_map.html"_qs);
}

void TstMapWindows::routeClickJumpsAndTheMarkerFollows()
{
    openRecording();
    SmallMapWindow *small = m_dlg->smallMap();
    // Waits until opening the recording has drawn at least one layer of the first route.
    QTRY_VERIFY(evalJs(*small, u"routes[0].getLayers().length > 0"_qs).toBool());
    // positions is indexed by second. Index 30 is the fix at second 30 of 40.
    const GeoPosition p = m_dlg->nowPlaying().telemetry().positions.at(30);
    QVERIFY(p.isValid());
    // A click is fired on the route at that fix, with both coordinates written to 6 decimals.
    evalJs(*small, u"routes[0].getLayers()[0].fire('click', { latlng: L.latLng(%1, %2) }); 1"_qs
                       .arg(p.latitude, 0, 'f', 6)
                       .arg(p.longitude, 0, 'f', 6));
    // Somewhere on the line near second 30; the marker goes where the picture is.
    QTRY_VERIFY(std::abs(m_dlg->nowPlaying().second() - 30) <= 1);
    const GeoPosition at = m_dlg->nowPlaying().telemetry().positions.at(size_t(m_dlg->nowPlaying().second()));
    // The marker's latitude to 5 decimals must equal the fix at the second now playing, not
    // necessarily second 30.
    QTRY_COMPARE(evalJs(*small, u"markers[0].getLatLng().lat.toFixed(5)"_qs).toString(),
                 QString::number(at.latitude, 'f', 5));
    // lastLatitude uses the same text as mapCoordinate produces for that latitude.
    QCOMPARE(small->lastLatitude(), mapCoordinate(at.latitude));
    screenshot(m_dlg.get(), u"small-map"_qs);
    // The next recording source clears the route.
    m_dlg->chooseSource(m_source);
    QTRY_COMPARE(evalJs(*small, u"routes[0].getLayers().length"_qs).toInt(), 0);
}

void TstMapWindows::largeMapCentresOnTheSmallMapsPosition()
{
    SmallMapWindow *small = m_dlg->smallMap();
    LargeMapWindow *large = m_dlg->largeMap();
    // The default centre was given to the small map before its page had loaded.
    evalJs(*small, u"changeMapSize(1); 1"_qs);
    QTRY_VERIFY(large->isVisible());
    QVERIFY(!small->isVisible());
    QCOMPARE(m_dlg->maps().viewState().size, u"1"_qs);
    // The docked large map is 500x600 and keeps the main window's top. Placed 501 px to the left,
    // it leaves a 1 px gap. Its browser is at (3,41), size 495x556.
    QCOMPARE(large->geometry(), QRect(m_dlg->geometry().topLeft() - QPoint(501, 0), QSize(500, 600)));
    QCOMPARE(large->explorer()->geometry(), QRect(3, 41, 495, 556));
    QTRY_COMPARE(centreOf(*large), kDefaultCentre);
    // The page hides its own large-map button while the large map is in use.
    QTRY_COMPARE(evalJs(*large, u"document.getElementById('btnLargeMap').style.display"_qs).toString(), u"none"_qs);
    screenshot(large, u"large-map-docked"_qs);
    // Back through the page's own button, and through the close button.
    evalJs(*large, u"changeMapSize(0); 1"_qs);
    QTRY_VERIFY(small->isVisible());
    QVERIFY(!large->isVisible());
    QCOMPARE(m_dlg->maps().viewState().size, u"0"_qs);
    evalJs(*small, u"changeMapSize(1); 1"_qs);
    QTRY_VERIFY(large->isVisible());
    // The close button switches back to the small map at once, so the check that follows needs no
    // QTRY.
    large->button(LargeMapWindow::Close)->click();
    QVERIFY(small->isVisible() && !large->isVisible());
}

void TstMapWindows::dockedFollowsAndFloatingStays()
{
    LargeMapWindow *large = m_dlg->largeMap();
    evalJs(*m_dlg->smallMap(), u"changeMapSize(1); 1"_qs);
    QTRY_VERIFY(large->isVisible());
    QVERIFY(large->isDocked());
    // Moving the main window must drag the docked map along to the same 501 px offset.
    m_dlg->move(m_dlg->pos() + QPoint(40, 20));
    QTRY_COMPARE(large->pos(), m_dlg->geometry().topLeft() - QPoint(501, 0));

    large->button(LargeMapWindow::DockOff)->click();
    QVERIFY(!large->isDocked());
    // Once undocked, the DockOn button shows so that the map can be docked again.
    QVERIFY(large->button(LargeMapWindow::DockOn)->isVisible());
    const QPoint floating = large->pos() + QPoint(-30, 50);
    large->move(floating);
    const QPoint mainTarget = m_dlg->pos() + QPoint(-20, 10);
    m_dlg->move(mainTarget);
    // The main window's move must finish first, so the next check tests that the floating map did
    // not follow.
    QTRY_COMPARE(m_dlg->pos(), mainTarget);
    // Events queued by the move run before the floating position is compared.
    QApplication::processEvents();
    QCOMPARE(large->pos(), floating);
    screenshot(large, u"large-map-floating"_qs);

    large->button(LargeMapWindow::DockOn)->click();
    QVERIFY(large->isDocked());
    // Docking again snaps the map back to the docked offset.
    QTRY_COMPARE(large->pos(), m_dlg->geometry().topLeft() - QPoint(501, 0));
}

void TstMapWindows::mapButtonShowsAndHidesTheMapInUse()
{
    SmallMapWindow *small = m_dlg->smallMap();
    SkinButton *button = m_dlg->button(mainid::MapOnOff);
    QVERIFY(button->isEnabled());
    // Each click toggles the small map and stores the result in mapShown as 0 or 1.
    button->click();
    QVERIFY(!small->isVisible());
    QCOMPARE(m_dlg->programSettings().mapShown, 0);
    button->click();
    QVERIFY(small->isVisible());
    QCOMPARE(m_dlg->programSettings().mapShown, 1);
    // With the large map in use the button acts on it.
    evalJs(*small, u"changeMapSize(1); 1"_qs);
    QTRY_VERIFY(m_dlg->largeMap()->isVisible());
    // With the large map in use, the click hides it, and the small map stays hidden as well.
    button->click();
    QVERIFY(!m_dlg->largeMap()->isVisible());
    QVERIFY(!small->isVisible());
}

void TstMapWindows::keysInTheMapDriveThePlayer()
{
    openRecording();
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Playing);
    SmallMapWindow *small = m_dlg->smallMap();
    // Keys are sent to the browser's focus proxy when it has one, otherwise to the browser itself.
    QWidget *target = small->explorer()->focusProxy() ? small->explorer()->focusProxy() : small->explorer();
    const QString centre = centreOf(*small);
    QTest::keyClick(target, Qt::Key_Space);
    QTRY_COMPARE(m_dlg->playback().playerState(), PlayerState::Paused);
    QTest::keyClick(target, Qt::Key_Right);
    QTest::keyClick(target, Qt::Key_Down);
    // While paused, the arrow keys leave the map's centre where it was.
    QCOMPARE(centreOf(*small), centre);
    QTest::keyClick(target, Qt::Key_Space);
    QTRY_COMPARE(m_dlg->playback().playerState(), PlayerState::Playing);
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    prepareMapEngine();
    QApplication app(argc, argv);
    TstMapWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mapwindows.moc"
