// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/CameraFileProbe.h"

#include <QString>

#include <gst/gst.h>

#include <functional>
#include <vector>

namespace vexa {

// What a graph reads before it can be built (a Vexa recording's header, or what each camera file
// holds) is read away from the user-interface thread, since a card reader may be slow, and the
// answer comes back to that thread. Nothing waits for it: a graph that goes meanwhile forgets its
// token, and the answer finds nobody.
class GraphOpening
{
public:
    struct Result
    {
        bool ok = false;
        std::vector<CameraFileProbe> cameras; // one per camera file, in order
    };
    using Done = std::function<void(const Result &)>;

    // Our stream source reads the recording's header; the job keeps its own reference to the
    // element until it is done.
    static quint64 readHeader(GstElement *streamSource, const QString &path, Done done);
    // Every camera file is probed; ok when camera 1 can be played.
    static quint64 probeFiles(const std::vector<QString> &paths, Done done);
    static void forget(quint64 token);
};

} // namespace vexa
