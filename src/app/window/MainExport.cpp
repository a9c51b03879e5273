// SPDX-License-Identifier: GPL-3.0-or-later
// Context menus (the recording list, the picture, the speed readout) and the exports behind
// them: track files, the report as PDF, trips, and the speed unit.
#include "core/ExtraTexts.h"
#include "app/window/MainWindow.h"
#include "capture/window/ReportPdf.h"
#include "catalogue/CopyRecording.h"
#include "catalogue/window/RecordingListWindow.h"
#include "catalogue/window/CopyProgressDialog.h"
#include "export/RecordingExport.h"
#include "playback/Player.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace vexa;

namespace {

// Category for the warnings that tellExportFailed writes, so export failures can be filtered in
// the log.
Q_LOGGING_CATEGORY(lcExport, "vexa.export")

// Where the readout's unit is written on the background, and the readout with it.
constexpr QRect kUnitRect(978, 660, 44, 30);
// The unit rectangle lies inside the readout: 978 - 836 = 142 and 660 - 612 = 48, so the unit
// label sits at (142, 48) in the readout's own coordinates, and 142 + 44 = 186 reaches its right
// edge.
constexpr QRect kReadoutRect(836, 612, 186, 82);
// Milliseconds the trip export may run before its progress window opens; an export that ends
// sooner never shows it.
constexpr int kTripProgressDelayMs = 400;

// Builds the menu style sheet from the skin colours. Argument %3 (the panel edge) is used for the
// border, the selected row's background and the separators, and %4 (the accent) for the selected
// row's text.
QString menuStyle()
{
    const QColor panel(skin::kPanel), text(skin::kText), hot(skin::kAccent), edge(skin::kPanelLight);
    return QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 3px; }"
                          "QMenu::item { padding: 4px 18px 4px 12px; }"
                          "QMenu::item:selected { background: %3; color: %4; }"
                          "QMenu::item:disabled { color: #5c5c5c; }"
                          "QMenu::separator { height: 1px; background: %3; margin: 3px 6px; }")
        .arg(panel.name(), text.name(), edge.name(), hot.name());
}

// A menu in the program's colours and font.
void styleMenu(QMenu &menu, int lang)
{
    menu.setStyleSheet(menuStyle());
    menu.setFont(mainWindowFont(1, lang));
}

// Strips every trailing full stop, so a menu label such as "Save..." becomes "Save" as a dialog
// title; a label with no dots is returned unchanged.
QString withoutDots(QString text)
{
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// The readout's unit as the background art writes "km/h", for writing over it.
QPixmap unitPixmap(SpeedUnit unit, qreal devicePixelRatio)
{
    // The pixmap is scaled by the device pixel ratio and then told that ratio, so drawing below
    // stays in logical units: at ratio 2 the 44 x 30 area becomes 88 x 60 device pixels.
    QPixmap pixmap(kUnitRect.size() * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&pixmap);
    // The panel's gradient as the background art paints it (from y 596 to the bottom).
    QLinearGradient g(QPointF(0, 596 - kUnitRect.top()), QPointF(0, 700 - kUnitRect.top()));
    // Relative to the pixmap the gradient runs from y -64 to y 40, so its 30 rows take the slice
    // between window y 660 and 690, matching the panel behind the label.
    g.setColorAt(0, QColor(48, 48, 50));
    g.setColorAt(1, QColor(34, 34, 35));
    p.fillRect(QRect(QPoint(0, 0), kUnitRect.size()), g);
    // Liberation Sans is tried first and Arial after it, whichever the system has.
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPixelSize(13);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(skin::kText));
    p.drawText(QRect(QPoint(0, 0), kUnitRect.size()), Qt::AlignCenter, speedUnitLabel(unit));
    return pixmap;
}

