// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/RecordingBrowser.h"

#include "app/MapsController.h"
#include "app/NowPlaying.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "app/window/VideoWindows.h"
#include "catalogue/window/LoadingWindow.h"
#include "catalogue/window/RecordingListWindow.h"
#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "skin/MsgBox.h"
#include "skin/SkinMessageBox.h"

#include <QApplication>
#include <QListWidget>

using namespace vexa;

// Wires three of the playback controller's outcomes. A finished open goes to onOpened(), a failed
// playback goes to reportOpenFailure(), and an unreadable part of a recording becomes a warning
// with the problem text on its own second line.
RecordingBrowser::RecordingBrowser(QWidget *owner, int language, NowPlaying &now, SourceController &sources,
                                   PlaybackController &playback, MapsController &maps, RecordingListWindow *list,
                                   VideoWindows *videoWindows)
    : QObject(owner), m_owner(owner), m_language(language), m_now(now), m_sources(sources), m_playback(playback),
      m_maps(maps), m_list(list), m_videoWindows(videoWindows)
{
    // Created hidden; refreshList() fills it with one item per catalogue index, in list order,
    // holding the index both as its text and under Qt::UserRole.
    m_indexList = new QListWidget(owner);
    m_indexList->setObjectName(u"index list"_qs);
    m_indexList->hide();
    connect(&m_playback, &PlaybackController::opened, this, &RecordingBrowser::onOpened);
    connect(&m_playback, &PlaybackController::playbackFailed, this, &RecordingBrowser::reportOpenFailure);
    connect(&m_playback, &PlaybackController::recordingProblem, this, [this](const QString &problem) {
        messageBox(m_owner, m_language, SkinMessageBox::kKindWarning,
                   extraText(ExtraTxt::RecordingPartUnreadable, m_language) + u'\n' + problem);
    });
}

// A non-empty return from choose() is refusal text: it is shown as a warning, but playback is
// still stopped and torn down and the load still runs.
void RecordingBrowser::chooseSource(const QString &folder)
{
    m_videoWindows->hideAll();
    const QString refused = m_sources.choose(folder);
    if (!refused.isEmpty())
        messageBox(m_owner, m_language, SkinMessageBox::kKindWarning, refused);
    if (m_playback.isOpen())
        m_playback.stop();
    // The graphs read through the device that the load replaces.
    m_playback.tearDown();
    // NoSource stays in force unless runLoad() is accepted; a load that is not accepted leaves the
    // transport there.
    m_playback.enterState(TransportState::NoSource);
    runLoad();
}

void RecordingBrowser::runLoad()
{
    // The loading window runs the source load, and each count of recordings found is passed on as
    // progress(found, 0).
    LoadingWindow loading(m_owner, m_language, [this](const LoadingWindow::Progress &progress) {
        return m_sources.load([&progress](int found) { progress(found, 0); });
    });
    const int result = loading.exec();
    // Refreshed whatever the dialog returns, so the list matches the source controller even after
    // a load that was not accepted.
    refreshList();
    if (result == QDialog::Accepted) {
        // Only an accepted load resets the maps, moves to CatalogueLoaded and reports the listed
        // count.
        m_maps.resetForSource();
        m_playback.enterState(TransportState::CatalogueLoaded);
        emit catalogueLoaded(loading.listed());
    }
}

void RecordingBrowser::refreshList()
{
    // The index list is rebuilt from indexList(), so item n holds the recording index of line n;
    // openRecordingAt() relies on that order through indexOf().
    const RecordingList list = m_sources.refreshList();
    m_indexList->clear();
    for (int index : m_now.catalogue().indexList()) {
        auto *item = new QListWidgetItem(QString::number(index), m_indexList);
        item->setData(Qt::UserRole, index);
    }
    m_list->setList(list);
}

