// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A folder of another recorder's footage, as that family lays it out: consecutive recordings,
// each camera a short encoded file, sidecars along a route, the car maker's event.json.

#include "footage/FootageEncoder.h"
#include "footage/FootageLayout.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace vexa::footage {

struct FootageOptions
{
    Layout layout;
    int recordings = 1;
    std::vector<CameraRole> cameras; // empty: the family's usual ones
    EncodeOptions encode;
    QDateTime start = QDateTime(QDate(2023, 5, 1), QTime(12, 0, 0), Qt::UTC); // the recorder's clock
    QString route = QStringLiteral("city");
    double routeOffset = 10; // the car is moving there, with a fix
    double brakeAt = -1;             // seconds into the footage; negative for none
    std::optional<QStringList> sidecars; // gps, 3gf, nmea, gpx; unset: the family's usual ones
    int offsetMs = 0;                // every camera after the first starts this much later
    // Encode the first recording only and hard-link (or copy) its files for the others: a large
    // folder for the listing's benchmark, which reads only names.
    bool link = false;
};

QStringList sidecarKinds();

// Fills in the family's defaults and checks everything; false with why.
bool checkFootageOptions(FootageOptions &options, QString *error);

// Told each recording written, counting from 1.
using FootageProgress = std::function<void(int written)>;

// Writes the folder's recordings under dir (created when missing).
bool writeFootage(const QString &dir, FootageOptions options, QString *error, const FootageProgress &progress = {});

} // namespace vexa::footage