// Runs the trip export on a worker thread behind the progress window, which shows once the work
// takes longer than a moment; its Cancel stops the export.
TripResult runTripWithProgress(QWidget *owner, int lang,
                               const std::function<TripResult(const TripProgress &, const std::atomic_bool *)> &work)
{
    // Shared with the worker by pointer: the dialog's Cancel sets it on the GUI thread and the
    // export reads it on its own thread.
    std::atomic_bool cancel{false};
    // Written only by the worker; read after thread->wait(), which makes the write visible here.
    TripResult result;
    CopyProgressDialog progress(owner, lang);
    progress.setMessage(extraText(ExtraTxt::Exporting, lang));
    QObject::connect(&progress, &CopyProgressDialog::cancelRequested, &progress, [&cancel] { cancel = true; });
    // Local loop that waits at most kTripProgressDelayMs, so a short export ends without the
    // dialog ever appearing.
    QEventLoop briefWait;
    // Set by the finished handler, which runs on the GUI thread; tells whether the modal dialog is
    // still needed after the brief wait.
    bool done = false;
    // The worker captures all locals by reference; they stay alive because this function waits for
    // the thread before returning.
    QThread *thread = QThread::create([&] {
        result = work(
            [&progress](qint64 doneBytes, qint64 total) {
                // The progress callback runs on the worker, so each update is queued to the GUI
                // thread with the dialog as context; the byte counts are copied into the queued
                // call.
                QMetaObject::invokeMethod(&progress, [&progress, doneBytes, total] { progress.setProgress(doneBytes, total); },
                                          Qt::QueuedConnection);
            },
            &cancel);
    });
    // finished is emitted from the worker thread, but the handler has the dialog as context and so
    // runs queued on the GUI thread, during either briefWait or progress.exec(). It ends whichever
    // of them is running.
    QObject::connect(thread, &QThread::finished, &progress, [&] {
        done = true;
        briefWait.quit();
        if (progress.isVisible())
            progress.done(QDialog::Accepted);
    });
    thread->start();
    // If the thread has not finished by then, the timer ends the brief wait.
    QTimer::singleShot(kTripProgressDelayMs, &briefWait, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // User input is held back during the brief wait, while timers and the queued finished handler
    // still run.
    briefWait.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    // Runs until the finished handler calls done(Accepted).
    if (!done)
        progress.exec();
    // finished has been delivered by now, but waiting makes sure the thread has fully stopped
    // before it is deleted and its result read.
    thread->wait();
    // Progress calls queued after the end must not reach the window that goes now.
    QCoreApplication::removePostedEvents(&progress);
    // The thread has no parent, so it is deleted here.
    delete thread;
    return result;
}

} // namespace

void MainWindow::setUpContextMenus()
{
    // The saved export folder is used only if it still exists as a directory; otherwise the
    // desktop is the first suggestion.
    m_exportFolder = QFileInfo(m_settings.exportFolder).isDir() ? m_settings.exportFolder : desktopFolder();

    for (RecordingListBox *list : {m_recList->shortList(), m_recList->longList()}) {
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint &pos) {
            QListWidgetItem *item = list->itemAt(pos);
            // Right clicks on no row, or on a row with empty text, show no menu.
            if (!item || item->text().isEmpty())
                return;
            // The clicked row is selected first, then the menu is shown for the catalogue record
            // at that list position.
            const int position = list->row(item);
            m_recList->selectPosition(position);
            // The click position is in viewport coordinates, so it is mapped through the viewport
            // to place the menu.
            showRecordingMenu(m_catalogue.recordOfListPosition(position), list->viewport()->mapToGlobal(pos));
        });
    }

    // The second camera's view gets the same menu, but only when that window and its view exist.
    QList<QWidget *> pictures{m_videoView};
    if (m_video2 && m_video2->view())
        pictures << m_video2->view();
    for (QWidget *picture : pictures) {
        picture->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(picture, &QWidget::customContextMenuRequested, this, [this, picture](const QPoint &pos) {
            // With no recording open the picture shows no menu.
            if (m_catalogue.currentRecording >= 0)
                showRecordingMenu(m_catalogue.currentRecording, picture->mapToGlobal(pos));
        });
    }

    // The digits are disabled buttons, which get no mouse: a bare area over them takes the right
    // button and lets every other press through to the window (dragging it).
    auto *readout = new QWidget(this);
    // setSpeedUnit finds the label by this object name, so the two must match.
    readout->setObjectName(u"speedReadout"_qs);
    readout->setGeometry(kReadoutRect);
    readout->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *unitLabel = new QLabel(readout);
    unitLabel->setObjectName(u"speedUnit"_qs);
    // Moves the unit rectangle into the readout's coordinates, here (142, 48).
    unitLabel->setGeometry(kUnitRect.translated(-kReadoutRect.topLeft()));
    // The label lets mouse events through, so a right click on the unit still opens the readout's
    // menu.
    unitLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Raised above the digit buttons so that it receives the right click.
    readout->raise();
    connect(readout, &QWidget::customContextMenuRequested, this, [this, readout](const QPoint &pos) {
        QMenu menu(this);
        styleMenu(menu, m_language);
        // One checkable entry per unit; only the unit in the settings is checked, because each
        // entry is checked by comparing against it.
        for (SpeedUnit unit : {SpeedUnit::Kmh, SpeedUnit::Mph}) {
            QAction *action = menu.addAction(speedUnitLabel(unit), this, [this, unit] { setSpeedUnit(unit); });
            action->setCheckable(true);
            action->setChecked(m_settings.speedUnit == unit);
        }
        // Emitted before exec, while the menu can still be inspected or changed by listeners.
        emit contextMenuShown(&menu);
        menu.exec(readout->mapToGlobal(pos));
    });
    // Applies the stored unit at start: label, digits and statistics.
    setSpeedUnit(m_settings.speedUnit);
}

