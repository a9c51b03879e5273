// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/SeekTracker.h"

#include <algorithm>

namespace vexa {

void SeekTracker::sent(qint64 target, std::uint32_t seqnum)
{
    pending = -1;
    gatherAfter = -1;
    stepBase = -1;
    stepIsTarget = false;
    queuedStep = -1;
    queuedScrub = -1;
    m_atEnd = false;
    m_target = std::max<qint64>(target, 0);
    m_seqnum = seqnum;
    m_inFlight = true;
    m_answered = false;
}

void SeekTracker::refused()
{
    m_inFlight = false;
    m_answered = true;
}

bool SeekTracker::prerolled(std::uint32_t segmentSeqnum)
{
    if (!m_inFlight || (segmentSeqnum != 0 && segmentSeqnum != m_seqnum))
        return false;
    m_inFlight = false;
    return true;
}

bool SeekTracker::ended(std::uint32_t seqnum)
{
    // Not every demuxer numbers its end after the seek (tsdemux does not): an end of another
    // number counts once the newest seek has prerolled, and is stale while it has not.
    const std::uint32_t newest = m_seqnum;
    if (newest != 0 && seqnum != newest && m_inFlight)
        return false;
    m_atEnd = true;
    return true;
}

void SeekTracker::reset()
{
    pending = -1;
    gatherAfter = -1;
    queuedStep = -1;
    queuedScrub = -1;
    stepBase = -1;
    stepIsTarget = false;
    m_target = 0;
    m_seqnum = 0;
    m_inFlight = false;
    m_answered = true;
    m_atEnd = false;
}

} // namespace vexa
