// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings of four and six cameras in the real main window, offscreen: the camera each of the
// two views shows, and full screen as the grid of all cameras. Pictures are compared with
// ffmpeg's decoding of each camera's file.
#include "app/PlaybackController.h"
#include "app/window/CameraChoice.h"
#include "app/window/CameraGrid.h"
#include "app/window/MainIds.h"
#include "app/window/MainWindow.h"
#include "catalogue/Footage.h"
#include "e2e/MainWindowStart.h"
#include "playback/Player.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;

namespace {

// Frame rate given to the footage tool for every camera file.
constexpr int kFps = 15;

// Decodes the first video frame of the file to a PNG in a temporary folder and loads it as RGB32;
// a timeout after 60 seconds, a failing ffmpeg or a missing output gives a null image.
QImage ffmpegFirstPicture(const QString &file)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(u"p.png"_qs);
    QProcess p;
    p.start(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, file, u"-frames:v"_qs, u"1"_qs, out});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(out).convertToFormat(QImage::Format_RGB32);
}

// Mean absolute difference per colour channel, from 0 to 255. A null image or differing sizes give
// 255, which fails every "< 6" check below. Example: two 2x1 images that differ only by 30 in one
// pixel's red give 30 / (3 * 2) = 5.
double difference(const QImage &a, const QImage &b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        // Rows are read as 32-bit pixels; the reference side is converted to RGB32 for this.
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            sum += std::abs(qRed(pa[x]) - qRed(pb[x])) + std::abs(qGreen(pa[x]) - qGreen(pb[x])) +
                   std::abs(qBlue(pa[x]) - qBlue(pb[x]));
    }
    return sum / (3.0 * a.width() * a.height());
}

} // namespace

// m_media holds the footage made once in initTestCase for all tests; m_home is the scratch home
// for the window's folders; m_dlg is built by start and dropped in cleanup, so each data row
// begins with a new window.
class TstCameraGrid : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    // Both tests run over the same recorder rows.
    void chosenCameraHoldsAcrossRecordings_data() { recorders(); }
    void chosenCameraHoldsAcrossRecordings();
    void gridShowsEveryCameraInItsCell_data() { recorders(); }
    void gridShowsEveryCameraInItsCell();

private:
    void recorders();
    void start(const QString &folder);
    void openLine(int position);
    // Paused at the start, every view that shows a camera holding its first picture.
    void rewind();
    QString cameraFile(int camera) const;
    void screenshot(QWidget *window, const QString &name);

    QTemporaryDir m_media;
    QTemporaryDir m_home;
    std::unique_ptr<MainWindow> m_dlg;
};

// Registers the stream source for the whole run, then has the footage tool write, for each family,
// two recordings of 4 seconds with the listed cameras at 320x240 and kFps, without sidecar files.
void TstCameraGrid::initTestCase()
{
    QVERIFY(registerStreamSource());
    const std::pair<const char *, const char *> folders[] = {
        {"time-kind-camera", "front,rear,interior,other"},
        {"car-maker", "front,back,left_repeater,right_repeater,left_pillar,right_pillar"}};
    for (const auto &[family, cameras] : folders) {
        QCOMPARE(testsupport::runTool({u"footage"_qs, QString::fromLatin1(family), m_media.filePath(QString::fromLatin1(family)),
                                       u"--recordings"_qs, u"2"_qs, u"--seconds"_qs, u"4"_qs, u"--cameras"_qs,
                                       QString::fromLatin1(cameras), u"--size"_qs, u"320x240"_qs, u"--fps"_qs,
                                       QString::number(kFps), u"--sidecars"_qs, u"none"_qs}),
                 0);
    }
}

void TstCameraGrid::cleanup()
{
    m_dlg.reset();
}

