// SPDX-License-Identifier: GPL-3.0-or-later
// The stream source element: a bin of a seekable byte source (PC file or Vexa card), avidemux
// (which runs in pull mode, the only mode in which its seeks are reliable) and one parser per
// stream. The bin's source pads exist from Load on, because the graph counts and links them
// before it pauses; avidemux's own pads appear only once it has read the header.

#include "streamsource/StreamDataSource.h"

#include "streamsource/RecordingReader.h"
#include "streamsource/VexaByteSource.h"

#include <gst/base/gstbasesrc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

// Registers the stream source element and implements StreamDataSource on it. load_recording builds
// the bin's inner graph once, under the state mutex: a byte-source element over the shared
// ByteSource, avidemux, a multiqueue and one parser per stream. The ghost source pads are added at
// once, and avidemux's own pads are linked later from on_demux_pad_added. Each element's
// StreamParseState is allocated in init and freed in finalize. The element refuses to leave NULL
// until a recording has loaded, so SetInstanceFlag and SetVexaSource have to come before Load.
GST_DEBUG_CATEGORY_STATIC(zu_stream_debug);
#define GST_CAT_DEFAULT zu_stream_debug

using vexa::rec::ByteSource;
using vexa::rec::RecordingInfo;
using vexa::rec::RecordingStream;
using vexa::rec::TelemetryPacket;
using vexa::rec::TelemetryReader;

// ---- Byte source: positioned reads from a ByteSource, random access for avidemux ----

struct VexaZuByteSrc
{
    // The parent must come first so the GObject casts to GstBaseSrc work on this struct.
    GstBaseSrc parent;
    // Held through a pointer because the GObject instance is not constructed as a C++ object; it
    // is allocated in init, deleted in finalize, and stays empty until load_recording assigns the
    // recording's source.
    std::shared_ptr<ByteSource> *source;
};

struct VexaZuByteSrcClass
{
    GstBaseSrcClass parent_class;
};

G_DEFINE_TYPE(VexaZuByteSrc, vexa_zu_byte_src, GST_TYPE_BASE_SRC)

static GstStaticPadTemplate byte_src_template =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// Returns null until load_recording has set the source.
static ByteSource *byte_src_source(GstBaseSrc *base)
{
    return reinterpret_cast<VexaZuByteSrc *>(base)->source->get();
}

// Starting fails while no source is set, so the element cannot run before Load has handed it the
// bytes.
static gboolean byte_src_start(GstBaseSrc *base)
{
    return byte_src_source(base) != nullptr;
}

static gboolean byte_src_is_seekable(GstBaseSrc *)
{
    return TRUE;
}

// The size that basesrc uses for pull-mode ranges and for end of stream.
static gboolean byte_src_get_size(GstBaseSrc *base, guint64 *size)
{
    ByteSource *source = byte_src_source(base);
    if (!source)
        return FALSE;
    *size = guint64(source->size());
    return TRUE;
}

// Offsets at or past the size give EOS, and the length is clamped to the bytes left. Example: size
// 1000, offset 900, length 4096 gives want = 100.
static GstFlowReturn byte_src_fill(GstBaseSrc *base, guint64 offset, guint length, GstBuffer *buf)
{
    ByteSource *source = byte_src_source(base);
    const guint64 size = source ? guint64(source->size()) : 0;
    if (offset >= size)
        return GST_FLOW_EOS;
    const int64_t want = int64_t(MIN(guint64(length), size - offset));
    GstMapInfo map;
    if (!gst_buffer_map(buf, &map, GST_MAP_WRITE))
        return GST_FLOW_ERROR;
    const int64_t got = source->readAt(int64_t(offset), map.data, want);
    gst_buffer_unmap(buf, &map);
    // The size was fixed at open: coming up short inside it means the medium went away.
    if (got != want) {
        GST_ELEMENT_ERROR(
            base, RESOURCE, READ, ("The recording could not be read; the card may have been removed."),
            ("read of %" G_GINT64_FORMAT " bytes at %" G_GUINT64_FORMAT " gave %" G_GINT64_FORMAT, want,
             offset, got));
        return GST_FLOW_ERROR;
    }
    // The buffer is trimmed from the requested length to the bytes actually read.
    gst_buffer_set_size(buf, gsize(got));
    GST_BUFFER_OFFSET(buf) = offset;
    GST_BUFFER_OFFSET_END(buf) = offset + guint64(got);
    return GST_FLOW_OK;
}

