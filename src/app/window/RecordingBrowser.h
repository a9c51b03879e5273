// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QListWidget;
class QWidget;
class RecordingListWindow;
class VideoWindows;

namespace vexa {
class MapsController;
class NowPlaying;
class PlaybackController;
class SourceController;
} // namespace vexa

// The way from a chosen folder to a playing recording, as the main window shows it: the probe
// and the loading window, the recording list, opening a line (the graph opens on its own time),
// the previous and next recording, and what a failed open says.
class RecordingBrowser : public QObject
{
    Q_OBJECT
public:
    RecordingBrowser(QWidget *owner, int language, vexa::NowPlaying &now, vexa::SourceController &sources,
                     vexa::PlaybackController &playback, vexa::MapsController &maps, RecordingListWindow *list,
                     VideoWindows *videoWindows);

    QListWidget *indexList() const { return m_indexList; }

    void chooseSource(const QString &folder);
    void refreshList();
    void openLine(int position);
    void previousOrNext(bool next);
    // The line selected in the list, as the copy command takes it; -1 for none.
    int selectedRecording() const;
    // Opens a recording of the catalogue and plays it from a second (the drive map's clicks).
    void openRecordingAt(int index, int second);

signals:
    void catalogueLoaded(int count);
    void recordingOpened(bool ok);

private:
    void runLoad();
    void onOpened(bool ok);
    void reportOpenFailure();
    int m_pendingSecond = -1; // where the recording being opened is to play from
    bool m_reportingFailure = false;

    QWidget *m_owner;
    int m_language;
    vexa::NowPlaying &m_now;
    vexa::SourceController &m_sources;
    vexa::PlaybackController &m_playback;
    vexa::MapsController &m_maps;
    RecordingListWindow *m_list;
    VideoWindows *m_videoWindows;
    QListWidget *m_indexList;
};