// cells lists the camera in each grid cell row by row; roleNames holds camera k's screen name at
// index k-1. In the car-maker row, with 3 columns, 5, 1, 6 put the left pillar, front and right
// pillar on top, and 3, 2, 4 the left repeater, back and right repeater below, by the camera order
// given to the footage tool.
void TstCameraGrid::recorders()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("cells");      // the camera in each cell, row by row
    QTest::addColumn<QStringList>("roleNames"); // cameras 1.. as the screen names them
    QTest::newRow("four cameras, 2x2 by role") << u"time-kind-camera"_qs << 2 << QList<int>{1, 2, 3, 4}
                                                << QStringList{u"Front"_qs, u"Rear"_qs, u"Interior"_qs, u"Other"_qs};
    // The car's own arrangement: pillars beside the front above, repeaters beside the back below.
    QTest::newRow("car maker, six cameras as on the car")
        << u"car-maker"_qs << 3 << QList<int>{5, 1, 6, 3, 2, 4}
        << QStringList{u"Front"_qs, u"Rear"_qs, u"Left"_qs, u"Right"_qs, u"Left pillar"_qs, u"Right pillar"_qs};
}

// The spy exists before show, so a catalogueLoaded sent once the window shows is caught; 2 is the
// number of recordings the footage tool made.
void TstCameraGrid::start(const QString &folder)
{
    m_dlg = std::make_unique<MainWindow>(e2eStartOptions(m_home, m_media.filePath(folder)));
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->show();
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toInt(), 2);
}

// Opening may finish inside openListLine, so the spy is checked before waiting; the signal's
// argument tells whether opening succeeded.
void TstCameraGrid::openLine(int position)
{
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    m_dlg->openListLine(position);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
}

// Full screen has its own player, so the graph that settles is the one on screen.
void TstCameraGrid::rewind()
{
    PlaybackController &playback = m_dlg->playback();
    playback.pause();
    playback.jumpTo(0);
    Player *player = playback.isFullScreen() ? playback.fullScreenPlayer() : playback.mainPlayer();
    QVERIFY(player->graph()->settle());
}

// Camera numbers start at 1, hence the index camera - 1 into the open recording's footage cameras.
QString TstCameraGrid::cameraFile(int camera) const
{
    const NowPlaying &now = m_dlg->nowPlaying();
    const RecordingRecord &r = now.catalogue().record(now.recording());
    return footageFilePath(now.sourcePath(), r.footage->cameras[size_t(camera - 1)]);
}

// Saves only when VEXA_SCREENSHOT_DIR is set.
void TstCameraGrid::screenshot(QWidget *window, const QString &name)
{
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        window->grab().save(dir + u'/' + name + u".png"_qs);
}

