// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/RecordingCopier.h"

#include <QString>

#include <memory>
#include <vector>

namespace vexa {

// The user's desktop folder, or the home folder when there is none.
QString desktopFolder();
// `folder`/<base name>.avi; for another recorder's recording, `folder`/<camera 1's file name>.
QString suggestedCopyPath(const RecordingRecord &record, const QString &folder = desktopFolder());

// Another recorder's recording is several files: every camera's and the sidecars. Camera 1's
// goes to the chosen target, the others beside it under their own names, so that they still
// pair. Empty for a Vexa recording.
struct CopyFile
{
    QString source;
    QString target;
};
std::vector<CopyFile> footageCopyFiles(const RecordingRecord &record, const QString &sourcePath,
                                       const QString &cameraOneTarget);

// Where a record's bytes come from: the card through the open device (a card recording) or the
// file under the source path (a PC recording). Null for a card recording without an open device.
std::unique_ptr<CopySource> recordingSource(const RecordingRecord &record, const QString &sourcePath,
                                            const CardHandle &device);

} // namespace vexa
