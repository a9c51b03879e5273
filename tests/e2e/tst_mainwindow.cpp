// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include "e2e/MainWindowStart.h"
#include "e2e/OpenLine.h"
#include "app/window/MainIds.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/Player.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;

namespace {

// Length in seconds of each synthesized recording. The tests compare it with the player's length
// and with the end that a forward step is capped at.
constexpr int kSeconds = 8;
// Three recordings whose names are ten seconds apart. The recording at index i of kNames is added
// under kFolders[i], so the second one sits in EVENT and the other two sit in INFINITE.
const char *const kNames[] = {"20151023_081500_NF.vexa", "20151023_081510_EF.vexa", "20151023_081520_NF.vexa"};
const char *const kFolders[] = {"INFINITE", "EVENT", "INFINITE"};

// Returns the whole file, or an empty array when the file cannot be opened. A missing copy
// therefore compares unequal to a non-empty source.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The real main window, offscreen, on a small synthesized card given as the start source.
class TstMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void listsTheCard();
    void playsWithTimeAndSpeed();
    void spacePausesAndPlays();
    void stepForwardStopsAtTheEnd();
    void framesStepByKeys();
    void nextAfterTheLastRecordingLeavesTheList();
    void filtersAndOrderKeepTheCurrentLine();
    void copyIsByteIdentical();
    void copyToAnUnwritablePlaceFails();
    void pulledCardSaysInvalidDrive();
    void cardPulledWhilePlaying();

private:
    void startWindow();
    void restoreCard();
    void openLine(int position);
    void screenshot(const QString &name);

    // m_media holds the telemetry packets, the synthesized recordings and the card folder. m_home
    // is the home handed to e2eStartOptions, and it also takes the copy target.
    QTemporaryDir m_media;
    QTemporaryDir m_home;
    // m_source is the start source folder. m_image is the card image inside it, which the
    // pulled-card tests truncate, delete and then rebuild with restoreCard.
    QString m_source;
    QString m_image;
    // Every box is answered with OK and its text noted.
    BoxAnswerer m_boxes;
    // Recreated before every test by init and destroyed by cleanup, so each test starts from a
    // freshly loaded catalogue of three.
    std::unique_ptr<MainWindow> m_dlg;
};

// The card is built once for all tests: an image of size 64 is created, then each recording is
// synthesized with the shared telemetry and added to its folder. Any test that removes the image
// must rebuild it afterwards, or later tests will not load three recordings.
void TstMainWindow::initTestCase()
{
    QVERIFY(registerStreamSource());
    const QString packets = m_media.filePath(u"packets.txt"_qs);
    QVERIFY(testsupport::writeFixedTelemetry(packets, kSeconds));

    m_source = m_media.filePath(u"card"_qs);
    QVERIFY(QDir().mkpath(m_source));
    m_image = m_source + u"/sd.img"_qs;
    // runTool returns the tool's exit code, and 0 is expected for success.
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, m_image, u"--size"_qs, u"64"_qs}), 0);
    for (int i = 0; i < 3; ++i) {
        const QString file = m_media.filePath(QString::fromLatin1(kNames[i]));
        QVERIFY(testsupport::synth(file, kSeconds, 2, u"aac"_qs, {u"--telemetry"_qs, packets}));
        QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, m_image, QString::fromLatin1(kFolders[i]), file}), 0);
    }
}

void TstMainWindow::init()
{
    // Box texts left over from the previous test are dropped, so log() and texts() show only this
    // test's boxes.
    m_boxes.clear();
    startWindow();
}

void TstMainWindow::cleanup()
{
    m_dlg.reset();
}

void TstMainWindow::startWindow()
{
    m_dlg = std::make_unique<MainWindow>(e2eStartOptions(m_home, m_source));
    // The spy is attached before show(), so a load that finishes while the window is being shown
    // is still counted.
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->show();
    QVERIFY(loaded.wait(30000));
    // The first emission's first argument is the number of recordings loaded, three on the full
    // card.
    QCOMPARE(loaded.first().first().toInt(), 3);
    QCOMPARE(m_dlg->playback().state(), transport::CatalogueLoaded);
}

void TstMainWindow::openLine(int position)
{
    openLineByDoubleClick(*m_dlg, position);
}

void TstMainWindow::screenshot(const QString &name)
{
    // Screenshots are saved only when VEXA_SCREENSHOT_DIR is set. Otherwise nothing is written.
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        m_dlg->grab().save(dir + u'/' + name + u".png"_qs);
}

