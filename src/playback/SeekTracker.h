// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <atomic>
#include <cstdint>

namespace vexa {

// Where a graph was last sent, whether it has got there, and what waits meanwhile. Each seek is
// known by its event's sequence number, which the demuxers give the segments and the end of
// stream that follow it: a preroll or an end that belongs to an older seek is told apart from
// the newest one's. Used on the user-interface thread, but for the calls marked streaming.
class SeekTracker
{
public:
    // A flushing seek to the position (100 ns) went out with this sequence number.
    void sent(qint64 target, std::uint32_t seqnum);
    // The pipeline refused it.
    void refused();
    // Streaming: the pipeline prerolled, its renderers holding segments of this sequence number
    // (0 when it has no renderer). True when that finishes the seek under way.
    bool prerolled(std::uint32_t segmentSeqnum);
    // Streaming: an end of stream with this sequence number. True when it ends what plays now,
    // false for the end of a segment that a seek under way has left.
    bool ended(std::uint32_t seqnum);
    // The user-interface thread has heard the newest seek done.
    void heard() { m_answered = true; }

    // A flushing seek has not prerolled yet.
    bool inFlight() const { return m_inFlight; }
    // ... or this thread has not heard so yet: until then the renderers answer from before it.
    bool unsettled() const { return m_inFlight || !m_answered; }
    qint64 target() const { return m_target; }
    bool atEnd() const { return m_atEnd; }
    void leaveEnd() { m_atEnd = false; }

    // Work that waits: a seek while the graph is suspended, a step or a scrub while a seek is
    // under way, the pictures of a paused seek's group to keep once it is done, and the stepped
    // picture the renderers stand on (-1 each when none).
    qint64 pending = -1;
    qint64 gatherAfter = -1;
    qint64 queuedStep = -1;
    qint64 queuedScrub = -1;
    qint64 stepBase = -1;
    bool stepIsTarget = false; // the stepped picture is where a seek's own target lies
    bool stepped() const { return stepBase >= 0; }

    void reset();

private:
    qint64 m_target = 0;
    std::atomic<std::uint32_t> m_seqnum{0}; // 0 until the first seek: any end then counts
    std::atomic<bool> m_inFlight{false};
    bool m_answered = true;
    std::atomic<bool> m_atEnd{false};
};

} // namespace vexa
