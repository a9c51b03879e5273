// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

namespace vexa {

// Camera stills saved by the capture command: JPEG files named by the PC's local time in the
// capture folder.
namespace capture {

enum class Camera { Front = 1, Rear = 2 };

// folder + "yyyyMMdd_hhmmss_front.jpg" (or "_rear.jpg"); the folder ends with '/'.
QString fileName(const QString &folder, const QDateTime &localTime, Camera camera);

struct Result
{
    QStringList written; // the files saved, front first
    QStringList failed;  // the files that could not be written
    QString error;       // why the last of them could not be: the system's reason
};

// Creates the folder when missing and saves the pictures (a null rear picture is not saved).
// A picture that cannot be written is passed over, nothing of it left under its name; the
// others are still saved.
Result save(const QString &folder, const QDateTime &localTime, const QImage &front, const QImage &rear);

} // namespace capture
} // namespace vexa
