#pragma once

#include <QLoggingCategory>
#include <QString>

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
    QString physicalDrivePath; // block device or card image, for SourceMode::Vexa
};

// Where the system describes its mounts and disks; replaced by a fake tree in tests.
struct SystemLayout
{
    QString mountInfo = QStringLiteral("/proc/self/mountinfo");
    QString sysRoot = QStringLiteral("/sys");
    QString devRoot = QStringLiteral("/dev");
};

// A chosen folder made into a source path: absolute, clean, one trailing '/'.
QString normalisedSourcePath(const QString &chosen);

// Decides the mode of a freshly chosen source. The root of a mounted removable card is probed
// through its whole disk (never the disk that holds "/"); any other folder is searched for a
// card image, and failing that lists its recording files.
SourceChoice chooseSource(const QString &chosen, const SystemLayout &layout = SystemLayout());

// The first card image directly inside the folder, or an empty text.
QString findCardImage(const QString &folder);

// Whole disk (e.g. "sdb", "mmcblk0") behind the block device MAJ:MIN, or an empty text.
QString wholeDiskOf(const QString &majorMinor, const SystemLayout &layout);

// For the card-removal check after a failed open: the source folder is still there and, for a
// card, its device or image too.
bool isSourceStillPresent(const SourceChoice &source);

} // namespace vexa