void TstMainWindow::listsTheCard()
{
    RecordingListWindow *list = m_dlg->recordingList();
    QVERIFY(list->isVisible());
    QCOMPARE(list->lineCount(), 3);
    // The lines follow the names oldest first. The EVENT recording's line differs from the other
    // two in its first character.
    QCOMPARE(list->lineText(0), u"015.10.23-8h15m0s"_qs);
    QCOMPARE(list->lineText(1), u"115.10.23-8h15m10s"_qs);
    QCOMPARE(list->lineText(2), u"015.10.23-8h15m20s"_qs);
    // With the catalogue loaded and nothing playing, Capture stays disabled. playsWithTimeAndSpeed
    // checks that it becomes enabled once a line plays.
    QVERIFY(m_dlg->button(mainid::NormalKindOn)->isEnabled());
    QVERIFY(!m_dlg->button(mainid::Capture)->isEnabled());
    screenshot(u"state5"_qs);
}

void TstMainWindow::playsWithTimeAndSpeed()
{
    openLine(0);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QCOMPARE(m_dlg->nowPlaying().length(), kSeconds);
    QCOMPARE(m_dlg->fileNameText(), QString::fromLatin1(kNames[0]));
    // The open line's data is 1. Elsewhere, listed lines that are not open read 0, and the single
    // line shown when nothing is listed reads -1.
    QCOMPARE(m_dlg->recordingList()->lineData(0), 1);
    const QString started = m_dlg->timeText();
    QCOMPARE(started, u"00:00/00:08"_qs);
    // Waits up to 10 s for the elapsed part to move away from 00:00. The next check requires that
    // the total part still reads 00:08.
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->timeText() != started, 10000);
    QVERIFY(m_dlg->timeText().endsWith(u"/00:08"_qs));
    QCOMPARE(m_dlg->speedReadout(), (std::array<int, 3>{0, 1, 8}));
    QVERIFY(m_dlg->button(mainid::Capture)->isEnabled());
    QCOMPARE(m_dlg->playback().mainPlayer()->channelCount(), 2);
    screenshot(u"playing"_qs);
}

void TstMainWindow::spacePausesAndPlays()
{
    // Stopped: Space is swallowed and changes nothing.
    QTest::keyClick(m_dlg.get(), Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::CatalogueLoaded);
    openLine(1);
    // Space during play pauses. Both the transport state and the player's own state must agree,
    // and the Play button becomes visible.
    QTest::keyClick(m_dlg.get(), Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::Paused);
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Paused);
    QVERIFY(m_dlg->button(mainid::Play)->isVisible());
    QTest::keyClick(m_dlg.get(), Qt::Key_Space);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Playing);
}

void TstMainWindow::stepForwardStopsAtTheEnd()
{
    openLine(0);
    // Paused near the start, one forward step lands on second 5.
    m_dlg->onCommand(mainid::Pause);
    m_dlg->onCommand(mainid::StepForward);
    QCOMPARE(m_dlg->nowPlaying().second(), 5);
    // Waits for the graph to settle at second 5, so the next step starts from there.
    QVERIFY(m_dlg->playback().mainPlayer()->graph()->settle());
    m_dlg->onCommand(mainid::StepForward); // from 5 of 8: capped at the end
    // Stepping from 5 would reach 10, which is past the 8-second end, so the position is clamped
    // to kSeconds and the time reads 00:08/00:08.
    QCOMPARE(m_dlg->nowPlaying().second(), kSeconds);
    QCOMPARE(m_dlg->timeText(), u"00:08/00:08"_qs);
    // Back from where the graph now stands, once it stands there.
    QVERIFY(m_dlg->playback().mainPlayer()->graph()->settle());
    m_dlg->onCommand(mainid::StepBack);
    // Stepping back from the clamped end gives 8 - 5 = 3. This shows the back step starts from 8,
    // not from the uncapped 10.
    QCOMPARE(m_dlg->nowPlaying().second(), 3);
}

