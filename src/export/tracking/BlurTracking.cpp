// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/tracking/BlurTracking.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/tracking.hpp>
#include <opencv2/video/tracking.hpp>

#include <algorithm>
#include <map>

namespace vexa {

namespace {

// A key given in seconds may sit a rounding away from its picture's own time.
constexpr qint64 kKeySlackNs = 5'000'000;

// Wraps the picture's bytes without copying, so the Mat is valid only as long as the Picture is;
// the const_cast exists only because the cv::Mat constructor takes a non-const pointer.
cv::Mat matOf(const Picture &picture)
{
    return cv::Mat(picture.size.height(), picture.size.width(), CV_8UC3, const_cast<uchar *>(picture.bgr),
                   size_t(picture.stride));
}

// A maxWidth of 0 or less, or a picture that is already narrow enough, keeps the picture's own
// size.
QSize trackingSize(QSize picture, int maxWidth)
{
    if (picture.width() <= maxWidth || maxWidth <= 0)
        return picture;
    const int height = int(qint64(picture.height()) * maxWidth / picture.width());
    // Example: 1920x1080 with maxWidth 960 gives height 1080 * 960 / 1920 = 540, so 960x540; both
    // sides are made even, and the height is at least 2.
    return QSize(maxWidth & ~1, std::max(2, height & ~1));
}

QRect scaled(const QRect &box, double sx, double sy)
{
    // toAlignedRect takes the smallest whole-pixel rect that holds the scaled one, so rounding
    // never trims a box.
    return QRectF(box.x() * sx, box.y() * sy, box.width() * sx, box.height() * sy).toAlignedRect();
}

// Whether the boxes of a span are there already: followed from the same key box, over it or
// over more of it (a correction after a key only shortens the key's span).
bool covered(const BlurTrack &track, const TrackSpan &span)
{
    const TrackedSpan want = trackedSpan(track, span);
    return std::any_of(track.trackedSpans.begin(), track.trackedSpans.end(), [&](const TrackedSpan &had) {
        if (had.keyNs != want.keyNs || had.keyBox != want.keyBox || had.forward != want.forward)
            return false;
        // A forward span must start at the same place and reach at least as far; a backward one
        // must end at the same place and reach at least as far back.
        return want.forward ? had.fromNs == want.fromNs && had.toNs >= want.toNs
                            : had.toNs == want.toNs && had.fromNs <= want.fromNs;
    });
}

} // namespace

struct BoxTracker::Engine
{
    // Set anew by each start(); until then it is empty, and follow() just returns the stored box.
    cv::Ptr<cv::Tracker> tracker;
};

BoxTracker::BoxTracker(TrackerKind kind) : m_engine(std::make_unique<Engine>()), m_kind(kind) {}

BoxTracker::~BoxTracker() = default;

void BoxTracker::start(const Picture &picture, const QRect &box)
{
    switch (m_kind) {
    case TrackerKind::Csrt:
        m_engine->tracker = cv::TrackerCSRT::create();
        break;
    case TrackerKind::Kcf:
        m_engine->tracker = cv::TrackerKCF::create();
        break;
    case TrackerKind::Mil:
        m_engine->tracker = cv::TrackerMIL::create();
        break;
    }
    // The box is cut to the picture before the tracker is set up with it.
    m_box = box & QRect(QPoint(0, 0), picture.size);
    m_lost = false;
    m_engine->tracker->init(matOf(picture), cv::Rect(m_box.x(), m_box.y(), m_box.width(), m_box.height()));
}

QRect BoxTracker::follow(const Picture &picture)
{
    if (!m_engine->tracker)
        return m_box;
    cv::Rect found;
    if (m_engine->tracker->update(matOf(picture), found)) {
        const QRect box = QRect(found.x, found.y, found.width, found.height) & QRect(QPoint(0, 0), picture.size);
        // A box under 2 pixels on a side after cutting counts as lost, the same as a failed
        // update: the last good box is kept and returned.
        if (box.width() >= 2 && box.height() >= 2) {
            m_box = box;
            m_lost = false;
            return m_box;
        }
    }
    m_lost = true;
    return m_box;
}

bool needsTracking(const BlurSet &set, qint64 fromNs, qint64 toNs)
{
    for (const BlurTrack &track : set.tracks) {
        // For a track already tracked over some range, the range checked grows to cover both
        // ranges, so spans tracked before are checked again.
        const bool tracked = track.trackedToNs > track.trackedFromNs;
        const qint64 from = tracked ? std::min(fromNs, track.trackedFromNs) : fromNs;
        const qint64 to = tracked ? std::max(toNs, track.trackedToNs) : toNs;
        for (const TrackSpan &span : trackSpans(track, from, to)) {
            if (!covered(track, span))
                return true;
        }
    }
    return false;
}

namespace {

// Progress over every span of a set, in milliseconds of pictures followed.
struct FollowProgress
{
    const TripProgress &report;
    qint64 totalMs = 0;
    qint64 doneMs = 0;