static void vexa_zu_byte_src_finalize(GObject *object)
{
    // Deleting the shared_ptr drops this element's reference to the ByteSource.
    delete reinterpret_cast<VexaZuByteSrc *>(object)->source;
    G_OBJECT_CLASS(vexa_zu_byte_src_parent_class)->finalize(object);
}

static void vexa_zu_byte_src_class_init(VexaZuByteSrcClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = vexa_zu_byte_src_finalize;
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_add_static_pad_template(element, &byte_src_template);
    gst_element_class_set_static_metadata(element, "Vexa recording bytes", "Source/File",
                                          "Positioned reads of a recording", "Vexa PC Player");
    GstBaseSrcClass *base = GST_BASE_SRC_CLASS(klass);
    base->start = byte_src_start;
    base->is_seekable = byte_src_is_seekable;
    base->get_size = byte_src_get_size;
    base->fill = byte_src_fill;
}

static void vexa_zu_byte_src_init(VexaZuByteSrc *self)
{
    self->source = new std::shared_ptr<ByteSource>();
    gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

// ---- The element ----

namespace {

// Per-element state shared by the element's callbacks and the StreamDataSource calls; the
// StreamDataSource calls and load_recording take the mutex.
struct StreamParseState
{
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex;
    int instanceFlag = 0;
    // The card's device block; it is not owned here.
    void *device = nullptr;
    int fileId = -1;
    bool loaded = false;
    std::string error;
    RecordingInfo info;
    std::shared_ptr<ByteSource> source;
    std::unique_ptr<TelemetryReader> telemetry;
    // Set by Load, read-only afterwards; owned by the element.
    std::vector<GstPad *> videoPads;
    GstPad *audioPad = nullptr;
    // Where avidemux's pads go once it has them: each stream's queue in the multiqueue.
    std::vector<GstPad *> videoInputs;
    GstPad *audioInput = nullptr;
};

// Caps built from the header for each stream. The H.264 framerate is rate/scale clamped to int:
// rate 30000 with scale 1001 gives 30000/1001.
GstCaps *streamCaps(const RecordingStream &s)
{
    if (s.type == RecordingStream::Type::Video) {
        return gst_caps_new_simple(
            "video/x-h264", "stream-format", G_TYPE_STRING, "byte-stream", "alignment", G_TYPE_STRING, "au",
            "width", G_TYPE_INT, s.width, "height", G_TYPE_INT, s.height, "framerate", GST_TYPE_FRACTION,
            int(MIN(s.rate, guint(G_MAXINT))), int(MIN(s.scale, guint(G_MAXINT))), nullptr);
    }
    if (s.isPcm()) {
        return gst_caps_new_simple("audio/x-raw", "format", G_TYPE_STRING, "S16LE", "layout", G_TYPE_STRING,
                                   "interleaved", "rate", G_TYPE_INT, s.sampleRate, "channels", G_TYPE_INT,
                                   s.channels, nullptr);
    }
    // The caps take their own reference to the AAC configuration buffer, so the local one is
    // released afterwards.
    GstBuffer *config = gst_buffer_new_memdup(s.codecData.data(), s.codecData.size());
    GstCaps *caps =
        gst_caps_new_simple("audio/mpeg", "mpegversion", G_TYPE_INT, 4, "stream-format", G_TYPE_STRING, "raw",
                            "framed", G_TYPE_BOOLEAN, TRUE, "rate", G_TYPE_INT, s.sampleRate, "channels",
                            G_TYPE_INT, s.channels, "codec_data", GST_TYPE_BUFFER, config, nullptr);
    gst_buffer_unref(config);
    return caps;
}

} // namespace

struct VexaZuStreamParse
{
    GstBin parent;
    StreamParseState *state;
};

struct VexaZuStreamParseClass
{
    GstBinClass parent_class;
};

G_DEFINE_TYPE(VexaZuStreamParse, vexa_zu_stream_parse, GST_TYPE_BIN)

static GstStaticPadTemplate video_template =
    GST_STATIC_PAD_TEMPLATE("Video_%u", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS("video/x-h264"));
static GstStaticPadTemplate audio_template = GST_STATIC_PAD_TEMPLATE(
    "Audio", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS("audio/mpeg, mpegversion=(int)4; audio/x-raw"));

static StreamParseState *parse_state(gpointer element)
{
    return reinterpret_cast<VexaZuStreamParse *>(element)->state;
}

// Answers only TIME queries and only after Load; otherwise it returns FALSE, so callers fall back
// to the default handling.
static gboolean answer_duration(StreamParseState *st, GstQuery *query)
{
    GstFormat format;
    gst_query_parse_duration(query, &format, nullptr);
    if (format != GST_FORMAT_TIME || !st->loaded)
        return FALSE;
    gst_query_set_duration(query, GST_FORMAT_TIME, gint64(st->info.durationNs));
    return TRUE;
}

// Until the streams have negotiated, the bin's pads answer from the header.
static gboolean ghost_pad_query(GstPad *pad, GstObject *parent, GstQuery *query)
{
    // Before negotiation, caps come from the pad's template, which add_stream_pad builds from the
    // header, intersected in the filter's order when a filter is given.
    if (!gst_pad_has_current_caps(pad)) {
        if (GST_QUERY_TYPE(query) == GST_QUERY_CAPS) {
            GstCaps *filter = nullptr;
            gst_query_parse_caps(query, &filter);
            GstCaps *caps = gst_pad_get_pad_template_caps(pad);
            if (filter) {
                GstCaps *both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
                gst_caps_unref(caps);
                caps = both;
            }
            gst_query_set_caps_result(query, caps);
            gst_caps_unref(caps);
            return TRUE;
        }
        if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION && parent &&
            answer_duration(parse_state(parent), query))
            return TRUE;
    }
    return gst_pad_query_default(pad, parent, query);
}

