// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/OutputCommands.h"

#include "app/NowPlaying.h"
#include "app/OutputController.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "app/window/ClipDialog.h"
#include "app/window/EvidenceCommands.h"
#include "app/window/VideoWindows.h"
#include "app/window/MenuStyle.h"
#include "capture/ReportMap.h"
#include "capture/window/PrintPreview.h"
#include "capture/window/ReportPdf.h"
#include "catalogue/window/CopyProgressDialog.h"
#include "catalogue/window/RecordingListWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "export/ClipExport.h"
#include "export/RecordingExport.h"
#include "export/TripJob.h"
#include "skin/MsgBox.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinMessageBox.h"
#include "telemetry/TrackExport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace vexa;

namespace {

// Category for failed exports and for clips kept without stamps.
Q_LOGGING_CATEGORY(lcExport, "vexa.export")

constexpr int kTripProgressDelayMs = 400;

// Strips trailing dots so a menu caption can serve as a dialog title, e.g. "Export clip..."
// becomes "Export clip".
QString withoutDots(QString text)
{
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace

// Runs the trip job behind the progress window, which shows once the work takes longer than a
// moment; its Cancel stops the export.
TripResult runTripWithProgress(QWidget *owner, int lang, TripJob &job, bool timed, const QString &message)
{
    CopyProgressDialog progress(owner, lang);
    // An empty message falls back to the clip text or the general export text, chosen by timed.
    progress.setMessage(!message.isEmpty() ? message : extraText(timed ? ExtraTxt::ExportingClip : ExtraTxt::Exporting, lang));
    QObject::connect(&progress, &CopyProgressDialog::cancelRequested, &job, &TripJob::cancel);
    // Worked numbers: 20000 ms spent with done 250 of 1000 gives left = 20000 * 750 / 250 = 60000
    // ms. Rounded up that is 60 s, shown as "25%" plus a time left of "1:00", with the bar at 250
    // thousandths.
    if (timed) {
        // A clip counts milliseconds of itself: the time left follows from the pace so far.
        QElapsedTimer clock;
        clock.start();
        QObject::connect(&job, &TripJob::progressed, &progress, [&progress, clock, lang](qint64 done, qint64 total) {
            const qint64 spent = clock.elapsed();
            // Nothing is done yet, so no pace is known; -1 leaves the time left out.
            const qint64 left = done > 0 ? spent * (total - done) / done : -1;
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            QString shown = QStringLiteral("%1%").arg(percent);
            if (left >= 0) {
                const qint64 seconds = (left + 999) / 1000;
                shown += u"  "_qs + extraText(ExtraTxt::TimeLeft, lang)
                                         .arg(QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60));
            }
            progress.setShownProgress(total > 0 ? int(done * 1000 / total) : 0, shown);
        });
    } else {
        // An untimed job's progress goes to the dialog unchanged.
        QObject::connect(&job, &TripJob::progressed, &progress, &CopyProgressDialog::setProgress);
    }
    // The finished handler is connected before start, so a job that ends at once still ends the
    // wait. Within kTripProgressDelayMs (400 ms) the user sees only the wait cursor, and the
    // dialog opens only if the job is still running after that.
    QEventLoop briefWait;
    QObject::connect(&job, &TripJob::finished, &progress, [&] {
        briefWait.quit();
        if (progress.isVisible())
            progress.done(QDialog::Accepted);
    });
    job.start();
    QTimer::singleShot(kTripProgressDelayMs, &briefWait, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // User input is kept out during the short wait, so no command can start while the dialog is
    // not yet shown.
    briefWait.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    if (!job.isFinished())
        progress.exec();
    return job.result();
}

OutputCommands::OutputCommands(QWidget *owner, int language, NowPlaying &now, PlaybackController &playback,
                               SourceController &sources, OutputController &output, const MapWindowHooks &mapHooks)
    : QObject(owner), m_owner(owner), m_language(language), m_now(now), m_playback(playback), m_sources(sources),
      m_output(output), m_mapHooks(mapHooks)
{
    // m_busy is cleared by this timer, not when capture or print ends, so repeat requests are
    // refused for the timer's interval.
    m_busyTimer.setSingleShot(true);
    connect(&m_busyTimer, &QTimer::timeout, this, [this] { m_busy = false; });
    // Once the report's pictures are taken, the "preparing" box closes and the small map comes
    // back if it is in use.
    connect(&m_output, &OutputController::reportPicturesTaken, this, [this] {
        closeMessageBox();
        if (m_mapHooks.restoreSmallMap)
            m_mapHooks.restoreSmallMap();
    });
    connect(&m_output, &OutputController::reportWritten, this, &OutputCommands::onReportWritten);
}

// Pauses playback for the stills and resumes it afterwards only if it was playing before.
void OutputCommands::capture()
{
    if (m_busy)
        return;
    m_busy = true;
    m_busyTimer.start(kCaptureBusyMs);
    m_owner->setEnabled(false);
    const bool wasPlaying = m_playback.playerState() == PlayerState::Playing;
    if (wasPlaying)
        m_playback.pause();
    const OutputController::Capture capture = m_output.captureStills();
    // No picture to take: the window is enabled again and playback goes on, with no message.
    if (!capture.hadPicture) {
        m_owner->setEnabled(true);
        if (wasPlaying)
            m_playback.play();
        return;
    }
    // Writing nothing at all gives a warning; otherwise the user may open the capture folder.
    if (capture.saved.written.isEmpty()) {
        // Nothing could be written (no room, no rights): saying "complete" would be untrue.
        SkinMessageBox box(m_owner, m_language);
        box.setKind(SkinMessageBox::kKindWarning);
        box.setText(extraText(ExtraTxt::CaptureFailed, m_language));
        box.setSecondText(capture.saved.error);
        box.exec();
    } else if (messageBoxChoice(m_owner, m_language, text(Txt::CaptureComplete, m_language),
                                text(Txt::Open, m_language), text(Txt::Close, m_language)) == SkinMessageBox::kIdYes) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_output.captureFolder()));
    }
    if (wasPlaying)
        m_playback.play();
}

