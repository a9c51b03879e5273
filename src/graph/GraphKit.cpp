// SPDX-License-Identifier: GPL-3.0-or-later
#include "graph/GraphKit.h"

#include <QFile>

#include <algorithm>

namespace vexa::graph {
namespace {

QString soundSinkFactory()
{
    const QString chosen = qEnvironmentVariable("VEXA_AUDIO_SINK");
    return chosen.isEmpty() ? u"autoaudiosink"_qs : chosen;
}

// What a camera file's pads go to, and what came of them.
struct FileLinks
{
    GstElement *pipeline = nullptr;
    GstElement *video = nullptr;
    GstElement *sound = nullptr;
    std::shared_ptr<FileTiming> timing;
    bool videoLinked = false;
    bool soundLinked = false;
};

// A seek to a moment of the recording reaches the file as a seek to its own time for it; a moment
// before the file's first picture starts it from there that much later.
GstPadProbeReturn shiftSeek(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    const FileTiming &timing = *static_cast<FileLinks *>(data)->timing;
    const qint64 offset = timing.offsetNs;
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEEK)
        return GST_PAD_PROBE_OK;
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    if (format != GST_FORMAT_TIME || startType != GST_SEEK_TYPE_SET || start < 0)
        return GST_PAD_PROBE_OK;
    gst_pad_set_offset(pad, std::max<gint64>(0, offset - start));
    if (stopType == GST_SEEK_TYPE_SET && stop >= 0)
        stop = std::max<gint64>(0, stop - offset) + timing.firstPictureNs;
    GstEvent *shifted = gst_event_new_seek(rate, format, flags, startType,
                                           std::max<gint64>(0, start - offset) + timing.firstPictureNs, stopType, stop);
    gst_event_set_seqnum(shifted, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = shifted;
    return GST_PAD_PROBE_OK;
}

// The file's segments carry the recording's time: its pictures' positions are comparable with
// every other camera's.
GstPadProbeReturn shiftSegment(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    const FileTiming &timing = *static_cast<FileLinks *>(data)->timing;
    const qint64 offset = timing.offsetNs - timing.firstPictureNs;
    GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
    if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return GST_PAD_PROBE_OK;
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (segment->format != GST_FORMAT_TIME)
        return GST_PAD_PROBE_OK;
    GstSegment moved = *segment;
    moved.time = guint64(std::max<gint64>(0, gint64(segment->time) + offset));
    GstEvent *shifted = gst_event_new_segment(&moved);
    gst_event_set_seqnum(shifted, gst_event_get_seqnum(event));
    gst_event_unref(event);
    GST_PAD_PROBE_INFO_DATA(info) = shifted;
    return GST_PAD_PROBE_OK;
}

bool isPictureStream(const char *media)
{
    return g_str_equal(media, "video/x-h264") || g_str_equal(media, "video/x-h265");
}

void onPadAdded(GstElement *, GstPad *pad, gpointer data)
{
    auto *links = static_cast<FileLinks *>(data);
    GstCaps *caps = gst_pad_get_current_caps(pad);
    if (!caps)
        caps = gst_pad_query_caps(pad, nullptr);
    const char *media = caps && !gst_caps_is_empty(caps) ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    GstElement *target = nullptr;
    if (isPictureStream(media) && !links->videoLinked) {
        links->videoLinked = true;
        target = links->video;
    } else if (g_str_has_prefix(media, "audio/") && !links->soundLinked) {
        links->soundLinked = true;
        target = links->sound;
    }
    if (caps)
        gst_caps_unref(caps);
    gst_pad_set_offset(pad, std::max<qint64>(0, links->timing->offsetNs));
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, shiftSeek, links, nullptr);
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, shiftSegment, links, nullptr);
    if (!target) {
        // Metadata tracks, further streams, sound nobody plays: dropped where they leave the
        // demuxer. A sink would stop the demuxer's one thread while it waits to preroll, and
        // the pictures with it.
        gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          [](GstPad *, GstPadProbeInfo *, gpointer) { return GST_PAD_PROBE_DROP; }, nullptr, nullptr);
        return;
    }
    linkPads(pad, target);
}

void onNoMorePads(GstElement *demux, gpointer data)
{
    auto *links = static_cast<FileLinks *>(data);
    if (links->video && !links->videoLinked) {
        GError *error = g_error_new_literal(GST_STREAM_ERROR, GST_STREAM_ERROR_DEMUX, "no camera picture in the file");
        gst_element_post_message(demux, gst_message_new_error(GST_OBJECT(demux), error, nullptr));
        g_error_free(error);
    }
}

} // namespace

ElementMaker::~ElementMaker()
{
    drop();
}

