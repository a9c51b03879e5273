// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The stream source element "zustreamparse" and its data interface.
//
//   vexa::registerStreamSource();                       // once, after gst_init
//   GstElement *source = gst_element_factory_make("zustreamparse", nullptr);
//   gst_bin_add(GST_BIN(pipeline), source);              // named "ZuStreamParseFilter"
//   vexa::StreamDataSource data(source);
//   data.SetInstanceFlag(0);
//   data.SetVexaSource(device, fileId);                  // nullptr, -1 for a PC file
//   if (!data.Load(path)) ...
//
// After a successful Load the element has its source pads: "Video_0", "Video_1", ... (one per
// camera, in camera order, H.264) and, for instance flag 0 when the recording has sound,
// "Audio" (AAC or PCM). They can be linked at once; data flows once the pipeline pauses.

#include <gst/gst.h>

#include <cstdint>
#include <string>

namespace vexa {

inline constexpr char kStreamSourceFactory[] = "zustreamparse";

// Registers "zustreamparse" with GStreamer inside this process. Safe to call more than once.
bool registerStreamSource();

// The calls of the stream source's data interface on one element (not owned).
class StreamDataSource
{
public:
    static constexpr int kPacketDelivered = 0;
    static constexpr int kNoMorePackets = 38;
    static constexpr int kBufferSize = 1024;

    // Invalid (false) when element is not a "zustreamparse".
    explicit StreamDataSource(GstElement *element);
    explicit operator bool() const { return m_element != nullptr; }

    // 0: the main graph; 1: the full-screen graph, which gets no sound pad. Before Load.
    void SetInstanceFlag(int flag);

    // One telemetry packet per call, in file order, independent of playback: the packet into
    // buffer (kBufferSize bytes; at most kBufferSize - 1 are written, so a terminator fits),
    // its byte count into *length and its time in milliseconds into *timestamp; result
    // kPacketDelivered. kNoMorePackets once all are delivered, and for anything unusable
    // (no recording loaded, null arguments, a damaged telemetry area). The incoming *length is
    // not a capacity: callers carry the previous packet's length into the next call.
    int ReadPacket(unsigned char *buffer, int *length, unsigned *timestamp);

    // A recording on a Vexa card: the opened device block (which must stay open while the
    // element exists) and the file id. nullptr and -1 for a file on the PC. Before Load.
    void SetVexaSource(void *device, int fileId);

    // Opens the recording (by file id when a Vexa source is set, else the path) and checks its
    // header. False for anything that is not a readable recording; then lastError() says why.
    // Once per element, in the NULL state.
    bool Load(const char *path);

    // Beyond the interface, from the header read by Load.
    int videoPadCount() const;
    GstPad *audioPad() const; // not owned; nullptr without sound or for instance flag 1
    bool audioIsPcm() const;
    GstClockTime duration() const; // of camera 1; GST_CLOCK_TIME_NONE before Load
    std::string lastError() const;

private:
    GstElement *m_element;
};

} // namespace vexa
