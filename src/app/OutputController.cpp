// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/OutputController.h"

#include "app/NowPlaying.h"
#include "app/PlaybackController.h"
#include "capture/ReportMap.h"
#include "capture/ReportPage.h"
#include "capture/WindowPicture.h"
#include "catalogue/CopyRecording.h"
#include "core/TempFiles.h"
#include "export/RecordingExport.h"
#include "export/TripJob.h"
#include "export/tracking/StoredBlur.h"
#include "notes/MemoRules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace vexa {

namespace {

// The temp folder, made when missing; the known one stays when it cannot be made.
QString madeTempFolder(const QString &folder)
{
    // An empty result from ensurePrivateFolder is taken as failure, and the folder already known
    // is returned, so file names built on m_paths.tempFolder still have a folder in front of them.
    const QString made = ensurePrivateFolder(folder);
    return made.isEmpty() ? folder : made;
}

// Of a clip's progress (thousandths), what following its blur boxes takes.
constexpr qint64 kBlurShare = 300;

} // namespace

OutputController::OutputController(NowPlaying &now, PlaybackController &playback, ProgramSettings &settings,
                                   AppPaths &paths, int language, QObject *parent)
    : QObject(parent), m_now(now), m_playback(playback), m_settings(settings), m_paths(paths), m_language(language)
{
    // The saved export folder is used only while it still names an existing directory; otherwise
    // exports start from the desktop until rememberExportFolder replaces it.
    m_exportFolder = QFileInfo(m_settings.exportFolder).isDir() ? m_settings.exportFolder : desktopFolder();
    // The report is a chain: startReport arms this timer, its timeout takes the pictures and arms
    // the page timer, and that timeout writes the page. So the pictures come 1000 ms after the
    // command and the page 100 ms after that; single shot keeps each step from repeating.
    m_picturesTimer.setSingleShot(true);
    m_picturesTimer.setInterval(kPicturesDelayMs);
    m_pageTimer.setSingleShot(true);
    m_pageTimer.setInterval(kPageDelayMs);
    connect(&m_picturesTimer, &QTimer::timeout, this, &OutputController::takeReportPictures);
    connect(&m_pageTimer, &QTimer::timeout, this, &OutputController::writeReport);
    // Evidence clips
    connect(&m_now, &NowPlaying::sourceChanged, this, &OutputController::clearClipRange);
}

OutputController::Capture OutputController::captureStills()
{
    Capture result;
    Player *player = m_playback.mainPlayer();
    QDir().mkpath(m_paths.captureFolder);
    // The cameras on screen: the main view's and the second window's.
    QImage front;
    // chosenCamera is 1-based while currentPicture takes a 0-based channel, hence the minus one.
    // Without a front picture the result keeps hadPicture false and nothing is saved.
    player->currentPicture(m_playback.chosenCamera(1) - 1, &front);
    if (front.isNull())
        return result;
    result.hadPicture = true;
    QImage rear;
    // The rear picture is only asked for with more than one channel; otherwise it stays null and
    // capture::save gets a null rear.
    if (player->channelCount() > 1)
        player->currentPicture(m_playback.chosenCamera(2) - 1, &rear);
    // The filter sees each picture with its 0-based channel before saving; a null rear is not
    // passed to it.
    if (m_stillFilter) {
        m_stillFilter(m_playback.chosenCamera(1) - 1, front);
        if (!rear.isNull())
            m_stillFilter(m_playback.chosenCamera(2) - 1, rear);
    }
    // Both pictures are saved under the one time taken here.
    result.saved = capture::save(m_paths.captureFolder, QDateTime::currentDateTime(), front, rear);
    return result;
}

void OutputController::startReport()
{
    // The report's second is fixed at the command, not when the page is written about 1100 ms
    // later while playback may go on.
    m_reportSeconds = m_playback.graphSecond();
    m_paths.tempFolder = madeTempFolder(m_paths.tempFolder);
    // A page left from an earlier report is removed before the new one is made.
    QFile::remove(m_paths.tempFolder + QString::fromUtf16(report::kPage));
    // The map is prepared only when one is set and NowPlaying has a position for the current
    // second; a null position skips it.
    if (const GeoPosition *at = m_reportMap ? m_now.positionAt(m_now.second()) : nullptr)
        m_reportMap->prepareForPrint(at->latitude, at->longitude);
    m_picturesTimer.start();
}

