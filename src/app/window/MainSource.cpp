// SPDX-License-Identifier: GPL-3.0-or-later
// Sources: choosing, loading the catalogue, opening a recording with its telemetry and notes,
// and copying a recording to the PC.
#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/CopyRecording.h"
#include "catalogue/window/LoadingWindow.h"
#include "catalogue/window/RecordingListWindow.h"
#include "catalogue/window/CopyCommand.h"
#include "playback/window/VideoView.h"
#include "playback/Player.h"
#include "playback/StreamPacketSource.h"
#include "skin/SkinSlider.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinMessageBox.h"
#include "skin/MsgBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QListWidget>

using namespace vexa;
using namespace vexa::transport;

namespace {

// Why a card refused to this user stays unread; empty when it was not refused.
QString diskRefusalText(const SourceChoice &source, int lang)
{
    // Each refusal kind has its own text with the drive path filled in; Failed also adds the
    // detail on a new line, and None gives the empty text that shows no warning.
    switch (source.refusal) {
    case DiskRefusal::None:
        break;
    case DiskRefusal::NoService:
        return extraText(ExtraTxt::DiskNoService, lang).arg(source.physicalDrivePath);
    case DiskRefusal::Declined:
        return extraText(ExtraTxt::DiskDeclined, lang).arg(source.physicalDrivePath);
    case DiskRefusal::Failed:
        return extraText(ExtraTxt::DiskFailed, lang).arg(source.physicalDrivePath) + u'\n' + source.refusalDetail;
    }
    return QString();
}

} // namespace

// The lambda answers Resume when the dialog was cancelled (empty folder) and StayPaused when a
// folder was picked, since a new source follows.
void MainWindow::chooseSourceCommand()
{
    QString folder;
    runModal([&] {
        folder = QFileDialog::getExistingDirectory(this, text(Txt::SelectDrive, m_language),
                                                   m_settings.lastSourceFolder);
        return folder.isEmpty() ? AfterModal::Resume : AfterModal::StayPaused;
    });
    if (!folder.isEmpty())
        chooseSource(folder);
}

void MainWindow::chooseSource(const QString &folder)
{
    // Every choice decides its own mode: nothing of an earlier card carries over.
    hideVideoWindows();
    m_source = vexa::chooseSource(folder);
    // The warning does not stop the choice: the folder is still stored and the load still runs.
    if (const QString refused = diskRefusalText(m_source, m_language); !refused.isEmpty())
        messageBox(this, m_language, SkinMessageBox::kKindWarning, refused);
    // What is written to the settings file and kept in memory is the source's own sourcePath, not
    // the folder as passed in.
    ProgramSettings::writeSourceFolder(m_paths.settingsFile, m_source.sourcePath);
    m_settings.lastSourceFolder = m_source.sourcePath;
    const PlayerState state = playerState();
    // Playback is stopped before the players are torn down.
    if (state == PlayerState::Playing || state == PlayerState::Paused)
        stopPlayback();
    // The graphs read through the device that the load replaces.
    forEachPlayer([](Player &p) { p.tearDown(); });
    // NoSource clears the list position, speed step, kinds and sort order before the new catalogue
    // arrives.
    enterState(NoSource);
    runLoad();
}

void MainWindow::runLoad()
{
    // The dialog runs this function with its progress callback; each count found is passed on with
    // 0 as the second value, and the listed count from loadCatalogue is returned.
    LoadingWindow loading(this, m_language, [this](const LoadingWindow::Progress &progress) {
        return loadCatalogue(m_source, m_device, m_catalogue, currentLoadStamp(),
                             [&progress](int found) { progress(found, 0); })
            .listed;
    });
    const int result = loading.exec();
    // The list is refreshed whatever the dialog result; the state change and catalogueLoaded
    // happen only when it was accepted.
    refreshList();
    if (result == QDialog::Accepted) {
        mapsAfterNewSource();
        enterState(CatalogueLoaded);
        emit catalogueLoaded(loading.listed());
    }
}

// Picking the line that is already open does nothing, and a position without a record is ignored.
void MainWindow::openListLine(int position)
{
    if (position == m_catalogue.currentListPosition)
        return;
    const int index = m_catalogue.recordOfListPosition(position);
    if (index < 0)
        return;
    // CatalogueLoaded clears the earlier recording's view and sets currentRecording to -1, so it
    // is set again just below.
    enterState(CatalogueLoaded);
    // The list stays disabled while the recording opens and is enabled again on success and on
    // failure alike.
    m_recList->setEnabled(false);
    // The earlier line's data goes back to 0 and the new line's becomes 1.
    if (m_catalogue.currentListPosition >= 0)
        m_recList->setLineData(m_catalogue.currentListPosition, 0);
    m_recList->setLineData(position, 1);
    m_catalogue.currentListPosition = position;
    m_catalogue.currentRecording = index;

    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Telemetry is loaded before showStatistics, which reads its distance and speeds.
    const bool ok = openRecording(index);
    if (ok) {
        loadTelemetryAndNotes();
        showStatistics();
    }
    // The cursor is restored before any failure message appears.
    QApplication::restoreOverrideCursor();
    if (!ok)
        reportOpenFailure();
    m_recList->setEnabled(true);
    emit recordingOpened(ok);
}

