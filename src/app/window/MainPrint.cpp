// SPDX-License-Identifier: GPL-3.0-or-later
// The print command: the report of the moment being watched, written into the temp folder in
// two timed steps and shown in the print window's preview.
#include "core/AppPaths.h"
#include "core/TempFiles.h"
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "capture/ReportPage.h"
#include "capture/WindowPicture.h"
#include "capture/window/PrintPreview.h"
#include "playback/GraphContext.h"
#include "playback/Player.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinEdit.h"
#include "skin/MsgBox.h"
#include "notes/MemoRules.h"

#include <QFile>

using namespace vexa;

namespace {
// Length in milliseconds of the busy timer that printCommand starts; while m_busy is set, a second
// print command returns at once.
constexpr int kPrintBusyMs = 6000;
// Wait between printCommand and takeReportPictures; the capture map is moved and set up for print
// just before this timer starts.
constexpr int kPicturesDelayMs = 1000;
// Wait between the picture step and writeReport.
constexpr int kPageDelayMs = 100;
// Graph positions count ten million units per second, so a position of 125000000 gives second 12
// after the integer division.
constexpr qint64 kUnitsPerSecond = 10000000;

// The temp folder, made when missing; the known one stays when it cannot be made.
QString madeTempFolder(const QString &folder)
{
    // When ensurePrivateFolder gives back a non-empty path, that path replaces the stored one; an
    // empty answer keeps the old one.
    const QString made = ensurePrivateFolder(folder);
    return made.isEmpty() ? folder : made;
}
} // namespace

// Both timers are single-shot, which makes each print one chain: printCommand starts the pictures
// timer, takeReportPictures starts the page timer, and writeReport ends it.
void MainWindow::setUpPrintTimers()
{
    m_reportPicturesTimer.setSingleShot(true);
    m_reportPicturesTimer.setInterval(kPicturesDelayMs);
    m_reportPageTimer.setSingleShot(true);
    m_reportPageTimer.setInterval(kPageDelayMs);
    connect(&m_reportPicturesTimer, &QTimer::timeout, this, &MainWindow::takeReportPictures);
    connect(&m_reportPageTimer, &QTimer::timeout, this, &MainWindow::writeReport);
}

void MainWindow::printCommand()
{
    if (m_busy)
        return;
    m_busy = true;
    m_busyTimer.start(kPrintBusyMs);
    // The window stays disabled through both timed steps and is enabled again only at the end of
    // writeReport, on both its branches.
    setEnabled(false);
    if (playerState() == PlayerState::Playing)
        pause(); // and stays paused after the print
    // The small map is hidden here and brought back by restoreSmallMap in takeReportPictures.
    if (m_mapHooks.hideSmallMap)
        m_mapHooks.hideSmallMap();
    const GraphContext *graph = m_mainPlayer ? m_mainPlayer->graph() : nullptr;
    // The report second is read from the graph position while paused and truncated to whole
    // seconds; without a player or graph it is 0.
    m_reportSeconds = graph ? int(graph->currentPosition() / kUnitsPerSecond) : 0;

    m_paths.tempFolder = madeTempFolder(m_paths.tempFolder);
    QFile::remove(m_paths.tempFolder + QString::fromUtf16(report::kPage));
    const int second = m_currentSecond;
    // The map is prepared only with an open recording and a second that is both valid and inside
    // the positions list; otherwise writeReport still photographs it as it stands.
    if (m_reportMap && m_catalogue.currentRecording >= 0 && m_telemetry.isSecondValid(second) &&
        size_t(second) < m_telemetry.positions.size()) {
        const GeoPosition &at = m_telemetry.positions[size_t(second)];
        m_reportMap->prepareForPrint(at.latitude, at.longitude);
    }
    m_reportPicturesTimer.start();
    // Modal until the first step takes it away; the main window stays disabled after it.
    messageBox(this, m_language, SkinMessageBox::kKindInformation, text(Txt::PreparePrinting, m_language), true, false);
}

void MainWindow::takeReportPictures()
{
    // Stopping first means a direct call cannot leave a pending timeout behind that runs this step
    // a second time.
    m_reportPicturesTimer.stop();
    closeMessageBox();
    if (m_mainPlayer && m_mainPlayer->graph()) {
        QImage picture;
        // Channel 0 becomes the front picture; channel 1 is tried only with more than one channel;
        // a picture that cannot be had leaves its file unwritten.
        if (m_mainPlayer->currentPicture(0, &picture))
            picture.save(m_paths.tempFolder + QString::fromUtf16(report::kFrontPicture), "BMP");
        if (m_mainPlayer->channelCount() > 1 && m_mainPlayer->currentPicture(1, &picture))
            picture.save(m_paths.tempFolder + QString::fromUtf16(report::kRearPicture), "BMP");
    }
    if (m_mapHooks.restoreSmallMap)
        m_mapHooks.restoreSmallMap();
    m_reportPageTimer.start();
}

void MainWindow::writeReport()
{
    m_reportPageTimer.stop();
    const QString folder = m_paths.tempFolder;
    // The picture is taken from the capture map whether or not printCommand moved it, and the map
    // is hidden again right after.
    if (m_reportMap) {
        writeWindowPicture(folder + QString::fromUtf16(report::kMapPicture), m_reportMap->picture());
        m_reportMap->hideMap();
    }
    // The folder is ensured again before the report files are extracted into it, and the stored
    // path follows the result.
    m_paths.tempFolder = madeTempFolder(folder);
    extractReportFiles(m_paths.tempFolder);

    ReportValues values;
    values.language = m_language;
    values.recordingName = m_fileNameText ? fileNameText() : QString();
    values.reportSeconds = m_reportSeconds;
    values.cameras = m_mainPlayer ? m_mainPlayer->channelCount() : 0;
    // Telemetry uses m_currentSecond, while the report time comes from the graph position taken in
    // printCommand.
    const int second = m_currentSecond;
    const bool current = m_catalogue.currentRecording >= 0;
    // A negative second becomes a huge size_t and fails the size check, so no G values are
    // reported for it.
    if (current && !m_telemetry.gsensor.empty() && size_t(second) < m_telemetry.gsensor.size()) {
        values.gValuesPresent = true;
        values.g = m_telemetry.gsensor[size_t(second)];
    }
    if (current && second >= 0 && size_t(second) < m_telemetry.positions.size()) {
        const GeoPosition &at = m_telemetry.positions[size_t(second)];
        // A coordinate of exactly zero makes the position invalid: latitude 0.0 with longitude
        // 12.5 is reported as no position.
        values.positionValid = at.latitude != 0 && at.longitude != 0;
        values.latitude = at.latitude;
        values.longitude = at.longitude;
        // The speed is 0 when the second fails isSecondValid, though the coordinates are still
        // filled in.
        values.speed = m_telemetry.isSecondValid(second) ? m_telemetry.speeds[size_t(second)] : 0;
        values.speedUnit = m_settings.speedUnit;
    }
    values.memo = memo::storedForm(m_memoDisplay->editText());
    const QString page = m_paths.tempFolder + QString::fromUtf16(report::kPage);
    report::writePage(page, values);

    // With a PDF target the preview is skipped; both branches enable the window again and emit
    // reportWritten with the page path.
    if (!m_pdfTarget.isEmpty()) {
        writeReportPdf(page); // MainExport.cpp: straight to the file, no preview
        setEnabled(true);
        emit reportWritten(page);
        return;
    }
    // The preview window is created on the first print and reused afterwards.
    if (!m_printWindow)
        m_printWindow = new PrintPreview(this);
    m_printWindow->showReport(page);
    setEnabled(true);
    emit reportWritten(page);
}
