// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/FrameSink.h"

#include <mutex>
#include <vector>

namespace vexa {

// One camera's end of a player: the graph hands this camera's pictures here, and they go on to
// whichever views show the camera now, so that a view changes its camera without a new graph.
class CameraRelay : public FrameSink
{
public:
    ~CameraRelay() override { unhook(); }

    // Any thread.
    void offerFrame(const VideoFrame &frame) override
    {
        std::lock_guard lock(m_mutex);
        for (const FrameSinkLink &view : m_views)
            view->deliver(frame);
    }
    void refresh() override
    {
        std::lock_guard lock(m_mutex);
        for (const FrameSinkLink &view : m_views)
            view->refresh();
    }

    void setViews(std::vector<FrameSinkLink> views)
    {
        std::lock_guard lock(m_mutex);
        m_views = std::move(views);
    }

private:
    std::mutex m_mutex;
    std::vector<FrameSinkLink> m_views;
};

} // namespace vexa
