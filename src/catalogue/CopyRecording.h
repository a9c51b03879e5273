// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/RecordingCopier.h"

#include <QString>

#include <memory>
#include <vector>

namespace vexa {

// The user's desktop folder, or the home folder when there is none.
QString desktopFolder();
// A recording is copied as one file or several (another recorder's cameras and sidecars): camera
// 1's file to the chosen target, the others beside it under their own names, so that they still
// pair.
struct CopyFile
{
    QString source;
    QString target;
};

} // namespace vexa
