// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/window/CopyCommand.h"
#include "export/ClipGraph.h"

#include <QObject>
#include <QPoint>
#include <QTimer>
#include <functional>

class EvidenceCommands;
class PrintPreview;
class QMenu;
class QWidget;
class RecordingListWindow;
class VideoView;
class VideoWindows;

namespace vexa {
struct MapWindowHooks;
class NowPlaying;
class OutputController;
class PlaybackController;
class SourceController;
} // namespace vexa

// What the main window puts out, with the windows it takes: camera stills, the printed report
// and its preview, the report as PDF, copies, track files and trips, and the context menus of
// the recording list and the pictures that offer them. Targets are asked of the user (or of the
// choosers tests put in), failures told in the program's message box. Capture and print keep the
// program busy for a while, as they always have.
class OutputCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCaptureBusyMs = 3000;
    static constexpr int kPrintBusyMs = 6000;

    OutputCommands(QWidget *owner, int language, vexa::NowPlaying &now, vexa::PlaybackController &playback,
                   vexa::SourceController &sources, vexa::OutputController &output,
                   const vexa::MapWindowHooks &mapHooks);

    void attachList(RecordingListWindow *list);
    void attachPicture(QWidget *picture);
    // The main view and the second window's picture, with blur boxes and evidence packages.
    void attachPictures(VideoView *mainView, VideoWindows *videoWindows);
    EvidenceCommands *evidence() const { return m_evidence; }
    bool isBusy() const { return m_busy; }
    // Also the evidence package's (a name ending ".zip" asks for the zip too).
    void setTargetChooser(vexa::SaveFileChooser chooser);
    void setCopyTargetChooser(vexa::SaveFileChooser chooser) { m_copyChooser = std::move(chooser); }
    PrintPreview *printWindow() const { return m_printWindow; }

    void capture();
    // The report of the current second: previewed, or written as a PDF at the target.
    void print(const QString &pdfTarget = QString());
    void copy(int index);
    // Evidence clips: asks how (the clip dialog), where, then makes the clip with progress.
    void exportClip(int index);
    // Also the evidence package's clip dialog.
    void setClipDialogAnswer(std::function<bool(QWidget *dialog)> answer);

signals:
    void menuShown(QMenu *menu); // just before it opens
    // A picture's menu, just before it opens (after menuShown).
    void pictureMenuShown(QMenu *menu, QWidget *picture);
    void reportWritten(const QString &page);
    void exportFinished(bool ok);

private:
    void showRecordingMenu(int index, const QPoint &globalPos, QWidget *picture = nullptr);
    QString chooseTarget(const QString &name, const QString &title, const QString &filter);
    void tellFailed(const QString &target, const QString &error);
    void onReportWritten(const QString &page);
    void exportTrack(int index, bool gpx);
    void exportTrip(int index);
    void savePdf();

    QWidget *m_owner;
    int m_language;
    vexa::NowPlaying &m_now;
    vexa::PlaybackController &m_playback;
    vexa::SourceController &m_sources;
    vexa::OutputController &m_output;
    const vexa::MapWindowHooks &m_mapHooks;
    vexa::SaveFileChooser m_chooser;
    vexa::SaveFileChooser m_copyChooser = vexa::chooseCopyTarget;
    PrintPreview *m_printWindow = nullptr;
    QString m_pdfTarget; // set while a report is being saved as PDF
    bool m_busy = false;
    QTimer m_busyTimer;
    // Evidence clips: the dialog's last choices; tests answer the dialog in place of a user.
    vexa::ClipOptions m_clipOptions;
    bool m_clipGpx = false;
    std::function<bool(QWidget *dialog)> m_clipAnswer;
    EvidenceCommands *m_evidence = nullptr;
};

namespace vexa {
class TripJob;
}
// Runs a long export's job behind the progress window, which shows once the work takes longer
// than a moment; its Cancel stops the job. Timed: the time left follows from the pace so far.
vexa::TripResult runTripWithProgress(QWidget *owner, int lang, vexa::TripJob &job, bool timed = false,
                                     const QString &message = QString());
