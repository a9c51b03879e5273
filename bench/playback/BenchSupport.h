// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEventLoop>
#include <QString>
#include <QTextStream>
#include <QTimer>

#include <gst/gst.h>

#include <algorithm>
#include <vector>

// What the playback benchmarks share: medians, waiting with the event loop running, and bare
// pipelines from a description.
namespace bench {

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs the event loop for ms milliseconds, so queued frames reach their views meanwhile.
inline void waitFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

inline GstElement *launch(const QString &description)
{
    GError *error = nullptr;
    GstElement *p = gst_parse_launch(description.toUtf8().constData(), &error);
    if (error) {
        QTextStream(stderr) << "bare pipeline: " << error->message << "\n";
        g_clear_error(&error);
    }
    return p;
}

} // namespace bench
