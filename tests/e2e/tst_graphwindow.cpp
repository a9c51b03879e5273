// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include "e2e/MainWindowStart.h"
#include "e2e/OpenLine.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "notes/CppSQLite3DB.h"
#include "notes/CppSQLite3Query.h"
#include "playback/GraphContext.h"
#include "playback/Player.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"
#include "telemetry/window/SensorStrip.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/gst.h>

using namespace vexa;

namespace {

// One minute, so the graph has markers every 5 seconds from 5 to 55.
constexpr int kSeconds = 60;
const QString kName = u"INFINITE/20151023_081500_NF.vexa"_qs;

// TimeIndex of every bookmark row of the file, as stored.
QStringList storedBookmarks(const QString &info)
{
    // Reads the bookmark table straight from the database file, apart from the window, so the test
    // sees what was written to disk. Column 1 holds the time index, e.g. "040" for 0:40.
    CppSQLite3DB db;
    db.open(info);
    QStringList rows;
    CppSQLite3Query q = db.execute(u"SELECT * FROM rovena_tbl_rec_bookmark ORDER BY rowid"_qs);
    while (!q.atEnd()) {
        rows << q.fieldText(1);
        q.advance();
    }
    return rows;
}

// What the main window looked like while the question was up, and the answer given.
struct Asked
{
    QString text;
    TransportState state = transport::NoSource;
    PlayerState player = PlayerState::NoGraph;
    int second = -1;
    QString time;
};

} // namespace

// The real main window on a folder holding one 60-second recording driven through the city:
// the graph under the position slider and its bookmark markers.
class TstGraphWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheGraphAndStatistics();
    void clickingAnEmptyMarkerAddsABookmark_data();
    void clickingAnEmptyMarkerAddsABookmark();
    void leavingTheRecordingHidesTheGraph();

private:
    void openRecording();
    void answerNextQuestion(int answer, Asked *asked);
    void screenshot(const QString &name);

    QTemporaryDir m_media;
    // Shared by all tests in this file, unlike the recordings' bookmark file, which init()
    // removes.
    QTemporaryDir m_home;
    QString m_source;
    std::unique_ptr<MainWindow> m_dlg;
};

void TstGraphWindow::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_source = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_source + u"/INFINITE"_qs));
    QVERIFY(testsupport::synth(m_source + u'/' + kName, kSeconds, 1, u"aac"_qs,
                               {u"--route"_qs, u"city"_qs, u"--fps"_qs, u"5"_qs}));
}

void TstGraphWindow::init()
{
    // Removes the bookmark file, so a bookmark saved by the "Yes" row does not appear in later
    // tests.
    QFile::remove(m_source + u"/info"_qs);
    m_dlg = std::make_unique<MainWindow>(e2eStartOptions(m_home, m_source));
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->show();
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toInt(), 1);
    // The graph stays hidden until a recording is opened.
    QVERIFY(!m_dlg->graphWindow()->isVisible());
}

void TstGraphWindow::cleanup()
{
    m_dlg.reset();
}

void TstGraphWindow::openRecording()
{
    openLineByDoubleClick(*m_dlg, 0);
    // A failure inside the helper only leaves the helper, so this returns before checking playback
    // as well.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
}

void TstGraphWindow::answerNextQuestion(int answer, Asked *asked)
{
    // The zero timer fires inside the message box's modal loop, which the marker click starts. The
    // window's state is taken while the question is up, and only then is the answer clicked. A
    // failed QVERIFY only leaves the lambda.
    QTimer::singleShot(0, m_dlg.get(), [this, answer, asked] {
        auto *box = qobject_cast<SkinMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        asked->text = box->messageStatic()->text();
        asked->state = m_dlg->playback().state();
        asked->player = m_dlg->playback().playerState();
        asked->second = m_dlg->nowPlaying().second();
        asked->time = m_dlg->timeText();
        box->button(answer)->click();
    });
}

void TstGraphWindow::screenshot(const QString &name)
{
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        m_dlg->grab().save(dir + u'/' + name + u".png"_qs);
}