void OutputController::takeReportPictures()
{
    m_picturesTimer.stop();
    Player *player = m_playback.mainPlayer();
    // Without a graph no pictures are saved, but the chain goes on: reportPicturesTaken and the
    // page still follow.
    if (player->graph()) {
        QImage picture;
        // The same QImage is reused for the rear picture; each is saved as BMP under its fixed
        // report name in the temp folder.
        if (player->currentPicture(m_playback.chosenCamera(1) - 1, &picture))
            picture.save(m_paths.tempFolder + QString::fromUtf16(report::kFrontPicture), "BMP");
        if (player->channelCount() > 1 && player->currentPicture(m_playback.chosenCamera(2) - 1, &picture))
            picture.save(m_paths.tempFolder + QString::fromUtf16(report::kRearPicture), "BMP");
    }
    emit reportPicturesTaken();
    m_pageTimer.start();
}

void OutputController::writeReport()
{
    m_pageTimer.stop();
    const QString folder = m_paths.tempFolder;
    if (m_reportMap) {
        // The map prepared in startReport is written out as a picture here and hidden again after.
        writeWindowPicture(folder + QString::fromUtf16(report::kMapPicture), m_reportMap->picture());
        m_reportMap->hideMap();
    }
    m_paths.tempFolder = madeTempFolder(folder);
    extractReportFiles(m_paths.tempFolder);

    ReportValues values;
    values.language = m_language;
    const RecordingRecord *record = m_now.openRecord();
    values.recordingName = record ? record->fileName() : QString();
    values.reportSeconds = m_reportSeconds;
    values.cameras = m_playback.cameraCount();
    const int second = m_now.second();
    const TelemetryData &telemetry = m_now.telemetry();
    // G values need an open recording and a second that indexes gsensor; with 30 samples (seconds
    // 0 to 29), second 30 leaves gValuesPresent false.
    if (m_now.isOpen() && !telemetry.gsensor.empty() && second >= 0 && size_t(second) < telemetry.gsensor.size()) {
        values.gValuesPresent = true;
        values.g = telemetry.gsensor[size_t(second)];
    }
    if (m_now.isOpen() && second >= 0 && size_t(second) < telemetry.positions.size()) {
        const GeoPosition &at = telemetry.positions[size_t(second)];
        // A latitude or longitude of exactly 0 marks the position as not valid, though the values
        // are still copied.
        values.positionValid = at.latitude != 0 && at.longitude != 0;
        values.latitude = at.latitude;
        values.longitude = at.longitude;
        values.speed = m_now.speedAt(second);
        values.speedUnit = m_settings.speedUnit;
    }
    values.memo = memo::storedForm(m_now.memo());
    const QString page = m_paths.tempFolder + QString::fromUtf16(report::kPage);
    report::writePage(page, values);
    // Listeners get the page's full path.
    emit reportWritten(page);
}

void OutputController::rememberExportFolder(const QString &folder)
{
    // Empty and unchanged folders are ignored, so the settings file is only written on a real
    // change; m_settings itself is left as it is.
    if (folder.isEmpty() || folder == m_exportFolder)
        return;
    m_exportFolder = folder;
    ProgramSettings::writeExportFolder(m_paths.settingsFile, folder);
}

bool OutputController::exportTrack(int index, bool gpx, const QString &target, QString *error)
{
    // Any format other than GPX is CSV; the speed unit comes from the settings and the reason for
    // a failure goes to error.
    return exportRecordingTrack(m_now.recordingAt(index), gpx ? TrackFormat::Gpx : TrackFormat::Csv, target,
                                m_settings.speedUnit, error);
}

// Evidence clips

