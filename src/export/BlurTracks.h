// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace vexa {

// A picture of a recording that the owner drew a box on (or the face finder found one in), or
// where they ended the box: from a box key the tracker follows the box to the next key.
struct BlurKey
{
    qint64 timeNs = 0; // the picture's time in the recording
    QRect box;         // in the camera's picture pixels; empty: the box ends here

    bool ends() const { return box.isEmpty(); }
    bool operator==(const BlurKey &) const = default;
};

// Where the tracker found the box in one picture.
struct BlurBox
{
    qint64 timeNs = 0;
    QRect box;

    bool operator==(const BlurBox &) const = default;
};

// A span as it was followed: from which key box, over which times, which way.
struct TrackedSpan
{
    qint64 keyNs = 0;
    QRect keyBox;
    qint64 fromNs = 0;
    qint64 toNs = 0;
    bool forward = true;
    bool operator==(const TrackedSpan &) const = default;
};

// One thing to hide (a plate, a face) on one camera of a recording: its keys and the boxes
// followed from them over the range it was tracked for.
struct BlurTrack
{
    int id = 0;
    int camera = 0;      // 0 is camera 1
    QSize picture;       // the camera's picture size the boxes are measured in
    bool found = false;  // the face finder's, not drawn by the owner
    std::vector<BlurKey> keys;   // in time order, one per time
    std::vector<BlurBox> boxes;  // in time order
    qint64 trackedFromNs = 0;    // the range the boxes cover; empty: not tracked yet
    qint64 trackedToNs = 0;
    // The spans the boxes were followed over; a file read back counts as followed over its spans.
    std::vector<TrackedSpan> trackedSpans;

    bool isTracked(qint64 fromNs, qint64 toNs) const
    {
        return trackedToNs > trackedFromNs && trackedFromNs <= fromNs && trackedToNs >= toNs;
    }
    bool operator==(const BlurTrack &) const = default;
};

// The part of a range that one key governs: forward to the next key, and for the first box key
// after the range's start or an end, backward to that too.
struct TrackSpan
{
    size_t key = 0; // index into keys
    qint64 fromNs = 0;
    qint64 toNs = 0; // exclusive
    bool forward = true;
};
std::vector<TrackSpan> trackSpans(const BlurTrack &track, qint64 fromNs, qint64 toNs);
TrackedSpan trackedSpan(const BlurTrack &track, const TrackSpan &span);

// The box to hide in the picture at `timeNs`: the tracked box nearest in time within the span
// that holds it, else the span's key box; none outside every span.
std::optional<QRect> blurBoxAt(const BlurTrack &track, qint64 timeNs);

// Adds a key (one at the same picture is replaced) and keeps the order; the tracked boxes stay
// until the track is tracked again.
void setBlurKey(BlurTrack &track, const BlurKey &key);

// The boxes of every track of one recording, as they are kept and as `vexa-tool clip --blur`
// reads them.
struct BlurSet
{
    QString recording; // the recording's name, for people reading the file
    std::vector<BlurTrack> tracks;

    int nextId() const;
    BlurTrack *track(int id);
    bool operator==(const BlurSet &) const = default;
};

QByteArray blurSetJson(const BlurSet &set);
// False with the reason for anything that is not such a file; boxes are checked against their
// picture (a key outside it, a size below 2 pixels) and times must be numbers of 0 or more.
bool parseBlurSet(const QByteArray &json, BlurSet *set, QString *error);

// The set moved on the clip's time line: every time plus `offsetNs` (a recording joined after
// others).
BlurSet shiftedBlurSet(const BlurSet &set, qint64 offsetNs);

// Where the boxes of a recording are kept: one file per recording identity in the user's data
// folder (the folder is made when missing).
QString blurStorePath(const QString &identity);
bool loadBlurSet(const QString &path, BlurSet *set, QString *error);
bool saveBlurSet(const QString &path, const BlurSet &set, QString *error);

} // namespace vexa
