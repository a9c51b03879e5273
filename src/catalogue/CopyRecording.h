// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/RecordingCopier.h"

#include <QString>

#include <memory>

namespace vexa {

// The user's desktop folder, or the home folder when there is none.
QString desktopFolder();
// `folder`/<base name>.avi.
QString suggestedCopyPath(const RecordingRecord &record, const QString &folder = desktopFolder());

// Where a record's bytes come from: the card through the open device (a card recording) or the
// file under the source path (a PC recording). Null for a card recording without an open device.
std::unique_ptr<CopySource> recordingSource(const RecordingRecord &record, const QString &sourcePath,
                                            const CardHandle &device);

} // namespace vexa