void MainWindow::setSpeedUnit(SpeedUnit unit)
{
    // The settings file is written only on a real change; calling with the current unit just
    // redraws the readout.
    if (m_settings.speedUnit != unit) {
        m_settings.speedUnit = unit;
        ProgramSettings::writeSpeedUnit(m_paths.settingsFile, unit);
    }
    // Does nothing if the label has not been created yet.
    if (auto *label = findChild<QLabel *>(u"speedUnit"_qs)) {
        // The background already says km/h.
        label->setVisible(unit != SpeedUnit::Kmh);
        // The pixmap is rebuilt at the window's current pixel ratio each time.
        label->setPixmap(unitPixmap(unit, devicePixelRatioF()));
    }
    // Shows the speed of the current second only when a recording is open and the second is valid;
    // otherwise it shows 0.
    const int second = m_currentSecond;
    showSpeedDigits(m_catalogue.currentRecording >= 0 && m_telemetry.isSecondValid(second)
                        ? m_telemetry.speeds[size_t(second)]
                        : 0);
    // Average and maximum come from the telemetry arrays; without an open recording that has them,
    // both are shown as 0.
    const bool open = m_catalogue.currentRecording >= 0 && m_telemetry.hasArrays();
    m_speedStatText->setText(speedStatisticsText(open ? m_telemetry.averageSpeed : 0,
                                                 open ? m_telemetry.maximumSpeed : 0, unit));
}

void MainWindow::showRecordingMenu(int index, const QPoint &globalPos)
{
    // Out-of-range indexes give no menu, and neither does a busy window.
    if (index < 0 || index >= m_catalogue.count() || m_busy)
        return;
    const RecordingRecord &record = m_catalogue.record(index);
    // A recording in a PC folder can always be read; any other place needs the device to be open.
    const bool readable = recordingPlace(record) == RecordingPlace::PcFolder || m_device.isOpen();
    // The PDF entry needs this recording to be the one open in the player, because the report
    // describes its current second.
    const bool isOpen = index == m_catalogue.currentRecording && m_mainPlayer && m_mainPlayer->graph();

    QMenu menu(this);
    styleMenu(menu, m_language);
    menu.addAction(extraText(ExtraTxt::MenuCopyToPc, m_language), this, [this, index] {
        // Playback that is playing or paused is stopped before the copy starts.
        const PlayerState state = playerState();
        if (state == PlayerState::Playing || state == PlayerState::Paused)
            stopPlayback();
        // The record is looked up again by index when the entry is chosen, not when the menu is
        // built.
        copyRecordingToPc(this, m_language, m_catalogue.record(index), m_source.sourcePath, m_device.handle(),
                          m_copyChooser);
    })->setEnabled(readable);
    menu.addSeparator();
    menu.addAction(extraText(ExtraTxt::MenuExportGpx, m_language), this, [this, index] { exportTrackCommand(index, true); })
        ->setEnabled(readable);
    menu.addAction(extraText(ExtraTxt::MenuExportCsv, m_language), this, [this, index] { exportTrackCommand(index, false); })
        ->setEnabled(readable);
    menu.addAction(extraText(ExtraTxt::MenuSavePdf, m_language), this, [this] { savePdfCommand(); })->setEnabled(isOpen);
    menu.addSeparator();
    menu.addAction(extraText(ExtraTxt::MenuExportTrip, m_language), this, [this, index] { exportTripCommand(index); })
        ->setEnabled(readable);
    // Emitted before exec, so listeners see the finished menu with its enabled states.
    emit contextMenuShown(&menu);
    menu.exec(globalPos);
}

QString MainWindow::chooseExportTarget(const QString &name, const QString &title, const QString &filter)
{
    // The suggestion is the given file name inside the last export folder.
    const QString suggested = QDir(m_exportFolder).filePath(name);
    // When an export chooser is set it replaces the file dialog, and then the title and filter go
    // unused.
    const QString target = m_exportChooser ? m_exportChooser(this, m_language, suggested)
                                           : QFileDialog::getSaveFileName(this, title, suggested, filter);
    // A cancelled choice (empty target) keeps the folder. Otherwise a new folder is remembered and
    // saved: choosing /home/u/out/a.gpx while the folder is /home/u makes /home/u/out the folder.
    if (!target.isEmpty() && QFileInfo(target).absolutePath() != m_exportFolder) {
        m_exportFolder = QFileInfo(target).absolutePath();
        ProgramSettings::writeExportFolder(m_paths.settingsFile, m_exportFolder);
    }
    return target;
}