void TstMainWindow::framesStepByKeys()
{
    openLine(0);
    GraphContext *graph = m_dlg->playback().mainPlayer()->graph();
    // Positions here count 10000000 units per second, the same divisor used below, so 20000000 is
    // the 2-second mark.
    QTRY_VERIFY_WITH_TIMEOUT(graph->currentPosition() > 20000000, 10000); // past 2 s
    // Playing, "." pauses first; then each key is one picture.
    QTest::keyClick(m_dlg.get(), Qt::Key_Period);
    QCOMPARE(m_dlg->playback().state(), transport::Paused);
    QVERIFY(m_dlg->button(mainid::Play)->isVisible());
    // The paused position, taken after the first "." only paused and did not yet step.
    const qint64 first = graph->currentPosition();
    QTest::keyClick(m_dlg.get(), Qt::Key_Period);
    const qint64 frame = graph->currentPosition() - first;
    // A single frame must move forward by more than zero and by at most 10000000 / 5 = 2000000
    // units, a fifth of a second.
    QVERIFY(frame > 0 && frame <= 10000000 / 5);
    QTest::keyClick(m_dlg.get(), Qt::Key_Comma);
    QTest::keyClick(m_dlg.get(), Qt::Key_Comma);
    // Two steps back from first + frame should land one frame before first. Half a frame of error
    // is allowed.
    QVERIFY(std::abs(graph->currentPosition() - (first - frame)) < frame / 2);
    // The shown second is the position truncated to whole seconds. For example, 23000000 gives 2.
    QCOMPARE(m_dlg->nowPlaying().second(), int(graph->currentPosition() / 10000000));
    QCOMPARE(m_dlg->playback().state(), transport::Paused);
}

void TstMainWindow::nextAfterTheLastRecordingLeavesTheList()
{
    openLine(2);
    // Next from the last line, index 2, does not wrap. It closes the recording, the list position
    // becomes -1, and that line's data falls back to 0.
    m_dlg->onCommand(mainid::NextFile);
    QCOMPARE(m_dlg->playback().state(), transport::CatalogueLoaded);
    QCOMPARE(m_dlg->nowPlaying().catalogue().currentListPosition, -1);
    QCOMPARE(m_dlg->recordingList()->lineData(2), 0);
    // The previous file from the first one does the same.
    openLine(1);
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    m_dlg->onCommand(mainid::PreviousFile);
    // The signal may already have fired inside onCommand, so the count is checked before waiting
    // up to 30 s.
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QCOMPARE(m_dlg->nowPlaying().catalogue().currentListPosition, 0);
}

void TstMainWindow::filtersAndOrderKeepTheCurrentLine()
{
    openLine(2);
    RecordingListWindow *list = m_dlg->recordingList();
    // Dropping the EVENT recording leaves two lines, and the open recording moves from index 2 to
    // index 1.
    m_dlg->onCommand(mainid::EventKindOn); // event kind off
    QCOMPARE(list->lineCount(), 2);
    QCOMPARE(list->lineData(1), 1);
    // In newest-first order the open recording, the newest one, moves to index 0.
    m_dlg->onCommand(mainid::OldestFirst); // newest first now
    QCOMPARE(list->lineText(0), u"015.10.23-8h15m20s"_qs);
    QCOMPARE(list->lineData(0), 1);
    // Only motion left on: nothing of the card is listed; switching motion off too is refused.
    m_dlg->onCommand(mainid::NormalKindOn);
    // A single line with data -1 stands for an empty list.
    QCOMPARE(list->lineCount(), 1);
    QCOMPARE(list->lineData(0), -1);
    m_dlg->onCommand(mainid::MotionKindOn);
    QVERIFY(m_dlg->button(mainid::MotionKindOn)->isVisible());
    // With normal and event kinds back on, all three lines return, and the open recording is still
    // at index 0 in newest-first order.
    m_dlg->onCommand(mainid::NormalKindOff);
    m_dlg->onCommand(mainid::EventKindOff);
    QCOMPARE(list->lineCount(), 3);
    QCOMPARE(list->lineData(0), 1);
}

void TstMainWindow::copyIsByteIdentical()
{
    const QString target = m_home.filePath(u"copy.avi"_qs);
    QString suggested;
    // The chooser is replaced so that no dialog opens. It records the suggested path and returns a
    // target inside m_home.
    m_dlg->setCopyTargetChooser([&](QWidget *, int, const QString &path) {
        suggested = path;
        return target;
    });
    // A real click on the second line's centre selects it through the list box's own handling,
    // rather than through selectPosition.
    QTest::mouseClick(m_dlg->recordingList()->visibleList()->viewport(), Qt::LeftButton, {},
                      m_dlg->recordingList()->visibleList()->visualItemRect(
                          m_dlg->recordingList()->visibleList()->item(1)).center());
    QCOMPARE(m_dlg->recordingList()->selectedPosition(), 1);
    m_dlg->onCommand(mainid::CopyRecording);
    // The suggestion keeps the recording's base name with an .avi suffix: 20151023_081510_EF.vexa
    // becomes 20151023_081510_EF.avi.
    QVERIFY(suggested.endsWith(u"/20151023_081510_EF.avi"_qs));
    // The copy must equal the synthesized source byte for byte.
    QCOMPARE(readAll(target), readAll(m_media.filePath(QString::fromLatin1(kNames[1]))));
}

