// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/tracking/StoredBlur.h"

#include "export/tracking/BlurTracking.h"

#include <QDir>

#include <algorithm>

namespace vexa {

namespace {

// Faces are looked for twice a second: a face in view for less is rarely readable.
constexpr qint64 kFaceStepNs = 500'000'000;

} // namespace

QString blurStoreFor(const Recording &recording)
{
    const NotesPlace place = recording.notesPlace();
    // The absolute folder keeps one store per recording, however its folder was reached.
    return blurStorePath(QDir(place.folder).absolutePath() + u'|' + place.recId);
}

bool prepareClipBlur(ClipRequest &request, const Catalogue &catalogue, const SourceAccess &access, bool findFaces, const TripProgress &progress,
                     const std::atomic_bool *cancel, QString *error, int *facesAdded)
{
    const ClipParts parts = clipParts(catalogue, request.range, access);
    // At least 1, so the progress shares below never divide by zero.
    const size_t count = std::max<size_t>(1, parts.indexes.size());
    qint64 partStartMs = 0;
    for (size_t p = 0; p < parts.indexes.size(); ++p) {
        const int index = parts.indexes[p];
        const Recording recording(catalogue.record(index), access);
        // For example, with two 60 s parts and a range starting at 50 s, part 1 starts at 60 s,
        // giving max(0, -10 s), so its range begins at 0.
        const qint64 fromNs = std::max<qint64>(0, request.range.fromMs - partStartMs) * 1'000'000;
        // The range is capped at the part's length, so a range reaching past this part covers it
        // to its end.
        const qint64 toNs = std::min(parts.toMs - partStartMs, parts.durationsMs[p]) * 1'000'000;
        partStartMs += parts.durationsMs[p];
        const QString store = blurStoreFor(recording);
        BlurSet set;
        if (!loadBlurSet(store, &set, error))
            return false;
        // Each part gets an equal share of the thousandths. With two parts, the second starts at
        // 500.
        const qint64 base = qint64(p) * 1000 / qint64(count);
        // Maps a stage's done/total into [from, from + span] of the part, then divides by the part
        // count. For example, 2 parts and camera 0 of 2 cameras half done gives 500 + 75 / 2 =
        // 537.
        const auto share = [&](qint64 from, qint64 span) {
            return [&progress, base, from, span, count](qint64 done, qint64 total) {
                if (progress && total > 0)
                    progress(base + (from + span * done / total) / qint64(count), 1000);
            };
        };
        if (findFaces) {
            std::vector<FoundFace> faces;
            const int cameraCount = recording.cameraCount();
            // A recording with no cameras fails only when faces are asked for.
            if (cameraCount == 0) {
                if (error)
                    *error = recording.name() + u": its cameras cannot be read"_qs;
                return false;
            }
            for (int camera = 0; camera < cameraCount; ++camera) {
                const CameraInput input = recording.camera(camera);
                if (input.isNull())
                    continue;
                if (!vexa::findFaces(input, camera, fromNs, toNs, kFaceStepNs, &faces,
                                     share(camera * 300 / cameraCount, 300 / cameraCount), cancel, error))
                    return false;
            }
            const int added = addFoundFaces(set, faces);
            if (facesAdded)
                *facesAdded += added;
        }
        // A recording without boxes is neither saved nor put in the request.
        if (set.tracks.empty())
            continue;
        if (set.recording.isEmpty())
            set.recording = recording.name();
        if (needsTracking(set, fromNs, toNs)) {
            // With face finding, faces take the first 300 thousandths of the part and tracking the
            // remaining 700.
            const bool tracked = trackBlurSet(set, fromNs, toNs, recording, {}, share(findFaces ? 300 : 0, findFaces ? 700 : 1000),
                                              cancel, error);
            // What was followed is kept, even when the rest was cancelled.
            QString ignored;
            saveBlurSet(store, set, &ignored);
            if (!tracked)
                return false;
        } else if (findFaces) {
            // Found faces are kept even when no tracking is needed.
            saveBlurSet(store, set, error);
        }
        // Keyed by catalogue index, like the clip's parts.
        request.blur[index] = std::move(set);
    }
    if (progress)
        progress(1000, 1000);
    return true;
}

} // namespace vexa