GstElement *ElementMaker::make(const char *factory, const QString &name)
{
    GstElement *e = gst_element_factory_make(factory, name.isEmpty() ? nullptr : name.toUtf8().constData());
    if (!e) {
        if (m_missing.isEmpty())
            m_missing = QString::fromLatin1(factory);
        return nullptr;
    }
    m_made.push_back(GST_ELEMENT(gst_object_ref_sink(e)));
    return e;
}

bool ElementMaker::addTo(GstElement *bin)
{
    if (missing()) {
        drop();
        return false;
    }
    for (GstElement *e : m_made) {
        gst_bin_add(GST_BIN(bin), e);
        gst_object_unref(e);
    }
    m_made.clear();
    return true;
}

void ElementMaker::drop()
{
    for (GstElement *e : m_made)
        gst_object_unref(e);
    m_made.clear();
}

QString ElementMaker::missingText() const
{
    if (m_missing.isEmpty())
        return {};
    const QString package = packageOfFactory(m_missing.toLatin1().constData());
    return u"a GStreamer element is missing: "_qs + m_missing +
           (package.isEmpty() ? QString() : u" (install "_qs + package + u')');
}

QString packageOfFactory(const char *factory)
{
    static const struct
    {
        const char *factory;
        const char *package;
    } kPackages[] = {
        {"avdec_", "gstreamer1.0-libav"},          {"avenc_", "gstreamer1.0-libav"},
        {"x264enc", "gstreamer1.0-plugins-ugly"},  {"h264parse", "gstreamer1.0-plugins-bad"},
        {"h265parse", "gstreamer1.0-plugins-bad"}, {"tsdemux", "gstreamer1.0-plugins-bad"},
        {"voaacenc", "gstreamer1.0-plugins-bad"},  {"vah26", "gstreamer1.0-plugins-bad"},
        {"qtdemux", "gstreamer1.0-plugins-good"},  {"mp4mux", "gstreamer1.0-plugins-good"},
        {"aacparse", "gstreamer1.0-plugins-good"}, {"scaletempo", "gstreamer1.0-plugins-good"},
        {"avidemux", "gstreamer1.0-plugins-good"}, {"videoflip", "gstreamer1.0-plugins-good"},
        {"videobalance", "gstreamer1.0-plugins-good"}, {"autoaudiosink", "gstreamer1.0-plugins-good"},
        {"textoverlay", "gstreamer1.0-plugins-base"}, {"compositor", "gstreamer1.0-plugins-base"},
        {"videoconvert", "gstreamer1.0-plugins-base"}, {"videoscale", "gstreamer1.0-plugins-base"},
        {"audioconvert", "gstreamer1.0-plugins-base"}, {"audioresample", "gstreamer1.0-plugins-base"},
        {"volume", "gstreamer1.0-plugins-base"},   {"appsink", "gstreamer1.0-plugins-base"},
        {"decodebin", "gstreamer1.0-plugins-base"},
    };
    for (const auto &p : kPackages) {
        if (g_str_has_prefix(factory, p.factory))
            return QString::fromLatin1(p.package);
    }
    return {};
}

GstElement *make(const char *factory, const QString &name)
{
    return gst_element_factory_make(factory, name.isEmpty() ? nullptr : name.toUtf8().constData());
}

// These chains carry raw pictures or raw sound from end to end, so the pads always fit; a link
// with caps checks costs about 3.5 ms a chain (videoconvert and audioconvert work out every
// format they could convert), a tenth of the whole open, and negotiation checks the real caps.
bool linkChain(std::initializer_list<GstElement *> chain)
{
    GstElement *previous = nullptr;
    for (GstElement *e : chain) {
        if (previous && !gst_element_link_pads_full(previous, "src", e, "sink", GST_PAD_LINK_CHECK_NOTHING))
            return false;
        previous = e;
    }
    return true;
}

bool linkPads(GstPad *src, GstElement *sinkElement)
{
    GstPad *sinkPad = gst_element_get_static_pad(sinkElement, "sink");
    const bool ok = sinkPad && gst_pad_link(src, sinkPad) == GST_PAD_LINK_OK;
    if (sinkPad)
        gst_object_unref(sinkPad);
    return ok;
}

