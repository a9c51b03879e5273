// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MainWindow.h"

#include "app/window/CameraChoice.h"
#include "app/window/DriveMapCommands.h"
#include "app/window/MainIds.h"
#include "app/window/MapWindows.h"
#include "app/window/MemoPanel.h"
#include "app/window/OutputCommands.h"
#include "app/window/TransportSliders.h"
#include "app/window/PlainMessage.h"
#include "app/window/RecordingBrowser.h"
#include "app/window/SpeedReadout.h"
#include "app/window/VideoWindows.h"
#include "app/window/WindowKeys.h"
#include "app/window/ClipRangeBar.h"
#include "skin/SkinSlider.h"
#include "catalogue/window/RecordingListWindow.h"
#include "core/ExtraTexts.h"
#include "core/Registry.h"
#include "core/StartupTrace.h"
#include "core/TempFiles.h"
#include "core/TextTable.h"
#include "devconfig/window/RecorderSettingsDialog.h"
#include "maps/MapServices.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/SmallMapWindow.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/MsgBox.h"
#include "skin/SkinButton.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinStyle.h"
#include "telemetry/window/SensorStrip.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QThreadPool>

using namespace vexa;

// The settings file is read here, before initialise, because the language falls back to it and
// initialise hands the settings to every controller it builds.
MainWindow::MainWindow(const StartOptions &options, QWidget *parent)
    : SkinWindow(parent, Qt::Window | Qt::FramelessWindowHint, kBackgroundBitmap), m_paths(options.paths),
      m_startSource(options.source)
{
    m_settings = ProgramSettings::load(m_paths.settingsFile);
    // A negative language in the options (the default is -1) lets the settings file decide; 0 or
    // above overrides it for this run only.
    m_language = options.language >= 0 ? options.language : m_settings.language;
    initialise();
}

MainWindow::~MainWindow()
{
    // The key filter was installed on the whole application in initialise, so it is taken off
    // before the windows it drives go. shutDown returns at once if onExit or closeEvent has
    // already run it.
    qApp->removeEventFilter(m_keys);
    shutDown();
}

