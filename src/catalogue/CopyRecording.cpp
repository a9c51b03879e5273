// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CopyRecording.h"

#include "catalogue/Footage.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vexa {

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

QString suggestedCopyPath(const RecordingRecord &record, const QString &folder)
{
    if (record.footage && !record.footage->cameras.empty())
        return QDir(folder).filePath(QFileInfo(record.footage->cameras.front().path).fileName());
    return QDir(folder).filePath(record.baseName + QStringLiteral(".avi"));
}

std::vector<CopyFile> footageCopyFiles(const RecordingRecord &record, const QString &sourcePath,
                                       const QString &cameraOneTarget)
{
    std::vector<CopyFile> files;
    if (!record.footage || record.footage->cameras.empty())
        return files;
    const QDir targetFolder = QFileInfo(cameraOneTarget).dir();
    const auto beside = [&](const QString &relative) {
        // Only the file's own name is kept: a name from the folder never leads the copy elsewhere.
        files.push_back({QDir(sourcePath).filePath(relative), targetFolder.filePath(QFileInfo(relative).fileName())});
    };
    files.push_back({footageFilePath(sourcePath, record.footage->cameras.front()), cameraOneTarget});
    for (size_t i = 1; i < record.footage->cameras.size(); ++i)
        beside(record.footage->cameras[i].path);
    for (const QString &sidecar : record.footage->sidecars)
        beside(sidecar);
    return files;
}

std::unique_ptr<CopySource> recordingSource(const RecordingRecord &record, const QString &sourcePath,
                                            const CardHandle &device)
{
    if (recordingPlace(record) == RecordingPlace::PcFolder)
        return makeFileSource(pcFilePath(record, sourcePath));
    if (!device)
        return nullptr;
    return makeCardSource(device, record.fileId);
}

} // namespace vexa