void MainWindow::tellExportFailed(const QString &target, const QString &error)
{
    // The log gets the full path and error text; the message box shows only the file name.
    qCWarning(lcExport) << "export to" << target << "failed:" << error;
    SkinMessageBox box(this, m_language);
    box.setKind(SkinMessageBox::kKindWarning);
    box.setText(extraText(ExtraTxt::ExportFailed, m_language));
    box.setSecondText(QFileInfo(target).fileName());
    box.exec();
}

void MainWindow::exportTrackCommand(int index, bool gpx)
{
    const RecordingRecord &record = m_catalogue.record(index);
    // Suggests the recording's base name with .gpx or .csv; the menu label without its dots
    // becomes the dialog title.
    const QString target =
        chooseExportTarget(record.baseName + (gpx ? u".gpx"_qs : u".csv"_qs),
                           withoutDots(extraText(gpx ? ExtraTxt::MenuExportGpx : ExtraTxt::MenuExportCsv, m_language)),
                           gpx ? u"GPX (*.gpx)"_qs : u"CSV (*.csv)"_qs);
    if (target.isEmpty())
        return;
    // The export runs on the GUI thread, with a wait cursor for its length.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = exportRecordingTrack(record, m_source.sourcePath, m_device.handle(),
                                         gpx ? TrackFormat::Gpx : TrackFormat::Csv, target, m_settings.speedUnit, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        tellExportFailed(target, error);
    // Emitted on success and on failure, but not when the file choice was cancelled.
    emit exportFinished(ok);
}

void MainWindow::exportTripCommand(int index)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Works out which recordings form the trip; an empty result ends the command with no message.
    const std::vector<int> trip = catalogueTrip(m_catalogue, index, m_source.sourcePath, m_device.handle());
    QApplication::restoreOverrideCursor();
    if (trip.empty())
        return;
    // The file name is taken from the trip's first recording, as base name plus _trip.avi.
    const RecordingRecord &first = m_catalogue.record(trip.front());
    const QString target =
        chooseExportTarget(first.baseName + u"_trip.avi"_qs, withoutDots(extraText(ExtraTxt::MenuExportTrip, m_language)),
                           u"video(*.avi)"_qs);
    if (target.isEmpty())
        return;
    const QFileInfo info(target);
    // The GPX file goes beside the video with the same base name: /x/a_trip.avi gives
    // /x/a_trip.gpx.
    const QString gpxTarget = info.dir().filePath(info.completeBaseName() + u".gpx"_qs);
    // The worker lambda captures these locals by reference; they outlive it because
    // runTripWithProgress waits for the thread.
    const QString sourcePath = m_source.sourcePath;
    void *device = m_device.handle();
    const Catalogue &catalogue = m_catalogue;
    const TripResult result =
        runTripWithProgress(this, m_language, [&](const TripProgress &progress, const std::atomic_bool *cancel) {
            return exportTrip(catalogue, trip, sourcePath, device, target, gpxTarget, progress, cancel);
        });
    // A cancelled export shows no message, but exportFinished still gets result.ok().
    if (!result.ok() && result.status != TripStatus::Cancelled)
        tellExportFailed(target, result.error);
    emit exportFinished(result.ok());
}

void MainWindow::savePdfCommand()
{
    if (m_catalogue.currentRecording < 0)
        return;
    const RecordingRecord &record = m_catalogue.record(m_catalogue.currentRecording);
    const int second = m_currentSecond;
    // Minutes and seconds go into the name with two digits each: second 125 gives _0205.pdf.
    // Minutes are not wrapped, so second 3725 gives _6205.
    const QString target = chooseExportTarget(
        record.baseName + QString::asprintf("_%02d%02d.pdf", second / 60, second % 60),
        withoutDots(extraText(ExtraTxt::MenuSavePdf, m_language)), u"PDF (*.pdf)"_qs);
    if (target.isEmpty())
        return;
    // writeReportPdf picks up this target.
    m_pdfTarget = target;
    printCommand(); // the report of this second, as printing makes it; writeReport hands it back
}

void MainWindow::writeReportPdf(const QString &page)
{
    // The target is taken and the member cleared, so a later print does not write to the same file
    // again.
    const QString target = std::exchange(m_pdfTarget, QString());
    // Parented to the window and released with deleteLater once its bytes arrive.
    auto *pdf = new ReportPdf(this);
    connect(pdf, &ReportPdf::printed, this, [this, pdf, target](const QByteArray &bytes) {
        pdf->deleteLater();
        // Used when the printer returns no bytes; writeFileCompletely may replace it with its own
        // error.
        QString error = u"the report could not be printed"_qs;
        const bool ok = !bytes.isEmpty() && writeFileCompletely(target, bytes, &error);
        if (!ok)
            tellExportFailed(target, error);
        emit exportFinished(ok);
    });
    pdf->print(page);
}