void TstMainWindow::copyToAnUnwritablePlaceFails()
{
    // Regular files cannot be created under /proc, so the copy to this target must fail.
    const QString target = u"/proc/vexa-copy.avi"_qs;
    m_dlg->setCopyTargetChooser([&](QWidget *, int, const QString &) { return target; });
    m_dlg->recordingList()->selectPosition(0);
    m_dlg->onCommand(mainid::CopyRecording);
    QVERIFY(!QFile::exists(target));
    // The failure is reported in a box whose text contains "Copy failed.".
    QVERIFY(m_boxes.log().contains(u"Copy failed."_qs));
}

// Rebuilds the image exactly as initTestCase does, from the recordings still kept in m_media.
void TstMainWindow::restoreCard()
{
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, m_image, u"--size"_qs, u"64"_qs}), 0);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, m_image, QString::fromLatin1(kFolders[i]),
                                       m_media.filePath(QString::fromLatin1(kNames[i]))}),
                 0);
}

void TstMainWindow::pulledCardSaysInvalidDrive()
{
    openLine(0);
    // The card goes: its reads fail and its device is gone.
    QVERIFY(QFile::resize(m_image, 0));
    QVERIFY(QFile::remove(m_image));
    RecordingListBox *list = m_dlg->recordingList()->visibleList();
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    // Opening a different line on the removed card reports failure through recordingOpened's first
    // argument.
    doubleClick(list, 1);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(!opened.first().first().toBool());
    // Exactly one box is shown, and it says "Invalid Drive".
    QCOMPARE(m_boxes.log(), u"Invalid Drive\n"_qs);
    // The list stays as it was, no line open, to be read again when the card is back.
    QCOMPARE(m_dlg->nowPlaying().catalogue().count(), 3);
    QCOMPARE(m_dlg->recordingList()->lineCount(), 3);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(m_dlg->recordingList()->lineData(i), 0);
    // Rebuilt so that the next test's init finds three recordings.
    restoreCard();
}

// The card goes while a recording plays: the player stops it, says so once, keeps the list and
// the settings file, and plays again once the card is back and chosen again.
void TstMainWindow::cardPulledWhilePlaying()
{
    // Fresh options are built only to learn the settings file path.
    const QString settings = e2eStartOptions(m_home, m_source).paths.settingsFile;
    openLine(0);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    const QByteArray settingsBefore = readAll(settings);
    QVERIFY(QFile::resize(m_image, 0));
    QVERIFY(QFile::remove(m_image));
    // Waits up to 30 s for the player to notice the missing card and show its box.
    QTRY_VERIFY_WITH_TIMEOUT(!m_boxes.texts().isEmpty(), 30000);
    QCOMPARE(m_boxes.log(), u"Invalid Drive\n"_qs);
    QCOMPARE(m_dlg->playback().state(), transport::CatalogueLoaded);
    QVERIFY(!m_dlg->nowPlaying().isOpen());
    QCOMPARE(m_dlg->recordingList()->lineCount(), 3);
    QCOMPARE(m_dlg->nowPlaying().catalogue().count(), 3);
    // The graphs are gone with the message: nothing of theirs is left to say it again.
    QVERIFY(!m_dlg->playback().mainPlayer()->graph());
    // Pending events are processed so that any second box already queued would show up in the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(m_boxes.texts().size(), 1);
    // The settings file is unchanged byte for byte by the card loss.
    QCOMPARE(readAll(settings), settingsBefore);

    restoreCard();
    m_boxes.clear();
    // Choosing the same source again reloads the catalogue from the rebuilt image.
    m_dlg->chooseSource(m_source);
    QCOMPARE(m_dlg->nowPlaying().catalogue().count(), 3);
    openLine(0);
    QCOMPARE(m_dlg->playback().state(), transport::Playing);
    QVERIFY(m_boxes.texts().isEmpty());
}

int main(int argc, char **argv)
{
    // GStreamer is initialised before the application and any player exist.
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    TstMainWindow t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainwindow.moc"
