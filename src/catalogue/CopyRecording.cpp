// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CopyRecording.h"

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
    return QDir(folder).filePath(record.baseName + QStringLiteral(".avi"));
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
