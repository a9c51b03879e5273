// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's commands, keys, mouse wheel and sliders, handed to the controllers.
#include "app/MapsController.h"
#include "app/OutputController.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "app/window/AboutDialog.h"
#include "app/window/MainIds.h"
#include "app/window/MemoPanel.h"
#include "app/window/MainWindow.h"
#include "app/window/MapWindows.h"
#include "app/window/OutputCommands.h"
#include "app/window/RecordingBrowser.h"
#include "app/window/TransportSliders.h"
#include "app/window/VideoWindows.h"
#include "catalogue/window/RecordingListWindow.h"
#include "core/TextTable.h"
#include "skin/SkinButton.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"

#include <QApplication>
#include <QFileDialog>
#include <QListWidget>

using namespace vexa;

// Transport commands are tried first. Anything left is handled by the switch, and unknown ids are
// ignored.
void MainWindow::onCommand(int id)
{
    if (onTransportCommand(id))
        return;
    switch (id) {
    case mainid::Exit:
        onExit();
        break;
    case mainid::Minimise:
        // Minimising is refused while an output is busy, and full screen is left first, so no
        // full-screen window stays up.
        if (isBusy())
            break;
        if (fullScreenShown())
            onCommand(mainid::FullScreen);
        showMinimized();
        break;
    case mainid::About:
        // Like every modal command, About pauses playing video and resumes it afterwards. It does
        // nothing at all while an output is busy.
        runModal([this] {
            AboutDialog about(this, m_language);
            about.exec();
            return AfterModal::Resume;
        });
        break;
    case mainid::ChooseSource:
        askForSource();
        break;
    case mainid::CopyRecording:
        copyRecordingCommand();
        break;
    case mainid::MapOnOff:
        // Focus returns to the main window before the maps are shown or hidden.
        setFocus();
        m_mapWindows->toggleShown();
        break;
    case mainid::Configuration:
        runModal([this] {
            showConfiguration();
            return AfterModal::Resume;
        });
        break;
    case mainid::FullScreen:
        // Playback resumes on both entering and leaving full screen.
        m_videoWindows->toggleFullScreen();
        m_playback->play();
        break;
    case mainid::Capture:
        m_outputs->capture();
        break;
    case mainid::Print:
        m_outputs->print();
        break;
    case mainid::Memo:
        runModal([this] {
            m_memo->edit();
            return AfterModal::Resume;
        });
        // The window is enabled again after the memo, even when runModal refused to run it.
        setEnabled(true);
        break;
    case mainid::PreviousFile:
    case mainid::NextFile:
        // Both buttons go through the browser, which also handles the end of a recording.
        m_browser->previousOrNext(id == mainid::NextFile);
        break;
    case mainid::NormalKindOn:
    case mainid::NormalKindOff:
    case mainid::EventKindOn:
    case mainid::EventKindOff:
    case mainid::MotionKindOn:
    case mainid::MotionKindOff:
        kindFilter(id);
        break;
    case mainid::OldestFirst:
    case mainid::NewestFirst:
        listOrder(id);
        break;
    default:
        break;
    }
}

void MainWindow::askForSource()
{
    QString folder;
    runModal([&] {
        // The picker opens on the last source folder. A cancel resumes playback; a chosen folder
        // stays paused, because the new source replaces what was playing.
        folder = QFileDialog::getExistingDirectory(this, text(Txt::SelectDrive, m_language), m_settings.lastSourceFolder);
        return folder.isEmpty() ? AfterModal::Resume : AfterModal::StayPaused;
    });
    if (!folder.isEmpty())
        chooseSource(folder);
}

// The return value is true only for ids handled here, so that onCommand knows to stop.
bool MainWindow::onTransportCommand(int id)
{
    PlaybackController &playback = *m_playback;
    switch (id) {
    case mainid::PreviousBookmark:
        playback.previousBookmark();
        break;
    case mainid::NextBookmark:
        playback.nextBookmark();
        break;
    case mainid::StepBack:
        playback.stepBack();
        break;
    case mainid::StepForward:
        playback.stepForward();
        break;
    case mainid::Stop:
        playback.stop();
        break;
    case mainid::Play:
        playback.play();
        break;
    case mainid::Pause:
        playback.pause();
        break;
    case mainid::SoundOn:
    case mainid::Muted:
        // The Muted button turns sound on, and the SoundOn button turns it off.
        playback.setSoundOn(id == mainid::Muted);
        break;
    case mainid::NormalSpeed:
        playback.normalSpeed();
        break;
    case mainid::Slower:
        playback.slower();
        break;
    case mainid::Faster:
        playback.faster();
        break;
    case mainid::Camera1Title:
        // The Camera 1 title button toggles mirroring for camera 1; it is not a camera switch.
        playback.toggleMirror(1);
        break;
    default:
        return false;
    }
    return true;
}

void MainWindow::kindFilter(int id)
{
    // The six buttons are numbered in the order of the rule's buttons.
    static_assert(mainid::MotionKindOff - mainid::NormalKindOn == int(transport::KindButton::MotionOff));
    // The id is mapped to an offset from NormalKindOn, so NormalKindOn is 0 and MotionKindOff is
    // the last one. The static assert above checks that MotionKindOff lands on MotionOff. If the
    // controller rejects the press, neither the buttons nor the list change.
    if (!m_sources->pressKind(static_cast<transport::KindButton>(id - mainid::NormalKindOn)))
        return;
    showKinds();
    m_browser->refreshList();
}

void MainWindow::listOrder(int id)
{
    // Pressing OldestFirst sets ascending to false and shows NewestFirst. Pressing NewestFirst
    // sets it to true and shows OldestFirst.
    const bool ascending = id != mainid::OldestFirst;
    ascending ? showPair(mainid::OldestFirst, mainid::NewestFirst) : showPair(mainid::NewestFirst, mainid::OldestFirst);
    m_sources->setAscending(ascending);
    // A list of zero or one line is left as it is, since its order cannot change.
    if (m_browser->indexList()->count() > 1)
        m_browser->refreshList();
}

// ---- What tests and the windows around read.

SecondVideoWindow *MainWindow::secondVideoWindow() const { return m_videoWindows->second(); }
FullScreenWindow *MainWindow::fullScreenWindow() const { return m_videoWindows->fullScreen(); }
// Full screen counts as not shown until the video windows exist.
bool MainWindow::fullScreenShown() const { return m_videoWindows && m_videoWindows->fullScreenShown(); }
SmallMapWindow *MainWindow::smallMap() const { return m_mapWindows->small(); }
LargeMapWindow *MainWindow::largeMap() const { return m_mapWindows->large(); }
CaptureMapWindow *MainWindow::captureMap() const { return m_mapWindows->capture(); }
int MainWindow::startupPhase() const { return m_mapWindows->startupPhase(); }
void MainWindow::setReportMap(ReportMap *map) { m_output->setReportMap(map); }
void MainWindow::setExportTargetChooser(SaveFileChooser chooser) { m_outputs->setTargetChooser(std::move(chooser)); }
void MainWindow::setCopyTargetChooser(SaveFileChooser chooser) { m_outputs->setCopyTargetChooser(std::move(chooser)); }
PrintPreview *MainWindow::printWindow() const { return m_outputs->printWindow(); }
SkinSlider *MainWindow::slider(int id) const { return m_sliders->slider(id); }
// Evidence clips
void MainWindow::setClipDialogAnswer(std::function<bool(QWidget *)> answer)
{
    // The answer stands in for the user at the clip dialog; a true answer makes the export go
    // ahead.
    m_outputs->setClipDialogAnswer(std::move(answer));
}
