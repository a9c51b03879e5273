// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// The full-screen end watcher: a thread of its own that reads the playback position every
// 500 ms and reports once when it reaches the recording's length. It never touches a window:
// `reachedEnd` runs on the watcher thread and must only post to the user-interface thread.
// Whatever `readSeconds` reads must outlive the watcher: stop() it before that goes.
class EndWatcher
{
public:
    static constexpr int kPeriodMs = 500;

    EndWatcher() = default;
    ~EndWatcher() { stop(); }
    EndWatcher(const EndWatcher &) = delete;
    EndWatcher &operator=(const EndWatcher &) = delete;

    void start(std::function<int()> readSeconds, int length, std::function<void()> reachedEnd);
    // Clears the flag and waits for the thread, which wakes at once.
    void stop();
    bool running() const { return m_flag; }

private:
    void run(std::function<int()> readSeconds, int length, std::function<void()> reachedEnd);

    std::thread m_thread;
    std::atomic<bool> m_flag{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
};
