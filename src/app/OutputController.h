// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/CaptureFiles.h"
#include "core/AppPaths.h"
#include "core/ProgramSettings.h"
#include "export/ClipExport.h"

#include <QObject>
#include <QTimer>

#include <functional>

namespace vexa {

class NowPlaying;
class PlaybackController;
class ReportMap;
class TripJob;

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
    // The cameras' current pictures as JPEG files in the capture folder, each through the still
    // filter first when there is one (blur boxes hide their part of a still when asked).
    Capture captureStills();
    using StillFilter = std::function<void(int camera, QImage &picture)>;
    void setStillFilter(StillFilter filter) { m_stillFilter = std::move(filter); }

    // Starts a report of the second on the screen: reportPicturesTaken(), then reportWritten().
    void startReport();

    QString captureFolder() const { return m_paths.captureFolder; }
    // Where exports go: the last export folder, else the desktop.
    QString exportFolder() const { return m_exportFolder; }
    void rememberExportFolder(const QString &folder);
    // A recording's track as GPX or CSV; false with the reason.
    bool exportTrack(int index, bool gpx, const QString &target, QString *error);

    // Evidence clips: a range marked on the open recording; its end may lie in the recordings of
    // its trip that follow. Marks at the current second; Esc inside the range clears it.
    void markClipStart();
    void markClipEnd();
    bool clearClipRangeAt(int second);
    bool clearClipRangeHere();
    void clearClipRange();
    // Moves the range's ends on the open recording (dragged on the seek bar or the G strip).
    void moveClipRange(int startSecond, int endSecond);
    // The range in the open recording's seconds; {-1, -1} when it shows none of it.
    std::pair<int, int> shownClipRange() const;
    // The range to export: the marked one, else the whole open recording; index -1 with nothing open.
    ClipRange clipRange() const;
    SpeedUnit speedUnit() const { return m_settings.speedUnit; }
    int recorderClockOffsetMinutes() const { return m_settings.recorderClockOffsetMinutes; }
    // The clip's work, run by the job on a worker thread; the caller owns and starts the job.
    TripJob *makeClipJob(const ClipRequest &request);

signals:
    void reportPicturesTaken();
    void reportWritten(const QString &page);
    void clipRangeChanged();

private:
    void takeReportPictures();
    void writeReport();

    NowPlaying &m_now;
    PlaybackController &m_playback;
    ProgramSettings &m_settings;
    StillFilter m_stillFilter;
    AppPaths &m_paths;
    int m_language;
    ReportMap *m_reportMap = nullptr;
    QString m_exportFolder;
    int m_reportSeconds = 0;
    QTimer m_picturesTimer;
    QTimer m_pageTimer;

    // Evidence clips: the range from the start of recording m_clipIndex, and where the
    // recordings of its trip start on that time line.
    int offsetOfOpenRecordingMs() const;
    int m_clipIndex = -1;
    qint64 m_clipFromMs = -1;
    qint64 m_clipToMs = -1;
    std::vector<int> m_clipTrip;
    std::vector<qint64> m_clipTripStartsMs;
};

// A job's progress for one part of it: `share` thousandths from `from` on.
TripProgress progressShare(const TripProgress &progress, qint64 from, qint64 share);

} // namespace vexa
