// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small GStreamer helpers for the recording tests: a decoding graph behind a source, waiting
// on the bus (never sleeping), frame counting and preroll positions.

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

class MediaGraph
{
public:
    MediaGraph() : m_pipeline(gst_pipeline_new(nullptr)) {}
    ~MediaGraph()
    {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        gst_object_unref(m_pipeline);
    }
    MediaGraph(const MediaGraph &) = delete;
    MediaGraph &operator=(const MediaGraph &) = delete;

    GstElement *pipeline() const { return m_pipeline; }

    GstElement *add(const char *factory, const char *name = nullptr)
    {
        GstElement *e = gst_element_factory_make(factory, name);
        if (e)
            gst_bin_add(GST_BIN(m_pipeline), e);
        return e;
    }

    // [queue ->] h264parse -> avdec_h264 -> appsink that keeps only the newest frame; returns
    // the branch's first element.
    GstElement *videoBranch(bool queued = false)
    {
        GstElement *queue = queued ? add("queue") : nullptr;
        GstElement *parse = add("h264parse");
        GstElement *decode = add("avdec_h264");
        GstElement *sink = add("appsink");
        if (!parse || !decode || !sink || (queued && !queue))
            return nullptr;
        g_object_set(sink, "sync", FALSE, "max-buffers", 1, "drop", TRUE, "wait-on-eos", FALSE, nullptr);
        m_videoSinks.push_back(sink);
        countBuffers(sink);
        if (!gst_element_link_many(parse, decode, sink, nullptr) ||
            (queue && !gst_element_link(queue, parse)))
            return nullptr;
        return queue ? queue : parse;
    }

    // AAC is parsed and decoded, PCM goes straight to the sink.
    GstElement *audioBranch(bool pcm, bool queued = false)
    {
        GstElement *queue = queued ? add("queue") : nullptr;
        GstElement *sink = add("fakesink");
        if (!sink || (queued && !queue))
            return nullptr;
        g_object_set(sink, "sync", FALSE, nullptr);
        countBuffers(sink);
        GstElement *head = sink;
        if (!pcm) {
            GstElement *parse = add("aacparse");
            GstElement *decode = add("avdec_aac");
            if (!parse || !decode || !gst_element_link_many(parse, decode, sink, nullptr))
                return nullptr;
            head = parse;
        }
        if (queue && !gst_element_link(queue, head))
            return nullptr;
        return queue ? queue : head;
    }

    bool decodeVideo(GstPad *pad) { return linkPad(pad, videoBranch()); }
    bool decodeAudio(GstPad *pad, bool pcm) { return linkPad(pad, audioBranch(pcm)); }

    // Waits for one of the types; nullptr after timeout seconds. ERROR text into error.
    GstMessage *waitFor(GstMessageType types, double timeout = 30)
    {
        GstBus *bus = gst_element_get_bus(m_pipeline);
        GstMessage *msg = gst_bus_timed_pop_filtered(bus, GstClockTime(timeout * GST_SECOND),
                                                     GstMessageType(types | GST_MESSAGE_ERROR));
        gst_object_unref(bus);
        if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            m_error = QString::fromUtf8(err->message);
            g_clear_error(&err);
        }
        return msg;
    }

    // True when the pipeline reached PAUSED (or finished an async change) without an error.
    bool settle(double timeout = 30)
    {
        GstMessage *msg = waitFor(GST_MESSAGE_ASYNC_DONE, timeout);
        const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
        if (msg)
            gst_message_unref(msg);
        return ok;
    }

    bool pause()
    {
        return gst_element_set_state(m_pipeline, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE && settle();
    }

    bool seek(double seconds)
    {
        return gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                       GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                       gint64(seconds * GST_SECOND)) &&
               settle();
    }

    // Plays to the end; the message type that ended it (EOS, ERROR) or 0 on timeout.
    GstMessageType playToEnd(double timeout = 60)
    {
        if (gst_element_set_state(m_pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
            return GST_MESSAGE_ERROR;
        GstMessage *msg = waitFor(GST_MESSAGE_EOS, timeout);
        const GstMessageType type = msg ? GST_MESSAGE_TYPE(msg) : GstMessageType(0);
        if (msg)
            gst_message_unref(msg);
        return type;
    }

    // Time of the frame each camera shows in PAUSED, -1 when there is none.
    std::vector<double> prerollSeconds()
    {
        std::vector<double> out;
        for (GstElement *sink : m_videoSinks) {
            GstSample *sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 5 * GST_SECOND);
            GstBuffer *buffer = sample ? gst_sample_get_buffer(sample) : nullptr;
            out.push_back(
                buffer && GST_BUFFER_PTS_IS_VALID(buffer) ? double(GST_BUFFER_PTS(buffer)) / GST_SECOND : -1);
            if (sample)
                gst_sample_unref(sample);
        }
        return out;
    }

    // Buffers that reached each sink: the cameras in order, then the sound.
    std::vector<int> counts() const
    {
        std::vector<int> out;
        for (const auto &c : m_counts)
            out.push_back(c->load());
        return out;
    }

    QString error() const { return m_error; }

    static bool linkPad(GstPad *pad, GstElement *next)
    {
        if (!next)
            return false;
        GstPad *sink = gst_element_get_static_pad(next, "sink");
        const bool ok = gst_pad_link(pad, sink) == GST_PAD_LINK_OK;
        gst_object_unref(sink);
        return ok;
    }

private:
    void countBuffers(GstElement *sink)
    {
        m_counts.push_back(std::make_unique<std::atomic<int>>(0));
        GstPad *pad = gst_element_get_static_pad(sink, "sink");
        gst_pad_add_probe(
            pad, GST_PAD_PROBE_TYPE_BUFFER,
            [](GstPad *, GstPadProbeInfo *, gpointer counter) {
                ++*static_cast<std::atomic<int> *>(counter);
                return GST_PAD_PROBE_OK;
            },
            m_counts.back().get(), nullptr);
        gst_object_unref(pad);
    }

    GstElement *m_pipeline;
    std::vector<GstElement *> m_videoSinks;
    std::vector<std::unique_ptr<std::atomic<int>>> m_counts;
    QString m_error;
};
