// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/SourceProbe.h"

#include "catalogue/RecordingEntry.h"
#include "vexa/zu_vexa.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vexa {

Q_LOGGING_CATEGORY(lcSource, "vexa.source")

namespace {

// One line of mountinfo: the device's MAJ:MIN and where it is mounted.
struct Mount
{
    QString majorMinor;
    QString mountPoint;
};

// mountinfo escapes blanks and a few other bytes as \ooo.
QString unescapeMountField(const QByteArray &field)
{
    QByteArray out;
    for (qsizetype i = 0; i < field.size(); ++i) {
        // "\040" becomes a blank. A backslash without three octal digits after it is copied as it
        // stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            bool ok = false;
            const int value = field.mid(i + 1, 3).toInt(&ok, 8);
            if (ok) {
                out += char(value);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return QFile::decodeName(out);
}

QList<Mount> readMounts(const QString &mountInfo)
{
    QList<Mount> mounts;
    QFile f(mountInfo);
    if (!f.open(QIODevice::ReadOnly))
        return mounts;
    while (!f.atEnd()) {
        // Field 2 is MAJ:MIN and field 4 is the mount point. Shorter lines are skipped, and a file
        // that cannot be opened gives no mounts at all, so no folder counts as a mount point.
        const QList<QByteArray> fields = f.readLine().trimmed().split(' ');
        if (fields.size() < 5)
            continue;
        mounts.append({QString::fromLatin1(fields[2]), unescapeMountField(fields[4])});
    }
    return mounts;
}

// The mount whose mount point is the folder itself; the last one wins, as later mounts hide earlier.
const Mount *mountAt(const QList<Mount> &mounts, const QString &folder)
{
    // cleanPath drops the trailing '/', so "/media/card/" matches the mount point "/media/card".
    const QString clean = QDir::cleanPath(folder);
    const Mount *found = nullptr;
    for (const Mount &m : mounts) {
        if (QDir::cleanPath(m.mountPoint) == clean)
            found = &m;
    }
    return found;
}

QByteArray readSysFile(const QString &path)
{
    QFile f(path);
    // Trimmed so that sysfs's "1\n" compares equal to "1".
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray();
}

bool isRemovableDisk(const QString &disk, const SystemLayout &layout)
{
    // An mmcblk disk counts as removable without reading sysfs.
    return disk.startsWith(u"mmcblk"_qs) || readSysFile(layout.sysRoot + u"/block/"_qs + disk + u"/removable"_qs) == "1";
}

bool hasFileSystemFigures(const QString &folder)
{
    struct statvfs st{};
    // A folder counts only when statvfs succeeds and reports a nonzero block size.
    return ::statvfs(QFile::encodeName(folder).constData(), &st) == 0 && st.f_bsize != 0;
}

SourceMode probeDisk(const QString &disk, const QString &rootDisk, const SystemLayout &layout, SourceChoice *choice)
{
    if (disk == rootDisk) {
        qCInfo(lcSource) << "not probing" << disk << ": it holds the system's root";
        return SourceMode::NoVexa;
    }
    const QString path = layout.devRoot + u'/' + disk;
    // The path is set before the open, so a refused disk still carries it. chooseSource keeps it
    // only when a refusal is set.
    choice->physicalDrivePath = path;
    const QByteArray native = QFile::encodeName(path);
    const int fd = layout.openDisk ? layout.openDisk(native) : ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        qCInfo(lcSource) << "no access to" << path << ":" << qt_error_string(error);
        // Only permission errors are passed on to the disk service. Any other error, such as
        // ENOENT, ends as NoVexa.
        if (error != EACCES && error != EPERM)
            return SourceMode::NoVexa;
        // A desktop user may read the card only through the disk service, after its prompt.
        const DiskGrant grant = requestReadOnlyDisk(path, layout.diskServiceBus);
        if (!grant.descriptor.isValid()) {
            choice->refusal = grant.refusal;
            choice->refusalDetail = grant.detail;
            return SourceMode::NoVexa;
        }
        if (Zu_Vexa_Check_Vexa_partition_fd(grant.descriptor.fd()) == 0) {
            qCInfo(lcSource) << path << "holds no Vexa partition";
            return SourceMode::NoVexa;
        }
        choice->grantedDisk = grant.descriptor;
        return SourceMode::Vexa;
    }
    ::close(fd);
    if (Zu_Vexa_Check_Vexa_partition(native.constData()) == 0) {
        qCInfo(lcSource) << path << "holds no Vexa partition";
        return SourceMode::NoVexa;
    }
    return SourceMode::Vexa;
}

} // namespace

QString normalisedSourcePath(const QString &chosen)
{
    // A relative choice is made absolute against the working folder and given exactly one trailing
    // '/'.
    QString path = QDir::cleanPath(QFileInfo(chosen).absoluteFilePath());
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString wholeDiskOf(const QString &majorMinor, const SystemLayout &layout)
{
    // In sysfs, dev/block/8:17 resolves to something like .../block/sdb/sdb1. That folder has a
    // "partition" file, so its parent, sdb, is returned.
    const QFileInfo link(layout.sysRoot + u"/dev/block/"_qs + majorMinor);
    if (!link.exists())
        return QString();
    QString device = link.canonicalFilePath();
    // A partition's folder sits inside its disk's folder and has a "partition" file.
    if (QFile::exists(device + u"/partition"_qs))
        device = QFileInfo(device).absolutePath();
    return QFileInfo(device).fileName();
}

QString findCardImage(const QString &folder)
{
    // Files under 64 KiB, recording names and .avi files are skipped. At most 256 remaining files,
    // in name order, are checked, and the first that holds a Vexa partition wins.
    constexpr qint64 kMinimumImage = 64 * 1024;
    constexpr int kMaxCandidates = 256;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    int candidates = 0;
    for (const QFileInfo &fi : files) {
        if (fi.size() < kMinimumImage || parseRecordingName(fi.fileName()) ||
            fi.suffix().compare(u"avi"_qs, Qt::CaseInsensitive) == 0)
            continue;
        if (++candidates > kMaxCandidates)
            break;
        if (Zu_Vexa_Check_Vexa_partition(QFile::encodeName(fi.absoluteFilePath()).constData()) != 0)
            return fi.absoluteFilePath();
    }
    return QString();
}

SourceChoice chooseSource(const QString &chosen, const SystemLayout &layout)
{
    SourceChoice choice;
    choice.sourcePath = normalisedSourcePath(chosen);

    const QList<Mount> mounts = readMounts(layout.mountInfo);
    // The card probe applies only when the chosen folder is itself a mount point of a removable
    // whole disk.
    if (const Mount *mount = mountAt(mounts, choice.sourcePath)) {
        const QString disk = wholeDiskOf(mount->majorMinor, layout);
        if (!disk.isEmpty() && isRemovableDisk(disk, layout)) {
            choice.mode = SourceMode::NoVexa;
            // When statvfs fails, the disk is not probed and the mode stays NoVexa.
            if (hasFileSystemFigures(choice.sourcePath)) {
                const Mount *root = mountAt(mounts, u"/"_qs);
                const QString rootDisk = root ? wholeDiskOf(root->majorMinor, layout) : QString();
                choice.mode = probeDisk(disk, rootDisk, layout, &choice);
            }
            // A refused disk keeps its path so the window can name it. Any other failure clears
            // the path, and a descriptor is dropped unless the mode is Vexa.
            if (choice.mode != SourceMode::Vexa) {
                if (choice.refusal == DiskRefusal::None)
                    choice.physicalDrivePath.clear();
                choice.grantedDisk = DiskDescriptor();
            }
            return choice;
        }
    }

    // A folder that is not a removable card's mount root becomes Vexa only through a card image.
    // Otherwise it lists its recording files.
    const QString image = findCardImage(choice.sourcePath);
    if (!image.isEmpty()) {
        choice.mode = SourceMode::Vexa;
        choice.physicalDrivePath = image;
    } else {
        choice.mode = SourceMode::Folder;
    }
    return choice;
}

bool isSourceStillPresent(const SourceChoice &source)
{
    // A vanished folder means false for every mode.
    if (!QFileInfo(source.sourcePath).isDir())
        return false;
    if (source.mode != SourceMode::Vexa)
        return true;
    // A card pulled out may leave its device name behind for a moment, and an image may be cut
    // short: the card is there when its Vexa partition can still be read.
    if (source.grantedDisk.isValid())
        return Zu_Vexa_Check_Vexa_partition_fd(source.grantedDisk.fd()) == 1;
    return QFileInfo::exists(source.physicalDrivePath) &&
           Zu_Vexa_Check_Vexa_partition(QFile::encodeName(source.physicalDrivePath).constData()) == 1;
}

} // namespace vexa
