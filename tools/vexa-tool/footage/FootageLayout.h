// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Where each family's recorders put a recording's files, and what they call them.

#include "catalogue/Footage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

namespace vexa::footage {

struct Layout
{
    QString family;
    QString kind = QStringLiteral("normal");
    QString container = QStringLiteral("mp4"); // mp4, mov or ts (the other family)
    bool counter = false;                      // chipset: each channel numbers its own files
    QDateTime eventTime;                       // car maker: names the event folder of saved and sentry clips
};

QStringList familyNames();
QStringList kindsOf(const QString &family);
std::vector<CameraRole> defaultCameras(const QString &family);
QStringList defaultSidecars(const QString &family);

// Checks a family's kind, cameras and container; false with why.
bool checkLayout(const Layout &layout, const std::vector<CameraRole> &cameras, QString *error);

// The relative path of a camera's file. `start` is the camera's own start on the recorder's
// clock; `recording` counts from 0; `channel` is the camera's place in the recording.
QString cameraPath(const Layout &layout, CameraRole role, int channel, int recording, const QDateTime &start);
// The camera's name for it in that family ("front", "back", "left_repeater", ...).
QString cameraLabel(const Layout &layout, CameraRole role);

// Relative path without extension of a recording's sidecars, given its first camera's path.
QString sidecarBase(const Layout &layout, const QString &firstCameraPath, const QDateTime &start);

// The car maker keeps saved and sentry clips in a folder named by the event's time, with its
// event.json; empty for other families and kinds.
QString eventFolder(const Layout &layout);

} // namespace vexa::footage
