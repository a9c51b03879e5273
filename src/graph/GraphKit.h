// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "container/CameraFileProbe.h"
#include "graph/VideoCodec.h"

#include <QString>

#include <gst/gst.h>

#include <atomic>
#include <initializer_list>
#include <memory>
#include <vector>

// The kit every graph is built from (the player's, the clip's, the picture reader's): the
// elements and how they are joined, each camera's decoder bin, the sound chain, and for other
// recorders' footage a file source and demuxer per camera file.
namespace vexa::graph {

// Makes elements all or none: they join their bin together, once every factory was found, so
// that a failed build leaves nothing half joined; and the first missing factory is named with
// the package that brings it.
class ElementMaker
{
public:
    ElementMaker() = default;
    ~ElementMaker();
    ElementMaker(const ElementMaker &) = delete;
    ElementMaker &operator=(const ElementMaker &) = delete;

    // Null when the factory is not installed. An empty name takes GStreamer's own, which is
    // unique; a given one is for the elements that others look up by name.
    GstElement *make(const char *factory, const QString &name = {});
    // Adds what was made since the last call to `bin` (a pipeline or a bin); false, with the
    // elements dropped, when a factory was missing.
    bool addTo(GstElement *bin);
    // Drops what was made since the last addTo.
    void drop();
    bool missing() const { return !m_missing.isEmpty(); }
    // "a GStreamer element is missing: x264enc (install gstreamer1.0-plugins-ugly)"
    QString missingText() const;

private:
    std::vector<GstElement *> m_made;
    QString m_missing;
};

// The package that brings a factory, as the message about a missing element names it.
QString packageOfFactory(const char *factory);

// One element on its own (the decoder bin and sound chain make theirs through an ElementMaker).
GstElement *make(const char *factory, const QString &name);
// Links each element's "src" to the next one's "sink", without caps checks (raw media end to end).
bool linkChain(std::initializer_list<GstElement *> chain);
bool linkPads(GstPad *src, GstElement *sinkElement);

// A camera's decoder bin, its decoder named "decode" (DecoderParams puts the picture stage
// behind it). Our stream source hands over parsed access units on a thread of their own; a
// demuxer's stream gets a queue and a parser that makes byte-stream access units, which the
// fast-play filter reads.
GstElement *makeDecoderBin(int camera, VideoCodec codec, bool fromDemuxer);
// The decoder inside a decoder bin.
GstElement *decoderOf(GstElement *bin);

enum class SoundInput
{
    ParsedAac, // our stream source: access units with their codec data
    Aac,       // a demuxer's AAC, raw or ADTS: parsed first
    Pcm,
};
struct SoundChain
{
    GstElement *first = nullptr;
    GstElement *volume = nullptr;
    GstElement *sink = nullptr;
};
// Decoder, converters, the tempo stage when the pitch is kept, volume and the sound renderer, in
// the pipeline; all null when an element is missing (nothing is left behind then).
SoundChain makeSoundChain(GstElement *pipeline, SoundInput input, bool keepPitch, bool singleCamera);

// A sink that takes a stream nobody plays, in time with the others or as fast as it comes.
GstElement *addDropSink(GstElement *pipeline, bool inTime);

// Where a camera file stands against the recording's time, which is camera 1's: its start
// offset, and the time its own first picture carries (an MPEG-TS demuxer counts from the stream's
// clock, which starts before the first picture). Shared by the graph and the file's pads.
struct FileTiming
{
    std::atomic<qint64> offsetNs{0};
    std::atomic<qint64> firstPictureNs{0};
};

// One camera file: file source and demuxer in the pipeline; its first picture stream goes to
// `video` (null: dropped), its first sound stream to `sound` (null: dropped). Every seek reaches
// the file at its own time for that moment of the recording, and its segments carry the
// recording's time, so that all cameras run on one clock. A file whose picture stream never comes
// posts an error.
bool addCameraFile(GstElement *pipeline, int camera, const QString &path, CameraFileProbe::Container container,
                   GstElement *video, GstElement *sound, std::shared_ptr<FileTiming> timing);

} // namespace vexa::graph
