// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/BlurTracks.h"

#include <gst/gst.h>
#include <gst/video/video.h>

#include <deque>

namespace vexa {

// Hides the boxes of a blur set in a clip: a probe on each camera's decoder pixelates that
// camera's boxes in every decoded picture, at the picture's time in the recording, before the
// layout scales and places the camera. A picture in a form it cannot edit stops the clip with an
// error rather than leave it unblurred.
class ClipBlur
{
public:
    void setBoxes(const BlurSet &set) { m_set = set; }
    bool isEmpty() const { return m_set.tracks.empty(); }
    // Hooks the pictures of `camera` (0 is camera 1) that leave `decoder`; nothing when the set
    // has no box on that camera. Keep this object until the graph has stopped.
    void attach(GstElement *decoder, int camera);

private:
    struct Camera
    {
        const ClipBlur *owner = nullptr;
        int camera = 0;
        GstSegment segment{};
        bool haveSegment = false;
    };
    static GstPadProbeReturn onPicture(GstPad *pad, GstPadProbeInfo *info, gpointer data);

    BlurSet m_set;
    std::deque<Camera> m_cameras; // stable addresses for the probes
};

// Pixelates `boxes` (in the frame's pixels) in a mapped, writable picture. False for a form
// that cannot be edited (packed YUV, big-endian, tiled); the picture is then untouched.
bool pixelateVideoFrame(GstVideoFrame *frame, const std::vector<QRect> &boxes);

} // namespace vexa