// A negative index from recordingOfLine() means the line has no recording, and nothing is changed.
void RecordingBrowser::openLine(int position)
{
    const int index = m_sources.recordingOfLine(position);
    if (index < 0)
        return;
    m_playback.enterState(TransportState::CatalogueLoaded);
    // Stays disabled until onOpened() enables it again, so no second line can be opened while a
    // graph is opening.
    m_list->setEnabled(false);
    const int before = m_sources.markOpenLine(position, index);
    if (before >= 0)
        m_list->setLineData(before, 0);
    m_list->setLineData(position, 1);
    // The wait cursor is restored in onOpened(); when open() returns false, onOpened(false) is
    // called at once so the cursor and the disabled list do not wait for a signal.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The graph opens on its own time; onOpened() goes on from there.
    if (!m_playback.open(index))
        onOpened(false);
}

void RecordingBrowser::openRecordingAt(int index, int second)
{
    // Indices outside the catalogue are dropped before anything is hidden or stopped.
    if (index < 0 || index >= m_now.catalogue().count())
        return;
    m_videoWindows->hideAll();
    m_playback.rewindAndStop();
    // Set before opening, so onOpened() can jump there once the graph reports.
    m_pendingSecond = second;
    // -1 when the index has no line in the current list.
    const int position = int(m_now.catalogue().indexList().indexOf(index));
    if (position >= 0) {
        openLine(position);
        return;
    }
    // Hidden by the kind filter: opened all the same, without a line to mark.
    m_playback.enterState(TransportState::CatalogueLoaded);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!m_playback.open(index))
        onOpened(false);
}

// Reached either from the opened signal or directly after open() returned false.
void RecordingBrowser::onOpened(bool ok)
{
    QApplication::restoreOverrideCursor();
    // Reset to -1 on every outcome, so the second applies to this open only.
    const int from = std::exchange(m_pendingSecond, -1);
    // Jumps only for a positive second, capped at the length, with a negative length counting as
    // 0. For example, second 500 with length 300 jumps to 300, and with length -1 it jumps to 0.
    if (ok && from > 0)
        m_playback.jumpTo(std::min(from, std::max(m_now.length(), 0)));
    if (!ok)
        reportOpenFailure();
    m_list->setEnabled(true);
    emit recordingOpened(ok);
}

void RecordingBrowser::reportOpenFailure()
{
    // One failure, one message: the graph's later errors for the same recording come here too.
    if (m_reportingFailure)
        return;
    m_reportingFailure = true;
    QApplication::restoreOverrideCursor();
    // While the source is still present, the only action is the loading-error message; the list
    // and playback stay as they are.
    if (m_sources.isSourcePresent()) {
        messageBox(m_owner, m_language, SkinMessageBox::kKindWarning, text(Txt::LoadingError, m_language));
        m_reportingFailure = false;
        return;
    }
    // The card is gone: nothing of it can be read until it is back and chosen again. The list
    // stays as it was, no line open.
    m_videoWindows->hideAll();
    m_playback.tearDown();
    m_playback.enterState(TransportState::CatalogueLoaded);
    // The source is forgotten before the refresh, so the refreshed list reflects the missing card.
    m_now.forgetSource();
    refreshList();
    m_list->setEnabled(true);
    messageBox(m_owner, m_language, SkinMessageBox::kKindWarning, text(Txt::InvalidDrive, m_language));
    m_reportingFailure = false;
}

// neighbourLine() gives the previous or next line, or a negative value when there is none.
void RecordingBrowser::previousOrNext(bool next)
{
    m_videoWindows->hideAll();
    m_playback.rewindAndStop();
    // Read before the search, because when there is no neighbour this line's marker must still be
    // cleared.
    const int current = m_now.catalogue().currentListPosition;
    const int target = m_sources.neighbourLine(next);
    if (target >= 0) {
        m_list->selectPosition(target);
        openLine(target);
        return;
    }
    m_playback.enterState(TransportState::CatalogueLoaded);
    m_list->clearSelection();
    // Unmarks only when the catalogue has entries and a line was current.
    if (m_now.catalogue().count() > 0 && current >= 0)
        m_list->setLineData(current, 0);
    m_sources.clearOpenLine();
}

int RecordingBrowser::selectedRecording() const
{
    // A hidden list counts as having no selection, so position -1 is passed on whatever line is
    // selected.
    const int position = m_list->isVisible() ? m_list->selectedPosition() : -1;
    return m_now.catalogue().recordOfListPosition(position);
}
