// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/window/CopyCommand.h"
#include "export/BlurTracks.h"
#include "export/ClipGraph.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <vector>

class BlurCanvas;
class QMenu;
class QWidget;
class VideoView;
class VideoWindows;

namespace vexa {
class NowPlaying;
class OutputController;
class PlaybackController;
} // namespace vexa

// Sharing evidence from the main window: blur boxes drawn on a paused picture ("Blur..." on the
// picture's menu, the key B; in the main view, the second window or full screen), followed by the
// tracker over the clip's range and framed on the pictures while they play, corrected by drawing
// over a box, ended or removed from the menu; kept per recording. "Export evidence..." writes the
// package with the boxes blurred.
class EvidenceCommands : public QObject
{
    Q_OBJECT
public:
    EvidenceCommands(QWidget *owner, int language, vexa::NowPlaying &now, vexa::PlaybackController &playback,
                     vexa::OutputController &output, VideoView *mainView, VideoWindows *videoWindows);

    // The picture's menu: "Blur...", whether stills hide the boxes too, and, over a box, ending
    // or removing it.
    void addToPictureMenu(QMenu &menu, QWidget *picture, const QPoint &pos);
    // The recording's menu: "Export evidence...", "Verify evidence package...".
    void addToRecordingMenu(QMenu &menu, int index, bool readable);

    // Pauses and lets the owner drag a box on the picture in front.
    void startBlur();
    void exportEvidence(int index);
    // Asks for a package (its MANIFEST.txt or .zip), checks it, and its sources against the open
    // source's recordings, and says what it found.
    void verifyEvidencePackage();

    const vexa::BlurSet &boxes() const { return m_set; }
    // Reads the open recording's kept boxes again (a clip's job may have followed them further
    // or added found faces).
    void load();
    void setBlurStills(bool on) { m_blurStills = on; }
    BlurCanvas *canvasOf(QWidget *view) const;
    // Tests answer in place of a user: the package's name (a name ending ".zip" asks for the zip
    // too) and the clip dialog.
    void setTargetChooser(vexa::SaveFileChooser chooser) { m_chooser = std::move(chooser); }
    void setDialogAnswer(std::function<bool(QWidget *dialog)> answer) { m_dialogAnswer = std::move(answer); }
    void setPackageChooser(vexa::SaveFileChooser chooser) { m_packageChooser = std::move(chooser); }

signals:
    void boxesChanged();
    void evidenceFinished(bool ok);
    void verifyFinished(bool intact);

private:
    void save();
    void onBoxDrawn(int camera, qint64 timeNs, const QRect &box, int overTrack);
    void endTrack(int id, qint64 timeNs, bool remove);
    // Follows the boxes over the range of the open recording, with progress; false when they
    // could not be (told) or the owner cancelled.
    bool follow();
    std::pair<qint64, qint64> followRange() const; // ns of the open recording
    BlurCanvas *frontCanvas() const;
    void tellFailed(const QString &what, const QString &why);

    QWidget *m_owner;
    int m_language;
    vexa::NowPlaying &m_now;
    vexa::PlaybackController &m_playback;
    vexa::OutputController &m_output;
    VideoWindows *m_videoWindows;
    std::vector<BlurCanvas *> m_canvases; // main view, second window, full screen 1 and 2
    vexa::BlurSet m_set;   // of the open recording
    QString m_store;       // where it is kept
    vexa::ClipOptions m_options;
    bool m_blurStills = false; // captured stills hide the boxes too
    vexa::SaveFileChooser m_chooser;
    vexa::SaveFileChooser m_packageChooser;
    std::function<bool(QWidget *dialog)> m_dialogAnswer;
};