void MainWindow::initialise()
{
    // The registry file is opened and updated before any controller exists, so the decoder
    // whitelists and the in-use mark are in place before anything plays.
    Registry registry(m_paths.registryFile);
    updateDecoderWhitelists(registry);
    markStreamSourceInUse(registry);

    setWindowTitle(u"Vexa PC Player"_qs);
    setWindowIcon(QIcon(u":/icon/128"_qs));
    QScreen *screen = QGuiApplication::primaryScreen();
    // The layout index is fixed here and only read later, by the memo panel and layoutIndex().
    m_layout = 2;
    // The window opens at the primary screen's top-left, or at (0, 0) when Qt reports no primary
    // screen, and its size is then locked at kWidth by kHeight.
    setGeometry(QRect(screen ? screen->geometry().topLeft() : QPoint(0, 0), QSize(kWidth, kHeight)));
    setFixedSize(kWidth, kHeight);

    // All four controllers share m_now. The output controller takes the playback controller, so
    // playback must be built first.
    m_playback = std::make_unique<PlaybackController>(m_now, m_settings);
    m_sources = std::make_unique<SourceController>(m_now, m_settings, m_paths, m_language);
    m_maps = std::make_unique<MapsController>(m_now);
    m_output = std::make_unique<OutputController>(m_now, *m_playback, m_settings, m_paths, m_language);

    // The services are read once and kept in two places: the drive map commands and the
    // first-paint callback, which builds the map pages from them.
    const MapServices services = loadMapServices(m_paths.settingsFile);
    // The map windows' frames; their pages load after the first paint.
    m_mapWindows = new MapWindows(this, *m_maps, m_settings, m_paths.tempFolder);
    // The report map comes from the map windows, so they must exist before the output controller
    // can use it.
    m_output->setReportMap(m_mapWindows->reportMap());
    m_mapHooks = m_mapWindows->hooks();
    // The panels built next take the video view, the recording list, the sliders and the
    // Camera1Title button, so the controls must exist first.
    buildControls();
    m_memo = new MemoPanel(this, m_language, m_layout, m_now, m_mapHooks);
    // Camera 2's mirroring starts from the saved setting.
    m_videoWindows = new VideoWindows(this, m_language, m_settings.mirrorCam2, *m_playback, m_videoView);
    // The browser opens recordings through the shared controllers and fills m_recList.
    m_browser = new RecordingBrowser(this, m_language, m_now, *m_sources, *m_playback, *m_maps, m_recList,
                                     m_videoWindows);
    m_outputs = new OutputCommands(this, m_language, m_now, *m_playback, *m_sources, *m_output, m_mapHooks);
    m_outputs->attachList(m_recList);
    m_outputs->attachPictures(m_videoView, m_videoWindows);
    m_cameras = new CameraChoice(this, m_language, m_settings, *m_playback, m_buttons.value(mainid::Camera1Title),
                                 m_videoWindows->second(), m_videoView);
    // Each time the output commands show the picture menu, the camera choice adds its entries to
    // it.
    connect(m_outputs, &OutputCommands::pictureMenuShown, m_cameras, &CameraChoice::addToMenu);
    // Drive map: Ctrl+M and the list's context menu.
    m_driveMap = new DriveMapCommands(this, m_language, m_now, m_settings, m_paths.tempFolder, services, m_browser);
    // The same list context menu also gets the drive map's entries, so one menu gathers entries
    // from both objects.
    connect(m_outputs, &OutputCommands::menuShown, m_driveMap, &DriveMapCommands::addToMenu);
    // The shortcut belongs to this window and calls DriveMapCommands::open directly; it is not
    // routed through onCommand.
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_M), this), &QShortcut::activated, m_driveMap,
            &DriveMapCommands::open);
    // The full-screen key goes through onCommand, so it takes the same path as the button, which
    // also resumes playback.
    m_keys = new WindowKeys(this, *m_playback, m_videoWindows, m_recList, m_sliders,
                            [this] { onCommand(mainid::FullScreen); });
    // Evidence clips: the range's marks, on the seek bar and over the G strip.
    m_keys->setClipMarks(m_output.get());
    // Camera keys hand the camera number to the camera choice and return its answer.
    m_keys->setCameraKeys([this](int camera) { return m_cameras->chooseForMain(camera); });
    // The range bars are not kept as members. One draws handles on the position slider, the other
    // a tint over the G strip, and both take the range from the output controller.
    new ClipRangeBar(this, m_sliders->slider(mainid::PositionSlider), ClipRangeBar::Style::Handles, m_now, *m_output);
    new ClipRangeBar(this, m_graph, ClipRangeBar::Style::Tint, m_now, *m_output);
    // This must run before enterState below, so that the first state already reaches showState.
    connectControllers();

    // Missing GStreamer elements are logged and reported as a critical message, but start-up
    // carries on.
    const QStringList missing = Player::missingElements();
    if (!missing.isEmpty()) {
        qWarning("vexa-player: GStreamer elements missing: %s", qPrintable(missing.join(u", "_qs)));
        plainMessage(this, text(Txt::SourceFilterNotRegistered, m_language), QMessageBox::Critical);
    }
    // The filter is installed only now, once everything it refers to exists.
    qApp->installEventFilter(m_keys);
    // The readout takes the right button over the digits, whatever was placed after it.
    m_speedReadout->raise();
    // Through the connection made above, this runs showState(NoSource), which clears the display
    // and sets the first enabling.
    m_playback->enterState(transport::NoSource);

    // On the screen first; then the decoders load on a worker, the map pages start the web engine,
    // and only then a source given at start loads: the engine's long hold comes before the list.
    afterFirstPaint(this, [this, services] {
        // The decoder elements begin loading even if the window has already shut down. Only the
        // steps after the check are skipped.
        QThreadPool::globalInstance()->start(&Player::loadElements);
        // The window can be closed before the first paint arrives; in that case no map files are
        // written and no start source loads.
        if (m_shutDown)
            return;
        // Every map page is passed through mapPage with the services before it is written to the
        // temp folder.
        extractMapFiles(m_paths.tempFolder, m_language,
                        [services](const QByteArray &page) { return mapPage(page, services); });
        m_mapWindows->startPages([this] {
            // The start source loads only once the pages have started, and only if the window is
            // still open.
            if (!m_startSource.isEmpty() && !m_shutDown)
                chooseSource(m_startSource);
        });
    });
}

