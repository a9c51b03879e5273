// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ExtraTexts.h"
#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "app/window/BlurCanvas.h"
#include "app/window/EvidenceCommands.h"
#include "export/EvidenceManifest.h"
#include "export/tracking/StoredBlur.h"
#include "catalogue/window/RecordingListWindow.h"
#include "e2e/MainWindowStart.h"
#include "playback/window/VideoView.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinLabel.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <gst/gst.h>

using namespace vexa;

namespace {

// Length in seconds of each synthesized recording; the telemetry loop below writes kSeconds + 1 =
// 4 sentences (s = 0..3), which is the number of track points the GPX check expects.
constexpr int kSeconds = 3;
// Oldest first: three recordings of one drive, the first at a steady 100 km/h (54 knots).
const QStringList kNames{u"INFINITE/20151023_081500_NF.vexa"_qs, u"INFINITE/20151023_081503_NF.vexa"_qs,
                         u"INFINITE/20151023_081506_NF.vexa"_qs};

// The list menu's commands in the order the tests expect, separators left out; choose() uses these
// positions, e.g. 1 is GPX, 2 CSV, 3 the PDF report, 4 the trip, 5 the clip, 6 evidence export and
// 7 its check.
const ExtraTxt kMenuTexts[] = {ExtraTxt::MenuCopyToPc, ExtraTxt::MenuExportGpx, ExtraTxt::MenuExportCsv,
                               ExtraTxt::MenuSavePdf,  ExtraTxt::MenuExportTrip, ExtraTxt::MenuExportClip,
                               ExtraTxt::MenuExportEvidence, ExtraTxt::MenuVerifyEvidence, ExtraTxt::MenuDriveMap};

// Keeps only real commands, so the indices passed to choose() and the lists of texts and enabled
// flags count no separator lines.
QList<QAction *> commands(QMenu *menu)
{
    QList<QAction *> out;
    for (QAction *a : menu->actions()) {
        if (!a->isSeparator())
            out << a;
    }
    return out;
}

} // namespace

// The context menus of the real main window and the exports they start, over recordings made
// by the recorder simulator.
class TstExportMenus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listMenuInTheLanguage_data();
    void listMenuInTheLanguage();
    void tracksFromTheListStartInTheLastFolder();
    void pictureMenuSavesTheReportAsPdf();
    void tripFromTheList();
    void failedExportIsTold();
    void readoutFollowsTheUnit();
    void clipFromThePictureMenu();
    void blurAndEvidenceFromThePicture();

private:
    // Language 1 is the one the "en" data row uses, and the texts the other tests compare against
    // are taken with language 1.
    void start(int language = 1);
    void openRecording(int position);
    // Right-clicks `target` at `pos`; `act` runs on the menu while it is open and must close it.
    void rightClick(QWidget *target, const QPoint &pos, const std::function<void(QMenu *)> &act);
    void rightClickLine(int position, const std::function<void(QMenu *)> &act);
    // Closes the menu and then triggers its command number `index` (separators not counted).
    static void choose(QMenu *menu, int index);
    void screenshot(QMenu *menu, const QString &name);

    // Created once per run in initTestCase and shared by every test, so the synthesized recordings
    // are made only once.
    QTemporaryDir m_media;
    // Remade for each test in init(), so settings, the remembered export folder and the exported
    // files of one test never reach the next.
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_source;
    // Rebuilt from the fresh home in init(); start() only sets the language on it before building
    // the window.
    MainWindow::StartOptions m_options;
    std::unique_ptr<MainWindow> m_dlg;
    // Appended to by the export target chooser each time a save dialog would have opened; cleared
    // only in init(), so a restart within one test keeps counting.
    QStringList m_suggested; // what the save dialog was offered
};

