// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/BlurTracks.h"

#include "telemetry/TrackExport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vexa {

namespace {

// Every file written here carries this format tag, and the parser rejects any other.
constexpr char kFormat[] = "vexa-blur";
constexpr int kVersion = 1;
// Cameras are stored 1-based in the file, so a valid "camera" is 1 to kMaxCameras and becomes 0 to
// 5 in memory.
constexpr int kMaxCameras = 6;
// The largest picture width or height accepted; readInt also uses it to bound every integer at
// four times this, so at most 32768.
constexpr int kMaxPictureSide = 8192;
// Times in the file are seconds from 0 to this bound; readTime refuses anything outside it.
constexpr double kMaxSeconds = 1e6;

double seconds(qint64 ns)
{
    return double(ns) / 1e9;
}

// A box is written as [x, y, width, height], the same order readRect reads back.
QJsonArray rectArray(const QRect &r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

// Accepts only a JSON number that is finite and within 0 to kMaxSeconds, rounded to whole
// nanoseconds; for example 1.5 becomes 1500000000. A string or a missing value fails because it is
// not a double.
bool readTime(const QJsonValue &value, qint64 *ns)
{
    if (!value.isDouble())
        return false;
    const double s = value.toDouble();
    if (!std::isfinite(s) || s < 0 || s > kMaxSeconds)
        return false;
    *ns = qint64(std::llround(s * 1e9));
    return true;
}

bool readInt(const QJsonValue &value, int *out)
{
    // The NaN default makes a missing or non-number value fail the finite check below. Fractions
    // such as 2.5 and magnitudes over 32768 are also refused.
    const double d = value.toDouble(std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(d) || d != std::floor(d) || std::abs(d) > kMaxPictureSide * 4)
        return false;
    *out = int(d);
    return true;
}

// Reads four integers starting at index `first`, so the same code serves key boxes at 0 and
// tracked boxes after their time at 1.
bool readRect(const QJsonArray &a, int first, QSize picture, QRect *rect)
{
    int v[4];
    for (int i = 0; i < 4; ++i) {
        if (first + i >= a.size() || !readInt(a.at(first + i), &v[i]))
            return false;
    }
    const QRect r(v[0], v[1], v[2], v[3]);
    // A box partly outside the picture is cut to it; one wholly outside is an error in the file.
    const QRect inside = r & QRect(QPoint(0, 0), picture);
    // The stored box must be at least 2 by 2 before and after clipping. For example [-10, 0, 20,
    // 20] in a 100 by 100 picture becomes (0, 0, 10, 20), while [200, 0, 20, 20] leaves nothing
    // inside and fails.
    if (v[2] < 2 || v[3] < 2 || inside.width() < 2 || inside.height() < 2)
        return false;
    *rect = inside;
    return true;
}

} // namespace

// Splits the keys into time spans. A span that is not forward runs back from a box key to the last
// end key or to `fromNs`. A forward span runs from the key to the next key or to `toNs`. For keys
// 10 (box), 20 (end) and 30 (box) with 0 to 50, the spans are [0,10) back and [10,20) forward for
// the first key, then [20,30) back and [30,50) forward for the third. End keys get no span of
// their own.
std::vector<TrackSpan> trackSpans(const BlurTrack &track, qint64 fromNs, qint64 toNs)
{
    std::vector<TrackSpan> spans;
    bool afterEnd = true;
    std::optional<qint64> lastEnd;
    for (size_t i = 0; i < track.keys.size(); ++i) {
        const BlurKey &key = track.keys[i];
        if (key.ends()) {
            afterEnd = true;
            lastEnd = key.timeNs;
            continue;
        }
        if (afterEnd) {
            // A back span starts at the latest end key only if that is later than `fromNs`, and it
            // is dropped when it would be empty.
            const qint64 low = lastEnd ? std::max(*lastEnd, fromNs) : fromNs;
            if (low < key.timeNs)
                spans.push_back({i, low, key.timeNs, false});
            afterEnd = false;
        }
        qint64 high = i + 1 < track.keys.size() ? track.keys[i + 1].timeNs : toNs;
        // The key's own picture always shows its box.
        high = std::max(high, key.timeNs + 1);
        spans.push_back({i, key.timeNs, high, true});
    }
    return spans;
}

TrackedSpan trackedSpan(const BlurTrack &track, const TrackSpan &span)
{
    const BlurKey &key = track.keys[span.key];
    return {key.timeNs, key.box, span.fromNs, span.toNs, span.forward};
}

// Finds which span holds `timeNs`. Inside that span it takes the tracked box closest in time from
// the two on either side of `timeNs`, and only a box whose own time lies in the same span. With no
// such box it falls back to the span's key box. It gives nothing outside every span, for example
// after an end key.
std::optional<QRect> blurBoxAt(const BlurTrack &track, qint64 timeNs)
{
    if (track.keys.empty())
        return std::nullopt;
    // An empty or reversed tracked range counts as untracked.
    const bool tracked = track.trackedToNs > track.trackedFromNs;
    // Untracked, a key stands alone until the next one and the last one for its own picture.
    const qint64 from = tracked ? track.trackedFromNs : track.keys.front().timeNs;
    const qint64 to = tracked ? track.trackedToNs : track.keys.back().timeNs;
    for (const TrackSpan &span : trackSpans(track, from, to)) {
        if (timeNs < span.fromNs || timeNs >= span.toNs)
            continue;
        const auto after = std::lower_bound(track.boxes.begin(), track.boxes.end(), timeNs,
                                            [](const BlurBox &b, qint64 t) { return b.timeNs < t; });
        const BlurBox *best = nullptr;
        // The box at or after `timeNs`, and the one just before it, are the only candidates. On a
        // tie in distance the later box wins because it is checked first.
        for (auto it : {after, after == track.boxes.begin() ? track.boxes.end() : after - 1}) {
            if (it == track.boxes.end() || it->timeNs < span.fromNs || it->timeNs >= span.toNs)
                continue;
            if (!best || std::abs(it->timeNs - timeNs) < std::abs(best->timeNs - timeNs))
                best = &*it;
        }
        return best ? best->box : track.keys[span.key].box;
    }
    return std::nullopt;
}

// Keeps `keys` sorted by time with at most one key per time; a key at an existing time replaces
// the old one. The searches above rely on this order.
void setBlurKey(BlurTrack &track, const BlurKey &key)
{
    auto at = std::lower_bound(track.keys.begin(), track.keys.end(), key.timeNs,
                               [](const BlurKey &k, qint64 t) { return k.timeNs < t; });
    if (at != track.keys.end() && at->timeNs == key.timeNs)
        *at = key;
    else
        track.keys.insert(at, key);
}

// One more than the highest id in use, so 1 for an empty set; gaps left by removed tracks are not
// reused.
int BlurSet::nextId() const
{
    int id = 0;
    for (const BlurTrack &t : tracks)
        id = std::max(id, t.id);
    return id + 1;
}

BlurTrack *BlurSet::track(int id)
{
    for (BlurTrack &t : tracks) {
        if (t.id == id)
            return &t;
    }
    return nullptr;
}

QByteArray blurSetJson(const BlurSet &set)
{
    QJsonArray tracks;
    for (const BlurTrack &t : set.tracks) {
        QJsonArray keys;
        for (const BlurKey &k : t.keys) {
            // Times are written as seconds in a double, which readTime rounds back to nanoseconds.
            QJsonObject key{{u"t"_qs, seconds(k.timeNs)}};
            if (k.ends())
                key.insert(u"end"_qs, true);
            else
                key.insert(u"box"_qs, rectArray(k.box));
            keys.append(key);
        }
        QJsonArray boxes;
        for (const BlurBox &b : t.boxes)
            boxes.append(QJsonArray{seconds(b.timeNs), b.box.x(), b.box.y(), b.box.width(), b.box.height()});
        QJsonObject track{{u"id"_qs, t.id},
                          {u"camera"_qs, t.camera + 1},
                          {u"picture"_qs, QJsonArray{t.picture.width(), t.picture.height()}},
                          {u"keys"_qs, keys}};
        if (t.found)
            track.insert(u"found"_qs, true);
        // The tracked range and its boxes are written only when the range is not empty, so
        // untracked boxes are never saved.
        if (t.trackedToNs > t.trackedFromNs) {
            track.insert(u"tracked"_qs, QJsonArray{seconds(t.trackedFromNs), seconds(t.trackedToNs)});
            track.insert(u"boxes"_qs, boxes);
        }
        tracks.append(track);
    }
    const QJsonObject root{{u"format"_qs, QString::fromLatin1(kFormat)},
                           {u"version"_qs, kVersion},
                           {u"recording"_qs, set.recording},
                           {u"tracks"_qs, tracks}};
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

// Builds the whole set in a local copy and moves it into `set` only once every track has passed.
// On any failure `set` is left as it was and `error`, when given, explains why.
bool parseBlurSet(const QByteArray &json, BlurSet *set, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject())
        return fail(u"not a JSON object: "_qs + parseError.errorString());
    const QJsonObject root = doc.object();
    if (root.value(u"format"_qs).toString() != QLatin1String(kFormat))
        return fail(u"not a blur file (\"format\" is not \"vexa-blur\")"_qs);
    // A missing version reads as 0, so it fails here.
    if (root.value(u"version"_qs).toInt() != kVersion)
        return fail(u"blur file version %1 is not known"_qs.arg(root.value(u"version"_qs).toInt()));
    BlurSet out;
    out.recording = root.value(u"recording"_qs).toString();
    const QJsonArray tracks = root.value(u"tracks"_qs).toArray();
    for (qsizetype n = 0; n < tracks.size(); ++n) {
        const QString where = u"track %1: "_qs.arg(n + 1);
        const QJsonObject o = tracks.at(n).toObject();
        BlurTrack t;
        int camera = 0;
        // `out.track` only sees earlier tracks, so this refuses an id that repeats one already
        // read.
        if (!readInt(o.value(u"id"_qs), &t.id) || t.id < 1 || out.track(t.id))
            return fail(where + u"\"id\" is not a number of its own above 0"_qs);
        if (!readInt(o.value(u"camera"_qs), &camera) || camera < 1 || camera > kMaxCameras)
            return fail(where + u"\"camera\" is not 1 to 6"_qs);
        t.camera = camera - 1;
        const QJsonArray picture = o.value(u"picture"_qs).toArray();
        int w = 0, h = 0;
        if (picture.size() != 2 || !readInt(picture.at(0), &w) || !readInt(picture.at(1), &h) || w < 2 || h < 2 ||
            w > kMaxPictureSide || h > kMaxPictureSide)
            return fail(where + u"\"picture\" is not [width, height]"_qs);
        t.picture = QSize(w, h);
        t.found = o.value(u"found"_qs).toBool();
        const QJsonArray keys = o.value(u"keys"_qs).toArray();
        for (const QJsonValue &value : keys) {
            const QJsonObject k = value.toObject();
            BlurKey key;
            if (!readTime(k.value(u"t"_qs), &key.timeNs))
                return fail(where + u"a key's \"t\" is not a time in seconds"_qs);
            // A key marked "end" needs no box and keeps the default one; every other key needs a
            // valid box.
            if (!k.value(u"end"_qs).toBool() && !readRect(k.value(u"box"_qs).toArray(), 0, t.picture, &key.box))
                return fail(where + u"a key's \"box\" is not [x, y, width, height] inside the picture"_qs);
            setBlurKey(t, key);
        }
        // A track made only of end keys would have no span at all.
        if (std::none_of(t.keys.begin(), t.keys.end(), [](const BlurKey &k) { return !k.ends(); }))
            return fail(where + u"no key has a box"_qs);
        const QJsonArray tracked = o.value(u"tracked"_qs).toArray();
        if (!tracked.isEmpty()) {
            if (tracked.size() != 2 || !readTime(tracked.at(0), &t.trackedFromNs) ||
                !readTime(tracked.at(1), &t.trackedToNs) || t.trackedToNs <= t.trackedFromNs)
                return fail(where + u"\"tracked\" is not [from, to] in seconds"_qs);
            for (const QJsonValue &value : o.value(u"boxes"_qs).toArray()) {
                const QJsonArray b = value.toArray();
                BlurBox box;
                if (b.size() != 5 || !readTime(b.at(0), &box.timeNs) || !readRect(b, 1, t.picture, &box.box))
                    return fail(where + u"a box is not [t, x, y, width, height] inside the picture"_qs);
                t.boxes.push_back(box);
            }
            // The file's boxes may come in any order, and blurBoxAt's binary search needs them
            // sorted by time. The stable sort keeps equal times in file order.
            std::stable_sort(t.boxes.begin(), t.boxes.end(),
                             [](const BlurBox &a, const BlurBox &b) { return a.timeNs < b.timeNs; });
            for (const TrackSpan &span : trackSpans(t, t.trackedFromNs, t.trackedToNs))
                t.trackedSpans.push_back(trackedSpan(t, span));
        }
        out.tracks.push_back(std::move(t));
    }
    *set = std::move(out);
    return true;
}

BlurSet shiftedBlurSet(const BlurSet &set, qint64 offsetNs)
{
    BlurSet out = set;
    for (BlurTrack &t : out.tracks) {
        for (BlurKey &k : t.keys)
            k.timeNs += offsetNs;
        for (BlurBox &b : t.boxes)
            b.timeNs += offsetNs;
        // As in blurSetJson, an empty tracked range stays empty rather than being shifted.
        if (t.trackedToNs > t.trackedFromNs) {
            t.trackedFromNs += offsetNs;
            t.trackedToNs += offsetNs;
        }
    }
    return out;
}

QString blurStorePath(const QString &identity)
{
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/vexa-player/blur/"_qs;
    QDir().mkpath(folder);
    // The file name is the first 32 hex digits of the SHA-256 of the identity, so the same
    // identity always maps to the same file.
    const QByteArray id = QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return folder + QString::fromLatin1(id) + u".json"_qs;
}

bool loadBlurSet(const QString &path, BlurSet *set, QString *error)
{
    QFile file(path);
    // No file yet means a recording with no blur tracks, which is not an error.
    if (!file.exists()) {
        *set = BlurSet();
        return true;
    }
    // A kept file is a few boxes per picture: anything huge is not one of ours.
    constexpr qint64 kMaxBytes = 64 << 20;
    // When open succeeded, the only reason to fail here is the size, which the message below
    // relies on.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxBytes) {
        if (error)
            *error = path + u": "_qs + (file.isOpen() ? u"too large"_qs : file.errorString());
        return false;
    }
    if (!parseBlurSet(file.readAll(), set, error)) {
        if (error)
            *error = path + u": "_qs + *error;
        return false;
    }
    return true;
}

bool saveBlurSet(const QString &path, const BlurSet &set, QString *error)
{
    // An empty set is stored as no file, which loadBlurSet reads back as an empty set. This
    // returns true whether or not a file was there.
    if (set.tracks.empty()) {
        QFile::remove(path);
        return true;
    }
    return writeFileCompletely(path, blurSetJson(set), error);
}

} // namespace vexa