// avidemux's pads appear once it has read the header in PAUSED; each goes to its queue.
static void on_demux_pad_added(GstElement *, GstPad *pad, gpointer element)
{
    StreamParseState *st = parse_state(element);
    gchar *name = gst_pad_get_name(pad);
    GstPad *next = nullptr;
    if (g_str_has_prefix(name, "video_")) {
        const guint64 index = g_ascii_strtoull(name + 6, nullptr, 10);
        if (index < st->videoInputs.size())
            next = st->videoInputs[size_t(index)];
    } else if (std::strcmp(name, "audio_0") == 0) {
        next = st->audioInput;
    }
    if (next && gst_pad_link(pad, next) != GST_PAD_LINK_OK)
        GST_WARNING_OBJECT(element, "cannot link %s", name);
    g_free(name);
}

// A queue of its own in the multiqueue (its input returned in input) -> parser -> the bin's
// pad named name. The parser works on the stream's own thread, not on avidemux's: right after
// a seek, the demuxer's read-ahead would otherwise take CPU from the first pictures' decoding.
static GstPad *add_stream_pad(GstElement *element, const gchar *name, GstElement *parser, GstElement *queues,
                              GstCaps *caps, GstPad **input)
{
    GstPad *queueSink = gst_element_request_pad_simple(queues, "sink_%u");
    // The multiqueue pairs sink_N with src_N, so skipping the five characters of "sink_" gives the
    // matching source name; for example, sink_2 gives src_2.
    gchar *queueSrcName = g_strdup_printf("src_%s", GST_PAD_NAME(queueSink) + 5);
    GstPad *queueSrc = gst_element_get_static_pad(queues, queueSrcName);
    g_free(queueSrcName);
    GstPad *parserSink = gst_element_get_static_pad(parser, "sink");
    gst_pad_link(queueSrc, parserSink);
    gst_object_unref(parserSink);
    gst_object_unref(queueSrc);
    *input = queueSink;
    // The pointer stays valid because the multiqueue owns the pad; *input is therefore borrowed.
    gst_object_unref(queueSink); // the multiqueue keeps it

    GstPad *target = gst_element_get_static_pad(parser, "src");
    // The template carries this stream's caps so that ghost_pad_query can answer from it before
    // negotiation. The template holds its own reference, so the caller's caps are released here.
    GstPadTemplate *templ = gst_pad_template_new(name, GST_PAD_SRC, GST_PAD_SOMETIMES, caps);
    gst_caps_unref(caps);
    GstPad *pad = gst_ghost_pad_new_from_template(name, target, templ);
    gst_object_unref(target);
    gst_object_unref(templ);
    gst_pad_set_query_function(pad, ghost_pad_query);
    // The bin owns the ghost pad after this; the pointer returned is borrowed.
    gst_element_add_pad(element, pad);
    return pad;
}

static gboolean vexa_zu_stream_parse_query(GstElement *element, GstQuery *query)
{
    StreamParseState *st = parse_state(element);
    // Answers duration from the header, and leaves every other query to GstBin.
    if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION && answer_duration(st, query))
        return TRUE;
    return GST_ELEMENT_CLASS(vexa_zu_stream_parse_parent_class)->query(element, query);
}

