// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/CaptureFiles.h"

#include <QDir>

namespace vexa::capture {

QString fileName(const QString &folder, const QDateTime &localTime, Camera camera)
{
    const QDate d = localTime.date();
    const QTime t = localTime.time();
    return folder + QString::asprintf("%04d%02d%02d_%02d%02d%02d_%s.jpg", d.year(), d.month(), d.day(), t.hour(),
                                      t.minute(), t.second(), camera == Camera::Front ? "front" : "rear");
}

Result save(const QString &folder, const QDateTime &localTime, const QImage &front, const QImage &rear)
{
    QDir().mkpath(folder);
    Result result;
    auto write = [&](const QImage &picture, Camera camera) {
        const QString path = fileName(folder, localTime, camera);
        if (picture.save(path, "JPG"))
            result.written << path;
        else
            result.failed << path;
    };
    write(front, Camera::Front);
    if (!rear.isNull())
        write(rear, Camera::Rear);
    return result;
}

} // namespace vexa::capture
