// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/tracking/BlurTracking.h"

#include <QFileInfo>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <algorithm>

#ifndef VEXA_OPENCV_DATA
// The build can define this folder; faceCascadeFolder returns it unchanged, and both cascade paths
// are built under it.
#define VEXA_OPENCV_DATA "/usr/share/opencv4"
#endif

namespace vexa {

namespace {

// Faces are looked for in pictures this wide at most; smaller faces than kMinFace pixels there
// are not found.
constexpr int kDetectWidth = 960;
// Both limits apply to the scaled picture, so in a 1920-wide camera (scale 0.5) the smallest face
// found is about 40 native pixels.
constexpr int kMinFace = 20;
// Two findings of one face: close in time and overlapping.
constexpr qint64 kSameFaceNs = 2'000'000'000;
// An intersection-over-union ratio: duplicates within one picture need more than this, while
// joining faces and checking coverage need at least this.
constexpr double kSameFaceOverlap = 0.3;

// Intersection over union, from 0 to 1. For example, two 10x10 boxes shifted 5 pixels apart share
// 50 of 150 pixels, giving 0.33, which counts as the same face.
double overlap(const QRect &a, const QRect &b)
{
    const QRect both = a & b;
    // Disjoint or empty boxes give 0 here, which also keeps the division below from dividing by
    // zero.
    if (both.isEmpty())
        return 0;
    const double shared = double(both.width()) * both.height();
    return shared / (double(a.width()) * a.height() + double(b.width()) * b.height() - shared);
}

} // namespace

QString faceCascadeFolder()
{
    return QString::fromUtf8(VEXA_OPENCV_DATA);
}

// Appends to `faces` without clearing it, so several cameras can collect into one vector.
bool findFaces(const CameraInput &source, int camera, qint64 fromNs, qint64 toNs, qint64 stepNs,
               std::vector<FoundFace> *faces, const TripProgress &progress, const std::atomic_bool *cancel,
               QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString frontal = faceCascadeFolder() + u"/lbpcascades/lbpcascade_frontalface_improved.xml"_qs;
    const QString profile = faceCascadeFolder() + u"/haarcascades/haarcascade_profileface.xml"_qs;
    cv::CascadeClassifier frontalFinder, profileFinder;
    if (!QFileInfo::exists(frontal) || !frontalFinder.load(frontal.toStdString()) ||
        !profileFinder.load(profile.toStdString()))
        return fail(u"the face detector's data is missing (%1; Debian package opencv-data)"_qs.arg(faceCascadeFolder()));

    PictureReader reader;
    if (!reader.open(source))
        return fail(reader.error());
    const QSize native = reader.pictureSize();
    // For example, a 1920-wide camera is searched at 0.5, while a 640-wide one is left at 1.0.
    const double scale = native.width() > kDetectWidth ? double(kDetectWidth) / native.width() : 1.0;
    qint64 next = fromNs;
    // At least 1, so a range shorter than a millisecond still reports a non-zero total.
    const qint64 totalMs = std::max<qint64>(1, (toNs - fromNs) / 1'000'000);
    const bool read = reader.read(fromNs, toNs, [&](const Picture &picture) {
        // Progress is reported for every decoded picture, including the ones skipped below.
        if (progress)
            progress(std::clamp<qint64>((picture.timeNs - fromNs) / 1'000'000, 0, totalMs), totalMs);
        if (picture.timeNs < next)
            return true;
        // The next sample counts from the picture actually searched. With 40 ms pictures and a 500
        // ms step, it searches 0, 520 and 1040 ms.
        next = picture.timeNs + stepNs;
        // Wraps the decoded pixels without copying them, using their row stride; they are only
        // read.
        cv::Mat bgr(picture.size.height(), picture.size.width(), CV_8UC3, const_cast<uchar *>(picture.bgr),
                    size_t(picture.stride));
        cv::Mat gray;
        cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
        if (scale < 1.0)
            cv::resize(gray, gray, cv::Size(), scale, scale, cv::INTER_AREA);
        cv::equalizeHist(gray, gray);
        std::vector<cv::Rect> found, turned, mirrored;
        frontalFinder.detectMultiScale(gray, found, 1.1, 4, 0, cv::Size(kMinFace, kMinFace));
        profileFinder.detectMultiScale(gray, turned, 1.1, 4, 0, cv::Size(kMinFace, kMinFace));
        // The profile cascade knows one side only; the mirrored picture shows it the other.
        cv::Mat flipped;
        cv::flip(gray, flipped, 1);
        profileFinder.detectMultiScale(flipped, mirrored, 1.1, 4, 0, cv::Size(kMinFace, kMinFace));
        // Maps a box found in the flipped picture back. In a 960-wide picture, x 810 with width 50
        // becomes x 100.
        for (cv::Rect &r : mirrored)
            r.x = gray.cols - r.x - r.width;
        found.insert(found.end(), turned.begin(), turned.end());
        found.insert(found.end(), mirrored.begin(), mirrored.end());
        std::vector<QRect> kept;
        for (const cv::Rect &r : found) {
            // Scaled back to native pixels, rounded outward and clipped to the picture.
            const QRect box = QRectF(r.x / scale, r.y / scale, r.width / scale, r.height / scale).toAlignedRect() &
                              QRect(QPoint(0, 0), native);
            // Frontal findings come first, so each one is kept over any profile box that overlaps
            // it by more than the threshold.
            if (std::none_of(kept.begin(), kept.end(), [&](const QRect &k) { return overlap(k, box) > kSameFaceOverlap; }))
                kept.push_back(box);
        }
        for (const QRect &box : kept)
            faces->push_back({camera, picture.timeNs, box, native});
        return true;
    }, cancel);
    // When the read fails or stops, the reader's error is the reason, and the faces appended
    // before that stay in the vector.
    return read || fail(reader.error());
}

int addFoundFaces(BlurSet &set, const std::vector<FoundFace> &faces)
{
    std::vector<FoundFace> sorted = faces;
    // The stable sort keeps the detector's order among faces of the same moment.
    std::stable_sort(sorted.begin(), sorted.end(), [](const FoundFace &a, const FoundFace &b) { return a.timeNs < b.timeNs; });
    struct Cluster
    {
        BlurTrack track;
        FoundFace last;
    };
    std::vector<Cluster> clusters;
    for (const FoundFace &face : sorted) {
        Cluster *same = nullptr;
        // Each face is compared only with a cluster's latest face. There is no break, so the last
        // matching cluster wins.
        for (Cluster &c : clusters) {
            if (c.last.camera == face.camera && face.timeNs - c.last.timeNs <= kSameFaceNs &&
                overlap(c.last.box, face.box) >= kSameFaceOverlap)
                same = &c;
        }
        if (same) {
            setBlurKey(same->track, {face.timeNs, face.box});
            same->last = face;
            continue;
        }
        BlurTrack track;
        track.camera = face.camera;
        track.picture = face.picture;
        track.found = true;
        setBlurKey(track, {face.timeNs, face.box});
        clusters.push_back({std::move(track), face});
    }
    int added = 0;
    for (Cluster &c : clusters) {
        // Only a cluster's first key decides coverage. Tracks added earlier in this loop are
        // already in the set and can cover later clusters.
        const BlurKey &first = c.track.keys.front();
        const bool covered = std::any_of(set.tracks.begin(), set.tracks.end(), [&](const BlurTrack &t) {
            const std::optional<QRect> box = t.camera == c.track.camera ? blurBoxAt(t, first.timeNs) : std::nullopt;
            return box && overlap(*box, first.box) >= kSameFaceOverlap;
        });
        if (covered)
            continue;
        // An id is taken only for a cluster that is actually added.
        c.track.id = set.nextId();
        set.tracks.push_back(std::move(c.track));
        ++added;
    }
    return added;
}

} // namespace vexa
