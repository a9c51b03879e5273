// SPDX-License-Identifier: GPL-3.0-or-later
// Time from building a graph to both cameras' first decoded pictures (the graph prerolled),
// through the stream source element and through filesrc ! avidemux on the same recording,
// measured in alternation. Usage: bench_first_frames FILE [CARD_IMAGE FILE_ID]

#include "streamsource/StreamDataSource.h"
#include "vexa/zu_vexa.h"

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// An odd count, so the median is one measured round; with 61 values it is the one at index 30.
constexpr int kRounds = 61;
// The stream source passes when its median per-round time ratio to the avidemux graph is at most
// 1.1, that is, no more than 10% slower.
constexpr double kGoal = 1.1;
using Clock = std::chrono::steady_clock;

// Exits on a missing plugin, so a graph with a part left out is never timed; the bin takes the new
// element.
GstElement *make(GstElement *pipeline, const char *factory)
{
    GstElement *e = gst_element_factory_make(factory, nullptr);
    if (!e) {
        std::fprintf(stderr, "missing GStreamer element %s\n", factory);
        std::exit(1);
    }
    gst_bin_add(GST_BIN(pipeline), e);
    return e;
}

// Decoder and sink behind one pad. Behind avidemux a queue and a parser go first; the stream
// source parses and queues itself, so the player links its decoders straight to its pads.
GstElement *branch(GstElement *pipeline, const char *parser, const char *decoder, bool demuxed)
{
    GstElement *decode = make(pipeline, decoder);
    GstElement *sink = make(pipeline, "fakesink");
    gst_element_link(decode, sink);
    // With no demuxer, the decoder is the head that a source pad links to.
    if (!demuxed)
        return decode;
    GstElement *queue = make(pipeline, "queue");
    GstElement *parse = make(pipeline, parser);
    gst_element_link_many(queue, parse, decode, nullptr);
    // Behind avidemux the queue is the head, so each demuxed pad gets its own queue, parser and
    // decoder.
    return queue;
}

GstElement *videoBranch(GstElement *pipeline, bool demuxed)
{
    return branch(pipeline, "h264parse", "avdec_h264", demuxed);
}

GstElement *audioBranch(GstElement *pipeline, bool demuxed)
{
    return branch(pipeline, "aacparse", "avdec_aac", demuxed);
}

void link(GstPad *pad, GstElement *next)
{
    // The pad reference is dropped after linking. A failed link shows up later as a preroll that
    // times out or errors.
    GstPad *sink = gst_element_get_static_pad(next, "sink");
    gst_pad_link(pad, sink);
    gst_object_unref(sink);
}

// Seconds until the graph has prerolled, or a negative number on failure.
double preroll(GstElement *pipeline, Clock::time_point start)
{
    // PAUSED completes only once every sink holds a buffer, so ASYNC_DONE marks every first
    // decoded picture. A 20 s timeout returns null, and that becomes -1.
    gst_element_set_state(pipeline, GST_STATE_PAUSED);
    GstBus *bus = gst_element_get_bus(pipeline);
    GstMessage *msg = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                 GstMessageType(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR));
    // Time is read before teardown, so only building the graph and prerolling it count.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const bool ok = msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ASYNC_DONE;
    if (msg)
        gst_message_unref(msg);
    gst_object_unref(bus);
    // Takes the pipeline and frees it, so each round builds a fresh graph.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ok ? seconds : -1;
}

double throughElement(const std::string &path, void *device, int fileId)
{
    const auto start = Clock::now();
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *source = gst_element_factory_make(vexa::kStreamSourceFactory, "ZuStreamParseFilter");
    gst_bin_add(GST_BIN(pipeline), source);
    vexa::StreamDataSource data(source);
    // A null device with id -1 reads a PC file; main passes the opened card and the path "card"
    // for the card image.
    data.SetInstanceFlag(0);
    data.SetVexaSource(device, fileId);
    if (!data.Load(path.c_str())) {
        std::fprintf(stderr, "Load: %s\n", data.lastError().c_str());
        std::exit(1);
    }
    // Walks the pads the element has after Load; any pad other than the audio pad gets a video
    // branch.
    for (GList *l = source->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        link(pad, pad == data.audioPad() ? audioBranch(pipeline, false) : videoBranch(pipeline, false));
    }
    return preroll(pipeline, start);
}