int OutputController::offsetOfOpenRecordingMs() const
{
    // The open recording's start on the range's time line. With trip [5, 6, 7] and durations 60000
    // and 45000 ms, m_clipTripStartsMs is [0, 60000, 105000], so recording 7 gives 105000; -1 when
    // it is not in the trip or nothing is open.
    const auto it = std::find(m_clipTrip.begin(), m_clipTrip.end(), m_now.recording());
    if (it == m_clipTrip.end() || !m_now.isOpen())
        return -1;
    return int(m_clipTripStartsMs[size_t(it - m_clipTrip.begin())]);
}

void OutputController::markClipStart()
{
    if (!m_now.isOpen())
        return;
    const qint64 second = m_now.second();
    // A start on another recording begins a new range there.
    if (m_clipIndex != m_now.recording()) {
        m_clipIndex = m_now.recording();
        m_clipTrip.clear();
        m_clipTripStartsMs.clear();
        const Catalogue &catalogue = m_now.catalogue();
        const std::vector<int> trip = catalogueTrip(catalogue, m_clipIndex, m_now.access());
        qint64 start = 0;
        // Only the trip's recordings from the marked one on are kept; a recording not found in the
        // trip leaves the list empty, so offsetOfOpenRecordingMs gives -1.
        for (auto it = std::find(trip.begin(), trip.end(), m_clipIndex); it != trip.end(); ++it) {
            m_clipTrip.push_back(*it);
            m_clipTripStartsMs.push_back(start);
            const qint64 ms = m_now.recordingAt(*it).durationMs();
            // A recording without a known duration is still listed, but those after it cannot be
            // placed on the time line, so the list ends with it.
            if (ms <= 0)
                break;
            start += ms;
        }
        m_clipToMs = -1;
    }
    // The start always lies in m_clipIndex, which begins the time line at 0, so the second in
    // milliseconds is its place.
    m_clipFromMs = second * 1000;
    // An end at or before the new start is dropped: an end at 40000 with a start at second 50
    // (50000) is cleared.
    if (m_clipToMs >= 0 && m_clipToMs <= m_clipFromMs)
        m_clipToMs = -1;
    emit clipRangeChanged();
}

void OutputController::markClipEnd()
{
    if (!m_now.isOpen())
        return;
    if (offsetOfOpenRecordingMs() < 0) {
        // No start on this drive: the range starts with the recording.
        const int second = m_now.second();
        // Setting m_clipIndex to -1 makes markClipStart build the trip from this recording; its
        // start is then moved back to 0.
        m_clipIndex = -1;
        markClipStart();
        m_clipFromMs = 0;
        m_clipToMs = qint64(second) * 1000;
        // An end at second 0 would make an empty range, so the range is left without an end.
        if (m_clipToMs <= 0)
            m_clipToMs = -1;
        emit clipRangeChanged();
        return;
    }
    // With a start at 50 s in a 60 s recording A, an end at 10 s of the next recording B gives
    // 60000 + 10000 = 70000.
    const qint64 end = offsetOfOpenRecordingMs() + qint64(m_now.second()) * 1000;
    // An end at or before the start is ignored and the range stays as it was.
    if (end <= m_clipFromMs)
        return;
    m_clipToMs = end;
    emit clipRangeChanged();
}

std::pair<int, int> OutputController::shownClipRange() const
{
    const int offset = offsetOfOpenRecordingMs();
    if (offset < 0 || m_clipFromMs < 0)
        return {-1, -1};
    const qint64 length = qint64(m_now.length()) * 1000;
    // Without an end the range shows as the single point of its start.
    const qint64 to = m_clipToMs >= 0 ? m_clipToMs : m_clipFromMs;
    if (to < offset || m_clipFromMs > offset + length)
        return {-1, -1};
    // The range is clipped to this recording and put in its seconds: from 50000 and to 70000 on B
    // (offset 60000, 45 s long) give {0, 10}.
    return {int(std::max<qint64>(0, m_clipFromMs - offset) / 1000), int(std::min(length, to - offset) / 1000)};
}

bool OutputController::clearClipRangeAt(int second)
{
    const auto [start, end] = shownClipRange();
    // The second must lie inside the shown range, both ends included.
    if (start < 0 || second < start || second > end)
        return false;
    clearClipRange();
    return true;
}

