// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/VideoFrame.h"

#include <memory>
#include <mutex>

namespace vexa {

// Where a graph hands the decoded pictures of one camera. Streaming threads call offerFrame,
// so an implementation only keeps the frame and queues its own work to its own thread.
//
// A graph holds the sink's Link, never the sink itself: a sink that goes first unhooks the
// link (under its lock, so no streaming thread is inside offerFrame afterwards), and a graph
// that goes first just drops its reference. Either order of destruction is safe.
class FrameSink
{
public:
    class Link
    {
    public:
        explicit Link(FrameSink *sink) : m_sink(sink) {}
        // Any thread.
        void deliver(const VideoFrame &frame)
        {
            std::lock_guard lock(m_mutex);
            if (m_sink)
                m_sink->offerFrame(frame);
        }
        // The owner's thread: the sink draws its picture again (after a move or a resize).
        void refresh()
        {
            std::lock_guard lock(m_mutex);
            if (m_sink)
                m_sink->refresh();
        }
        // The owner's thread: the sink drops its picture (its view shows another camera now).
        void clear()
        {
            std::lock_guard lock(m_mutex);
            if (m_sink)
                m_sink->clear();
        }
        bool attached() const
        {
            std::lock_guard lock(m_mutex);
            return m_sink != nullptr;
        }

    private:
        friend class FrameSink;
        void detach()
        {
            std::lock_guard lock(m_mutex);
            m_sink = nullptr;
        }

        mutable std::mutex m_mutex;
        FrameSink *m_sink;
    };

    FrameSink() : m_link(std::make_shared<Link>(this)) {}
    virtual ~FrameSink() { unhook(); }
    FrameSink(const FrameSink &) = delete;
    FrameSink &operator=(const FrameSink &) = delete;

    std::shared_ptr<Link> link() const { return m_link; }

    // Any thread, with the link locked: keep the frame and return.
    virtual void offerFrame(const VideoFrame &frame) = 0;
    virtual void refresh() {}
    virtual void clear() {}

protected:
    // First thing in a derived destructor: once the derived part is gone no streaming thread
    // may reach offerFrame. Safe to call twice.
    void unhook() { m_link->detach(); }

private:
    std::shared_ptr<Link> m_link;
};

using FrameSinkLink = std::shared_ptr<FrameSink::Link>;

} // namespace vexa