void MainWindow::connectControllers()
{
    PlaybackController *playback = m_playback.get();
    connect(playback, &PlaybackController::stateEntered, this, &MainWindow::showState);
    // Each tick moves the slider and the time text. The speed readout changes only when a speed is
    // known for that second; otherwise it keeps its last value.
    connect(playback, &PlaybackController::positionTicked, this, [this](int second) {
        m_sliders->showTick(second);
        m_timeText->setText(transport::timeText(second, m_now.length()));
        if (m_now.hasSpeedAt(second))
            m_speedReadout->showSpeed(m_now.speedAt(second));
    });
    // At the end of a recording, the next one opens.
    connect(playback, &PlaybackController::reachedEnd, this, [this] { m_browser->previousOrNext(true); });
    connect(playback, &PlaybackController::speedChanged, this, &MainWindow::showSpeed);
    connect(playback, &PlaybackController::soundChanged, this, [this](bool on) {
        // The button shown matches the current sound state. With sound on, SoundOn is shown;
        // pressing it calls setSoundOn(false), which then shows Muted.
        on ? showPair(mainid::SoundOn, mainid::Muted) : showPair(mainid::Muted, mainid::SoundOn);
    });
    connect(playback, &PlaybackController::secondWindowWanted, m_videoWindows, &VideoWindows::showSecondWindow);
    // The video view appears only when an opening succeeds. A failed opening leaves it as
    // showState left it.
    connect(playback, &PlaybackController::opened, this, [this](bool ok) {
        if (ok)
            m_videoView->show();
    });
    connect(m_browser, &RecordingBrowser::catalogueLoaded, this, &MainWindow::catalogueLoaded);
    connect(m_browser, &RecordingBrowser::recordingOpened, this, &MainWindow::recordingOpened);

    connect(&m_now, &NowPlaying::positionChanged, this, &MainWindow::showPosition);
    // Its time text follows with the position, which an opening sets to 0.
    connect(&m_now, &NowPlaying::recordingOpened, this, [this] {
        // With no open record the name is cleared.
        m_fileNameText->setText(m_now.openRecord() ? m_now.openRecord()->fileName() : QString());
    });
    connect(&m_now, &NowPlaying::detailsLoaded, this, &MainWindow::showDetails);

    connect(m_videoWindows, &VideoWindows::playPauseRequested, playback, &PlaybackController::playOrPause);
    connect(m_videoWindows, &VideoWindows::fullScreenRequested, this, [this] { onCommand(mainid::FullScreen); });
    connect(m_videoWindows, &VideoWindows::mirrorRequested, playback, &PlaybackController::toggleMirror);
    connect(m_videoWindows, &VideoWindows::frameStepRequested, playback, &PlaybackController::stepFrame);
    connect(m_videoWindows, &VideoWindows::fullScreenEntered, this, &MainWindow::fullScreenEntered);
    connect(m_videoWindows, &VideoWindows::fullScreenLeft, this, &MainWindow::fullScreenLeft);

    // Jumps from a map are acted on only while playing or paused; in any other state they are
    // dropped.
    connect(m_mapWindows, &MapWindows::jumpRequested, this, [this](int second) {
        const PlayerState state = m_playback->playerState();
        if (state == PlayerState::Playing || state == PlayerState::Paused)
            m_playback->jumpTo(second);
    });
    connect(m_mapWindows, &MapWindows::keyPressed, m_keys, &WindowKeys::mapKey);

    connect(m_outputs, &OutputCommands::reportWritten, this, &MainWindow::reportWritten);
    connect(m_outputs, &OutputCommands::menuShown, this, &MainWindow::contextMenuShown);
    connect(m_outputs, &OutputCommands::exportFinished, this, &MainWindow::exportFinished);
    connect(m_sliders, &TransportSliders::released, this,
            [this](int second) { m_timeText->setText(transport::timeText(second, m_now.length())); });
    connect(m_speedReadout, &SpeedReadout::menuShown, this, &MainWindow::contextMenuShown);
    connect(m_speedReadout, &SpeedReadout::unitChosen, this, [this](SpeedUnit unit) {
        // The unit is written to the settings file only when it changes, but the readout and the
        // statistics refresh either way.
        if (m_settings.speedUnit != unit) {
            m_settings.speedUnit = unit;
            ProgramSettings::writeSpeedUnit(m_paths.settingsFile, unit);
        }
        m_speedReadout->setUnit(unit);
        m_speedReadout->showSpeed(m_now.speedAt(m_now.second()));
        // The statistics read 0 when nothing is open or the telemetry has no arrays.
        const bool open = m_now.isOpen() && m_now.telemetry().hasArrays();
        m_speedStatText->setText(speedStatisticsText(open ? m_now.telemetry().averageSpeed : 0,
                                                     open ? m_now.telemetry().maximumSpeed : 0, unit));
    });
    // The readout starts from the saved unit, before any choice is made.
    m_speedReadout->setUnit(m_settings.speedUnit);
    // Sound at 1/2x and 2x: the readout's menu switches it, the setting keeps it.
    m_speedReadout->setSoundHalfToDouble(m_settings.soundHalfToDouble);
    connect(m_speedReadout, &SpeedReadout::soundHalfToDoubleChosen, this, [this](bool on) {
        // This choice is written at once, unlike the other settings, which are saved only on a
        // confirmed exit.
        ProgramSettings::writeSoundHalfToDouble(m_paths.settingsFile, on);
        m_playback->setSoundHalfToDouble(on);
        m_speedReadout->setSoundHalfToDouble(on);
    });
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape and Enter never end the main window's dialog loop.
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    // On every activation change, the maps accept input only while some application window is
    // active and no modal widget is open.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            setFocus();
        // m_mapWindows is null until initialise creates it.
        if (m_mapWindows)
            m_mapWindows->setEnabled(QApplication::activeWindow() != nullptr && !QApplication::activeModalWidget());
    }
    QDialog::changeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    // Satellite windows (second video, maps) follow.
    if (m_videoWindows)
        m_videoWindows->ownerMoved(geometry().topLeft());
    if (m_mapWindows)
        m_mapWindows->follow();
    QDialog::moveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing by other means (window manager, task bar) cleans up but keeps the old settings.
    shutDown();
    event->accept();
}

