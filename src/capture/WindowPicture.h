// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace vexa {

// The map picture of the report as the report's other readers expect it: a Windows bitmap of
// 24 bits per pixel, bottom row first, with a 14-byte file header and a 40-byte information
// header whose image-size field is left 0.
QByteArray windowPictureBmp(const QImage &picture);

// Writes the bitmap, replacing an existing file; false when the file cannot be written whole.
bool writeWindowPicture(const QString &path, const QImage &picture);

} // namespace vexa
