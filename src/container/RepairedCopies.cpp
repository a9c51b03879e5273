// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/RepairedCopies.h"

#include "container/CutRecording.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace vexa {

// Joins the absolute path, size and modification time in milliseconds with newlines and keeps the
// first 16 hex digits of its SHA-1. The copy lands at <cache>/vexa-player/repaired/<hash>-<base
// name>.<suffix>.
QString repairedCopyPath(const QString &cutPath)
{
    const QFileInfo info(cutPath);
    // A file written again (or a card's other file under the same name) gets a copy of its own.
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n' +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + u"/vexa-player/repaired/"_qs +
           hash + u'-' + info.completeBaseName() + u'.' + info.suffix();
}

// A file already at the copy's path is used as it is. Otherwise it looks for a reference, makes
// the cache folder and repairs. copyPath is written only on success.
RepairOutcome repairForPlayback(const QString &cutPath, QString *copyPath, const RepairProgress &progress)
{
    const QString copy = repairedCopyPath(cutPath);
    RepairOutcome outcome;
    if (QFileInfo(copy).isFile()) {
        outcome.ok = true;
        *copyPath = copy;
        return outcome;
    }
    QString why;
    const QString reference = findRepairReference(cutPath, &why);
    if (reference.isEmpty()) {
        outcome.error = u"%1 cannot be repaired: %2"_qs.arg(cutPath, why);
        return outcome;
    }
    if (!QDir().mkpath(QFileInfo(copy).absolutePath())) {
        outcome.error = u"the cache folder %1 cannot be made"_qs.arg(QFileInfo(copy).absolutePath());
        return outcome;
    }
    outcome = repairRecording(cutPath, reference, copy, progress);
    if (outcome.ok)
        *copyPath = copy;
    return outcome;
}

} // namespace vexa
