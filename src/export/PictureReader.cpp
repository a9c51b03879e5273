// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/PictureReader.h"

#include "graph/GraphKit.h"
#include "streamsource/StreamDataSource.h"

#include <QFile>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>

namespace vexa {

namespace {

// How long opening waits for the graph to reach PAUSED, that is for the first picture to be
// decoded.
constexpr GstClockTime kPrerollWait = 30 * GST_SECOND;
// Each pull waits at most this long, so cancellation and bus errors are looked at about ten times
// a second while no picture comes.
constexpr GstClockTime kPullWait = 100 * GST_MSECOND;

// decodebin's decoded pads: the first picture stream goes to the converter, everything else
// (sound, more pictures) to a sink of its own, since a pad left unlinked stops the graph.
void onDecodedPad(GstElement *, GstPad *pad, gpointer data)
{
    // data is the converter passed to g_signal_connect in addFile.
    auto *convert = static_cast<GstElement *>(data);
    GstPad *sink = gst_element_get_static_pad(convert, "sink");
    bool taken = false;
    // Once the converter's input is linked, every later pad goes to a drop sink, so only the first
    // picture stream is read.
    if (!gst_pad_is_linked(sink)) {
        GstCaps *caps = gst_pad_get_current_caps(pad);
        // A newly added pad may have no current caps yet, so the caps it can produce are queried
        // instead.
        if (!caps)
            caps = gst_pad_query_caps(pad, nullptr);
        const bool video = caps && !gst_caps_is_empty(caps) &&
                           g_str_has_prefix(gst_structure_get_name(gst_caps_get_structure(caps, 0)), "video/");
        if (caps)
            gst_caps_unref(caps);
        taken = video && gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
    }
    gst_object_unref(sink);
    if (taken)
        return;
    // gst_element_get_parent returns a new reference, released at the end; the parent is the
    // pipeline the converter was added to.
    auto *bin = GST_ELEMENT(gst_element_get_parent(convert));
    if (!bin)
        return;
    GstElement *drop = graph::addDropSink(bin, false);
    // The drop sink is added while the graph is already changing state, so it is brought to the
    // pipeline's state instead of staying in NULL.
    gst_element_sync_state_with_parent(drop);
    GstPad *in = gst_element_get_static_pad(drop, "sink");
    gst_pad_link(pad, in);
    gst_object_unref(in);
    gst_object_unref(bin);
}

} // namespace

PictureReader::~PictureReader()
{
    // Going to NULL before the last unref stops the streaming threads and lets the elements free
    // their resources.
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
}

bool PictureReader::fail(const QString &why)
{
    m_error = m_source.path + u": "_qs + why;
    return false;
}

// The tail from converter to appsink is built first so that addFile and addStreamSource can link
// into m_convert; the graph is then prerolled so that caps exist, and only then is the native size
// read. On failure m_pipeline is kept and released by the destructor.
bool PictureReader::open(const CameraInput &source, QSize scaled)
{
    m_source = source;
    m_pipeline = gst_pipeline_new("pictures");
    graph::ElementMaker maker;
    m_convert = maker.make("videoconvert");
    GstElement *scale = maker.make("videoscale");
    GstElement *shape = maker.make("capsfilter");
    m_sink = maker.make("appsink");
    if (!maker.addTo(m_pipeline))
        return fail(maker.missingText());
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    // An empty size keeps the camera's own size; a given one is forced exactly, with square
    // pixels, so the aspect ratio may change.
    if (!scaled.isEmpty()) {
        gst_caps_set_simple(caps, "width", G_TYPE_INT, scaled.width(), "height", G_TYPE_INT, scaled.height(),
                            "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    }
    g_object_set(shape, "caps", caps, nullptr);
    gst_caps_unref(caps);
    // Pulled as fast as the tracker takes them, two at most waiting.
    g_object_set(m_sink, "sync", FALSE, "max-buffers", 2u, "drop", FALSE, nullptr);
    if (!gst_element_link_many(m_convert, scale, shape, m_sink, nullptr))
        return fail(u"the picture reader's elements do not fit together"_qs);

    if (!(source.ownFile ? addFile(source) : addStreamSource(source)))
        return false;
    if (!prerolled())
        return false;
    // The converter's input carries the decoder's caps, so m_native is the camera's size even when
    // the output is scaled.
    GstPad *in = gst_element_get_static_pad(m_convert, "sink");
    GstCaps *decoded = gst_pad_get_current_caps(in);
    gst_object_unref(in);
    GstVideoInfo info;
    if (decoded && gst_video_info_from_caps(&info, decoded))
        m_native = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
    if (decoded)
        gst_caps_unref(decoded);
    // True with a known size, else false through fail with the reason set.
    return !m_native.isEmpty() || fail(u"the camera's picture size is unknown"_qs);
}

bool PictureReader::addFile(const CameraInput &source)
{
    graph::ElementMaker maker;
    GstElement *file = maker.make("filesrc");
    GstElement *decode = maker.make("decodebin");
    if (!maker.addTo(m_pipeline))
        return fail(maker.missingText());
    // encodeName gives the path in the local file-name encoding that filesrc opens.
    g_object_set(file, "location", QFile::encodeName(source.path).constData(), nullptr);
    // decodebin makes its pads only once it has found the format during preroll, so the link to
    // the converter happens later, in onDecodedPad.
    g_signal_connect(decode, "pad-added", G_CALLBACK(onDecodedPad), m_convert);
    if (!gst_element_link(file, decode))
        return fail(u"the file cannot be read"_qs);
    return true;
}

bool PictureReader::addStreamSource(const CameraInput &source)
{
    graph::ElementMaker maker;
    // The factory has to be registered before make can find it.
    registerStreamSource();
    GstElement *element = maker.make(kStreamSourceFactory);
    if (!maker.addTo(m_pipeline))
        return fail(u"the stream source is not registered"_qs);
    StreamDataSource data(element);
    data.SetInstanceFlag(1); // no sound pad
    data.SetVexaSource(source.card.get(), source.card ? source.fileId : -1);
    if (!data.Load(QFile::encodeName(source.path).constData()))
        return fail(QString::fromStdString(data.lastError()));
    int camera = 0;
    bool linked = false;
    // Pads whose names contain "Video" are counted from 0, and the one numbered source.stream is
    // decoded; all others go to drop sinks so none is left unlinked. With stream 1 the first Video
    // pad is dropped and the second decoded; && keeps camera++ from counting other pads.
    for (GList *l = GST_ELEMENT(element)->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        GstElement *target = nullptr;
        if (QByteArray(GST_PAD_NAME(pad)).contains("Video") && camera++ == source.stream) {
            target = maker.make("avdec_h264");
            if (!maker.addTo(m_pipeline))
                return fail(maker.missingText());
            linked = gst_element_link(target, m_convert);
        } else {
            target = graph::addDropSink(m_pipeline, false);
        }
        GstPad *in = gst_element_get_static_pad(target, "sink");
        gst_pad_link(pad, in);
        gst_object_unref(in);
    }
    // The message counts cameras from 1, so stream 0 is reported as camera 1.
    if (!linked)
        return fail(u"the recording has no camera %1"_qs.arg(source.stream + 1));
    return true;
}

bool PictureReader::prerolled()
{
    // A wait that runs out returns ASYNC, not FAILURE, so only an outright failure ends the open
    // here; its reason is the first error message on the bus, if any.
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ||
        gst_element_get_state(m_pipeline, nullptr, nullptr, kPrerollWait) == GST_STATE_CHANGE_FAILURE) {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR);
        gst_object_unref(bus);
        QString why = u"no picture can be decoded"_qs;
        if (message) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            if (error)
                why = QString::fromUtf8(error->message);
            g_clear_error(&error);
            gst_message_unref(message);
        }
        return fail(why);
    }
    return true;
}