// A non-empty pdfTarget sends the report to that file; an empty one opens the preview. The small
// map hides while the report is made.
void OutputCommands::print(const QString &pdfTarget)
{
    if (m_busy)
        return;
    m_busy = true;
    m_busyTimer.start(kPrintBusyMs);
    m_pdfTarget = pdfTarget;
    m_owner->setEnabled(false);
    if (m_playback.playerState() == PlayerState::Playing)
        m_playback.pause(); // and stays paused after the print
    if (m_mapHooks.hideSmallMap)
        m_mapHooks.hideSmallMap();
    m_output.startReport();
    // Modal until the first step takes it away; the main window stays disabled after it.
    messageBox(m_owner, m_language, SkinMessageBox::kKindInformation, text(Txt::PreparePrinting, m_language), true,
               false);
}

void OutputCommands::onReportWritten(const QString &page)
{
    // std::exchange clears the target, so the next report goes to the preview unless a target is
    // given again.
    if (const QString target = std::exchange(m_pdfTarget, QString()); !target.isEmpty()) {
        // Straight to the file, no preview.
        auto *pdf = new ReportPdf(this);
        connect(pdf, &ReportPdf::printed, this, [this, pdf, target](const QByteArray &bytes) {
            pdf->deleteLater();
            QString error = u"the report could not be printed"_qs;
            // Empty bytes count as a failure before any file is written.
            const bool ok = !bytes.isEmpty() && writeFileCompletely(target, bytes, &error);
            if (!ok)
                tellFailed(target, error);
            emit exportFinished(ok);
        });
        pdf->print(page);
    } else {
        // The preview window is made once and reused for later reports.
        if (!m_printWindow)
            m_printWindow = new PrintPreview(m_owner);
        m_printWindow->showReport(page);
    }
    m_owner->setEnabled(true);
    emit reportWritten(page);
}

