// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/VideoFrame.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vexa {

// The pictures a back step decoded on its way from the key frame to the picture wanted, per
// camera, so that further steps inside that group are shown from memory.
//
// A step's seek gathers: each camera's pictures before the target are kept here instead of
// being shown. Every drop starts a new epoch; a picture is kept only when its gather belongs to
// the epoch that is current when it arrives (checked under the lock), so a drop is never
// refilled by a picture that was in flight, and a drop does not end a gather under way: its
// pictures still stay off the screen until the target.
class StepCache
{
public:
    static constexpr int kCameras = 6;
    static constexpr qint64 kBytes = qint64(128) << 20;

    enum class Offer { Show, Hide };

    // The user-interface thread: camera (1-based) gathers the pictures before `until` (100 ns).
    void startGather(int camera, qint64 until);
    void stopGathers();
    // Cheap check for the streaming thread before it makes a frame of a buffer.
    bool gathering(int camera) const;
    // The streaming thread, for each decoded picture of a gathering camera: Hide while it lies
    // before the gather's target (kept when the gather is current), Show from the target on.
    Offer offer(int camera, const VideoFrame &frame);

    // The kept picture of a camera that stands at the position, or a null frame.
    VideoFrame find(int camera, qint64 position100ns) const;
    // Forgets every kept picture; a new epoch begins.
    void drop();

    qint64 bytes() const { return m_bytes; }
    qint64 peakBytes() const { return m_peak; }

private:
    struct Lane
    {
        std::atomic<bool> gathering{false};
        qint64 until = -1;
        std::uint64_t epoch = 0;
        std::deque<VideoFrame> frames;
    };
    Lane *lane(int camera);
    const Lane *lane(int camera) const;

    mutable std::mutex m_mutex;
    std::uint64_t m_epoch = 0;
    std::array<Lane, kCameras> m_lanes;
    std::atomic<qint64> m_bytes{0};
    std::atomic<qint64> m_peak{0};
};

} // namespace vexa
