// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/CaptureFiles.h"
#include "core/AppPaths.h"
#include "core/ProgramSettings.h"

#include <QObject>
#include <QTimer>

namespace vexa {

class NowPlaying;
class PlaybackController;
class ReportMap;

// What leaves the program: camera stills, the one-page report of the current second (printed
// or as PDF) and the track of a recording. The report is made in the two timed steps the
// printing has always taken: the pictures a second after the command, the page right after.
class OutputController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kPicturesDelayMs = 1000;
    static constexpr int kPageDelayMs = 100;

    OutputController(NowPlaying &now, PlaybackController &playback, ProgramSettings &settings, AppPaths &paths,
                     int language, QObject *parent = nullptr);

    // The capture map photographed for the report; none until the maps exist.
    void setReportMap(ReportMap *map) { m_reportMap = map; }

    struct Capture
    {
        bool hadPicture = false; // false: no picture to save, nothing was tried
        capture::Result saved;
    };
    // The cameras' current pictures as JPEG files in the capture folder.
    Capture captureStills();

    // Starts a report of the second on the screen: reportPicturesTaken(), then reportWritten().
    void startReport();

    QString captureFolder() const { return m_paths.captureFolder; }
    // Where exports go: the last export folder, else the desktop.
    QString exportFolder() const { return m_exportFolder; }
    void rememberExportFolder(const QString &folder);
    // A recording's track as GPX or CSV; false with the reason.
    bool exportTrack(int index, bool gpx, const QString &target, QString *error);

signals:
    void reportPicturesTaken();
    void reportWritten(const QString &page);

private:
    void takeReportPictures();
    void writeReport();

    NowPlaying &m_now;
    PlaybackController &m_playback;
    ProgramSettings &m_settings;
    AppPaths &m_paths;
    int m_language;
    ReportMap *m_reportMap = nullptr;
    QString m_exportFolder;
    int m_reportSeconds = 0;
    QTimer m_picturesTimer;
    QTimer m_pageTimer;
};

} // namespace vexa
