// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CopyRecording.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vexa {

QString desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Falls back to the home folder when the desktop location is empty or is not an existing
    // folder.
    if (!desktop.isEmpty() && QFileInfo(desktop).isDir())
        return desktop;
    return QDir::homePath();
}

} // namespace vexa