    // Done is clamped, so a report never passes the total.
    void add(qint64 ms)
    {
        doneMs += ms;
        if (report)
            report(std::min(doneMs, totalMs), totalMs);
    }
};

// Follows one track's key boxes through the pictures of its spans, read at the tracking size and
// given back in the camera's picture pixels.
class SpanFollower
{
public:
    // Scale factors from camera pixels to tracking pixels: a 1920-wide track read at 960 gives
    // 0.5.
    SpanFollower(PictureReader &reader, BlurTrack &track, QSize size, const TrackingOptions &options,
                 FollowProgress &progress, const std::atomic_bool *cancel)
        : m_reader(reader), m_track(track), m_options(options), m_progress(progress), m_cancel(cancel),
          m_sx(double(size.width()) / track.picture.width()), m_sy(double(size.height()) / track.picture.height())
    {
    }

    // The span's boxes followed anew in place of its old ones; false with the reason.
    bool follow(const TrackSpan &span, QString *error)
    {
        std::vector<BlurBox> found;
        BoxTracker tracker(m_options.kind);
        // Reset for each span, because advance() measures from the span's start.
        m_lastMs = 0;
        const bool ok = span.forward ? forward(span, tracker, found) : backward(span, tracker, found);
        if (!ok) {
            *error = m_cancel && m_cancel->load() && m_reader.error().isEmpty() ? u"cancelled"_qs : m_reader.error();
            return false;
        }
        // The span's old boxes are replaced: new boxes outside the span are dropped, and the
        // stable sort keeps the track in time order.
        std::erase_if(m_track.boxes, [&](const BlurBox &b) { return b.timeNs >= span.fromNs && b.timeNs < span.toNs; });
        std::erase_if(found, [&](const BlurBox &b) { return b.timeNs < span.fromNs || b.timeNs >= span.toNs; });
        m_track.boxes.insert(m_track.boxes.end(), found.begin(), found.end());
        std::stable_sort(m_track.boxes.begin(), m_track.boxes.end(),
                         [](const BlurBox &a, const BlurBox &b) { return a.timeNs < b.timeNs; });
        return true;
    }

private:
    // Key boxes are stored in camera pixels and scaled down for the tracker.
    QRect keyBox(const TrackSpan &span) const { return scaled(m_track.keys[span.key].box, m_sx, m_sy); }
    qint64 keyNs(const TrackSpan &span) const { return m_track.keys[span.key].timeNs; }
    QRect back(const QRect &box) const
    {
        // Back to camera pixels, then cut to the camera's picture.
        return scaled(box, 1 / m_sx, 1 / m_sy) & QRect(QPoint(0, 0), m_track.picture);
    }
    void advance(const TrackSpan &span, qint64 timeNs)
    {
        // Progress is measured in whole ms from the span's starting edge, and only moves forward.
        const qint64 ms = std::abs(timeNs - (span.forward ? span.fromNs : span.toNs)) / 1'000'000;
        if (ms > m_lastMs) {
            m_progress.add(ms - m_lastMs);
            m_lastMs = ms;
        }
    }

    bool forward(const TrackSpan &span, BoxTracker &tracker, std::vector<BlurBox> &found)
    {
        bool started = false;
        // The read starts kKeySlackNs early, so the first picture is the key's even if the key
        // time was rounded; that picture keeps the key box exactly, without scaling.
        return m_reader.read(keyNs(span) - kKeySlackNs, span.toNs, [&](const Picture &picture) {
            if (!started) {
                tracker.start(picture, keyBox(span));
                started = true;
                found.push_back({picture.timeNs, m_track.keys[span.key].box});
            } else {
                found.push_back({picture.timeNs, back(tracker.follow(picture))});
            }
            advance(span, picture.timeNs);
            return true;
        }, m_cancel);
    }

