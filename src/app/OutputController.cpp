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
#include "notes/MemoRules.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vexa {

namespace {

// The temp folder, made when missing; the known one stays when it cannot be made.
QString madeTempFolder(const QString &folder)
{
    const QString made = ensurePrivateFolder(folder);
    return made.isEmpty() ? folder : made;
}

} // namespace

OutputController::OutputController(NowPlaying &now, PlaybackController &playback, ProgramSettings &settings,
                                   AppPaths &paths, int language, QObject *parent)
    : QObject(parent), m_now(now), m_playback(playback), m_settings(settings), m_paths(paths), m_language(language)
{
    m_exportFolder = QFileInfo(m_settings.exportFolder).isDir() ? m_settings.exportFolder : desktopFolder();
    m_picturesTimer.setSingleShot(true);
    m_picturesTimer.setInterval(kPicturesDelayMs);
    m_pageTimer.setSingleShot(true);
    m_pageTimer.setInterval(kPageDelayMs);
    connect(&m_picturesTimer, &QTimer::timeout, this, &OutputController::takeReportPictures);
    connect(&m_pageTimer, &QTimer::timeout, this, &OutputController::writeReport);
}

OutputController::Capture OutputController::captureStills()
{
    Capture result;
    Player *player = m_playback.mainPlayer();
    QDir().mkpath(m_paths.captureFolder);
    QImage front;
    player->currentPicture(0, &front);
    if (front.isNull())
        return result;
    result.hadPicture = true;
    QImage rear;
    if (player->channelCount() > 1)
        player->currentPicture(1, &rear);
    result.saved = capture::save(m_paths.captureFolder, QDateTime::currentDateTime(), front, rear);
    return result;
}

void OutputController::startReport()
{
    m_reportSeconds = m_playback.graphSecond();
    m_paths.tempFolder = madeTempFolder(m_paths.tempFolder);
    QFile::remove(m_paths.tempFolder + QString::fromUtf16(report::kPage));
    if (const GeoPosition *at = m_reportMap ? m_now.positionAt(m_now.second()) : nullptr)
        m_reportMap->prepareForPrint(at->latitude, at->longitude);
    m_picturesTimer.start();
}

void OutputController::takeReportPictures()
{
    m_picturesTimer.stop();
    Player *player = m_playback.mainPlayer();
    if (player->graph()) {
        QImage picture;
        if (player->currentPicture(0, &picture))
            picture.save(m_paths.tempFolder + QString::fromUtf16(report::kFrontPicture), "BMP");
        if (player->channelCount() > 1 && player->currentPicture(1, &picture))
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
    if (m_now.isOpen() && !telemetry.gsensor.empty() && second >= 0 && size_t(second) < telemetry.gsensor.size()) {
        values.gValuesPresent = true;
        values.g = telemetry.gsensor[size_t(second)];
    }
    if (m_now.isOpen() && second >= 0 && size_t(second) < telemetry.positions.size()) {
        const GeoPosition &at = telemetry.positions[size_t(second)];
        values.positionValid = at.latitude != 0 && at.longitude != 0;
        values.latitude = at.latitude;
        values.longitude = at.longitude;
        values.speed = m_now.speedAt(second);
        values.speedUnit = m_settings.speedUnit;
    }
    values.memo = memo::storedForm(m_now.memo());
    const QString page = m_paths.tempFolder + QString::fromUtf16(report::kPage);
    report::writePage(page, values);
    emit reportWritten(page);
}

void OutputController::rememberExportFolder(const QString &folder)
{
    if (folder.isEmpty() || folder == m_exportFolder)
        return;
    m_exportFolder = folder;
    ProgramSettings::writeExportFolder(m_paths.settingsFile, folder);
}

bool OutputController::exportTrack(int index, bool gpx, const QString &target, QString *error)
{
    const RecordingRecord &record = m_now.catalogue().record(index);
    return exportRecordingTrack(record, m_now.sourcePath(), m_now.deviceHandle(),
                                gpx ? TrackFormat::Gpx : TrackFormat::Csv, target, m_settings.speedUnit, error);
}

} // namespace vexa
