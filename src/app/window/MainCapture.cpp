// SPDX-License-Identifier: GPL-3.0-or-later
// The capture command: the cameras' current pictures as JPEG files in the capture folder.
#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "app/window/MainWindow.h"
#include "capture/CaptureFiles.h"
#include "playback/Player.h"
#include "skin/SkinMessageBox.h"
#include "skin/MsgBox.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

using namespace vexa;

namespace {
// How long m_busy stays set after a capture starts. While it is set, a repeated capture, Minimise
// and any modal command are ignored.
constexpr int kCaptureBusyMs = 3000;
}

void MainWindow::captureCommand()
{
    if (m_busy)
        return;
    // m_busy is cleared only by the busy timer, even when the capture returns early.
    m_busy = true;
    m_busyTimer.start(kCaptureBusyMs);
    setEnabled(false);
    const bool wasPlaying = playerState() == PlayerState::Playing;
    if (wasPlaying)
        pause();
    // The capture folder is created if missing before anything is written to it.
    QDir().mkpath(m_paths.captureFolder);

    QImage front;
    if (m_mainPlayer)
        m_mainPlayer->currentPicture(0, &front);
    if (front.isNull()) {
        setEnabled(true);
        if (wasPlaying)
            play();
        return;
    }
    QImage rear;
    // The rear picture is requested only when the player has a second channel, so single-camera
    // recordings pass a null rear image.
    if (m_mainPlayer->channelCount() > 1)
        m_mainPlayer->currentPicture(1, &rear);
    const capture::Result saved = capture::save(m_paths.captureFolder, QDateTime::currentDateTime(), front, rear);

    if (saved.written.isEmpty()) {
        // Nothing could be written (no room, no rights): saying "complete" would be untrue.
        messageBox(this, m_language, SkinMessageBox::kKindWarning, extraText(ExtraTxt::CaptureFailed, m_language));
    } else if (messageBoxChoice(this, m_language, text(Txt::CaptureComplete, m_language), text(Txt::Open, m_language),
                                text(Txt::Close, m_language)) == SkinMessageBox::kIdYes) {
        // Opens the capture folder in the system's file browser.
        QDesktopServices::openUrl(QUrl::fromLocalFile(m_paths.captureFolder));
    }
    // Playback resumes only after the message box closes, so the picture stays paused while it is
    // shown.
    if (wasPlaying)
        play();
}