bool OutputController::clearClipRangeHere()
{
    return clearClipRangeAt(m_now.second());
}

void OutputController::clearClipRange()
{
    // With no range there is nothing to clear and no signal is sent.
    if (m_clipIndex < 0)
        return;
    m_clipIndex = -1;
    m_clipFromMs = m_clipToMs = -1;
    m_clipTrip.clear();
    m_clipTripStartsMs.clear();
    emit clipRangeChanged();
}

void OutputController::moveClipRange(int startSecond, int endSecond)
{
    const int offset = offsetOfOpenRecordingMs();
    // Empty and reversed spans are rejected.
    if (offset < 0 || startSecond < 0 || endSecond <= startSecond)
        return;
    // Only the ends on this recording move; an end in another recording stays where it is.
    const auto [shownStart, shownEnd] = shownClipRange();
    // The start moves only when it lies in this recording, that is at or after its start on the
    // time line.
    if (m_clipFromMs >= offset)
        m_clipFromMs = offset + qint64(startSecond) * 1000;
    // The end moves only when one is set and it does not lie past this recording's end.
    if (m_clipToMs >= 0 && m_clipToMs <= offset + qint64(m_now.length()) * 1000)
        m_clipToMs = offset + qint64(endSecond) * 1000;
    Q_UNUSED(shownStart);
    Q_UNUSED(shownEnd);
    emit clipRangeChanged();
}

ClipRange OutputController::clipRange() const
{
    ClipRange range;
    // A marked range needs a start and an end after it.
    if (m_clipIndex >= 0 && m_clipFromMs >= 0 && m_clipToMs > m_clipFromMs) {
        range.index = m_clipIndex;
        range.fromMs = m_clipFromMs;
        range.toMs = m_clipToMs;
    } else if (m_now.isOpen()) {
        range.index = m_now.recording();
        // Otherwise the whole open recording, keeping a start marked on it: a start at 50 s with
        // no end gives 50000 to the length in milliseconds.
        range.fromMs = m_clipIndex == range.index && m_clipFromMs >= 0 ? m_clipFromMs : 0;
        range.toMs = qint64(m_now.length()) * 1000;
        // A start at or past the end falls back to 0.
        if (range.toMs <= range.fromMs)
            range.fromMs = 0;
    }
    return range;
}

TripProgress progressShare(const TripProgress &progress, qint64 from, qint64 share)
{
    // A part's done of total becomes thousandths of the whole: from 300, share 700, 50 of 100 done
    // give 300 + 700 * 50 / 100 = 650. Multiplying before dividing keeps the precision; nothing is
    // sent without a callback or with a total of 0.
    return [progress, from, share](qint64 done, qint64 total) {
        if (progress && total > 0)
            progress(from + share * done / total, 1000);
    };
}

TripJob *OutputController::makeClipJob(const ClipRequest &request)
{
    // The job reads the catalogue from its worker: a copy, so that a reload meanwhile cannot
    // pull it away, and a share of the card, which stays open for it.
    return new TripJob([catalogue = m_now.catalogue(), clip = request,
                        access = m_now.access()](const TripProgress &progress, const std::atomic_bool *cancel) {
        // The kept blur boxes (and faces, when asked) followed over the range first: a clip
        // never goes out with a box missing.
        ClipRequest blurred = clip;
        TripResult result;
        // Following the blur boxes takes the first 300 thousandths of the progress.
        if (!prepareClipBlur(blurred, catalogue, access, clip.findFaces,
                             progressShare(progress, 0, kBlurShare), cancel, &result.error)) {
            // A failure counts as cancelled only when the cancel flag is set; otherwise the source
            // failed, with the reason left in result.error.
            result.status = cancel && cancel->load() ? TripStatus::Cancelled : TripStatus::SourceFailed;
            return result;
        }
        // The export, with the blurred request, takes the other 700 thousandths.
        return exportClip(catalogue, blurred, access, progressShare(progress, kBlurShare, 1000 - kBlurShare),
                          cancel);
    });
}

} // namespace vexa
