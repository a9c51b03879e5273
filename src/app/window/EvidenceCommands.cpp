// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/EvidenceCommands.h"

#include "app/NowPlaying.h"
#include "app/OutputController.h"
#include "app/PlaybackController.h"
#include "app/window/BlurCanvas.h"
#include "app/window/ClipDialog.h"
#include "app/window/OutputCommands.h"
#include "app/window/VideoWindows.h"
#include "core/ExtraTexts.h"
#include "export/EvidencePackage.h"
#include "export/Pixelate.h"
#include "export/RecordingExport.h"
#include "export/TripJob.h"
#include "export/tracking/StoredBlur.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMenu>
#include <QShortcut>

#include <memory>

using namespace vexa;

namespace {

// Log category for failed blur reads and writes, failed exports and the verification details.
Q_LOGGING_CATEGORY(lcEvidence, "vexa.evidence")

// A key drawn within this of the picture's time is that picture's.
constexpr qint64 kSamePictureNs = 20'000'000;
// Appended when the save dialog's zip filter was chosen and stripped again before writing, so its
// presence on the target decides request.zip and the folder keeps the bare name.
constexpr char16_t kZipSuffix[] = u".zip";

// Drops trailing dots from a menu text so it can serve as a dialog title, for example "Export
// evidence..." becomes "Export evidence".
QString withoutDots(QString text)
{
    while (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

// The package's folder, asked with a save dialog: its second filter asks for the zip too.
QString askPackageName(QWidget *owner, int lang, const QString &suggested)
{
    const QString folderOnly = extraText(ExtraTxt::EvidenceFolderOnly, lang) + u" (*)"_qs;
    const QString withZip = extraText(ExtraTxt::EvidenceFolderAndZip, lang) + u" (*.zip)"_qs;
    // The zip filter is preselected, and getSaveFileName writes the filter actually used back into
    // chosen.
    QString chosen = withZip;
    QString name = QFileDialog::getSaveFileName(owner, withoutDots(extraText(ExtraTxt::MenuExportEvidence, lang)),
                                                suggested, withZip + u";;"_qs + folderOnly, &chosen);
    // Only the zip filter adds the suffix, and only when it is missing, for example "case_12"
    // becomes "case_12.zip". Under the folder-only filter the name is kept as typed.
    if (!name.isEmpty() && chosen == withZip && !name.endsWith(QStringView(kZipSuffix)))
        name += QStringView(kZipSuffix);
    return name;
}

} // namespace

EvidenceCommands::EvidenceCommands(QWidget *owner, int language, NowPlaying &now, PlaybackController &playback,
                                   OutputController &output, VideoView *mainView, VideoWindows *videoWindows)
    : QObject(owner), m_owner(owner), m_language(language), m_now(now), m_playback(playback), m_output(output),
      m_videoWindows(videoWindows)
{
    // For one camera at one picture time, each track with a box there is listed, flagged as a key
    // when a non-ending key lies within 20 ms. For example, a key at 1 000 000 000 ns shown at 1
    // 015 000 000 ns counts as a key, since 15 ms is below 20 ms.
    const auto shown = [this](int camera, qint64 timeNs) {
        std::vector<BlurCanvas::Shown> out;
        for (const BlurTrack &track : m_set.tracks) {
            if (track.camera != camera)
                continue;
            if (const std::optional<QRect> box = blurBoxAt(track, timeNs)) {
                const bool key = std::any_of(track.keys.begin(), track.keys.end(), [&](const BlurKey &k) {
                    return !k.ends() && std::abs(k.timeNs - timeNs) < kSamePictureNs;
                });
                out.push_back({track.id, *box, key});
            }
        }
        return out;
    };
    FullScreenWindow *full = videoWindows->fullScreen();
    // The order fixes the canvas indices used elsewhere: 0 is the main view (camera 0), 1 is the
    // second window (camera 1), and 2 and 3 are full-screen views 1 and 2 (cameras 0 and 1).
    // frontCanvas and the still filter index into this order.
    for (const auto &[view, camera] : {std::pair{mainView, 0}, std::pair{videoWindows->second()->view(), 1},
                                       std::pair{full->view(1), 0}, std::pair{full->view(2), 1}}) {
        auto *canvas = new BlurCanvas(view, camera, shown);
        connect(canvas, &BlurCanvas::boxDrawn, this, &EvidenceCommands::onBoxDrawn);
        connect(this, &EvidenceCommands::boxesChanged, canvas, qOverload<>(&QWidget::update));
        m_canvases.push_back(canvas);
    }
    // B is bound on both the main window and the full-screen window, so drawing can start from
    // whichever one has focus.
    for (QWidget *window : {owner, static_cast<QWidget *>(full)})
        connect(new QShortcut(QKeySequence(Qt::Key_B), window), &QShortcut::activated, this, &EvidenceCommands::startBlur);
    // With blur on stills, each box of the still's camera at the main view's picture time is
    // pixelated, scaled from the size it was drawn on. For example, drawn on 640×360 and captured
    // at 1920×1080, sx = sy = 3, so box (100,50,40,20) becomes (300,150,120,60). An empty drawn
    // size means scale 1.
    m_output.setStillFilter([this](int camera, QImage &picture) {
        if (!m_blurStills)
            return;
        const qint64 time = m_canvases[0]->pictureTimeNs();
        for (const BlurTrack &track : m_set.tracks) {
            const std::optional<QRect> box = track.camera == camera ? blurBoxAt(track, time) : std::nullopt;
            if (!box)
                continue;
            const double sx = track.picture.isEmpty() ? 1.0 : double(picture.width()) / track.picture.width();
            const double sy = track.picture.isEmpty() ? 1.0 : double(picture.height()) / track.picture.height();
            pixelateImage(picture, QRectF(box->x() * sx, box->y() * sy, box->width() * sx, box->height() * sy)
                                       .toAlignedRect());
        }
    });
    // Closing stops any drawing and clears both the set and the store path, so a later save()
    // writes nothing until a recording is loaded again.
    connect(&m_now, &NowPlaying::recordingOpened, this, &EvidenceCommands::load);
    connect(&m_now, &NowPlaying::recordingClosed, this, [this] {
        for (BlurCanvas *canvas : m_canvases)
            canvas->stopDrawing();
        m_set = {};
        m_store.clear();
        emit boxesChanged();
    });
}

// Returns null for a widget that is not one of the four views, and the picture menu then adds
// nothing.
BlurCanvas *EvidenceCommands::canvasOf(QWidget *view) const
{
    const auto it = std::find_if(m_canvases.begin(), m_canvases.end(),
                                 [view](const BlurCanvas *c) { return c->view() == view; });
    return it == m_canvases.end() ? nullptr : *it;
}

// In full screen, the canvas follows the camera shown: shownCamera 2 gives index 3, any other
// value gives 2. Otherwise the main view's canvas is used.
BlurCanvas *EvidenceCommands::frontCanvas() const
{
    if (m_videoWindows->fullScreenShown())
        return m_canvases[m_videoWindows->fullScreen()->shownCamera() == 2 ? 3 : 2];
    return m_canvases[0];
}

// The set and store are cleared first, so a recording whose boxes cannot be read starts with an
// empty set. The recording's name is still recorded, and boxesChanged repaints every canvas.
void EvidenceCommands::load()
{
    m_set = {};
    m_store.clear();
    if (m_now.isOpen()) {
        const Recording recording = m_now.recordingAt(m_now.recording());
        m_store = blurStoreFor(recording);
        QString error;
        if (!loadBlurSet(m_store, &m_set, &error))
            qCWarning(lcEvidence) << "blur boxes not read:" << error;
        m_set.recording = recording.name();
    }
    emit boxesChanged();
}

// Without a store path (no recording open) nothing is written. A failed write is only logged.
void EvidenceCommands::save()
{
    QString error;
    if (!m_store.isEmpty() && !saveBlurSet(m_store, m_set, &error))
        qCWarning(lcEvidence) << "blur boxes not kept:" << error;
}

// Playback is paused so the box is drawn on a still picture. Drawing starts only once the canvas
// has a picture time, since a negative time means no picture yet.
void EvidenceCommands::startBlur()
{
    if (!m_now.isOpen())
        return;
    if (m_playback.playerState() == PlayerState::Playing)
        m_playback.pause();
    BlurCanvas *canvas = frontCanvas();
    if (canvas->pictureTimeNs() >= 0)
        canvas->startDrawing(extraText(ExtraTxt::BlurDrawHint, m_language));
}

// Returns silently when the widget is not one of the canvases' views.
void EvidenceCommands::addToPictureMenu(QMenu &menu, QWidget *picture, const QPoint &pos)
{
    BlurCanvas *canvas = canvasOf(picture);
    if (!canvas)
        return;
    menu.addSeparator();
    // Mirrors startBlur, but for the canvas that was right-clicked rather than the one in front.
    menu.addAction(extraText(ExtraTxt::MenuBlur, m_language), this, [this, canvas] {
        if (m_playback.playerState() == PlayerState::Playing)
            m_playback.pause();
        if (canvas->pictureTimeNs() >= 0)
            canvas->startDrawing(extraText(ExtraTxt::BlurDrawHint, m_language));
    });
    QAction *stills = menu.addAction(extraText(ExtraTxt::MenuBlurStills, m_language), this,
                                     [this](bool on) { m_blurStills = on; });
    stills->setCheckable(true);
    stills->setChecked(m_blurStills);
    // The track id and picture time are taken when the menu opens, so ending or removing acts on
    // the box and time that were under the pointer. Only a positive id counts as a box.
    const int track = canvas->trackAt(pos);
    const qint64 time = canvas->pictureTimeNs();
    if (track > 0) {
        menu.addAction(extraText(ExtraTxt::MenuBlurEnd, m_language), this,
                       [this, track, time] { endTrack(track, time, false); });
        menu.addAction(extraText(ExtraTxt::MenuBlurRemove, m_language), this,
                       [this, track, time] { endTrack(track, time, true); });
    }
}

void EvidenceCommands::addToRecordingMenu(QMenu &menu, int index, bool readable)
{
    // Export is disabled for a recording that cannot be read. Verify needs no recording and is
    // always enabled.
    menu.addAction(extraText(ExtraTxt::MenuExportEvidence, m_language), this, [this, index] { exportEvidence(index); })
        ->setEnabled(readable);
    menu.addAction(extraText(ExtraTxt::MenuVerifyEvidence, m_language), this, &EvidenceCommands::verifyEvidencePackage);
}

// Drawing over a box of the same camera corrects that track with a new key. Any other box starts a
// new track, which records the canvas's picture size for later still scaling (empty when there is
// no sender canvas). The set is then saved, repainted and followed by the tracker.
void EvidenceCommands::onBoxDrawn(int camera, qint64 timeNs, const QRect &box, int overTrack)
{
    const auto *canvas = qobject_cast<BlurCanvas *>(sender());
    BlurTrack *track = overTrack > 0 ? m_set.track(overTrack) : nullptr;
    if (!track || track->camera != camera) {
        BlurTrack added;
        added.id = m_set.nextId();
        added.camera = camera;
        added.picture = canvas ? canvas->pictureSize() : QSize();
        m_set.tracks.push_back(added);
        track = &m_set.tracks.back();
    }
    setBlurKey(*track, {timeNs, box});
    save();
    emit boxesChanged();
    follow();
}

void EvidenceCommands::endTrack(int id, qint64 timeNs, bool remove)
{
    // Removing erases the whole track. Ending adds a key with an empty box at the given time, and
    // only that case is followed again.
    if (remove) {
        std::erase_if(m_set.tracks, [id](const BlurTrack &t) { return t.id == id; });
    } else if (BlurTrack *track = m_set.track(id)) {
        setBlurKey(*track, {timeNs, QRect()});
    }
    save();
    emit boxesChanged();
    if (!remove)
        follow();
}

// Uses the clip range when it belongs to the open recording, capped at the recording's length when
// that is known, and the whole recording otherwise, converted from ms to ns. For example, clip 10
// 000–70 000 ms of a 60 000 ms recording gives 10e9 to 60e9 ns.
std::pair<qint64, qint64> EvidenceCommands::followRange() const
{
    const int index = m_now.recording();
    const ClipRange range = m_output.clipRange();
    const qint64 lengthMs = m_now.recordingAt(index).durationMs();
    if (range.index == index)
        return {range.fromMs * 1'000'000, (lengthMs > 0 ? std::min(range.toMs, lengthMs) : range.toMs) * 1'000'000};
    return {0, std::max<qint64>(0, lengthMs) * 1'000'000};
}

bool EvidenceCommands::follow()
{
    if (!m_now.isOpen())
        return false;
    const auto [from, to] = followRange();
    // An empty range, or a set that needs no tracking over it, counts as success with nothing run.
    if (to <= from || !needsTracking(m_set, from, to))
        return true;
    // The job tracks a shared copy, so m_set is untouched while it runs and is replaced by the
    // copy afterwards.
    auto work = std::make_shared<BlurSet>(m_set);
    TripJob job([work, from, to, recording = m_now.recordingAt(m_now.recording())](const TripProgress &progress,
                                                                                   const std::atomic_bool *cancel) {
        TripResult result;
        result.status = trackBlurSet(*work, from, to, recording, {}, progress, cancel, &result.error)
                            ? TripStatus::Written
                            : cancel && cancel->load() ? TripStatus::Cancelled : TripStatus::SourceFailed;
        return result;
    });
    const TripResult result =
        runTripWithProgress(m_owner, m_language, job, true, extraText(ExtraTxt::BlurFollowing, m_language));
    // What was followed stays, even when the rest was cancelled.
    m_set = *work;
    save();
    emit boxesChanged();
    // A cancelled run shows no message. Only a source failure is reported.
    if (result.status == TripStatus::SourceFailed)
        tellFailed(extraText(ExtraTxt::BlurNotFollowed, m_language), result.error);
    return result.ok();
}

void EvidenceCommands::exportEvidence(int index)
{
    const Catalogue &catalogue = m_now.catalogue();
    if (index < 0 || index >= catalogue.count())
        return;
    EvidenceRequest request;
    request.clip.range = m_output.clipRange();
    const RecordingRecord &record = catalogue.record(index);
    // A clip range from another recording is replaced by the whole of this one, which needs a
    // readable duration. A duration of zero or less stops the export with a message.
    if (request.clip.range.index != index) {
        const qint64 ms = m_now.recordingAt(index).durationMs();
        if (ms <= 0) {
            tellFailed(extraText(ExtraTxt::ExportFailed, m_language), u"the recording cannot be read"_qs);
            return;
        }
        request.clip.range = {index, 0, ms};
    }
    ClipDialog dialog(m_owner, m_language, m_options, true, true);
    // The test hook, when set, answers the dialog in place of exec().
    if (!(m_dialogAnswer ? m_dialogAnswer(&dialog) : dialog.exec() == QDialog::Accepted))
        return;
    m_options = dialog.options();
    const int from = int(request.clip.range.fromMs / 1000);
    // The suggested name adds the clip's start as minutes and seconds, for example fromMs 125 000
    // gives from = 125 and "_evidence_0205".
    const QString suggested = QDir(m_output.exportFolder())
                                  .filePath(record.baseName + QString::asprintf("_evidence_%02d%02d", from / 60, from % 60));
    QString target = m_chooser ? m_chooser(m_owner, m_language, suggested) : askPackageName(m_owner, m_language, suggested);
    if (target.isEmpty())
        return;
    request.zip = target.endsWith(QStringView(kZipSuffix));
    // The zip suffix is stripped, so request.folder is always the folder path and the zip is asked
    // for separately.
    if (request.zip)
        target.chop(QStringView(kZipSuffix).size());
    m_output.rememberExportFolder(QFileInfo(target).absolutePath());
    request.folder = target;
    request.clip.options = m_options;
    request.clip.unit = m_output.speedUnit();
    // Language 0 is passed as 0 and any other language as 1.
    request.language = m_language == 0 ? 0 : 1;
    request.program = u"Vexa PC Player "_qs + QCoreApplication::applicationVersion();
    const bool faces = dialog.findFaces();
    if (m_playback.playerState() == PlayerState::Playing)
        m_playback.pause();

    // The catalogue and request are captured by copy, so the job works on its own values. Its
    // progress is split between preparing the blur and writing the package.
    TripJob job([catalogue, request, faces, access = m_now.access()](const TripProgress &progress,
                                                                     const std::atomic_bool *cancel) {
        EvidenceRequest blurred = request;
        TripResult result;
        // A failed blur preparation ends the job before anything is written, with the same
        // cancel-or-failure distinction as in follow().
        if (!prepareClipBlur(blurred.clip, catalogue, access, faces, progressShare(progress, 0, 300), cancel,
                             &result.error)) {
            result.status = cancel && cancel->load() ? TripStatus::Cancelled : TripStatus::SourceFailed;
            return result;
        }
        const EvidenceResult written =
            writeEvidence(catalogue, blurred, access, progressShare(progress, 300, 700), cancel);
        result.status = written.status;
        result.error = written.error;
        return result;
    });
    const TripResult result =
        runTripWithProgress(m_owner, m_language, job, true, extraText(ExtraTxt::ExportingEvidence, m_language));
    // Found faces and boxes followed for the package are kept.
    if (m_now.recording() >= 0)
        load();
    if (!result.ok() && result.status != TripStatus::Cancelled)
        tellFailed(extraText(ExtraTxt::ExportFailed, m_language), QFileInfo(target).fileName() + u": "_qs + result.error);
    emit evidenceFinished(result.ok());
}

void EvidenceCommands::verifyEvidencePackage()
{
    const QString folder = m_output.exportFolder();
    QString package = m_packageChooser ? m_packageChooser(m_owner, m_language, folder)
                                       : QFileDialog::getOpenFileName(
                                             m_owner, withoutDots(extraText(ExtraTxt::MenuVerifyEvidence, m_language)),
                                             folder,
                                             extraText(ExtraTxt::EvidencePackageFilter, m_language) + u" ("_qs +
                                                 QLatin1String(kManifestName) + u" *.zip)"_qs);
    if (package.isEmpty())
        return;
    // Choosing the manifest itself means the package is the folder that holds it.
    if (QFileInfo(package).fileName() == QLatin1String(kManifestName))
        package = QFileInfo(package).absolutePath();
    // The sources are looked for in the open source: the card or folder the package was made from.
    const bool withSources = m_now.catalogue().count() > 0;
    const EvidenceSources sources = catalogueSources(m_now.catalogue(), m_now.access());
    EvidenceVerdict verdict;
    // The job fills verdict by reference and always reports Written. Reading failures come back in
    // verdict.error instead.
    TripJob job([&](const TripProgress &, const std::atomic_bool *) {
        verdict = verifyEvidence(package, withSources ? &sources : nullptr);
        TripResult result;
        result.status = TripStatus::Written;
        return result;
    });
    runTripWithProgress(m_owner, m_language, job, false, extraText(ExtraTxt::VerifyingEvidence, m_language));

    // The box has a line for what it found and one for where: each file that failed by name and
    // state there, the whole of it in the log.
    const bool intact = verdict.intact();
    QStringList failed;
    for (const EvidenceCheck &c : verdict.checks) {
        if (c.state != EvidenceCheck::State::Intact)
            failed << (c.source ? u"source "_qs : QString()) + c.name + u": "_qs + c.detail.section(u':', 0, 0);
    }
    qCInfo(lcEvidence) << package << (intact ? "intact" : "not intact") << verdict.error;
    for (const EvidenceCheck &c : verdict.checks) {
        if (c.state != EvidenceCheck::State::Intact)
            qCInfo(lcEvidence) << (c.source ? "source" : "file") << c.name << c.detail;
    }
    SkinMessageBox box(m_owner, m_language);
    box.setKind(intact ? SkinMessageBox::kKindInformation : SkinMessageBox::kKindWarning);
    // A read error wins over the intact or not-intact verdict for the main line.
    box.setText(extraText(!verdict.error.isEmpty() ? ExtraTxt::EvidenceNotRead
                          : intact                 ? ExtraTxt::EvidenceIntact
                                                   : ExtraTxt::EvidenceNotIntact,
                          m_language));
    // The second line is the error, else the failed files, else the package name when sources were
    // checked, else a note that they were not.
    box.setSecondText(!verdict.error.isEmpty() ? verdict.error
                      : !intact                ? failed.join(u", "_qs)
                      : withSources            ? QFileInfo(package).fileName()
                                               : extraText(ExtraTxt::EvidenceSourcesNotChecked, m_language));
    box.exec();
    emit verifyFinished(intact);
}

// Logs the failure and shows it in a modal warning box.
void EvidenceCommands::tellFailed(const QString &what, const QString &why)
{
    qCWarning(lcEvidence) << what << why;
    SkinMessageBox box(m_owner, m_language);
    box.setKind(SkinMessageBox::kKindWarning);
    box.setText(what);
    box.setSecondText(why);
    box.exec();
}