static GstStateChangeReturn vexa_zu_stream_parse_change_state(GstElement *element, GstStateChange transition)
{
    // Refuses to leave NULL before a successful Load and posts an error, so the graph cannot
    // preroll an empty bin.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY && !parse_state(element)->loaded) {
        GST_ELEMENT_ERROR(element, RESOURCE, NOT_FOUND, ("No recording has been loaded."), (nullptr));
        return GST_STATE_CHANGE_FAILURE;
    }
    return GST_ELEMENT_CLASS(vexa_zu_stream_parse_parent_class)->change_state(element, transition);
}

static void vexa_zu_stream_parse_finalize(GObject *object)
{
    delete parse_state(object);
    G_OBJECT_CLASS(vexa_zu_stream_parse_parent_class)->finalize(object);
}

static void vexa_zu_stream_parse_class_init(VexaZuStreamParseClass *klass)
{
    G_OBJECT_CLASS(klass)->finalize = vexa_zu_stream_parse_finalize;
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    element->change_state = vexa_zu_stream_parse_change_state;
    element->query = vexa_zu_stream_parse_query;
    gst_element_class_add_static_pad_template(element, &video_template);
    gst_element_class_add_static_pad_template(element, &audio_template);
    gst_element_class_set_static_metadata(
        element, "Vexa stream source", "Source/Demuxer",
        "Reads a dashcam recording from a Vexa card or a file: cameras, sound, telemetry", "Vexa PC Player");
}

static void vexa_zu_stream_parse_init(VexaZuStreamParse *self)
{
    self->state = new StreamParseState();
}

static bool load_recording(GstElement *element, const char *path)
{
    StreamParseState *st = parse_state(element);
    std::lock_guard lock(st->mutex);
    // Refuses a second Load, or any Load once the element has left NULL; the lock is held for the
    // whole build.
    if (st->loaded || GST_STATE(element) != GST_STATE_NULL) {
        st->error = "a recording is already loaded";
        return false;
    }
    std::shared_ptr<ByteSource> source;
    // The card is used only when both a device and a file id of zero or more are set; otherwise
    // the path is used. The open functions write their own reason into st->error.
    if (st->device && st->fileId >= 0)
        source = vexa::rec::VexaByteSource::open(st->device, st->fileId, &st->error);
    else if (path && *path)
        source = vexa::rec::FileByteSource::open(path, &st->error);
    else
        st->error = "no recording was named";
    if (!source)
        return false;
    RecordingInfo info;
    if (!vexa::rec::readRecordingInfo(*source, info, &st->error))
        return false;

    // Each stream of avidemux gets a thread of its own from a multiqueue, like an output pin:
    // avidemux has one thread, and a graph without queues would otherwise never finish
    // prerolling. Parsers behind the queues give the pads complete caps: byte-stream H.264 with
    // parameter sets before every keyframe (so that a seek can start anywhere), framed raw AAC.
    const bool withSound = st->instanceFlag == 0 && info.audio();
    std::vector<GstElement *> parsers;
    for (int i = 0; i < info.videoCount; ++i)
        parsers.push_back(gst_element_factory_make("h264parse", nullptr));
    GstElement *soundParser = nullptr;
    if (withSound)
        soundParser = gst_element_factory_make(info.audio()->isPcm() ? "identity" : "aacparse", nullptr);
    GstElement *bytes = GST_ELEMENT(g_object_new(vexa_zu_byte_src_get_type(), nullptr));
    GstElement *demux = gst_element_factory_make("avidemux", nullptr);
    GstElement *queues = gst_element_factory_make("multiqueue", nullptr);
    const bool missing = !demux || !queues || (withSound && !soundParser) ||
                         std::find(parsers.begin(), parsers.end(), nullptr) != parsers.end();
    // Elements not yet in the bin are still floating; sinking and then unreffing each one destroys
    // it.
    if (missing) {
        for (GstElement *e : parsers)
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        for (GstElement *e : {bytes, demux, queues, soundParser})
            if (e)
                gst_object_unref(gst_object_ref_sink(e));
        st->error = "a GStreamer element is missing (avidemux, multiqueue, h264parse or aacparse)";
        return false;
    }
    *reinterpret_cast<VexaZuByteSrc *>(bytes)->source = source;
    gst_bin_add_many(GST_BIN(element), bytes, demux, queues, nullptr);
    for (GstElement *p : parsers) {
        g_object_set(p, "config-interval", -1, nullptr);
        gst_bin_add(GST_BIN(element), p);
    }
    if (soundParser)
        gst_bin_add(GST_BIN(element), soundParser);
    if (!gst_element_link(bytes, demux)) {
        st->error = "cannot link the recording to avidemux";
        return false;
    }
    // The header info moves into the state only after linking has worked.
    st->info = std::move(info);
    st->source = source;
    st->telemetry = std::make_unique<TelemetryReader>(source, st->info);
    // The element is passed as user data so that the callback can reach its state.
    g_signal_connect(demux, "pad-added", G_CALLBACK(on_demux_pad_added), element);

    // Sized before the pads are built, so each slot exists for add_stream_pad to fill and for
    // on_demux_pad_added to look up by index.
    st->videoInputs.assign(size_t(st->info.videoCount), nullptr);
    for (int i = 0; i < st->info.videoCount; ++i) {
        gchar *name = g_strdup_printf("Video_%d", i);
        // Pad Video_i takes streams[i], which is camera i, because the cameras come first in the
        // streams.
        st->videoPads.push_back(add_stream_pad(element, name, parsers[size_t(i)], queues,
                                               streamCaps(st->info.video(i)), &st->videoInputs[size_t(i)]));
        g_free(name);
    }
    if (soundParser)
        st->audioPad =
            add_stream_pad(element, "Audio", soundParser, queues, streamCaps(*st->info.audio()), &st->audioInput);
    // Signals that every source pad the bin will have has been added.
    gst_element_no_more_pads(element);
    st->loaded = true;
    st->error.clear();
    return true;
}