void TstGraphWindow::showsTheGraphAndStatistics()
{
    openRecording();
    SensorStrip *graph = m_dlg->graphWindow();
    QVERIFY(graph->isVisible());
    // Fixed by the skin's layout, under the position slider.
    QCOMPARE(graph->geometry(), QRect(92, 543, 715, 45));
    QCOMPARE(graph->length(), kSeconds);
    QCOMPARE(graph->markedSeconds(), (QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}));
    // Driving through the city: some distance, an average below the maximum.
    const TelemetryData &t = m_dlg->nowPlaying().telemetry();
    QVERIFY(t.distanceMetres > 0);
    QVERIFY(t.averageSpeed > 0 && t.averageSpeed <= t.maximumSpeed);
    // Distance is shown in kilometres with two decimals and a trailing space, e.g. 1234 m gives
    // "1.23 km ".
    QCOMPARE(m_dlg->statisticsDistanceText(), QString::asprintf("%.2f km ", t.distanceMetres / 1000));
    QCOMPARE(m_dlg->statisticsSpeedText(), QString::asprintf("%d/%d km/h ", t.averageSpeed, t.maximumSpeed));
    // The speed of second 32 (between two markers) is drawn at its level.
    const QImage strip = graph->grab().toImage();
    const int speed = t.speeds[32];
    QVERIFY(speed > 0);
    // x is where second 32 falls on the seek bar and y the level of that second's speed; the pixel
    // there must be the speed pen's colour.
    QCOMPARE(
        strip.pixelColor(buildSeekBarTable(kSeconds).entry(32), gsensor::levelY(gsensor::speedLevel(speed))),
        gsensor::kSpeedPen);
    screenshot(u"graph"_qs);
}

void TstGraphWindow::clickingAnEmptyMarkerAddsABookmark_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Yes") << SkinMessageBox::kIdYes;
    QTest::newRow("No") << SkinMessageBox::kIdNo;
}

void TstGraphWindow::clickingAnEmptyMarkerAddsABookmark()
{
    QFETCH(int, answer);
    openRecording();
    SensorStrip *graph = m_dlg->graphWindow();
    SkinButton *empty = graph->emptyMarker(40);
    QVERIFY(empty->isVisible());
    Asked asked;
    answerNextQuestion(answer, &asked);
    // The point (6, 40) lies inside the marker button.
    QTest::mouseClick(empty, Qt::LeftButton, {}, QPoint(6, 40));

    // Paused at 0:40 while asking.
    QCOMPARE(asked.text, u"[ 00:40 ] Add Bookmark ?"_qs);
    QCOMPARE(asked.state, transport::Paused);
    QCOMPARE(asked.player, PlayerState::Paused);
    QCOMPARE(asked.second, 40);
    QCOMPARE(asked.time, u"00:40/01:00"_qs);
    // Playing on either way.
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Playing);

    const bool yes = answer == SkinMessageBox::kIdYes;
    QCOMPARE(graph->bookmarkMarker(40)->isVisible(), yes);
    QCOMPARE(graph->emptyMarker(40)->isVisible(), !yes);
    // Bookmarks are stored as three-digit seconds; answering no must store nothing.
    QCOMPARE(storedBookmarks(m_source + u"/info"_qs), yes ? QStringList{u"040"_qs} : QStringList{});
    if (!yes)
        return;
    // The transport's bookmark commands know it at once.
    QVERIFY(m_dlg->button(mainid::NextBookmark)->isEnabled());
    m_dlg->onCommand(mainid::Pause);
    // Steps back and waits for the graph to settle, so the position is before 0:40 and the next
    // bookmark is a real forward jump.
    m_dlg->onCommand(mainid::StepBack);
    QVERIFY(m_dlg->playback().mainPlayer()->graph()->settle());
    QVERIFY(m_dlg->nowPlaying().second() < 40);
    m_dlg->onCommand(mainid::NextBookmark);
    QCOMPARE(m_dlg->nowPlaying().second(), 40);
    screenshot(u"graph-bookmark"_qs);
}

void TstGraphWindow::leavingTheRecordingHidesTheGraph()
{
    openRecording();
    QVERIFY(m_dlg->graphWindow()->isVisible());
    // With only one recording, next file goes back to the list, and the statistics fall back to
    // zeros.
    m_dlg->onCommand(mainid::NextFile); // the only one: back to the list
    QCOMPARE(m_dlg->playback().state(), transport::CatalogueLoaded);
    QVERIFY(!m_dlg->graphWindow()->isVisible());
    QCOMPARE(m_dlg->statisticsSpeedText(), u"0/0 km/h "_qs);
    QCOMPARE(m_dlg->statisticsDistanceText(), u"0 km "_qs);
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    TstGraphWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_graphwindow.moc"