    // Backward, a step of pictures at a time: decoded forward, followed in reverse.
    bool backward(const TrackSpan &span, BoxTracker &tracker, std::vector<BlurBox> &found)
    {
        // The first step ends just past the key, so its last picture is the key's own.
        qint64 high = keyNs(span) + kKeySlackNs;
        bool started = false;
        while (high > span.fromNs) {
            // Each step covers at most backwardStepNs, and is decoded forward before it is
            // followed in reverse.
            const qint64 low = std::max(span.fromNs, high - m_options.backwardStepNs);
            std::vector<std::pair<qint64, cv::Mat>> step;
            const bool read = m_reader.read(low, high, [&](const Picture &picture) {
                // Copied, because a Picture's bytes are valid only during the call.
                step.emplace_back(picture.timeNs, matOf(picture).clone());
                return true;
            }, m_cancel);
            if (!read)
                return false;
            // A step with no pictures ends the walk back, even before fromNs is reached.
            if (step.empty())
                break;
            for (auto it = step.rbegin(); it != step.rend(); ++it) {
                const cv::Mat &mat = it->second;
                const Picture picture{it->first, QSize(mat.cols, mat.rows), int(mat.step), mat.data};
                if (!started) {
                    tracker.start(picture, keyBox(span));
                    started = true;
                    continue; // the key's own picture belongs to the forward span
                }
                // Pictures within the key's slack are followed but not stored, because they belong
                // to the forward span.
                if (it->first < keyNs(span) - kKeySlackNs)
                    found.push_back({it->first, back(tracker.follow(picture))});
                advance(span, it->first);
            }
            // Reads are [low, high), so the next step ends just before this step's earliest
            // picture.
            high = step.front().first;
            if (m_cancel && m_cancel->load())
                return false;
        }
        return true;
    }

    PictureReader &m_reader;
    BlurTrack &m_track;
    const TrackingOptions &m_options;
    FollowProgress &m_progress;
    const std::atomic_bool *m_cancel;
    double m_sx, m_sy;
    qint64 m_lastMs = 0;
};

} // namespace

bool trackBlurSet(BlurSet &set, qint64 fromNs, qint64 toNs, const Recording &recording,
                  const TrackingOptions &options, const TripProgress &progress, const std::atomic_bool *cancel,
                  QString *error)
{
    // The per-track plan: the range to cover, all its spans, and the spans not covered yet.
    struct Work
    {
        BlurTrack *track;
        qint64 from, to;
        std::vector<TrackSpan> spans;
        std::vector<TrackSpan> todo;
    };
    std::vector<Work> work;
    // The total is summed over every uncovered span before any of them is followed, so progress
    // runs toward one fixed total.
    FollowProgress counted{progress};
    for (BlurTrack &track : set.tracks) {
        const bool tracked = track.trackedToNs > track.trackedFromNs;
        Work w{&track, tracked ? std::min(fromNs, track.trackedFromNs) : fromNs,
               tracked ? std::max(toNs, track.trackedToNs) : toNs, {}, {}};
        w.spans = trackSpans(track, w.from, w.to);
        for (const TrackSpan &span : w.spans) {
            if (!covered(track, span)) {
                w.todo.push_back(span);
                counted.totalMs += (span.toNs - span.fromNs) / 1'000'000;
            }
        }
        work.push_back(std::move(w));
    }

    QString why;
    std::map<int, std::unique_ptr<PictureReader>> readers;
    for (Work &w : work) {
        BlurTrack &track = *w.track;
        if (!w.todo.empty()) {
            // Whatever happens below, the track is only tracked once every span is.
            track.trackedFromNs = track.trackedToNs = 0;
            track.trackedSpans.clear();
            // One reader per camera, shared by that camera's tracks; it is opened at the tracking
            // size of the first such track.
            std::unique_ptr<PictureReader> &reader = readers[track.camera];
            const QSize size = trackingSize(track.picture, options.maxWidth);
            if (!reader) {
                reader = std::make_unique<PictureReader>();
                if (!reader->open(recording.camera(track.camera), size)) {
                    why = reader->error();
                    // Any failure stops the whole set; tracks after this one keep their earlier
                    // tracked state.
                    break;
                }
            }
            SpanFollower follower(*reader, track, size, options, counted, cancel);
            // all_of stops at the first span that fails, and that span's reason is left in `why`.
            if (!std::all_of(w.todo.begin(), w.todo.end(), [&](const TrackSpan &span) { return follower.follow(span, &why); }))
                break;
            // Boxes of spans that are gone (a key removed, an end added) go with them.
            std::erase_if(track.boxes, [&](const BlurBox &b) {
                return std::none_of(w.spans.begin(), w.spans.end(), [&](const TrackSpan &s) {
                    return b.timeNs >= s.fromNs && b.timeNs < s.toNs;
                });
            });
            // Only now is each span recorded as tracked, so covered() will skip it on the next
            // call.
            for (const TrackSpan &span : w.spans)
                track.trackedSpans.push_back(trackedSpan(track, span));
        }
        // Tracks that needed no work get the grown range as well.
        track.trackedFromNs = w.from;
        track.trackedToNs = w.to;
    }
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    // A last report marks the work complete, including the case where nothing needed tracking.
    if (progress)
        progress(counted.totalMs, counted.totalMs);
    return true;
}

} // namespace vexa
