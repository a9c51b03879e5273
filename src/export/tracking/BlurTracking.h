// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/BlurTracks.h"
#include "export/PictureReader.h"
#include "export/TripWriter.h"

#include <atomic>
#include <functional>
#include <memory>

namespace vexa {

enum class TrackerKind
{
    Csrt, // OpenCV contrib: follows size changes, the default
    Kcf,  // OpenCV contrib: faster, fixed size
    Mil,  // OpenCV main module
};

struct TrackingOptions
{
    TrackerKind kind = TrackerKind::Csrt;
    // Pictures wider than this are tracked scaled down to it (the boxes are scaled back).
    int maxWidth = 960;
    // Backward tracking decodes this much before a key at a time and follows it in reverse.
    qint64 backwardStepNs = 2'000'000'000;
};

// Follows one box through a sequence of pictures (forward or backward alike). A picture where
// the tracker loses it keeps the last box: hiding a little too much is better than nothing.
class BoxTracker
{
public:
    explicit BoxTracker(TrackerKind kind);
    ~BoxTracker();
    BoxTracker(const BoxTracker &) = delete;
    BoxTracker &operator=(const BoxTracker &) = delete;

    void start(const Picture &picture, const QRect &box);
    QRect follow(const Picture &picture);
    bool lost() const { return m_lost; }

private:
    struct Engine;
    std::unique_ptr<Engine> m_engine;
    TrackerKind m_kind;
    QRect m_box;
    bool m_lost = false;
};

// Brings the boxes of every track of `set` up to date over [fromNs, toNs) (a track tracked over
// more keeps it): each span of a key that changed, or that the range newly takes in, is
// followed again from its key; boxes no span holds any more go. Progress counts milliseconds of
// the spans followed. False with the reason ("cancelled" for a cancel); the set then holds the
// tracks finished so far, the others unchanged but marked untracked.
bool trackBlurSet(BlurSet &set, qint64 fromNs, qint64 toNs, const Recording &recording,
                  const TrackingOptions &options = {}, const TripProgress &progress = {},
                  const std::atomic_bool *cancel = nullptr, QString *error = nullptr);

// Whether trackBlurSet has anything to do for the range.
bool needsTracking(const BlurSet &set, qint64 fromNs, qint64 toNs);

// A face the detector found in one picture.
struct FoundFace
{
    int camera = 0;
    qint64 timeNs = 0;
    QRect box; // in the camera's picture pixels
    QSize picture;
};

// Looks for faces (frontal and profile, OpenCV's cascades from Debian's opencv-data) in one
// picture every `stepNs` of [fromNs, toNs) of a camera. The detector misses faces (small,
// turned, dark): its boxes are a start for the owner, not a promise. False with the reason.
bool findFaces(const CameraInput &source, int camera, qint64 fromNs, qint64 toNs, qint64 stepNs,
               std::vector<FoundFace> *faces, const TripProgress &progress = {},
               const std::atomic_bool *cancel = nullptr, QString *error = nullptr);

// Joins the faces into tracks (one face followed from picture to picture, each finding a key)
// and adds those that no box of the set already covers, marked as found. Returns how many.
int addFoundFaces(BlurSet &set, const std::vector<FoundFace> &faces);

// Where the face cascades are looked for (the folder of opencv-data).
QString faceCascadeFolder();

} // namespace vexa
