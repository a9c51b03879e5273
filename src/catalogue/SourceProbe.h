// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/DiskService.h"

#include <QLoggingCategory>
#include <QString>

#include <functional>

namespace vexa {

Q_DECLARE_LOGGING_CATEGORY(lcSource)

// How the chosen source is read.
enum class SourceMode : int {
    NoVexa = 0, // removable card without a usable Vexa partition: nothing to list
    Vexa = 1,   // the card's Vexa partition (a block device or a card image file)
    Folder = 2, // recording files on the PC
    None = 3,   // nothing chosen yet
};

struct SourceChoice
{
    QString sourcePath;        // ends with '/'
    SourceMode mode = SourceMode::None;
    QString physicalDrivePath; // block device or card image, for SourceMode::Vexa (and a refused disk)
    // A card this user may not open by name, read through the disk service's descriptor.
    DiskDescriptor grantedDisk{};
    // Set when the disk was refused to this user and the disk service could not help either:
    // the mode is then NoVexa and the window says why.
    DiskRefusal refusal = DiskRefusal::None;
    QString refusalDetail{};
};

// Where the system describes its mounts and disks; replaced by a fake tree in tests.
struct SystemLayout
{
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
    // The disk service's bus when it is not the system bus.
    QString diskServiceBus{};
    // Opens a whole disk read-only, -1 with errno on failure; empty for open(2). Tests stand a
    // permission refusal in here, which root never meets.
    std::function<int(const QByteArray &path)> openDisk{};
};

// A chosen folder made into a source path: absolute, clean, one trailing '/'.
QString normalisedSourcePath(const QString &chosen);

// Decides the mode of a freshly chosen source. The root of a mounted removable card is probed
// through its whole disk (never the disk that holds "/"); when the system refuses this user the
// disk, the disk service is asked to open it read-only. Any other folder is searched for a
// card image, and failing that lists its recording files.
SourceChoice chooseSource(const QString &chosen, const SystemLayout &layout = SystemLayout());

// The first card image directly inside the folder, or an empty text.
QString findCardImage(const QString &folder);

// Whole disk (e.g. "sdb", "mmcblk0") behind the block device MAJ:MIN, or an empty text.
QString wholeDiskOf(const QString &majorMinor, const SystemLayout &layout);

// For the card-removal check after a failed open or read: the source folder is still there and,
// for a card, its device or image too, with its Vexa partition readable.
bool isSourceStillPresent(const SourceChoice &source);

} // namespace vexa