void OutputCommands::copy(int index)
{
    // An unreadable recording is skipped. An open recording is stopped before copying, and the
    // copy asks through the callback whether the source is still there.
    if (!m_sources.isReadable(index))
        return;
    if (m_playback.isOpen())
        m_playback.stop();
    copyRecordingToPc(m_owner, m_language, m_now.recordingAt(index), m_copyChooser, [this] { return m_sources.isSourcePresent(); });
}

void OutputCommands::attachList(RecordingListWindow *list)
{
    // Both lists get the menu. A click on no item or on a blank one is ignored, and the row is
    // selected first so the menu matches the selection.
    for (RecordingListBox *box : {list->shortList(), list->longList()}) {
        box->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(box, &QWidget::customContextMenuRequested, this, [this, list, box](const QPoint &pos) {
            QListWidgetItem *item = box->itemAt(pos);
            if (!item || item->text().isEmpty())
                return;
            const int position = box->row(item);
            list->selectPosition(position);
            // No picture is passed, so the menu shows no entries for the picture.
            showRecordingMenu(m_now.catalogue().recordOfListPosition(position), box->viewport()->mapToGlobal(pos), nullptr);
        });
    }
}

void OutputCommands::attachPicture(QWidget *picture)
{
    picture->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(picture, &QWidget::customContextMenuRequested, this, [this, picture](const QPoint &pos) {
        // A picture's menu is for the open recording and appears only while one is open.
        if (m_now.isOpen())
            showRecordingMenu(m_now.recording(), picture->mapToGlobal(pos), picture);
    });
}

// Also handed to the evidence commands if they exist already.
void OutputCommands::setTargetChooser(SaveFileChooser chooser)
{
    m_chooser = std::move(chooser);
    if (m_evidence)
        m_evidence->setTargetChooser(m_chooser);
}

void OutputCommands::setClipDialogAnswer(std::function<bool(QWidget *dialog)> answer)
{
    m_clipAnswer = std::move(answer);
    if (m_evidence)
        m_evidence->setDialogAnswer(m_clipAnswer);
}

// Gives both pictures their context menus and makes the evidence commands over the main view and
// the video windows.
void OutputCommands::attachPictures(VideoView *mainView, VideoWindows *videoWindows)
{
    attachPicture(mainView);
    attachPicture(videoWindows->second()->view());
    m_evidence = new EvidenceCommands(m_owner, m_language, m_now, m_playback, m_output, mainView, videoWindows);
}

void OutputCommands::showRecordingMenu(int index, const QPoint &globalPos, QWidget *picture)
{
    // Out-of-range indexes, and any index while busy, give no menu.
    if (index < 0 || index >= m_now.catalogue().count() || m_busy)
        return;
    const bool readable = m_sources.isReadable(index);
    // Counts as open only for the open recording whose main player has a graph. PDF saving, the
    // clip marks and the picture entries need this.
    const bool isOpen = index == m_now.recording() && m_playback.mainPlayer()->graph();

    QMenu menu(m_owner);
    styleMenu(menu, m_language);
    menu.addAction(extraText(ExtraTxt::MenuCopyToPc, m_language), this, [this, index] { copy(index); })
        ->setEnabled(readable);
    menu.addSeparator();
    menu.addAction(extraText(ExtraTxt::MenuExportGpx, m_language), this, [this, index] { exportTrack(index, true); })
        ->setEnabled(readable);
    menu.addAction(extraText(ExtraTxt::MenuExportCsv, m_language), this, [this, index] { exportTrack(index, false); })
        ->setEnabled(readable);
    menu.addAction(extraText(ExtraTxt::MenuSavePdf, m_language), this, [this] { savePdf(); })->setEnabled(isOpen);
    menu.addSeparator();
    menu.addAction(extraText(ExtraTxt::MenuExportTrip, m_language), this, [this, index] { exportTrip(index); })
        ->setEnabled(readable && m_now.recordingAt(index).joinable());
    // Evidence clips
    menu.addAction(extraText(ExtraTxt::MenuExportClip, m_language), this, [this, index] { exportClip(index); })
        ->setEnabled(readable);
    if (m_evidence)
        m_evidence->addToRecordingMenu(menu, index, readable);
    if (isOpen) {
        menu.addAction(extraText(ExtraTxt::MenuClipStart, m_language), &m_output, &OutputController::markClipStart);
        menu.addAction(extraText(ExtraTxt::MenuClipEnd, m_language), &m_output, &OutputController::markClipEnd);
    }
    if (m_evidence && picture && isOpen)
        m_evidence->addToPictureMenu(menu, picture, picture->mapFromGlobal(globalPos));
    // Both signals fire before exec, so listeners see the menu while it is built.
    emit menuShown(&menu);
    if (picture)
        emit pictureMenuShown(&menu, picture);
    menu.exec(globalPos);
}

