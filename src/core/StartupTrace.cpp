// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/StartupTrace.h"

#include <QEvent>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace vexa {

namespace {

class FirstPaintWatch : public QObject
{
public:
    // The window becomes the watcher's parent, so a window destroyed before its first paint takes
    // the watcher and `then` with it.
    FirstPaintWatch(QObject *window, std::function<void()> then) : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The filter is removed at the first Paint, so later paints are never seen; returning
            // false lets the paint itself go ahead.
            watched->removeEventFilter(this);
            // The backing store goes to the screen right after the paint event.
            QTimer::singleShot(0, watched, std::move(m_then));
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

void afterFirstPaint(QObject *window, std::function<void()> then)
{
    new FirstPaintWatch(window, std::move(then));
}

void traceStartup(const char *moment)
{
    // Static, so the variable is read once per process and later changes to it are ignored.
    static const QByteArray path = qgetenv("VEXA_STARTUP_TRACE");
    if (path.isEmpty())
        return;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The file is opened in append mode and closed for each moment, so earlier lines stay on disk
    // even if the process ends soon after. Example: tv_sec 2 and tv_nsec 5 are written as
    // 2000000005.
    if (FILE *f = std::fopen(path.constData(), "a")) {
        std::fprintf(f, "%s %lld\n", moment, static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
        std::fclose(f);
    }
}

} // namespace vexa