// Card recordings are read through the device handle and file id, others through a file path under
// the source folder; it returns false with no device handle or no such file.
bool MainWindow::openRecording(int index)
{
    const RecordingRecord &r = m_catalogue.record(index);
    QString path;
    void *device = nullptr;
    int fileId = -1;
    if (recordingPlace(r) == RecordingPlace::Card) {
        path = r.fileName();
        device = m_device.handle();
        fileId = r.fileId;
        if (!device)
            return false;
    } else {
        path = pcFilePath(r, m_source.sourcePath);
        if (!QFileInfo(path).isFile())
            return false;
    }

    // The main player is opened with instance flag 0; the full-screen player uses 1.
    m_mainPlayer->setInstanceFlag(0);
    if (!m_mainPlayer->open(path, device, fileId)) {
        qWarning("vexa-player: cannot open %s: %s", qPrintable(r.fileName()), qPrintable(m_mainPlayer->lastError()));
        return false;
    }
    const qint64 duration = m_mainPlayer->graph()->duration();
    // The duration is turned into whole seconds: 905000000 gives 90; zero or negative gives 0.
    m_length = duration > 0 ? int(quint64(duration) / 10000 / 1000) : 0;
    m_timeText->setText(transport::timeText(0, m_length));
    m_fileNameText->setText(r.fileName());
    m_currentSecond = 0;
    // applyVolume keeps the sound silent unless the speed is 1x and sound is on.
    applyVolume();
    m_mainPlayer->setRate(speedRate(m_speedStep));
    m_mainPlayer->setBrightness(1, m_settings.brightness);
    m_mainPlayer->setMirror(1, m_settings.mirrorCam1);
    openFullScreenGraph(path, device, fileId);
    m_videoView->show();
    // Second-camera settings and the delayed second window apply only with more than one channel.
    if (m_mainPlayer->channelCount() > 1) {
        m_mainPlayer->setBrightness(2, m_settings.brightness);
        m_mainPlayer->setMirror(2, m_settings.mirrorCam2);
        startSecondWindowSoon();
    }
    play();
    return true;
}

void MainWindow::loadTelemetryAndNotes()
{
    m_buttons.value(mainid::Memo)->setEnabled(true);
    // Telemetry is reset first, so a recording without length or graph keeps nothing from the
    // previous one.
    m_telemetry = TelemetryData();
    if (m_length > 0 && m_mainPlayer->graph()) {
        StreamPacketSource packets(m_mainPlayer->graph()->streamSource());
        m_telemetry = loadTelemetry(packets, m_length);
    }
    m_memoDisplay->setEditText(QString());
    const RecordingRecord &r = m_catalogue.record(m_catalogue.currentRecording);
    m_memoDisplay->setEditText(m_notes.loadNotes(m_source.sourcePath, r.key, m_length));
    // The seek bar is built for the slider width, and m_length is then taken from the table.
    m_seekBar = buildSeekBarTable(m_length, kPositionSliderWidth);
    m_length = m_seekBar.length;
    showSpeedDigits(0);
    showRouteOnMaps();
    // Bookmarks may exist now: the enabling follows.
    enterState(m_transportState);
}

void MainWindow::showStatistics()
{
    showGraph();
    // Distance is written only when positive, otherwise the 0 km text from enterState stays; 12345
    // metres shows as 12.35 km.
    if (m_telemetry.distanceMetres > 0)
        m_distanceText->setText(QString::asprintf("%.2f km ", m_telemetry.distanceMetres / 1000));
    m_speedStatText->setText(speedStatisticsText(m_telemetry.averageSpeed, m_telemetry.maximumSpeed, m_settings.speedUnit));
    m_positionTimer.start();
    m_mapTimer.start();
    showMapInUse();
}

void MainWindow::reportOpenFailure()
{
    // With the source still there only a warning is shown; otherwise everything read from it is
    // dropped.
    if (isSourceStillPresent(m_source)) {
        messageBox(this, m_language, SkinMessageBox::kKindWarning, text(Txt::LoadingError, m_language));
        return;
    }
    // The card is gone: nothing of it can be opened any more.
    forEachPlayer([](Player &p) { p.tearDown(); });
    m_catalogue.clear();
    m_device.close();
    m_indexList->clear();
    // A list of one empty line whose data is -1 replaces the recordings.
    RecordingList placeholder;
    placeholder.lines << QString();
    placeholder.itemData << -1;
    m_recList->setList(placeholder);
    messageBox(this, m_language, SkinMessageBox::kKindWarning, text(Txt::InvalidDrive, m_language));
}

void MainWindow::copyRecordingCommand()
{
    // A hidden list counts as no selection; position -1 maps to no record and the command returns.
    const int position = m_recList->isVisible() ? m_recList->selectedPosition() : -1;
    const int index = m_catalogue.recordOfListPosition(position);
    if (index < 0)
        return;
    const RecordingRecord &r = m_catalogue.record(index);
    // A card recording cannot be copied without an open device.
    if (recordingPlace(r) == RecordingPlace::Card && !m_device.isOpen())
        return;
    const PlayerState state = playerState();
    if (state == PlayerState::Playing || state == PlayerState::Paused)
        stopPlayback();
    copyRecordingToPc(this, m_language, r, m_source.sourcePath, m_device.handle(), m_copyChooser);
}