void TstCameraGrid::chosenCameraHoldsAcrossRecordings()
{
    QFETCH(QString, family);
    QFETCH(QStringList, roleNames);
    start(family);
    openLine(0);
    PlaybackController &playback = m_dlg->playback();
    QCOMPARE(playback.cameraCount(), int(roleNames.size()));
    GraphContext *main = playback.mainPlayer()->graph();
    // The two views show cameras 1 and 2; the others are not decoded.
    QCOMPARE(m_dlg->button(mainid::Camera1Title)->text(), u"Camera 1"_qs);
    for (int k = 1; k <= playback.cameraCount(); ++k)
        QCOMPARE(main->isCameraDecoded(k), k <= 2);

    // Ctrl+3: the main view shows camera 3, by name in its title; Ctrl+7 is no camera.
    QTest::keyClick(m_dlg.get(), Qt::Key_3, Qt::ControlModifier);
    QCOMPARE(playback.chosenCamera(1), 3);
    QTest::keyClick(m_dlg.get(), Qt::Key_7, Qt::ControlModifier);
    QCOMPARE(playback.chosenCamera(1), 3);
    // roleNames[2] is camera 3's name.
    QCOMPARE(m_dlg->button(mainid::Camera1Title)->text(), roleNames[2]);
    QVERIFY(main->isCameraDecoded(3));
    // Switching the main view away stops decoding camera 1.
    QVERIFY(!main->isCameraDecoded(1));
    rewind();
    // Waits for a frame at position 0 so the comparison uses the rewound picture.
    QTRY_VERIFY(!m_dlg->videoView()->frame().isNull() && m_dlg->videoView()->frame().position() == 0);
    // 6 is the largest mean difference per channel allowed against ffmpeg's decoding.
    QVERIFY2(difference(m_dlg->videoView()->currentFrame(), ffmpegFirstPicture(cameraFile(3))) < 6, "camera 3");

    // The second window's menu lists every camera by role; the last one is chosen there.
    SecondVideoWindow *second = m_dlg->secondVideoWindow();
    // An unrelated action goes in first, and only checkable actions count as camera entries, so
    // the list shows addToMenu adds its entries beside others.
    QMenu menu;
    menu.addAction(u"anything else"_qs);
    m_dlg->cameraChoice()->addToMenu(&menu, second->view());
    QStringList listed;
    QAction *last = nullptr;
    for (QAction *a : menu.actions()) {
        if (a->isCheckable()) {
            listed << a->text();
            last = a;
        }
    }
    QCOMPARE(listed, roleNames);
    // The last entry is the highest camera, so chosenCamera(2) becomes the camera count.
    last->trigger();
    QCOMPARE(playback.chosenCamera(2), int(roleNames.size()));
    QCOMPARE(second->button(videowindow::Title)->text(), roleNames.last());
    // Black until its own picture comes, never the picture of the camera it showed before.
    QTRY_VERIFY(!second->view()->frame().isNull() && second->view()->frame().position() == 0);
    QVERIFY2(difference(second->view()->currentFrame(), ffmpegFirstPicture(cameraFile(int(roleNames.size())))) < 6,
             "the second window's camera");

    // The mirror key mirrors the camera the view shows.
    QTest::keyClick(m_dlg.get(), Qt::Key_1);
    QCOMPARE(m_dlg->button(mainid::Camera1Title)->text(), videowindow::cameraTitle(roleNames[2], true));
    // A second press turns mirroring off, so the next recording starts unmirrored.
    QTest::keyClick(m_dlg.get(), Qt::Key_1);

    // The next recording has the same cameras: the choice holds.
    openLine(1);
    QCOMPARE(playback.chosenCamera(1), 3);
    QCOMPARE(playback.chosenCamera(2), int(roleNames.size()));
    // The graph is fetched again for the new recording rather than reused.
    main = playback.mainPlayer()->graph();
    // Only the two chosen cameras are decoded: 3 and the last.
    for (int k = 1; k <= playback.cameraCount(); ++k)
        QCOMPARE(main->isCameraDecoded(k), k == 3 || k == int(roleNames.size()));
    rewind();
    QTRY_COMPARE(m_dlg->videoView()->frame().position(), 0);
    QVERIFY2(difference(m_dlg->videoView()->currentFrame(), ffmpegFirstPicture(cameraFile(3))) < 6, "held");
    screenshot(m_dlg.get(), family + u"-camera3"_qs);
}

