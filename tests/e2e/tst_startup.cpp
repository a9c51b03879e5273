// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MainWindow.h"
#include "e2e/MainWindowStart.h"
#include "maps/MapTestSupport.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/MapBrowser.h"
#include "maps/window/MapEngine.h"
#include "maps/window/SmallMapWindow.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

#include <gst/gst.h>

using namespace vexa;
using namespace testsupport;

namespace {

const QString kName = u"INFINITE/20151023_081500_NF.vexa"_qs;

// What `probe` says at the moment a widget is painted for the first time.
class FirstPaintProbe : public QObject
{
public:
    FirstPaintProbe(QWidget *widget, std::function<bool()> probe) : m_probe(std::move(probe))
    {
        widget->installEventFilter(this);
    }
    std::optional<bool> seen;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !seen)
            seen = m_probe();
        return false;
    }

private:
    std::function<bool()> m_probe;
};

} // namespace

// The start in its order: the main window is painted before the web engine starts and before a
// source given at start loads, the small map's frame before its page; a recording opened before
// the map's page is there plays, and the page catches up with the car.
class TstStartup : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowFirstThenMapThenSource();
    void recordingOpenedBeforeTheMapPlaysAndTheMapCatchesUp();

private:
    QTemporaryDir m_media;
    QString m_source;
};

void TstStartup::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(registerStreamSource());
    m_source = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_source + u"/INFINITE"_qs));
    QVERIFY(
        synth(m_source + u'/' + kName, 40, 1, u"aac"_qs, {u"--route"_qs, u"city"_qs, u"--fps"_qs, u"5"_qs}));
}

void TstStartup::windowFirstThenMapThenSource()
{
    QTemporaryDir home;
    MainWindow dlg(e2eStartOptions(home, m_source));
    // Built without the web engine: no map window has a browser yet.
    QVERIFY(!dlg.smallMap()->explorer() && !dlg.largeMap()->explorer() && !dlg.captureMap()->explorer());
    FirstPaintProbe window(
        &dlg, [&dlg] { return !dlg.smallMap()->explorer() && dlg.nowPlaying().catalogue().count() == 0; });
    FirstPaintProbe frame(dlg.smallMap(), [&dlg] { return !dlg.smallMap()->explorer(); });
    QSignalSpy loaded(&dlg, &MainWindow::catalogueLoaded);
    dlg.show();
    QTRY_VERIFY(window.seen.has_value());
    QVERIFY2(*window.seen, "the window was painted after the engine started or the source loaded");
    // The small map's frame is on the screen before its page; then the source.
    QTRY_VERIFY(frame.seen.has_value());
    QVERIFY2(*frame.seen, "the small map's frame was painted after its browser was made");
    QVERIFY(loaded.count() > 0 || loaded.wait(30000));
    QCOMPARE(loaded.first().first().toInt(), 1);
    QVERIFY(dlg.smallMap()->explorer());
    QTRY_VERIFY_WITH_TIMEOUT(dlg.startupPhase() >= 2, 30000);
    QCOMPARE(dlg.smallMap()->explorer()->geometry(), SmallMapWindow::kBrowser);
    QTRY_COMPARE_WITH_TIMEOUT(dlg.captureMap()->explorer()->readyState(), int(MapBrowser::Complete), 30000);
}

void TstStartup::recordingOpenedBeforeTheMapPlaysAndTheMapCatchesUp()
{
    QTemporaryDir home;
    MainWindow dlg(e2eStartOptions(home, QString()));
    // Chosen and opened before the window is shown: the web engine has not started.
    QSignalSpy loaded(&dlg, &MainWindow::catalogueLoaded);
    dlg.chooseSource(m_source);
    QCOMPARE(loaded.count(), 1);
    QSignalSpy opened(&dlg, &MainWindow::recordingOpened);
    dlg.openListLine(0);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
    QCOMPARE(dlg.playback().playerState(), PlayerState::Playing);
    QVERIFY(!dlg.smallMap()->explorer());
    // Paused at a second with a fix, away from where the page starts.
    dlg.playback().jumpTo(20);
    dlg.playback().pause();
    QTRY_COMPARE(dlg.playback().playerState(), PlayerState::Paused);
    const int second = dlg.nowPlaying().second();
    const GeoPosition at = dlg.nowPlaying().telemetry().positions.at(size_t(second));
    QVERIFY(at.isValid());

    dlg.show();
    QTRY_VERIFY_WITH_TIMEOUT(dlg.startupPhase() >= 1 && dlg.smallMap()->hasDocument(), 30000);
    SmallMapWindow *small = dlg.smallMap();
    QTRY_COMPARE(evalJs(*small, u"markers[0].getLatLng().lat.toFixed(5)"_qs).toString(),
                 QString::number(at.latitude, 'f', 5));
    QCOMPARE(evalJs(*small, u"markers[0].getLatLng().lng.toFixed(5)"_qs).toString(),
             QString::number(at.longitude, 'f', 5));
    QTRY_VERIFY(evalJs(*small, u"routes[0].getLayers().length > 0"_qs).toBool());
    QCOMPARE(dlg.nowPlaying().second(), second);
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    prepareMapEngine();
    QApplication app(argc, argv);
    TstStartup t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_startup.moc"