QString OutputCommands::chooseTarget(const QString &name, const QString &title, const QString &filter)
{
    // Suggests the name inside the remembered export folder; a set m_chooser replaces the system
    // file dialog.
    const QString suggested = QDir(m_output.exportFolder()).filePath(name);
    const QString target = m_chooser ? m_chooser(m_owner, m_language, suggested)
                                     : QFileDialog::getSaveFileName(m_owner, title, suggested, filter);
    // Only a confirmed target updates the remembered export folder.
    if (!target.isEmpty())
        m_output.rememberExportFolder(QFileInfo(target).absolutePath());
    return target;
}

void OutputCommands::tellFailed(const QString &target, const QString &error)
{
    qCWarning(lcExport) << "export to" << target << "failed:" << error;
    SkinMessageBox box(m_owner, m_language);
    box.setKind(SkinMessageBox::kKindWarning);
    box.setText(extraText(ExtraTxt::ExportFailed, m_language));
    // The file and why: the card gone, or the system's own words (no space left, no rights).
    const QString why = m_sources.isSourcePresent() ? error : text(Txt::InvalidDrive, m_language);
    box.setSecondText(QFileInfo(target).fileName() + (why.isEmpty() ? QString() : u": "_qs + why));
    box.exec();
}

void OutputCommands::exportTrack(int index, bool gpx)
{
    const RecordingRecord &record = m_now.catalogue().record(index);
    const QString target =
        chooseTarget(record.baseName + (gpx ? u".gpx"_qs : u".csv"_qs),
                     withoutDots(extraText(gpx ? ExtraTxt::MenuExportGpx : ExtraTxt::MenuExportCsv, m_language)),
                     gpx ? u"GPX (*.gpx)"_qs : u"CSV (*.csv)"_qs);
    if (target.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString error;
    const bool ok = m_output.exportTrack(index, gpx, target, &error);
    QApplication::restoreOverrideCursor();
    if (!ok)
        tellFailed(target, error);
    emit exportFinished(ok);
}

void OutputCommands::exportTrip(int index)
{
    // The job reads these on its worker: its own copies, so that a new source meanwhile cannot
    // pull them away, and a share of the card.
    const Catalogue catalogue = m_now.catalogue();
    const SourceAccess access = m_now.access();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // An empty trip means nothing can be exported, and the function returns without asking for a
    // target.
    const std::vector<int> trip = catalogueTrip(catalogue, index, access);
    QApplication::restoreOverrideCursor();
    if (trip.empty())
        return;
    const RecordingRecord &first = catalogue.record(trip.front());
    const QString target =
        chooseTarget(first.baseName + u"_trip.avi"_qs, withoutDots(extraText(ExtraTxt::MenuExportTrip, m_language)),
                     u"video(*.avi)"_qs);
    if (target.isEmpty())
        return;
    const QFileInfo info(target);
    // The GPX goes beside the video with the same base name, e.g. a_trip.avi gives a_trip.gpx in
    // the same folder.
    const QString gpxTarget = info.dir().filePath(info.completeBaseName() + u".gpx"_qs);
    // The job's function captures the local copies by reference.
    TripJob job([&](const TripProgress &progress, const std::atomic_bool *cancel) {
        return vexa::exportTrip(catalogue, trip, access, target, gpxTarget, progress, cancel);
    });
    const TripResult result = runTripWithProgress(m_owner, m_language, job);
    // Cancelling is not reported as a failure, but exportFinished still gets false.
    if (!result.ok() && result.status != TripStatus::Cancelled)
        tellFailed(target, result.error);
    emit exportFinished(result.ok());
}

void OutputCommands::savePdf()
{
    const RecordingRecord *record = m_now.openRecord();
    if (!record)
        return;
    const int second = m_now.second();
    // The name carries the current minute and second, e.g. second 125 gives "_0205.pdf".
    const QString target = chooseTarget(record->baseName + QString::asprintf("_%02d%02d.pdf", second / 60, second % 60),
                                        withoutDots(extraText(ExtraTxt::MenuSavePdf, m_language)), u"PDF (*.pdf)"_qs);
    if (!target.isEmpty())
        print(target);
}

// Evidence clips
void OutputCommands::exportClip(int index)
{
    const Catalogue &catalogue = m_now.catalogue();
    if (index < 0 || index >= catalogue.count())
        return;
    ClipRequest request;
    request.range = m_output.clipRange();
    // The marked range is used only when it belongs to this recording; otherwise the clip covers
    // the whole recording, and a length of 0 or less is reported as unreadable.
    if (request.range.index != index) {
        // Another recording than the marked one: all of it.
        const qint64 ms = m_now.recordingAt(index).durationMs();
        if (ms <= 0) {
            tellFailed(catalogue.record(index).fileName(), u"the recording cannot be read"_qs);
            return;
        }
        request.range = {index, 0, ms};
    }
    ClipDialog dialog(m_owner, m_language, m_clipOptions, m_clipGpx);
    // A set m_clipAnswer replaces the dialog's exec, and the chosen options and GPX choice are
    // remembered for the next clip.
    const bool accepted = m_clipAnswer ? m_clipAnswer(&dialog) : dialog.exec() == QDialog::Accepted;
    if (!accepted)
        return;
    m_clipOptions = dialog.options();
    m_clipGpx = dialog.gpxBeside();
    request.findFaces = dialog.findFaces();
    const RecordingRecord &record = catalogue.record(index);
    const int from = int(request.range.fromMs / 1000);
    // The name carries the start minute and second, e.g. fromMs 75000 gives "_0115.mp4".
    request.target = chooseTarget(record.baseName + QString::asprintf("_%02d%02d.mp4", from / 60, from % 60),
                                  withoutDots(extraText(ExtraTxt::MenuExportClip, m_language)), u"MP4 (*.mp4)"_qs);
    if (request.target.isEmpty())
        return;
    const QFileInfo info(request.target);
    if (m_clipGpx)
        request.gpxTarget = info.dir().filePath(info.completeBaseName() + u".gpx"_qs);
    request.options = m_clipOptions;
    request.unit = m_output.speedUnit();
    if (m_playback.playerState() == PlayerState::Playing)
        m_playback.pause();
    std::unique_ptr<TripJob> job(m_output.makeClipJob(request));
    const TripResult result = runTripWithProgress(m_owner, m_language, *job, true);
    // The evidence commands reload after every clip run, whatever the result.
    if (m_evidence)
        m_evidence->load();
    if (!result.ok() && result.status != TripStatus::Cancelled)
        tellFailed(request.target, result.error);
    // The unstamped-clip warning is shown only for a clip that was written.
    if (result.ok() && !result.warning.isEmpty()) {
        qCWarning(lcExport) << "clip" << request.target << "kept unstamped:" << result.warning;
        SkinMessageBox box(m_owner, m_language);
        box.setKind(SkinMessageBox::kKindWarning);
        box.setText(extraText(ExtraTxt::ClipNotStamped, m_language));
        box.setSecondText(result.warning);
        box.exec();
    }
    emit exportFinished(result.ok());
}