void MainWindow::onExit()
{
    // If runModal refuses because an output is busy, confirmed stays false and the exit does
    // nothing.
    bool confirmed = false;
    runModal([&] {
        confirmed = messageBox(this, m_language, SkinMessageBox::kKindYesNo, text(Txt::ExitToWindows, m_language)) ==
                    SkinMessageBox::kIdYes;
        // A confirmed exit stays paused, so playback does not restart just before it is torn down.
        return confirmed ? AfterModal::StayPaused : AfterModal::Resume;
    });
    if (!confirmed)
        return;
    // This is the only place the whole settings object is written back.
    m_settings.save(m_paths.settingsFile);
    shutDown();
    accept();
}

void MainWindow::shutDown()
{
    // The flag makes shutDown run once across onExit, closeEvent and the destructor. The
    // first-paint callback also checks it.
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The windows are hidden and playback is stopped and torn down before the source is cleared.
    // Only after that are the temporary map, report and capture files removed.
    m_videoWindows->hideAll();
    m_playback->stop();
    m_playback->tearDown();
    m_now.setSource(SourceChoice());
    deleteMapFiles(m_paths.tempFolder);
    deleteReportFiles(m_paths.tempFolder);
    deleteCaptureFiles(m_paths.tempFolder);
}

bool MainWindow::isBusy() const
{
    // The window is not busy while the output commands do not yet exist.
    return m_outputs && m_outputs->isBusy();
}

// For example, if playback was playing and window returns Resume, it plays again. If it was paused
// beforehand, it stays paused whatever window returns.
bool MainWindow::runModal(const std::function<AfterModal()> &window)
{
    if (isBusy())
        return false;
    // Full screen is left first, so the modal window opens over the main window.
    if (fullScreenShown())
        onCommand(mainid::FullScreen);
    const bool wasPlaying = m_playback->playerState() == PlayerState::Playing;
    if (wasPlaying)
        m_playback->pause();
    if (window() == AfterModal::Resume && wasPlaying)
        m_playback->play();
    return true;
}

// ---- What the controllers say, shown.

