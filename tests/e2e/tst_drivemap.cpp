// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NowPlaying.h"
#include "app/PlaybackController.h"
#include "app/window/DriveMapCommands.h"
#include "app/window/MainWindow.h"
#include "e2e/MainWindowStart.h"
#include "maps/window/DriveMapWindow.h"
#include "maps/window/MapBrowser.h"
#include "maps/window/MapEngine.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"
#include "support/TileServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>

#include <gst/gst.h>

using namespace vexa;
using namespace testsupport;

// The drive map as a user meets it: Ctrl+M on a loaded source, the routes and the event pin
// drawn, a click on the pin plays that recording 5 s before the event.
class TstDriveMap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eventPinPlaysBeforeTheEvent_data();
    void eventPinPlaysBeforeTheEvent();
    void routeClickPlaysFromThere();
    void passedHereListsBothDrives();
    void nameWithMarkupIsShownAsText();
    void anotherSourceClosesTheMap();

private:
    std::unique_ptr<MainWindow> start(int language, bool tilesFailing, const QString &source = QString());
    DriveMapWindow *openDriveMap(MainWindow &dlg);
    void screenshot(QWidget *w, const QString &name);

    QTemporaryDir m_media;
    QString m_source;
    TileServer m_tiles;
    std::unique_ptr<QTemporaryDir> m_home;
};

void TstDriveMap::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(registerStreamSource());
    m_source = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_source + u"/INFINITE"_qs));
    QVERIFY(QDir().mkpath(m_source + u"/EVENT"_qs));
    QVERIFY(synth(m_source + u"/INFINITE/20151023_081500_NF.vexa"_qs, 30, 1, u"aac"_qs,
                  {u"--route"_qs, u"city"_qs, u"--fps"_qs, u"5"_qs, u"--route-offset"_qs, u"40"_qs}));
    QVERIFY(synth(m_source + u"/EVENT/20151023_081530_EF.vexa"_qs, 30, 1, u"aac"_qs,
                  {u"--route"_qs, u"city"_qs, u"--fps"_qs, u"5"_qs, u"--route-offset"_qs, u"50"_qs,
                   u"--event-at"_qs, u"14"_qs}));
}

std::unique_ptr<MainWindow> TstDriveMap::start(int language, bool tilesFailing, const QString &source)
{
    m_home = std::make_unique<QTemporaryDir>();
    MainWindow::StartOptions options = e2eStartOptions(*m_home, source.isEmpty() ? m_source : source);
    options.language = language;
    // The tiles come from the local server, or fail as they do offline.
    QDir().mkpath(QFileInfo(options.paths.settingsFile).absolutePath());
    QFile settings(options.paths.settingsFile);
    settings.open(QIODevice::WriteOnly);
    settings.write("[MAPS]\nSERVICE0_ROAD=" + m_tiles.base().toUtf8() + "/{z}/{x}/{y}.png\n");
    settings.close();
    m_tiles.setFailing(tilesFailing);
    auto dlg = std::make_unique<MainWindow>(options);
    QSignalSpy loaded(dlg.get(), &MainWindow::catalogueLoaded);
    dlg->show();
    if (!loaded.wait(30000))
        return nullptr;
    dlg->activateWindow();
    if (!QTest::qWaitForWindowActive(dlg.get()))
        return nullptr;
    return dlg;
}

// Ctrl+M, then the window once its page has drawn every route.
DriveMapWindow *TstDriveMap::openDriveMap(MainWindow &dlg)
{
    QTest::keyClick(&dlg, Qt::Key_M, Qt::ControlModifier);
    DriveMapWindow *window = dlg.driveMapCommands()->window();
    if (!window)
        return nullptr;
    QSignalSpy drawn(window, &DriveMapWindow::routesDrawn);
    return window->isDrawn() || drawn.wait(30000) ? window : nullptr;
}

void TstDriveMap::screenshot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        w->grab().save(dir + u'/' + name + u".png"_qs);
}

void TstDriveMap::eventPinPlaysBeforeTheEvent_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<bool>("offline");
    QTest::newRow("english online") << 1 << false;
    QTest::newRow("korean online") << 0 << false;
    QTest::newRow("english offline") << 1 << true;
    QTest::newRow("korean offline") << 0 << true;
}