double throughAvidemux(const std::string &path)
{
    const auto start = Clock::now();
    GstElement *pipeline = gst_pipeline_new(nullptr);
    GstElement *src = make(pipeline, "filesrc");
    g_object_set(src, "location", path.c_str(), nullptr);
    GstElement *demux = make(pipeline, "avidemux");
    gst_element_link(src, demux);
    // Branches are made up front, the pads linked as avidemux announces them.
    static GstElement *heads[3];
    heads[0] = videoBranch(pipeline, true);
    heads[1] = videoBranch(pipeline, true);
    heads[2] = audioBranch(pipeline, true);
    g_signal_connect(
        demux, "pad-added", G_CALLBACK(+[](GstElement *, GstPad *pad, gpointer) {
            const std::string name = GST_PAD_NAME(pad);
            // For example, "video_1" maps to index 1; a pad with any other name stays unlinked.
            const int i = name == "video_0" ? 0 : name == "video_1" ? 1 : name == "audio_0" ? 2 : -1;
            if (i >= 0)
                link(pad, heads[i]);
        }),
        nullptr);
    return preroll(pipeline, start);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Rounds run side by side share the machine's load: the ratio is the median of per-round ratios.
double report(const char *label, const std::vector<double> &times, const std::vector<double> &reference)
{
    // Round i is divided by reference round i: 220 ms against 200 ms gives 1.10, which still meets
    // the goal.
    std::vector<double> ratios;
    for (size_t i = 0; i < times.size(); ++i)
        ratios.push_back(times[i] / reference[i]);
    const double ratio = median(ratios);
    std::printf("%-28s median %6.1f ms, best %6.1f ms, ratio %.2f (goal <= %.1f) %s\n", label,
                median(times) * 1000, *std::min_element(times.begin(), times.end()) * 1000, ratio, kGoal,
                ratio <= kGoal ? "met" : "MISSED");
    return ratio;
}

} // namespace

int main(int argc, char **argv)
{
    // gst_init runs first so GStreamer's own options leave argv before argc is checked.
    gst_init(&argc, &argv);
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: %s FILE [CARD_IMAGE FILE_ID]\n", argv[0]);
        return 2;
    }
    vexa::registerStreamSource();
    const std::string file = argv[1];
    unsigned char device[ZU_VEXA_DEVICE_SIZE] = {};
    const bool card = argc == 4;
    const int fileId = card ? std::atoi(argv[3]) : -1;
    if (card && Zu_Vexa_Device_Open(argv[2], ZU_VEXA_MODE_READ, device) != 0) {
        std::fprintf(stderr, "cannot open the card image %s\n", argv[2]);
        return 1;
    }

    // Warm the page cache and the plugin loader before counting.
    throughAvidemux(file);
    // Both warm-up results are discarded.
    throughElement(file, nullptr, -1);
    std::vector<double> reference, element, fromCard;
    for (int round = 0; round < kRounds; ++round) {
        // Each round runs the graphs back to back, so a change in machine load falls on all of
        // them.
        reference.push_back(throughAvidemux(file));
        element.push_back(throughElement(file, nullptr, -1));
        if (card)
            fromCard.push_back(throughElement("card", device, fileId));
    }
    // Any -1 from preroll stops the run before reporting. Without a card, fromCard is empty and
    // passes.
    for (const auto *v : {&reference, &element, &fromCard}) {
        if (std::any_of(v->begin(), v->end(), [](double s) { return s < 0; })) {
            std::fprintf(stderr, "a graph failed to preroll\n");
            return 1;
        }
    }
    std::printf("both first frames, %d rounds each, alternating\n", kRounds);
    std::printf("%-28s median %6.1f ms, best %6.1f ms\n", "filesrc ! avidemux:", median(reference) * 1000,
                *std::min_element(reference.begin(), reference.end()) * 1000);
    bool met = report("zustreamparse, PC file:", element, reference) <= kGoal;
    if (card) {
        // report runs first, so the card line prints even when the PC file already missed.
        met = report("zustreamparse, card image:", fromCard, reference) <= kGoal && met;
        Zu_Vexa_Device_Close(device);
    }
    // Exit code 0 only when every reported ratio is within kGoal.
    return met ? 0 : 1;
}
