// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vexa {

// Puts a save file in place only when every byte reached the disk; otherwise gives it up and
// says the system's reason. QSaveFile::commit() misses a flush that wrote only part of its
// buffer (a full disk) and would put the cut file in place of the old one; a second flush of
// what is left meets the error itself, which then names the reason ("No space left on device").
// Writes all of `data`; a write cut short without an error (the disk filled up on the way) is
// tried once more for the rest, which then fails with the system's reason. A buffered write
// fails without a reason ("Unknown error") when the flush of the buffer before it wrote only a
// part: a second flush of what is left then meets the error itself.
inline bool writeWhole(QFileDevice &file, const char *data, qint64 size)
{
    const qint64 written = file.write(data, size);
    if (written == size)
        return true;
    if (written >= 0 && file.error() == QFileDevice::NoError &&
        file.write(data + written, size - written) == size - written)
        return true;
    file.flush();
    return false;
}

inline bool commitWhole(QSaveFile &file, QString *error = nullptr)
{
    const bool written = file.isOpen() && file.error() == QFileDevice::NoError && (file.flush() || file.flush());
    if (written && file.commit())
        return true;
    if (error)
        *error = file.errorString();
    file.cancelWriting();
    return false;
}

// The whole of `bytes` as the file at `path`, through a temporary name: the old file stays as it
// was unless every byte reached the disk. False with the system's reason.
inline bool writeFileCompletely(const QString &path, const QByteArray &bytes, QString *error = nullptr)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !writeWhole(file, bytes.constData(), bytes.size())) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    return commitWhole(file, error);
}

// Puts a file that another writer made (GStreamer's file sink, say) in place under `target`:
// its bytes reach the disk first, then it takes the name; false with the system's reason.
inline bool putInPlace(const QString &written, const QString &target, QString *error = nullptr)
{
    const auto failedWith = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile file(written);
    if (!file.open(QIODevice::ReadWrite))
        return failedWith(file.errorString());
    if (::fsync(file.handle()) != 0)
        return failedWith(QString::fromLocal8Bit(std::strerror(errno)));
    file.close();
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
        return failedWith(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

} // namespace vexa