void TstDriveMap::eventPinPlaysBeforeTheEvent()
{
    QFETCH(int, language);
    QFETCH(bool, offline);
    std::unique_ptr<MainWindow> dlg = start(language, offline);
    QVERIFY(dlg);
    DriveMapWindow *window = openDriveMap(*dlg);
    QVERIFY(window);
    // One impact, in the event recording, listed with its time.
    QCOMPARE(window->eventList()->count(), 1);
    QVERIFY2(window->eventList()->item(0)->text().startsWith(u"2015-10-23 08:15:4"_qs),
             qPrintable(window->eventList()->item(0)->text()));
    // Where the pin is on the screen, as the page places it, drawn in its kind's colour, tiles
    // or none. Asked again until the page shows it: the view may still be settling.
    const QColor impact(QLatin1String(driveEventColour(DriveEventKind::Impact)));
    QPoint pin;
    const auto pinShown = [&] {
        // An answer that comes late must not write into a finished call.
        const auto answered = std::make_shared<bool>(false);
        window->browser()->page()->runJavaScript(
            u"(function () { var p = null; pinLayer.eachLayer(function (l) {"
            u" p = map.latLngToContainerPoint(l.getLatLng()); }); return p ? [p.x, p.y] : null; })()"_qs,
            [&pin, answered](const QVariant &v) {
                const QVariantList xy = v.toList();
                if (xy.size() == 2)
                    pin = QPoint(qRound(xy[0].toDouble()), qRound(xy[1].toDouble()));
                *answered = true;
            });
        return QTest::qWaitFor([&] { return *answered; }, 5000) && !pin.isNull() &&
               window->browser()->grab().toImage().pixelColor(pin) == impact;
    };
    QTRY_VERIFY_WITH_TIMEOUT(pinShown(), 15000);
    if (!offline)
        QTRY_VERIFY_WITH_TIMEOUT(!m_tiles.paths().isEmpty(), 15000);
    screenshot(window, QStringLiteral("drive-map-%1-%2").arg(language == 0 ? u"ko"_qs : u"en"_qs,
                                                             offline ? u"offline"_qs : u"online"_qs));

    QSignalSpy opened(dlg.get(), &MainWindow::recordingOpened);
    QWidget *surface = window->browser()->focusProxy();
    QVERIFY(surface);
    QTest::mouseClick(surface, Qt::LeftButton, {}, pin);
    QVERIFY(opened.wait(30000));
    NowPlaying &now = dlg->nowPlaying();
    QVERIFY(now.openRecord());
    QCOMPARE(now.openRecord()->fileName(), u"20151023_081530_EF.vexa"_qs);
    QCOMPARE(now.driveEvents().size(), size_t(1));
    const int from = now.driveEvents().front().second - kEventLeadSeconds;
    QTRY_VERIFY2(now.second() >= from && now.second() <= from + 2, qPrintable(QString::number(now.second())));
    QCOMPARE(dlg->playback().state(), TransportState::Playing);
}

void TstDriveMap::routeClickPlaysFromThere()
{
    std::unique_ptr<MainWindow> dlg = start(1, true);
    QVERIFY(dlg);
    DriveMapWindow *window = openDriveMap(*dlg);
    QVERIFY(window);
    // The colour switch redraws; what a click on the route asks stays the same.
    window->colourSwitch()->click();
    QSignalSpy opened(dlg.get(), &MainWindow::recordingOpened);
    window->pageRequest(u"play:0&12"_qs);
    QVERIFY(opened.wait(30000));
    QCOMPARE(dlg->nowPlaying().recording(), 0);
    QTRY_VERIFY(dlg->nowPlaying().second() >= 12 && dlg->nowPlaying().second() <= 14);
    // A request naming no recording of the card does nothing.
    QSignalSpy asked(window, &DriveMapWindow::playRequested);
    window->pageRequest(u"play:7&1"_qs);
    window->pageRequest(u"event:-1&1"_qs);
    QCOMPARE(asked.count(), 0);
}

// Both recordings drove past the impact's place: the right click lists both, newest first, and
// choosing one plays it from its second there.
void TstDriveMap::passedHereListsBothDrives()
{
    std::unique_ptr<MainWindow> dlg = start(1, true);
    QVERIFY(dlg);
    DriveMapWindow *window = openDriveMap(*dlg);
    QVERIFY(window);
    QCOMPARE(window->shownEvents().size(), size_t(1));
    const GeoPosition place = window->shownEvents().front().event.place;
    QVERIFY(place.isValid());
    const std::vector<PassHit> hits = window->passesAt(place.latitude, place.longitude);
    QCOMPARE(hits.size(), size_t(2));

    // The right click's menu: its lines, then the first one chosen.
    QStringList lines;
    QSignalSpy asked(window, &DriveMapWindow::playRequested);
    QTimer::singleShot(0, this, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QAction *first = nullptr;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator() || !a->isEnabled())
                continue;
            lines << a->text();
            if (!first)
                first = a;
        }
        menu->close();
        if (first)
            first->trigger();
    });
    window->pageRequest(QStringLiteral("passes:%1&%2").arg(place.latitude, 0, 'f', 6).arg(place.longitude, 0, 'f', 6));
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].contains(u"20151023_081530_EF.vexa"_qs), qPrintable(lines.join(u" | "_qs)));
    QVERIFY2(lines[1].contains(u"20151023_081500_NF.vexa"_qs), qPrintable(lines.join(u" | "_qs)));
    QCOMPARE(asked.count(), 1);
    QCOMPARE(dlg->nowPlaying().catalogue().record(asked.first().at(0).toInt()).fileName(),
             u"20151023_081530_EF.vexa"_qs);
    QCOMPARE(asked.first().at(1).toInt(), hits[0].second);
}

