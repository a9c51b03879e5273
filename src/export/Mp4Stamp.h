// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/Telemetry.h"

#include <QDateTime>
#include <QString>

namespace vexa {

// Puts when and where a clip was recorded into an MP4 written by mp4mux, which stamps the moment
// of muxing and knows no place for MP4: the creation and modification times of the movie, its
// tracks and media, and the place as the user data's ISO 6709 "©xyz" that phones and ffprobe
// read. The movie box goes before the media data on the way (a player starts at once), so the
// muxer need not copy the data for that. `source` is written to `target` once, which appears
// only when complete; on failure, with the system's reason, the source is left as it was.
bool stampMp4(const QString &source, const QString &target, const QDateTime &creationUtc, const GeoPosition &place,
              QString *error = nullptr);
// The same in place: the file is rewritten beside itself and put back only when complete.
bool stampMp4(const QString &path, const QDateTime &creationUtc, const GeoPosition &place, QString *error = nullptr);

// "+37.5164+126.9581/"
QByteArray iso6709(const GeoPosition &place);

} // namespace vexa
