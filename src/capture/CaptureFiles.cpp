// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/CaptureFiles.h"

#include "core/WholeFile.h"

#include <QDir>
#include <QImageWriter>
#include <QSaveFile>

namespace vexa::capture {

// Each field is zero-padded to its width, so a still taken at 7:08:09 ends in "_070809_front.jpg".
// Any camera other than Front gets "_rear". The folder is joined as given, with no separator
// added. Both pictures of one capture share the same time and differ only in the suffix.
QString fileName(const QString &folder, const QDateTime &localTime, Camera camera)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return folder + QString::asprintf("%04d%02d%02d_%02d%02d%02d_%s.jpg", d.year(), d.month(), d.day(), t.hour(),
                                      t.minute(), t.second(), camera == Camera::Front ? "front" : "rear");
}

// The folder is created first, but its result is not checked: a folder that cannot be made shows
// up later as a failed open, and that picture lands in failed.
Result save(const QString &folder, const QDateTime &localTime, const QImage &front, const QImage &rear)
{
    QDir().mkpath(folder);
    Result result;
    auto write = [&](const QImage &picture, Camera camera) {
        const QString path = fileName(folder, localTime, camera);
        // The picture takes its name only when whole: a full disk leaves no cut JPEG behind.
        QSaveFile file(path);
        QImageWriter writer(&file, "JPG");
        // The steps stop at the first that fails: open, encode through the writer into the save
        // file, then commitWhole. Only a path that passes all three is listed in written.
        if (file.open(QIODevice::WriteOnly) && writer.write(picture) && commitWhole(file, &result.error)) {
            result.written << path;
            return;
        }
        // An error already set, by commitWhole or by an earlier picture, is kept. Otherwise the
        // file's own error wins over the writer's, since a failed open or write is the closer
        // cause.
        if (result.error.isEmpty())
            result.error = file.error() != QFileDevice::NoError ? file.errorString() : writer.errorString();
        // Dropping the save file's temporary copy here leaves no partial file under the path. An
        // older file of that name stays untouched.
        file.cancelWriting();
        result.failed << path;
    };
    // The front picture is always attempted, so it comes first in written or failed. The rear one
    // follows only when it is not null.
    write(front, Camera::Front);
    if (!rear.isNull())
        write(rear, Camera::Rear);
    return result;
}

} // namespace vexa::capture