void MainWindow::showState(TransportState state)
{
    // Both states clear everything that shows an open recording.
    if (state == transport::NoSource || state == transport::CatalogueLoaded) {
        m_sliders->reset();
        m_videoView->hide();
        m_videoWindows->hideAll();
        m_graph->hide();
        m_timeText->setText(QString());
        m_fileNameText->setText(QString());
        m_speedStatText->setText(speedStatisticsText(0, 0, m_settings.speedUnit));
        m_distanceText->setText(u"0 km "_qs);
        m_buttons.value(mainid::Memo)->setEnabled(false);
    }
    // NoSource also hides and empties the list, resets the kind buttons and shows OldestFirst.
    if (state == transport::NoSource) {
        showSpeed(m_playback->speedStep(), {false, true, true});
        m_recList->hide();
        m_sources->resetList();
        showKinds();
        showPair(mainid::OldestFirst, mainid::NewestFirst);
    } else if (state == transport::CatalogueLoaded) {
        m_recList->show();
        m_recList->setEnabled(true);
        m_buttons.value(mainid::MapOnOff)->setEnabled(true);
    }
    // Pause is shown when toggling would pause; otherwise Play is shown.
    m_playback->toggleWillPause() ? showPair(mainid::Pause, mainid::Play) : showPair(mainid::Play, mainid::Pause);

    // The enabling is computed from the state, full screen, and whether the notes carry bookmark
    // flags.
    const transport::Enabling e = transport::enablingFor(state, fullScreenShown(), m_now.notes().bookmarkFlags() != nullptr);
    m_buttons.value(mainid::Capture)->setEnabled(e.captureAndPrint);
    m_buttons.value(mainid::Print)->setEnabled(e.captureAndPrint);
    m_buttons.value(mainid::FullScreen)->setEnabled(e.fullScreen);
    for (int id : {mainid::PreviousFile, mainid::NextFile, mainid::StepBack, mainid::StepForward, mainid::Pause,
                   mainid::Slower, mainid::Faster})
        m_buttons.value(id)->setEnabled(e.transport);
    m_buttons.value(mainid::PreviousBookmark)->setEnabled(e.bookmarks);
    m_buttons.value(mainid::NextBookmark)->setEnabled(e.bookmarks);
    // This loop relies on every id from NormalKindOn to NewestFirst having a button in m_buttons.
    for (int id = mainid::NormalKindOn; id <= mainid::NewestFirst; ++id)
        m_buttons.value(id)->setEnabled(e.kindsAndOrder);
    // The signal is emitted only after the widgets have been updated.
    emit stateEntered(state);
}

void MainWindow::showPosition(int second)
{
    m_sliders->showSecondSoon(second);
    m_timeText->setText(transport::timeText(second, m_now.length()));
}

void MainWindow::showDetails()
{
    const TelemetryData &telemetry = m_now.telemetry();
    m_buttons.value(mainid::Memo)->setEnabled(true);
    // The readout starts again from 0 for the newly loaded details.
    m_speedReadout->showSpeed(0);
    // The G strip is shown only when there is telemetry to draw or there are bookmarks. Otherwise
    // it stays hidden, as showState left it.
    if (telemetry.hasArrays() || m_now.notes().bookmarkFlags()) {
        m_graph->prepare(m_language, m_now.seekBar(), telemetry, &m_now.notes());
        m_graph->setDriveEvents(m_now.driveEvents());
        m_graph->show();
    }
    // With no distance, the "0 km " set by showState remains.
    if (telemetry.distanceMetres > 0)
        m_distanceText->setText(QString::asprintf("%.2f km ", telemetry.distanceMetres / 1000));
    m_speedStatText->setText(speedStatisticsText(telemetry.averageSpeed, telemetry.maximumSpeed, m_settings.speedUnit));
    m_mapWindows->showInUse();
    // Bookmarks may exist now: the enabling follows.
    m_playback->refreshState();
}

// ---- Sources and recordings.

void MainWindow::chooseSource(const QString &folder)
{
    m_browser->chooseSource(folder);
}

void MainWindow::openListLine(int position)
{
    m_browser->openLine(position);
}

void MainWindow::copyRecordingCommand()
{
    // Nothing is copied when no recording is selected, which is an index below 0.
    if (const int index = m_browser->selectedRecording(); index >= 0)
        m_outputs->copy(index);
}

// ---- Commands with windows of their own.

void MainWindow::showConfiguration()
{
    RecorderSettingsDialog editor(this, m_language, m_configFolder, m_paths.settingsFile);
    // Its folder picker opens on the card, else the home folder: never on a folder of ours.
    editor.setPickerStart(m_now.sourcePath().isEmpty() ? QDir::homePath() : m_now.sourcePath());
    editor.exec();
    // A folder chosen in the editor is the one it opens on next time in this run.
    m_configFolder = editor.configFolder();
}