namespace vexa {

bool registerStreamSource()
{
    // A function-local static runs the registration once, even across threads; later calls return
    // the first result.
    static const bool registered = [] {
        GST_DEBUG_CATEGORY_INIT(zu_stream_debug, "zustreamparse", 0, "Vexa stream source");
        return gst_element_register(nullptr, kStreamSourceFactory, GST_RANK_NONE,
                                    vexa_zu_stream_parse_get_type()) != FALSE;
    }();
    return registered;
}

StreamDataSource::StreamDataSource(GstElement *element)
    : m_element(element && G_TYPE_CHECK_INSTANCE_TYPE(element, vexa_zu_stream_parse_get_type()) ? element
                                                                                                : nullptr)
{
}

void StreamDataSource::SetInstanceFlag(int flag)
{
    if (!m_element)
        return;
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    st->instanceFlag = flag;
}

void StreamDataSource::SetVexaSource(void *device, int fileId)
{
    if (!m_element)
        return;
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    st->device = device;
    st->fileId = fileId;
}

bool StreamDataSource::Load(const char *path)
{
    return m_element && load_recording(m_element, path);
}

int StreamDataSource::ReadPacket(unsigned char *buffer, int *length, unsigned *timestamp)
{
    if (!m_element || !buffer || !length || !timestamp)
        return kNoMorePackets;
    StreamParseState *st = parse_state(m_element);
    // The lock serialises packet reads with the other calls. After the reader is exhausted, every
    // further call returns kNoMorePackets, and the incoming *length is never read.
    std::lock_guard lock(st->mutex);
    TelemetryPacket packet;
    if (!st->telemetry || !st->telemetry->next(packet))
        return kNoMorePackets;
    // The reader never yields more than the buffer minus the caller's terminator.
    std::memcpy(buffer, packet.data.data(), packet.data.size());
    *length = int(packet.data.size());
    *timestamp = packet.timeMs;
    return kPacketDelivered;
}

int StreamDataSource::videoPadCount() const
{
    if (!m_element)
        return 0;
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    return int(st->videoPads.size());
}

GstPad *StreamDataSource::audioPad() const
{
    if (!m_element)
        return nullptr;
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    return st->audioPad;
}

bool StreamDataSource::audioIsPcm() const
{
    if (!m_element)
        return false;
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    // False whenever there is no sound pad, as for instance 1, even when the recording's sound is
    // PCM.
    return st->audioPad && st->info.audio() && st->info.audio()->isPcm();
}

GstClockTime StreamDataSource::duration() const
{
    if (!m_element)
        return GST_CLOCK_TIME_NONE;
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    return st->loaded ? GstClockTime(st->info.durationNs) : GST_CLOCK_TIME_NONE;
}

std::string StreamDataSource::lastError() const
{
    if (!m_element)
        return "not a Vexa stream source";
    StreamParseState *st = parse_state(m_element);
    std::lock_guard lock(st->mutex);
    return st->error;
}

} // namespace vexa
