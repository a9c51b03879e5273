// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/Mp4Repair.h"

#include <QString>

// The repaired copies the player plays a cut-off recording from, kept in the user's cache folder
// (~/.cache/vexa-player/repaired): one per cut file as it is (its path, size and time), so a
// recording is repaired once however often it is opened.
namespace vexa {

QString repairedCopyPath(const QString &cutPath);

// The repaired copy of `cutPath` for playback, from the healthy recording beside it: the one the
// cache holds, else made now. `copyPath` is set when `ok`; `error` says why not otherwise (also
// when no healthy recording of the camera is beside it).
RepairOutcome repairForPlayback(const QString &cutPath, QString *copyPath, const RepairProgress &progress = {});

} // namespace vexa
