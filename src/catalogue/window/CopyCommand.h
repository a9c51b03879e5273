// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Recording.h"
#include "catalogue/RecordingCopier.h"

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace vexa {

// Asks where to save the copy, starting from the suggested path; empty when the user cancels.
using SaveFileChooser = std::function<QString(QWidget *owner, int lang, const QString &suggestedPath)>;

// The save dialog: filter "video(*.avi)", asks before replacing a file, adds no suffix.
QString chooseCopyTarget(QWidget *owner, int lang, const QString &suggestedPath);

enum class CopyOutcome
{
    NothingToCopy, // no recording, or a card recording with no open device
    NotChosen,     // the save dialog was cancelled
    Copied,
    Cancelled, // stopped by the user; nothing was left behind
    Failed,    // reported to the user; nothing was left behind
};

// Whether the source is still there, asked after a copy failed to read it.
using SourcePresence = std::function<bool()>;

// Shows a long copy's progress window (after `showAfterMs`; 0 at once) with its Cancel button
// and, when the copy fails, the warning box with the reason: the card gone, or the system's.
// The copy runs on a worker thread.
inline constexpr int kCopyProgressDelayMs = 400;
CopyResult runCopyWithProgress(QWidget *owner, int lang, std::unique_ptr<CopySource> source,
                               const QString &target, int showAfterMs = kCopyProgressDelayMs,
                               const SourcePresence &sourcePresent = {});

// The copy command after playback has been stopped: asks for the file (the desktop, the
// recording's base name + ".avi"), copies the recording there and tells the user when it failed.
CopyOutcome copyRecordingToPc(QWidget *owner, int lang, const Recording &recording,
                              const SaveFileChooser &choose = chooseCopyTarget,
                              const SourcePresence &sourcePresent = {});

} // namespace vexa