// fromNs and toNs are on the recording's time line, offsetNs ahead of the source's own: with an
// offset of 2 s, asking for 5 s to 7 s seeks the source to 3 s to 5 s. The start is clamped to 0
// and the stop to at least 1 ns past it.
bool PictureReader::read(qint64 fromNs, qint64 toNs, const std::function<bool(const Picture &)> &take,
                         const std::atomic_bool *cancel)
{
    if (!m_pipeline || m_native.isEmpty())
        return fail(u"not open"_qs);
    const qint64 offset = m_source.offsetNs;
    const qint64 start = std::max<qint64>(0, fromNs - offset);
    const qint64 stop = std::max<qint64>(start + 1, toNs - offset);
    GstEvent *seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                        GST_SEEK_TYPE_SET, GstClockTime(start), GST_SEEK_TYPE_SET, GstClockTime(stop));
    // The seek is sent to the sink and travels upstream; flushing drops queued pictures, and
    // accurate lands at the start rather than at the nearest key frame.
    if (!gst_element_send_event(m_sink, seek))
        return fail(u"the range cannot be reached"_qs);
    // The graph is paused after preroll; playing starts the flow from the seek point.
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    bool ok = true;
    for (;;) {
        if (cancel && cancel->load()) {
            ok = false;
            m_error = u"cancelled"_qs;
            break;
        }
        if (GstMessage *message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            GError *error = nullptr;
            gst_message_parse_error(message, &error, nullptr);
            fail(error ? QString::fromUtf8(error->message) : u"decoding failed"_qs);
            g_clear_error(&error);
            gst_message_unref(message);
            ok = false;
            break;
        }
        // A null sample is either a timeout or the end of the stream; only the end stops the loop.
        GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(m_sink), kPullWait);
        if (!sample) {
            if (gst_app_sink_is_eos(GST_APP_SINK(m_sink)))
                break;
            continue;
        }
        GstBuffer *buffer = gst_sample_get_buffer(sample);
        const GstSegment *segment = gst_sample_get_segment(sample);
        GstVideoInfo info;
        GstCaps *caps = gst_sample_get_caps(sample);
        qint64 time = -1;
        // The buffer time is turned into stream time through its segment, then moved onto the
        // recording's time line by the offset; a buffer without a time keeps -1, before any range
        // starting at 0 or later.
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
            guint64 stream = GST_BUFFER_PTS(buffer);
            if (segment && segment->format == GST_FORMAT_TIME) {
                const guint64 t = gst_segment_to_stream_time(segment, GST_FORMAT_TIME, stream);
                if (t != GST_CLOCK_TIME_NONE)
                    stream = t;
            }
            time = qint64(stream) + offset;
        }
        bool more = true;
        GstMapInfo map;
        if (time >= fromNs && time < toNs && caps && gst_video_info_from_caps(&info, caps) &&
            gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            // picture points into the mapped buffer, which is unmapped right after take returns,
            // so take must copy any pixels it keeps. BGR has one plane, so plane 0's stride covers
            // the whole picture.
            const Picture picture{time, QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info)),
                                  GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), map.data};
            more = take(picture);
            gst_buffer_unmap(buffer, &map);
        } else if (time >= toNs) {
            more = false;
        }
        gst_sample_unref(sample);
        if (!more)
            break;
    }
    gst_object_unref(bus);
    // False after cancellation or a decoding error, with m_error set; the graph is left playing,
    // and the next read flushes it with a new seek.
    return ok;
}

} // namespace vexa