GstElement *makeDecoderBin(int camera, VideoCodec codec, bool fromDemuxer)
{
    const bool h265 = codec == VideoCodec::H265;
    ElementMaker maker;
    GstElement *decode = maker.make(h265 ? "avdec_h265" : "avdec_h264", u"decode"_qs);
    GstElement *queue = fromDemuxer ? maker.make("queue") : nullptr;
    GstElement *parse = fromDemuxer ? maker.make(h265 ? "h265parse" : "h264parse") : nullptr;
    GstElement *units = fromDemuxer ? maker.make("capsfilter") : nullptr;
    if (maker.missing())
        return nullptr;
    // A seek in a stream without an index (MPEG-TS) may land between key frames: the pictures up to
    // the next one are not shown half decoded.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(decode), "output-corrupt"))
        g_object_set(decode, "output-corrupt", FALSE, nullptr);
    GstElement *bin = gst_bin_new(QStringLiteral("FFDShow Decoder%1").arg(camera).toUtf8().constData());
    maker.addTo(bin);
    GstElement *first = decode;
    if (fromDemuxer) {
        // The demuxer feeds every stream of its file from one thread: each gets a queue, or the
        // first renderer to preroll would hold up the others for ever.
        g_object_set(queue, "max-size-bytes", 0u, nullptr);
        GstCaps *caps = gst_caps_new_simple(h265 ? "video/x-h265" : "video/x-h264", "stream-format", G_TYPE_STRING,
                                            "byte-stream", "alignment", G_TYPE_STRING, "au", nullptr);
        g_object_set(units, "caps", caps, nullptr);
        gst_caps_unref(caps);
        gst_element_link_many(queue, parse, units, decode, nullptr);
        first = queue;
    }
    GstPad *in = gst_element_get_static_pad(first, "sink");
    GstPad *out = gst_element_get_static_pad(decode, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", in));
    gst_element_add_pad(bin, gst_ghost_pad_new("src", out));
    gst_object_unref(in);
    gst_object_unref(out);
    return bin;
}

GstElement *decoderOf(GstElement *bin)
{
    GstElement *e = bin && GST_IS_BIN(bin) ? gst_bin_get_by_name(GST_BIN(bin), "decode") : nullptr;
    if (e)
        gst_object_unref(e); // the bin keeps it alive
    return e;
}

SoundChain makeSoundChain(GstElement *pipeline, SoundInput input, bool keepPitch, bool singleCamera)
{
    // With the pitch kept, scaletempo takes up the rate, so sound at 1/2x or 2x sounds as recorded.
    const bool demuxed = input != SoundInput::ParsedAac;
    // The decoder's and renderer's names are the ones the rest of the player looks up.
    ElementMaker maker;
    GstElement *queue = demuxed ? maker.make("queue") : nullptr;
    GstElement *parse = input == SoundInput::Aac ? maker.make("aacparse") : nullptr;
    GstElement *decoder = input == SoundInput::Pcm
                              ? nullptr
                              : maker.make("avdec_aac", singleCamera ? u"COREAAC AUDIO"_qs : u"CoreAAC Decoder"_qs);
    GstElement *convert = maker.make("audioconvert");
    GstElement *tempo = keepPitch ? maker.make("scaletempo", u"tempo"_qs) : nullptr;
    GstElement *tempoConvert = keepPitch ? maker.make("audioconvert") : nullptr;
    GstElement *resample = maker.make("audioresample");
    GstElement *volume = maker.make("volume", u"volume"_qs);
    GstElement *sink = maker.make(soundSinkFactory().toUtf8().constData(), u"DirectSound Audio Renderer"_qs);
    if (!maker.addTo(pipeline))
        return {};
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    if (keepPitch) {
        linkChain({convert, tempo, tempoConvert, resample});
    } else {
        linkChain({convert, resample});
    }
    linkChain({resample, volume, sink});
    GstElement *first = convert;
    for (GstElement *e : {decoder, parse, queue}) {
        if (!e)
            continue;
        // The parser and the decoder negotiate their formats: linked with checks.
        gst_element_link(e, first);
        first = e;
    }
    return {first, volume, sink};
}

GstElement *addDropSink(GstElement *pipeline, bool inTime)
{
    GstElement *drop = make("fakesink", {});
    g_object_set(drop, "sync", gboolean(inTime), "async", FALSE, nullptr);
    gst_bin_add(GST_BIN(pipeline), drop);
    return drop;
}

bool addCameraFile(GstElement *pipeline, int camera, const QString &path, CameraFileProbe::Container container,
                   GstElement *video, GstElement *sound, std::shared_ptr<FileTiming> timing)
{
    ElementMaker maker;
    GstElement *source = maker.make("filesrc", QStringLiteral("camera file %1").arg(camera));
    GstElement *demux = maker.make(container == CameraFileProbe::Container::Ts ? "tsdemux" : "qtdemux",
                                   QStringLiteral("camera demuxer %1").arg(camera));
    if (!maker.addTo(pipeline))
        return false;
    // A path is bytes on Linux: names in any encoding open as they are.
    g_object_set(source, "location", QFile::encodeName(path).constData(), nullptr);
    if (!gst_element_link(source, demux))
        return false;
    auto *links = new FileLinks{pipeline, video, sound, std::move(timing)};
    g_signal_connect_data(demux, "pad-added", G_CALLBACK(onPadAdded), links,
                          [](gpointer data, GClosure *) { delete static_cast<FileLinks *>(data); }, GConnectFlags(0));
    g_signal_connect(demux, "no-more-pads", G_CALLBACK(onNoMorePads), links);
    return true;
}

} // namespace vexa::graph
