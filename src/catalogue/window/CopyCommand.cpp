// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/window/CopyCommand.h"

#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "catalogue/CopyRecording.h"
#include "catalogue/window/CopyProgressDialog.h"
#include "skin/SkinMessageBox.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>

namespace vexa {

Q_LOGGING_CATEGORY(lcCopy, "vexa.copy")

QString chooseCopyTarget(QWidget *owner, int lang, const QString &suggestedPath)
{
    // Without a default suffix the name is taken exactly as typed. Another recorder's files keep
    // their own kind (mp4, mov, ts).
    const QString suffix = QFileInfo(suggestedPath).suffix();
    return QFileDialog::getSaveFileName(owner, text(Txt::FileCopy, lang), suggestedPath,
                                        QStringLiteral("video(*.%1)").arg(suffix.isEmpty() ? QStringLiteral("avi") : suffix));
}

CopyResult runCopyWithProgress(QWidget *owner, int lang, std::unique_ptr<CopySource> source,
                               const QString &target, int showAfterMs, const SourcePresence &sourcePresent)
{
    RecordingCopier copier(std::move(source), target);
    CopyProgressDialog progress(owner, lang);
    QEventLoop briefWait;
    QObject::connect(&copier, &RecordingCopier::progressed, &progress, &CopyProgressDialog::setProgress);
    QObject::connect(&progress, &CopyProgressDialog::cancelRequested, &copier, &RecordingCopier::cancel);
    QObject::connect(&copier, &RecordingCopier::finished, &progress, [&] {
        briefWait.quit();
        if (progress.isVisible())
            progress.done(QDialog::Accepted);
    });
    copier.start();

    // A short copy ends without a window; until the window shows, input waits.
    if (showAfterMs > 0 && !copier.isDone()) {
        QTimer::singleShot(showAfterMs, &briefWait, &QEventLoop::quit);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        briefWait.exec(QEventLoop::ExcludeUserInputEvents);
        QApplication::restoreOverrideCursor();
    }
    if (!copier.isDone())
        progress.exec();

    const CopyResult result = copier.result();
    if (result.status == CopyStatus::SourceFailed || result.status == CopyStatus::TargetFailed) {
        qCWarning(lcCopy) << "copy to" << target << "failed:" << result.error;
        SkinMessageBox box(owner, lang);
        box.setKind(SkinMessageBox::kKindWarning);
        box.setText(extraText(ExtraTxt::CopyFailed, lang));
        // What went wrong in a line: the card gone, the system's reason for a failed write (no
        // space left, no rights), or what could not be done.
        if (result.status == CopyStatus::SourceFailed)
            box.setSecondText(sourcePresent && !sourcePresent() ? text(Txt::InvalidDrive, lang)
                                                                : extraText(ExtraTxt::CopyReadFailed, lang));
        else
            box.setSecondText(result.error.isEmpty() ? extraText(ExtraTxt::CopyWriteFailed, lang) : result.error);
        box.exec();
    }
    return result;
}

namespace {

CopyOutcome outcomeOf(CopyStatus status)
{
    switch (status) {
    case CopyStatus::Copied:
        return CopyOutcome::Copied;
    case CopyStatus::Cancelled:
        return CopyOutcome::Cancelled;
    case CopyStatus::SourceFailed:
    case CopyStatus::TargetFailed:
        break;
    }
    return CopyOutcome::Failed;
}

// Every file of the recording, one after the other; when one fails or is cancelled, the copies
// made before it go too, so that no half recording is left.
CopyOutcome copyFiles(QWidget *owner, int lang, const Recording &recording, const std::vector<CopyFile> &files,
                      const SourcePresence &sourcePresent)
{
    QStringList written;
    for (const CopyFile &file : files) {
        const bool existed = QFileInfo::exists(file.target);
        // Camera 1's bytes may be on the card; everything beside it is a file.
        std::unique_ptr<CopySource> source =
            &file == &files.front() ? recording.copySource() : makeFileSource(file.source);
        const CopyResult result =
            runCopyWithProgress(owner, lang, std::move(source), file.target, kCopyProgressDelayMs, sourcePresent);
        if (!result.ok()) {
            for (const QString &path : written)
                QFile::remove(path);
            return outcomeOf(result.status);
        }
        if (!existed)
            written << file.target;
    }
    return CopyOutcome::Copied;
}

} // namespace

CopyOutcome copyRecordingToPc(QWidget *owner, int lang, const Recording &recording, const SaveFileChooser &choose,
                              const SourcePresence &sourcePresent)
{
    if (!recording.copySource())
        return CopyOutcome::NothingToCopy;
    const QString suggested = QDir(desktopFolder()).filePath(recording.suggestedCopyName());
    const QString target = (choose ? choose : SaveFileChooser(chooseCopyTarget))(owner, lang, suggested);
    if (target.isEmpty())
        return CopyOutcome::NotChosen;
    return copyFiles(owner, lang, recording, recording.copyFiles(target), sourcePresent);
}

} // namespace vexa
