// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/StepCache.h"

#include <algorithm>

namespace vexa {

StepCache::Lane *StepCache::lane(int camera)
{
    // Cameras are 1-based; out of range gives null, so every caller ignores such a camera.
    return camera >= 1 && camera <= kCameras ? &m_lanes[size_t(camera - 1)] : nullptr;
}

const StepCache::Lane *StepCache::lane(int camera) const
{
    return camera >= 1 && camera <= kCameras ? &m_lanes[size_t(camera - 1)] : nullptr;
}

void StepCache::startGather(int camera, qint64 until)
{
    std::lock_guard lock(m_mutex);
    if (Lane *l = lane(camera)) {
        // A negative until means no gather. The epoch recorded here lets a later drop() stop this
        // gather's frames from being kept.
        l->until = until;
        l->epoch = m_epoch;
        l->gathering = until >= 0;
    }
}

void StepCache::stopGathers()
{
    std::lock_guard lock(m_mutex);
    for (Lane &l : m_lanes) {
        // Gathers end, but the frames already kept stay.
        l.gathering = false;
        l.until = -1;
    }
}

bool StepCache::gathering(int camera) const
{
    const Lane *l = lane(camera);
    return l && l->gathering;
}

StepCache::Offer StepCache::offer(int camera, const VideoFrame &frame)
{
    std::lock_guard lock(m_mutex);
    Lane *l = lane(camera);
    // A lane with no target shows every frame untouched.
    if (!l || l->until < 0)
        return Offer::Show;
    // A null or unpositioned frame ends the gather and is shown.
    if (frame.isNull() || frame.position() < 0) {
        l->gathering = false;
        l->until = -1;
        return Offer::Show;
    }
    if (l->epoch == m_epoch) {
        l->frames.push_back(frame);
        // m_bytes counts every lane, but only this lane is trimmed, and its newest frame always
        // stays.
        qint64 total = m_bytes += frame.byteSize();
        // Over the bound the pictures furthest back go first: steps go back from the newest.
        while (total > kBytes && l->frames.size() > 1) {
            total = m_bytes -= l->frames.front().byteSize();
            l->frames.pop_front();
        }
        m_peak = std::max<qint64>(m_peak, total);
    }
    // A frame is hidden while it ends at or before until. With until 1000, a frame at 600 lasting
    // 400 is hidden, and a frame at 1000 is shown and ends the gather. A duration of 0 counts as
    // 1.
    if (frame.position() + std::max<qint64>(frame.duration(), 1) <= l->until)
        return Offer::Hide;
    l->gathering = false; // the picture wanted: the renderer shows it
    l->until = -1;
    return Offer::Show;
}

VideoFrame StepCache::find(int camera, qint64 position100ns) const
{
    std::lock_guard lock(m_mutex);
    const Lane *l = lane(camera);
    if (!l)
        return {};
    VideoFrame found;
    for (const VideoFrame &f : l->frames) {
        // When kept frames overlap, the last that covers the position wins; none gives a null
        // frame.
        if (f.position() <= position100ns && position100ns < f.position() + std::max<qint64>(f.duration(), 1))
            found = f;
    }
    return found;
}

void StepCache::drop()
{
    std::lock_guard lock(m_mutex);
    // The new epoch stops lanes still gathering from keeping frames, though their targets stay.
    // The peak is not reset.
    ++m_epoch;
    for (Lane &l : m_lanes) {
        for (const VideoFrame &f : l.frames)
            m_bytes -= f.byteSize();
        l.frames.clear();
    }
}

} // namespace vexa