void TstCameraGrid::gridShowsEveryCameraInItsCell()
{
    QFETCH(QString, family);
    QFETCH(int, columns);
    QFETCH(QList<int>, cells);
    QFETCH(QStringList, roleNames);
    start(family);
    openLine(0);
    PlaybackController &playback = m_dlg->playback();
    FullScreenWindow *fullScreen = m_dlg->fullScreenWindow();
    auto *grid = fullScreen->findChild<CameraGrid *>();
    QVERIFY(grid);

    m_dlg->onCommand(mainid::FullScreen);
    QVERIFY(m_dlg->fullScreenShown());
    QVERIFY(grid->gridShown());
    QCOMPARE(grid->arrangement().columns, columns);
    // The grid's cell order must equal the row's cells.
    QCOMPARE(QList<int>(grid->arrangement().cells.begin(), grid->arrangement().cells.end()), cells);
    QCOMPARE(fullScreen->cameraLabelText(), u"All cameras"_qs);
    GraphContext *full = playback.fullScreenPlayer()->graph();
    rewind();
    // Cell rectangles for the row's columns and 2 rows within the view area; view cell+1 shows
    // cells[cell].
    const std::vector<QRect> places = videowindow::gridCells(fullScreen->viewArea(), columns, 2);
    for (qsizetype cell = 0; cell < cells.size(); ++cell) {
        VideoView *view = fullScreen->view(int(cell) + 1);
        const int camera = cells[cell];
        // A cell with camera 0 would be empty with its view hidden; these rows have none, so every
        // view is checked for place, decoding and picture.
        QCOMPARE(view->isVisible(), camera > 0);
        if (camera == 0)
            continue;
        QCOMPARE(view->geometry(), places[size_t(cell)]);
        QVERIFY(full->isCameraDecoded(camera));
        QTRY_COMPARE(view->frame().position(), 0);
        QVERIFY2(difference(view->currentFrame(), ffmpegFirstPicture(cameraFile(camera))) < 6,
                 qPrintable(roleNames[camera - 1]));
    }
    screenshot(fullScreen, family + u"-grid"_qs);
    // Playback resumes so frames keep coming for the frameShown wait below.
    playback.play();

    // Enter: the selected cell's camera (the main view's) alone over the whole area, the others
    // not decoded; Enter again: the grid.
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QVERIFY(!grid->gridShown());
    QCOMPARE(grid->aloneCamera(), 1);
    QCOMPARE(fullScreen->cameraLabelText(), roleNames[0]);
    // The alone view is looked up through the grid, since which view holds camera 1 depends on the
    // arrangement.
    const int aloneView = grid->viewOf(1);
    QCOMPARE(fullScreen->view(aloneView)->geometry(), fullScreen->viewArea());
    // kViews covers every view, including any beyond the camera count.
    for (int k = 1; k <= FullScreenWindow::kViews; ++k)
        QCOMPARE(fullScreen->view(k)->isVisible(), k == aloneView);
    for (int k = 1; k <= playback.cameraCount(); ++k)
        QCOMPARE(full->isCameraDecoded(k), k == 1);
    QTest::keyClick(fullScreen, Qt::Key_Return);
    QVERIFY(grid->gridShown());
    for (int k = 1; k <= playback.cameraCount(); ++k)
        QVERIFY(full->isCameraDecoded(k));

    // A double-click on a cell shows its camera alone, another one the grid.
    const int third = grid->viewOf(3);
    QTest::mouseDClick(fullScreen->view(third), Qt::LeftButton);
    QCOMPARE(grid->aloneCamera(), 3);
    QCOMPARE(fullScreen->cameraLabelText(), roleNames[2]);
    QVERIFY(fullScreen->view(third)->isVisible());
    // Showing camera 3 alone stops decoding camera 1.
    QVERIFY(!full->isCameraDecoded(1));
    // Its pictures go on coming alone.
    QSignalSpy shown(fullScreen->view(third), &VideoView::frameShown);
    QVERIFY(shown.wait(5000));
    screenshot(fullScreen, family + u"-alone"_qs);
    QTest::mouseDClick(fullScreen->view(third), Qt::LeftButton);
    QVERIFY(grid->gridShown());

    // Esc leaves full screen as it did.
    QTest::keyClick(fullScreen, Qt::Key_Escape);
    QVERIFY(!m_dlg->fullScreenShown());
    // The full-screen graph is suspended once the window leaves full screen.
    QVERIFY(full->isSuspended());
    QVERIFY(m_dlg->videoView()->isVisible());
}

// GStreamer is set up with the arguments first; QApplication and the test run then take the same
// argc and argv.
int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    TstCameraGrid t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_cameragrid.moc"
