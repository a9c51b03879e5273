// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/EndWatcher.h"

#include "playback/VideoWindowRules.h"

#include <chrono>

void EndWatcher::start(std::function<int()> readSeconds, int length, std::function<void()> reachedEnd)
{
    // Any earlier watcher thread is ended first, because assigning a new std::thread over one that
    // is still joinable would call std::terminate.
    stop();
    m_flag = true;
    m_thread = std::thread(&EndWatcher::run, this, std::move(readSeconds), length, std::move(reachedEnd));
}

void EndWatcher::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_flag = false;
    }
    m_wake.notify_all();
    // Joining from the watcher thread itself is not possible, for example when stop() runs inside
    // reachedEnd, so in that case the thread is detached instead.
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
        m_thread.join();
    else if (m_thread.joinable())
        m_thread.detach();
}

void EndWatcher::run(std::function<int()> readSeconds, int length, std::function<void()> reachedEnd)
{
    std::unique_lock lock(m_mutex);
    while (m_flag) {
        // The mutex is released while the position is read, so a slow read never holds up stop().
        lock.unlock();
        const bool ended = vexa::videowindow::endReached(readSeconds(), length);
        lock.lock();
        if (ended) {
            // The flag is checked again under the lock because stop() may have cleared it while
            // readSeconds ran.
            if (!m_flag)
                return; // left meanwhile: nothing to report
            m_flag = false;
            reachedEnd();
            return;
        }
        // The predicate lets stop() wake the thread at once instead of after the full 500 ms.
        m_wake.wait_for(lock, std::chrono::milliseconds(kPeriodMs), [this] { return !m_flag; });
    }
}
