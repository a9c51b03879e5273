// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIdentity.h"

#include "vexa/CardVolume.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

namespace vexa {

// For a Vexa card the identity is the serial from its volume superblock, as 16 zero-padded hex
// digits. When the disk cannot be opened or its volume read, the drive's absolute path stands in,
// so the identity then follows the device path rather than the card.
QString cardIdentity(const SourceChoice &source)
{
    if (source.mode == SourceMode::Vexa) {
        int fd = -1;
        // A disk already granted is duplicated, so that closing the descriptor here leaves the
        // granted one open.
        if (source.grantedDisk.isValid())
            fd = ::dup(source.grantedDisk.fd());
        else
            fd = ::open(source.physicalDrivePath.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            card::Volume volume;
            std::string why;
            const bool ok = card::readVolume(fd, &volume, &why, false) == card::VolumeStatus::Ok;
            ::close(fd);
            if (ok)
                return QStringLiteral("vexa:%1").arg(volume.superblock.serial, 16, 16, QLatin1Char('0'));
        }
        return QStringLiteral("vexa-path:") + QFileInfo(source.physicalDrivePath).absoluteFilePath();
    }
    return QStringLiteral("folder:") + QDir(source.sourcePath).absolutePath();
}

} // namespace vexa