// Builds the source folder with three recordings. Only the first gets a telemetry file: one
// sentence a second at 54 knots, heading 90. The other two get route offsets of 63 and 66.
void TstExportMenus::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_source = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_source + u"/INFINITE"_qs));
    QString telemetry;
    for (int s = 0; s <= kSeconds; ++s) {
        // For s = 2 this gives a line stamped 2200 whose sentence time is 081502.000, so stamps
        // and sentence times both advance one second a line.
        telemetry += u"%1 G $GPRMC,08150%2.000,A,3733.3064,N,12658.2415,E,54.0,90.0,231015,,,A*5C\n"_qs.arg(s * 1000 + 200)
                         .arg(s);
    }
    const QString packets = m_media.filePath(u"packets.txt"_qs);
    QFile f(packets);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(telemetry.toUtf8());
    f.close();
    // The recordings' names are three seconds apart, the same as kSeconds, so the three files
    // follow on from each other.
    QVERIFY(testsupport::synth(m_source + u'/' + kNames[0], kSeconds, 2, u"aac"_qs, {u"--telemetry"_qs, packets}));
    for (int i = 1; i < kNames.size(); ++i) {
        QVERIFY(testsupport::synth(m_source + u'/' + kNames[i], kSeconds, 2, u"aac"_qs,
                                   {u"--route-offset"_qs, QString::number(60 + i * kSeconds)}));
    }
}

void TstExportMenus::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_options = e2eStartOptions(*m_home, m_source);
    m_suggested.clear();
}

void TstExportMenus::cleanup()
{
    // The window is destroyed before the scratch home it was started on is deleted.
    m_dlg.reset();
    m_home.reset();
}

// Builds the main window in the given language and waits until the catalogue has loaded all three
// recordings. Save dialogs are replaced by a chooser that records the suggested path and answers
// with the same file name under home/out.
void TstExportMenus::start(int language)
{
    m_options.language = language;
    m_dlg = std::make_unique<MainWindow>(m_options);
    // Files go into the scratch home, named as suggested.
    m_dlg->setExportTargetChooser([this](QWidget *, int, const QString &suggested) {
        m_suggested << suggested;
        return m_home->filePath(u"out/"_qs + QFileInfo(suggested).fileName());
    });
    QVERIFY(QDir().mkpath(m_home->filePath(u"out"_qs)));
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->show();
    // The catalogue loads asynchronously; the signal's first argument is the number of recordings
    // found.
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.first().first().toInt(), kNames.size());
}

void TstExportMenus::openRecording(int position)
{
    // The spy is created before the call because the signal may be sent inside openListLine
    // itself; the count check covers that case, where waiting would time out.
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    m_dlg->openListLine(position);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
}

