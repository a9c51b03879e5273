// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace testsupport {

// A file system of a few megabytes of its own (tmpfs, mounted in the test: root or a user
// namespace may mount it; elsewhere mounted() says no and the test skips), to be filled up.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
        m_mounted = m_dir.isValid() &&
                    ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                            options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    qint64 freeBytes() const
    {
        struct statvfs s = {};
        return ::statvfs(QFile::encodeName(m_dir.path()).constData(), &s) == 0 ? qint64(s.f_bavail) * s.f_frsize : -1;
    }

    // Takes up the room left but `keep` bytes with a file named ".filler".
    bool fill(qint64 keep = 0)
    {
        QFile filler(filePath(u".filler"_qs));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append))
            return false;
        const QByteArray block(4096, 'f');
        while (freeBytes() > keep) {
            const qint64 want = std::min<qint64>(block.size(), freeBytes() - keep);
            if (filler.write(block.constData(), want) != want || !filler.flush())
                break;
        }
        return freeBytes() <= keep;
    }

    // The names in the disk's root, the filler left out.
    QStringList names() const
    {
        QStringList list = QDir(path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
        list.removeAll(u".filler"_qs);
        return list;
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace testsupport