// A legal file name that carries markup after ".vexa": the route's tooltip and the event list
// show it as text, and nothing of it runs in the page.
void TstDriveMap::nameWithMarkupIsShownAsText()
{
    QTemporaryDir folder;
    const QString name = u"20151023_081500_EF.vexa<img src=x onerror=\"document.title='owned'\">"_qs;
    QVERIFY(QDir().mkpath(folder.filePath(u"EVENT"_qs)));
    QVERIFY(QFile::copy(m_source + u"/EVENT/20151023_081530_EF.vexa"_qs, folder.filePath(u"EVENT/"_qs + name)));
    std::unique_ptr<MainWindow> dlg = start(1, true, folder.path());
    QVERIFY(dlg);
    QCOMPARE(dlg->nowPlaying().catalogue().count(), 1);
    DriveMapWindow *window = openDriveMap(*dlg);
    QVERIFY(window);
    QWebEnginePage *page = window->browser()->page();
    const auto eval = [page](const QString &code) {
        QVariant result;
        const auto answered = std::make_shared<bool>(false);
        page->runJavaScript(code, [&result, answered](const QVariant &v) {
            result = v;
            *answered = true;
        });
        if (!QTest::qWaitFor([&] { return *answered; }, 10000))
            qWarning("no answer to %s", qPrintable(code));
        return result;
    };
    // The pointer over the route: its tooltip, as hovering shows it.
    eval(u"(function () { routeLayer.eachLayer(function (l) { var p = l.getLatLngs()[0];"
         u" l.fire('mousemove', { latlng: p }); l.openTooltip(p); }); return 1; })()"_qs);
    QTRY_VERIFY(eval(u"document.querySelectorAll('.leaflet-tooltip').length"_qs).toInt() > 0);
    const QString tooltip = eval(u"document.querySelector('.leaflet-tooltip').textContent"_qs).toString();
    QVERIFY2(tooltip.startsWith(name + u" 2015-10-23 08:15:"_qs), qPrintable(tooltip));
    QCOMPARE(eval(u"document.querySelectorAll('.leaflet-tooltip img').length"_qs).toInt(), 0);
    QCOMPARE(eval(u"document.title"_qs).toString(), u"Vexa drive map"_qs);
    screenshot(window, u"drive-map-markup-name"_qs);
    // The event pin's tooltip and the list's are text as well.
    QCOMPARE(window->eventList()->count(), 1);
    QVERIFY2(window->eventList()->item(0)->toolTip().contains(u"&lt;img"_qs),
             qPrintable(window->eventList()->item(0)->toolTip()));
}

// The map belongs to the source it was made of: choosing another one closes it, so that no
// click on it can play whatever now stands at a remembered place in the list.
void TstDriveMap::anotherSourceClosesTheMap()
{
    std::unique_ptr<MainWindow> dlg = start(1, true);
    QVERIFY(dlg);
    QPointer<DriveMapWindow> window = openDriveMap(*dlg);
    QVERIFY(window);
    const RecordingRecord shown = window->records().at(1);
    QTemporaryDir other;
    QVERIFY(QDir().mkpath(other.filePath(u"INFINITE"_qs)));
    QVERIFY(QFile::copy(m_source + u"/INFINITE/20151023_081500_NF.vexa"_qs,
                        other.filePath(u"INFINITE/20151023_081500_NF.vexa"_qs)));
    dlg->chooseSource(other.path());
    QTRY_VERIFY(!window);
    QCOMPARE(dlg->nowPlaying().catalogue().count(), 1);
    // What the map held is found by what it is, not by where it stood: not on this source.
    QCOMPARE(dlg->nowPlaying().catalogue().indexOf(shown), -1);
    QCOMPARE(dlg->nowPlaying().catalogue().indexOf(dlg->nowPlaying().catalogue().record(0)), 0);
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    prepareMapEngine();
    QApplication app(argc, argv);
    TstDriveMap test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_drivemap.moc"
