// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/DriveMapCommands.h"

#include "app/NowPlaying.h"
#include "app/window/RecordingBrowser.h"
#include "catalogue/CardIndexJob.h"
#include "catalogue/window/CopyProgressDialog.h"
#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "maps/window/DriveMapWindow.h"
#include "skin/MsgBox.h"
#include "skin/SkinMessageBox.h"

#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

using namespace vexa;

DriveMapCommands::DriveMapCommands(QWidget *owner, int language, NowPlaying &now, const ProgramSettings &settings,
                                   const QString &tempFolder, const MapServices &services,
                                   RecordingBrowser *browser)
    : QObject(owner), m_owner(owner), m_language(language), m_now(now), m_settings(settings),
      m_tempFolder(tempFolder), m_services(services), m_browser(browser)
{
    // What the map holds belongs to the source it was made of: another source closes it.
    connect(&m_now, &NowPlaying::sourceChanged, this, [this] {
        // The generation lets open() notice that the source changed while it was indexing.
        ++m_sourceGeneration;
        if (m_window)
            m_window->close();
    });
}

DriveMapCommands::~DriveMapCommands()
{
    delete m_window;
}

DriveMapWindow *DriveMapCommands::window() const
{
    return m_window;
}

void DriveMapCommands::addToMenu(QMenu *menu)
{
    menu->addSeparator();
    // The entry is disabled while the catalogue is empty.
    menu->addAction(extraText(ExtraTxt::MenuDriveMap, m_language), this, &DriveMapCommands::open)
        ->setEnabled(m_now.catalogue().count() > 0);
}

void DriveMapCommands::open()
{
    if (m_now.catalogue().count() == 0)
        return;
    // The generation, source and records are taken before indexing. The result is checked against
    // them afterwards.
    const int generation = m_sourceGeneration;
    const SourceChoice source = m_now.source();
    std::vector<RecordingRecord> records = m_now.catalogue().records();
    // The last callable lets the job check, while it runs, that the source is still present.
    CardIndexJob job({defaultCardIndexPath(), cardIdentity(source), records, sourceOpener(source, m_now.cardHandle(), m_settings.recorderClockOffsetMinutes),
                      DriveEventThresholds::fromSettings(m_settings),
                      [source] { return isSourceStillPresent(source); }});
    // The progress window shows once indexing takes longer than a moment; Cancel keeps what
    // was indexed so far and shows that.
    CopyProgressDialog progress(m_owner, m_language);
    progress.setMessage(extraText(ExtraTxt::IndexingCard, m_language));
    connect(&progress, &CopyProgressDialog::cancelRequested, &job, &CardIndexJob::cancel);
    connect(&job, &CardIndexJob::progressed, &progress, &CopyProgressDialog::setProgress);
    QEventLoop briefWait;
    // Finishing ends the brief wait. If the progress window was shown, it closes as accepted.
    connect(&job, &CardIndexJob::finished, &progress, [&] {
        briefWait.quit();
        if (progress.isVisible())
            progress.done(QDialog::Accepted);
    });
    job.start();
    // The wait ends after kProgressDelayMs or when the job finishes, whichever comes first. User
    // input is held back and the wait cursor shows meanwhile.
    QTimer::singleShot(kProgressDelayMs, &briefWait, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    briefWait.exec(QEventLoop::ExcludeUserInputEvents);
    QApplication::restoreOverrideCursor();
    // The progress window opens only for a job still running after the delay. It returns on
    // finishing or on Cancel.
    if (!job.isFinished())
        progress.exec();
    const IndexReport &report = job.report();
    // The damaged count is stored and indexed is emitted even when the source has changed
    // meanwhile.
    m_lastDamaged = report.damaged;
    emit indexed(report.recordings, report.damaged);
    if (!report.error.isEmpty())
        qWarning("vexa-player: the card index cannot be used: %s", qPrintable(report.error));
    else if (!report.notKept.isEmpty())
        qWarning("vexa-player: the card index cannot be kept: %s", qPrintable(report.notKept));
    if (report.recreated)
        qWarning("vexa-player: the card index %s was damaged and has been made anew",
                 qPrintable(defaultCardIndexPath()));
    if (report.failedWrites > 0)
        qWarning("vexa-player: the card index could not store %d step(s): %s", report.failedWrites,
                 qPrintable(report.storeError));
    // Another source came meanwhile: what was read belongs to the one before.
    if (generation != m_sourceGeneration)
        return;
    // A source gone during indexing gives a warning instead of a map.
    if (report.sourceGone) {
        messageBox(m_owner, m_language, SkinMessageBox::kKindWarning, text(Txt::InvalidDrive, m_language));
        return;
    }

    // The window is made once and reused. WA_DeleteOnClose deletes it when it is closed, for
    // instance by a source change.
    if (!m_window) {
        m_window = new DriveMapWindow(m_owner, m_language, m_tempFolder, m_services, m_settings.passRadius);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &DriveMapWindow::playRequested, this, &DriveMapCommands::play);
    }
    // play() later indexes into the records handed over here.
    m_window->setDrive(std::move(records), job.takeRecordings());
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // The warning is parented on the map so it shows over it.
    if (report.damaged > 0)
        messageBox(m_window, m_language, SkinMessageBox::kKindWarning,
                   extraText(ExtraTxt::DamagedSkipped, m_language).arg(report.damaged));
}

void DriveMapCommands::play(int record, int second)
{
    // The record index comes from the map and is checked against the map's own list.
    if (!m_window || record < 0 || size_t(record) >= m_window->records().size())
        return;
    // The map names a recording; where it now stands in the catalogue is looked up by what it is.
    const int index = m_now.catalogue().indexOf(m_window->records()[size_t(record)]);
    if (index < 0)
        return;
    m_browser->openRecordingAt(index, second);
    // The picture is what the click asked for: the main window comes to the front.
    m_owner->raise();
    m_owner->activateWindow();
}
