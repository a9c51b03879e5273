// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/CutRecording.h"

#include "container/CameraFileProbe.h"
#include "container/MediaScan.h"
#include "container/RepairSetup.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace vexa {
namespace {

using mp4::fourcc;

// The first pictures of a cut file that must fit a reference's set-up.
constexpr int64_t kFitBytes = 4 << 20;
// Same-camera recordings tried as references, nearest first: a folder of one camera's drive
// holds hundreds, and those far away fit no better.
constexpr int kCandidatesTried = 8;

// The name less its digits: the same for every recording of one camera in a folder
// (20240517_143000_NF.mp4, 2024_0517_143000_000123F.MP4, 2024-05-17_14-30-00-front.mp4).
QString cameraKey(const QString &fileName)
{
    static const QRegularExpression digits(u"[0-9]+"_qs);
    return QString(fileName).replace(digits, u"#"_qs).toLower();
}

bool fits(const QString &cutPath, const CutMedia &media, const QString &candidate)
{
    std::unique_ptr<mp4::ByteReader> reference = mp4::openFile(candidate);
    std::unique_ptr<mp4::ByteReader> cut = mp4::openFile(cutPath);
    if (!reference || !cut)
        return false;
    const std::optional<mp4::RepairSetup> setup = mp4::readRepairSetup(*reference);
    if (!setup)
        return false;
    const mp4::MediaScan scan = mp4::scanMedia(*cut, media.mediaStart,
                                               std::min(media.mediaEnd, media.mediaStart + kFitBytes), setup->scan);
    if (scan.pictures.empty() || !scan.pictures.front().key)
        return false;
    // A cut file carrying its own parameter sets shows its codec and picture size by them.
    return scan.firstParameterSet.isEmpty() ||
           std::find(setup->parameterSets.begin(), setup->parameterSets.end(), scan.firstParameterSet) !=
               setup->parameterSets.end();
}

} // namespace

std::optional<CutMedia> findCutMedia(mp4::ByteReader &file)
{
    const std::vector<mp4::Box> top = mp4::topLevelBoxes(file);
    const auto moov = std::find_if(top.begin(), top.end(), [](const mp4::Box &b) { return b.type == fourcc("moov"); });
    const auto mdat = std::find_if(top.begin(), top.end(), [](const mp4::Box &b) { return b.type == fourcc("mdat"); });
    if (mdat == top.end() || (moov != top.end() && !moov->truncated))
        return std::nullopt;
    CutMedia media;
    media.headEnd = mdat->start;
    media.mediaHeaderSize = mdat->headerSize;
    media.mediaStart = mdat->payload();
    // A media box whose size was never written (0, or only its header) runs to the end of the file.
    const bool sized = mp4::be32(file.read(mdat->start, 4), 0) != 0 && mdat->payloadSize() > 0;
    media.mediaEnd = sized && !mdat->truncated ? mdat->end() : file.size();
    return media;
}

bool isCutRecording(const QString &path)
{
    std::unique_ptr<mp4::ByteReader> file = mp4::openFile(path);
    return file && findCutMedia(*file).has_value();
}

QString findRepairReference(const QString &cutPath, QString *why)
{
    auto none = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QString();
    };
    std::unique_ptr<mp4::ByteReader> cut = mp4::openFile(cutPath);
    const std::optional<CutMedia> media = cut ? findCutMedia(*cut) : std::nullopt;
    if (!media)
        return none(u"not a cut-off recording"_qs);
    cut.reset();

    const QFileInfo info(cutPath);
    const QString key = cameraKey(info.fileName());
    QStringList before, after;
    const QStringList names = info.dir().entryList(QDir::Files, QDir::Name);
    for (const QString &name : names) {
        if (name == info.fileName() || cameraKey(name) != key)
            continue;
        (name < info.fileName() ? before : after).append(name);
    }
    std::reverse(before.begin(), before.end());
    const QStringList candidates = before + after;
    int tried = 0;
    for (const QString &name : candidates) {
        if (tried == kCandidatesTried)
            break;
        const QString path = info.dir().filePath(name);
        const CameraFileProbe probe = probeCameraFile(path);
        if (!probe.playable() || probe.container != CameraFileProbe::Container::Mp4)
            continue;
        ++tried;
        if (fits(cutPath, *media, path))
            return path;
    }
    return none(tried == 0 ? u"no healthy recording of the same camera beside it"_qs
                           : u"no healthy recording of the same camera beside it has the same codec and picture size"_qs);
}

QString cutRecordingProblem(const QString &path)
{
    if (!isCutRecording(path))
        return {};
    QString why;
    if (findRepairReference(path, &why).isEmpty())
        return u"cut off; cannot be repaired: "_qs + why;
    return u"cut off; can be repaired"_qs;
}

} // namespace vexa