// The menu must be shown while the event is being sent, because shown is checked as soon as
// sendEvent returns. act is therefore deferred with a zero timer, so it runs inside the menu's own
// loop. Unless act closes the menu, sendEvent does not return.
void TstExportMenus::rightClick(QWidget *target, const QPoint &pos, const std::function<void(QMenu *)> &act)
{
    int shown = 0;
    const QMetaObject::Connection c = connect(m_dlg.get(), &MainWindow::contextMenuShown, this, [&](QMenu *menu) {
        ++shown;
        // act is copied into the timer's lambda. With the menu as the context object, the timer is
        // dropped if the menu is gone before it fires.
        QTimer::singleShot(0, menu, [menu, act] { act(menu); });
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, target->mapToGlobal(pos));
    QApplication::sendEvent(target, &event);
    disconnect(c);
    // Exactly one menu must have appeared; zero means the click opened nothing.
    QCOMPARE(shown, 1);
}

void TstExportMenus::rightClickLine(int position, const std::function<void(QMenu *)> &act)
{
    RecordingListBox *list = m_dlg->recordingList()->visibleList();
    // Clicks the centre of the line's item rectangle in viewport coordinates, which is also what
    // selects that line.
    rightClick(list->viewport(), list->visualItemRect(list->item(position)).center(), act);
}

void TstExportMenus::choose(QMenu *menu, int index)
{
    // value() yields null for an index past the end, so a wrong index fails here instead of
    // crashing. A failed QVERIFY only leaves choose(); the caller goes on.
    QAction *action = commands(menu).value(index);
    QVERIFY(action && action->isEnabled());
    // As the keyboard chooses: the menu closes, then the command runs.
    menu->setActiveAction(action);
    QTest::keyClick(menu, Qt::Key_Return);
}

// Paints the windows onto one 1100x720 image, placing each at its offset from the main window's
// top left. The list is drawn only when it is a separate top-level window. Does nothing unless
// VEXA_SCREENSHOT_DIR is set.
void TstExportMenus::screenshot(QMenu *menu, const QString &name)
{
    // The top-level windows as they stand on the screen, the menu last.
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QImage shot(1100, 720, QImage::Format_RGB32);
    shot.fill(Qt::black);
    QPainter p(&shot);
    const QPoint origin = m_dlg->geometry().topLeft();
    p.drawPixmap(m_dlg->geometry().topLeft() - origin, m_dlg->grab());
    RecordingListWindow *list = m_dlg->recordingList();
    if (list->isWindow())
        p.drawPixmap(list->geometry().topLeft() - origin, list->grab());
    p.drawPixmap(menu->geometry().topLeft() - origin, menu->grab());
    p.end();
    shot.save(dir + u"/export-"_qs + name + u".png"_qs);
}

void TstExportMenus::listMenuInTheLanguage_data()
{
    QTest::addColumn<int>("language");
    QTest::newRow("ko") << 0;
    QTest::newRow("en") << 1;
    QTest::newRow("ja") << 2;
    QTest::newRow("zh") << 3;
}

// Checks that the nine list commands appear in the chosen language and order, that only the PDF
// report is disabled, and that the right click also selected the line.
void TstExportMenus::listMenuInTheLanguage()
{
    QFETCH(int, language);
    start(language);
    QStringList texts;
    QList<bool> enabled;
    rightClickLine(1, [&](QMenu *menu) {
        for (QAction *a : commands(menu)) {
            texts << a->text();
            enabled << a->isEnabled();
        }
        screenshot(menu, u"list-menu-"_qs + QString::fromLatin1(QTest::currentDataTag()));
        menu->close();
    });
    QStringList expected;
    for (ExtraTxt t : kMenuTexts) {
        expected << extraText(t, language);
        // An empty text would mean the language has no entry for that command.
        QVERIFY(!expected.last().isEmpty());
    }
    QCOMPARE(texts, expected);
    // No recording is open, so there is no report of a second to save.
    QCOMPARE(enabled, (QList<bool>{true, true, true, false, true, true, true, true, true}));
    // The right button chose the line.
    QCOMPARE(m_dlg->recordingList()->selectedPosition(), 1);
}

// Exports GPX, then CSV, for the first recording from its list menu, and checks that the second
// save dialog, and a new window on the same home, start in the folder the previous file went to.
void TstExportMenus::tracksFromTheListStartInTheLastFolder()
{
    start();
    QSignalSpy finished(m_dlg.get(), &MainWindow::exportFinished);
    rightClickLine(0, [](QMenu *menu) { choose(menu, 1); });
    QVERIFY(!finished.isEmpty() || finished.wait(30000));
    QCOMPARE(finished.last().first().toBool(), true);
    QFile gpx(m_home->filePath(u"out/20151023_081500_NF.gpx"_qs));
    QVERIFY(gpx.open(QIODevice::ReadOnly));
    const QByteArray track = gpx.readAll();
    QCOMPARE(track.count("<trkpt "), kSeconds + 1);
    // The expected time is nine hours before the 08:15:00 of 23 Oct 2015 in the telemetry and file
    // name, hence the previous day at 23:15.
    QVERIFY(track.contains("<time>2015-10-22T23:15:00Z</time>"));

    finished.clear();
    rightClickLine(0, [](QMenu *menu) { choose(menu, 2); });
    QVERIFY(!finished.isEmpty() || finished.wait(30000));
    QCOMPARE(finished.last().first().toBool(), true);
    QVERIFY(QFileInfo(m_home->filePath(u"out/20151023_081500_NF.csv"_qs)).size() > 0);
    // The first dialog offered the desktop (here the home folder); the second the folder of the first.
    QCOMPARE(m_suggested.size(), 2);
    // The chooser put the first file in home/out, so that is where the second dialog starts.
    QCOMPARE(QFileInfo(m_suggested[1]).absolutePath(), m_home->filePath(u"out"_qs));
    QCOMPARE(QFileInfo(m_suggested[1]).fileName(), u"20151023_081500_NF.csv"_qs);

    // The next run starts there too.
    m_dlg.reset();
    start();
    rightClickLine(1, [](QMenu *menu) { choose(menu, 1); });
    // Only the suggested path is checked, so this GPX export is not waited for.
    QCOMPARE(m_suggested.size(), 3);
    QCOMPARE(QFileInfo(m_suggested[2]).absolutePath(), m_home->filePath(u"out"_qs));
}

// Opens the second recording and saves the report of the shown second as a PDF from the picture's
// menu. The file must be written straight away, with no print preview left open and the window
// enabled again.
void TstExportMenus::pictureMenuSavesTheReportAsPdf()
{
    start();
    openRecording(1);
    BoxAnswerer boxes;
    QSignalSpy finished(m_dlg.get(), &MainWindow::exportFinished);
    QList<bool> enabled;
    VideoView *view = m_dlg->videoView();
    rightClick(view, view->rect().center(), [&](QMenu *menu) {
        for (QAction *a : commands(menu))
            enabled << a->isEnabled();
        screenshot(menu, u"picture-menu-en"_qs);
        choose(menu, 3);
    });
    // With the evidence package and its check, the clip's two marks for the open recording, the
    // blur commands and the drive map.
    QCOMPARE(enabled, (QList<bool>{true, true, true, true, true, true, true, true, true, true, true, true, true}));
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(m_suggested.size(), 1);
    // Position 1 is the second recording, 081503, so the report's name starts from it.
    QVERIFY2(QFileInfo(m_suggested[0]).fileName().startsWith(u"20151023_081503_NF_00"_qs), qPrintable(m_suggested[0]));
    QFile pdf(m_home->filePath(u"out/"_qs + QFileInfo(m_suggested[0]).fileName()));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // Every PDF file begins with these five bytes.
    QVERIFY(pdf.read(5) == "%PDF-");
    // Saved without the print preview.
    QVERIFY(!m_dlg->printWindow());
    QVERIFY(m_dlg->isEnabled());
}

// The trip is started from the last line, yet it is named after the first recording and must last
// 9 s: three recordings of kSeconds each.
void TstExportMenus::tripFromTheList()
{
    start();
    QSignalSpy finished(m_dlg.get(), &MainWindow::exportFinished);
    rightClickLine(2, [](QMenu *menu) { choose(menu, 4); });
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(QFileInfo(m_suggested.value(0)).fileName(), u"20151023_081500_NF_trip.avi"_qs);
    QByteArray out;
    QCOMPARE(testsupport::runTool({u"record"_qs, u"info"_qs, m_home->filePath(u"out/20151023_081500_NF_trip.avi"_qs)}, &out),
             0);
    QVERIFY2(out.contains("9.000"), out.constData());
    QVERIFY(QFileInfo(m_home->filePath(u"out/20151023_081500_NF_trip.gpx"_qs)).size() > 0);
}

// Points the export at a path under a plain file. The failure must be reported through the signal
// and exactly one ExportFailed box, and the blocking file must stay empty.
void TstExportMenus::failedExportIsTold()
{
    start();
    // A folder that is a file: nothing can be written under it, not even by root.
    const QString blocker = m_home->filePath(u"blocker"_qs);
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    // blocker is captured by reference; it lives until the end of this test, after which the
    // window is destroyed in cleanup().
    m_dlg->setExportTargetChooser([&](QWidget *, int, const QString &) { return blocker + u"/trip.avi"_qs; });
    BoxAnswerer boxes;
    QSignalSpy finished(m_dlg.get(), &MainWindow::exportFinished);
    rightClickLine(0, [](QMenu *menu) { choose(menu, 4); });
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    QCOMPARE(finished.last().first().toBool(), false);
    QCOMPARE(boxes.texts(), QStringList{extraText(ExtraTxt::ExportFailed, 1)});
    QCOMPARE(QFileInfo(blocker).size(), 0);
}

// At a steady 100 km/h, the readout's three digits and the statistics' average and maximum are all
// 100. Choosing mph (index 1) must change them to 62, since 100 km/h is about 62.1 mph, and save
// the unit in the settings file.
void TstExportMenus::readoutFollowsTheUnit()
{
    start();
    openRecording(0);
    // Every second of this recording is at 100 km/h; the readout follows the playing position.
    QTRY_COMPARE(m_dlg->speedReadout(), (std::array<int, 3>{1, 0, 0}));
    // Pausing holds the position, so the statistics text is read at a fixed second.
    m_dlg->onCommand(mainid::Pause);
    QCOMPARE(m_dlg->statisticsSpeedText(), u"100/100 km/h "_qs);

    QWidget *readout = m_dlg->findChild<QWidget *>(u"speedReadout"_qs);
    QVERIFY(readout);
    QStringList units;
    rightClick(readout, readout->rect().center(), [&](QMenu *menu) {
        for (QAction *a : commands(menu))
            units << a->text() + (a->isChecked() ? u"*"_qs : QString());
        screenshot(menu, u"units-menu-en"_qs);
        choose(menu, 1);
    });
    // The units, then the sound at 1/2x-2x (off by default).
    QCOMPARE(units, (QStringList{u"km/h*"_qs, u"mph"_qs, u"Sound at 1/2x-2x"_qs}));
    QTRY_COMPARE(m_dlg->speedReadout(), (std::array<int, 3>{0, 6, 2}));
    QCOMPARE(m_dlg->statisticsSpeedText(), u"62/62 mph "_qs);
    if (!qEnvironmentVariableIsEmpty("VEXA_SCREENSHOT_DIR"))
        m_dlg->grab().save(qEnvironmentVariable("VEXA_SCREENSHOT_DIR") + u"/export-readout-mph.png"_qs);
    // The unit is checked both as the raw INI value and as loaded back through ProgramSettings.
    QCOMPARE(IniFile(m_options.paths.settingsFile).value(u"SYSTEM"_qs, u"UNITS"_qs), std::optional<QString>(u"mph"_qs));
    QCOMPARE(ProgramSettings::load(m_options.paths.settingsFile).speedUnit, SpeedUnit::Mph);
}

// Evidence clips: "[" and "]" on the open recording, then "Export clip..." on the picture's menu
// writes the marked range.
void TstExportMenus::clipFromThePictureMenu()
{
    start();
    openRecording(0);
    // Paused first, so the jumps below set the marks at exactly seconds 1 and 3.
    m_dlg->onCommand(mainid::Pause);
    VideoView *view = m_dlg->videoView();
    m_dlg->playback().jumpTo(1);
    QTest::keyClick(view, Qt::Key_BracketLeft);
    m_dlg->playback().jumpTo(3);
    QTest::keyClick(view, Qt::Key_BracketRight);
    // The marked range must show on the output before the export reads it.
    QCOMPARE(m_dlg->output().shownClipRange(), (std::pair<int, int>(1, 3)));
    int asked = 0;
    // Counts the clip questions; exactly one must be asked, and it is answered yes.
    m_dlg->setClipDialogAnswer([&](QWidget *) {
        ++asked;
        return true;
    });
    QSignalSpy finished(m_dlg.get(), &MainWindow::exportFinished);
    rightClick(view, view->rect().center(), [&](QMenu *menu) { choose(menu, 5); });
    QVERIFY(!finished.isEmpty() || finished.wait(60000));
    QCOMPARE(asked, 1);
    QCOMPARE(finished.last().first().toBool(), true);
    QCOMPARE(QFileInfo(m_suggested.value(0)).fileName(), u"20151023_081500_NF_0001.mp4"_qs);
    QVERIFY(QFileInfo(m_home->filePath(u"out/20151023_081500_NF_0001.mp4"_qs)).size() > 0);
}

// A box dragged on the paused picture after the key B is followed over the recording and framed
// on the picture; "Export evidence..." on the picture's menu writes the package and its zip, and
// "Verify evidence package..." finds it intact, its source checked against the open folder.
void TstExportMenus::blurAndEvidenceFromThePicture()
{
    start();
    openRecording(0);
    m_dlg->onCommand(mainid::Pause);
    m_dlg->playback().jumpTo(1);
    VideoView *view = m_dlg->videoView();
    auto *evidence = m_dlg->findChild<EvidenceCommands *>();
    QVERIFY(evidence);
    BlurCanvas *canvas = evidence->canvasOf(view);
    QVERIFY(canvas);
    // Waits until the picture for second 1 (0.9 s or later) is on the canvas, so the box is drawn
    // on that frame.
    QTRY_VERIFY(canvas->pictureTimeNs() >= 900'000'000);
    // B is sent to the main window, which must be the active window for the key to reach it.
    m_dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_dlg.get()));
    QTest::keyClick(m_dlg.get(), Qt::Key_B);
    QVERIFY(canvas->isDrawing());
    // A quarter of the picture, a quarter in from its top left.
    const QRect drag(view->width() / 4, view->height() / 4, view->width() / 4, view->height() / 4);
    QTest::mousePress(canvas, Qt::LeftButton, {}, drag.topLeft());
    QTest::mouseMove(canvas, drag.bottomRight());
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, drag.bottomRight());
    QVERIFY(!canvas->isDrawing());
    QCOMPARE(evidence->boxes().tracks.size(), size_t(1));
    const BlurTrack &track = evidence->boxes().tracks[0];
    QCOMPARE(track.keys.size(), size_t(1));
    // The key box is stored in picture pixels of 160x120. A drag of a quarter of the view, a
    // quarter in, therefore maps to about (40, 30, 40, 30); 2 pixels are allowed for rounding
    // between view and picture.
    QCOMPARE(track.picture, QSize(160, 120));
    const QRect key = track.keys[0].box;
    QVERIFY2(std::abs(key.x() - 40) <= 2 && std::abs(key.y() - 30) <= 2 && std::abs(key.width() - 40) <= 2 &&
                 std::abs(key.height() - 30) <= 2,
             qPrintable(QTest::toString(key)));
    // Followed back to the start and on to the end, and kept.
    QVERIFY(track.isTracked(0, qint64(kSeconds) * 1'000'000'000));
    QVERIFY(blurBoxAt(track, 0).has_value() && blurBoxAt(track, 2'500'000'000).has_value());
    // The tracked boxes must have been saved to the recording's blur store.
    QVERIFY(QFileInfo::exists(blurStoreFor(m_dlg->nowPlaying().recordingAt(0))));
    if (!qEnvironmentVariableIsEmpty("VEXA_SCREENSHOT_DIR"))
        m_dlg->grab().save(qEnvironmentVariable("VEXA_SCREENSHOT_DIR") + u"/blur-box.png"_qs);

    // Answers with the suggested name plus .zip. The package is then expected both as a folder
    // with the name alone and as that zip.
    m_dlg->setExportTargetChooser([this](QWidget *, int, const QString &suggested) {
        m_suggested << suggested;
        return m_home->filePath(u"out/"_qs + QFileInfo(suggested).fileName() + u".zip"_qs);
    });
    m_dlg->setClipDialogAnswer([](QWidget *) { return true; });
    QSignalSpy finished(evidence, &EvidenceCommands::evidenceFinished);
    rightClick(view, view->rect().center(), [&](QMenu *menu) {
        // Guards the index: the seventh command must be the evidence export before it is chosen.
        QCOMPARE(commands(menu).value(6)->text(), extraText(ExtraTxt::MenuExportEvidence, 1));
        choose(menu, 6);
    });
    QVERIFY(!finished.isEmpty() || finished.wait(120000));
    QCOMPARE(finished.last().first().toBool(), true);
    const QString folder = m_home->filePath(u"out/20151023_081500_NF_evidence_0000"_qs);
    QVERIFY(verifyEvidence(folder).intact());
    QVERIFY(verifyEvidence(folder + u".zip"_qs).intact());
    QFile manifest(folder + u"/MANIFEST.txt"_qs);
    QVERIFY(manifest.open(QIODevice::ReadOnly));
    QVERIFY(manifest.readAll().contains("box 1: camera 1, drawn"));

    // Verification is pointed at the manifest inside the package folder written above.
    evidence->setPackageChooser([&](QWidget *, int, const QString &) { return folder + u"/MANIFEST.txt"_qs; });
    BoxAnswerer boxes;
    QSignalSpy verified(evidence, &EvidenceCommands::verifyFinished);
    rightClickLine(0, [](QMenu *menu) {
        QCOMPARE(commands(menu).value(7)->text(), extraText(ExtraTxt::MenuVerifyEvidence, 1));
        choose(menu, 7);
    });
    QVERIFY(!verified.isEmpty() || verified.wait(60000));
    QCOMPARE(verified.last().first().toBool(), true);
    QVERIFY2(boxes.log().contains(extraText(ExtraTxt::EvidenceIntact, 1)), qPrintable(boxes.log()));
    // The intact message must appear without the sources-not-checked message, so the source was
    // found and checked in the open folder.
    QVERIFY2(!boxes.log().contains(extraText(ExtraTxt::EvidenceSourcesNotChecked, 1)), qPrintable(boxes.log()));
}

int main(int argc, char **argv)
{
    // GStreamer is initialised before anything can build a pipeline.
    gst_init(&argc, &argv);
    // Qt needs this attribute set before the application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstExportMenus t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_exportmenus.moc"
