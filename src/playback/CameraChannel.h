// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/FrameSink.h"
#include "playback/StepCache.h"
#include "playback/TrickFilter.h"
#include "playback/VideoFrame.h"

#include <QString>

#include <gst/gst.h>

#include <atomic>
#include <mutex>

namespace vexa {

// One camera's end of a graph: its decoder bin and renderer, the picture it last showed, the
// fast-play filter in front of its decoder and the step cache's tap behind it. The probes and
// the renderer's callbacks run on streaming threads; the rest on the user-interface thread.
class CameraChannel
{
public:
    // Camera number (1-based) and the graph's step cache.
    void setUp(int index, StepCache *cache);
    int index() const { return m_index; }

    // Puts a renderer behind the decoder bin in the pipeline and hooks up the probes; its
    // pictures go to `target`.
    void attach(GstElement *pipeline, GstElement *decoderBin, const QString &sinkName, VideoCodec codec,
                const FrameSinkLink &target);
    GstElement *decoder() const { return m_decoder; }
    GstElement *sink() const { return m_sink; }
    bool shows() const { return m_sink && decoded; }

    // A picture from the step cache, shown as if the renderer had it.
    void show(const VideoFrame &frame);
    VideoFrame frame() const;
    // The renderer's own newest picture's position, -1 when none.
    qint64 renderedPosition() const;
    // One picture's time at the stream's frame rate (100 ns), or the last picture's duration.
    qint64 frameDuration() const;
    void releaseFrame();
    // Forgets the graph it was part of (after the pipeline has gone).
    void detach();

    std::atomic<bool> decoded{true}; // read by the streaming thread in front of the decoder
    bool offWhenSettled = false;     // turned off while the graph prerolled
    TrickFilter trick;

private:
    static GstPadProbeReturn filterInput(GstPad *pad, GstPadProbeInfo *info, gpointer self);
    static GstPadProbeReturn gatherOutput(GstPad *pad, GstPadProbeInfo *info, gpointer self);
    void deliver(GstSample *sample);

    int m_index = 0;
    StepCache *m_cache = nullptr;
    GstElement *m_decoder = nullptr;
    GstElement *m_sink = nullptr;
    FrameSinkLink m_target;
    mutable std::mutex m_frameMutex;
    VideoFrame m_frame;
    qint64 m_rendered = -1;
};

} // namespace vexa
