// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorder/Synth.h"

#include "streamsource/AviWriter.h"
#include "recorder/Route.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace vexa::recorder {

using rec::TelemetryPacket;

namespace {

// The tone is mono 16 kHz cut into 1024-sample buffers, so each sound buffer covers 64 ms; the AAC
// encoder is asked for 32 kbit/s.
constexpr int kSampleRate = 16000;
constexpr int kSamplesPerChunk = 1024;
constexpr int kAacBitrate = 32000;

// One buffer as an appsink delivered it; keyframe is false only when GStreamer flagged the buffer
// as a delta unit.
struct Encoded
{
    QByteArray data;
    bool keyframe = true;
};

// Everything one appsink produced, in arrival order; codecData holds the caps' codec_data from the
// first sample that carries one, which for AAC is the configuration checked after encoding.
struct Collected
{
    std::vector<Encoded> buffers;
    QByteArray codecData;
};

// The appsinks' new-sample callback copies each buffer's bytes out, so the collected data outlives
// the pipeline that is torn down before the recording is written; a null sample ends the stream
// with EOS.
GstFlowReturn onSample(GstAppSink *sink, gpointer user)
{
    auto *out = static_cast<Collected *>(user);
    GstSample *sample = gst_app_sink_pull_sample(sink);
    if (!sample)
        return GST_FLOW_EOS;
    // Once codecData is filled, later samples' caps are not looked at again.
    if (out->codecData.isEmpty()) {
        const GstStructure *s = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
        const GValue *v = gst_structure_get_value(s, "codec_data");
        if (v && GST_VALUE_HOLDS_BUFFER(v)) {
            GstBuffer *config = gst_value_get_buffer(v);
            GstMapInfo map;
            if (gst_buffer_map(config, &map, GST_MAP_READ)) {
                out->codecData = QByteArray(reinterpret_cast<const char *>(map.data), qsizetype(map.size));
                gst_buffer_unmap(config, &map);
            }
        }
    }
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    GstMapInfo map;
    // A buffer that cannot be mapped is left out, which for a camera shows up later as a wrong
    // frame count.
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        out->buffers.push_back({QByteArray(reinterpret_cast<const char *>(map.data), qsizetype(map.size)),
                                !GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)});
        gst_buffer_unmap(buffer, &map);
    }
    gst_sample_unref(sample);
    return GST_FLOW_OK;
}

// Mixes cell coordinates and a salt into a 32-bit value; the same inputs always give the same
// shade, so the texture comes out the same on every run, and the plane number as salt gives Y, U
// and V unrelated values.
quint32 cellShade(int x, int y, int salt)
{
    quint32 h = quint32(x) * 73856093u ^ quint32(y) * 19349663u ^ quint32(salt) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// What the probe needs for each frame: the picture the square is placed in and the rate that turns
// timestamps into frame numbers.
struct SquareFeed
{
    QSize size;
    int fps = 15;
};

// Buffer probe on the identity element's source pad, so it paints the square into each raw I420
// frame before the clock is overlaid and before encoding.
GstPadProbeReturn drawSquare(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    const auto *feed = static_cast<const SquareFeed *>(data);
    // Making the buffer writable can give a different buffer, which must be put back into the
    // probe info or the painted copy would not travel on.
    GstBuffer *buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstVideoInfo vinfo;
    const bool known = caps && gst_video_info_from_caps(&vinfo, caps);
    if (caps)
        gst_caps_unref(caps);
    GstVideoFrame frame;
    // Frames without known caps, without a timestamp or that cannot be mapped pass through
    // unpainted.
    if (!known || !GST_BUFFER_PTS_IS_VALID(buffer) || !gst_video_frame_map(&frame, &vinfo, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    // At 15 fps a timestamp of 2 s gives llround(2e9 * 15 / 1e9) = 30, the frame number
    // movingSquare expects.
    const qint64 index = qint64(std::llround(double(GST_BUFFER_PTS(buffer)) * feed->fps / double(GST_SECOND)));
    // Clipped to the picture so the loops never write outside the planes.
    const QRect square = movingSquare(feed->size, index, feed->fps) & QRect(QPoint(0, 0), feed->size);
    for (int plane = 0; plane < 3; ++plane) {
        // Plane 0 is luma at full size; planes 1 and 2 are I420 chroma at half width and height,
        // so coordinates are halved there.
        const int shift = plane == 0 ? 0 : 1;
        auto *pixels = static_cast<uchar *>(GST_VIDEO_FRAME_PLANE_DATA(&frame, plane));
        const int stride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, plane);
        for (int y = square.top() >> shift; y <= square.bottom() >> shift; ++y) {
            for (int x = square.left() >> shift; x <= square.right() >> shift; ++x) {
                // Cells are two luma pixels wide, counted from the square's corner, so the texture
                // moves with the square; chroma coordinates are doubled back first: with
                // square.left 100, chroma x 51 gives (102 - 100) / 2 = cell 1.
                const int cellX = ((x << shift) - square.left()) / 2;
                const int cellY = ((y << shift) - square.top()) / 2;
                const quint32 shade = cellShade(cellX, cellY, plane);
                // Luma stays within 16..235 and chroma within 64..191.
                pixels[y * stride + x] = uchar(plane == 0 ? 16 + shade % 220 : 64 + shade % 128);
            }
        }
    }
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

// One launch-syntax branch per camera, its elements named with the camera number so they can be
// looked up after parsing; key-int-max equal to fps puts a keyframe at least every second, and
// alignment=au makes each appsink buffer one whole frame.
QString cameraBranch(int camera, QSize size, int fps, int frames)
{
    // Front: colour bars sliding sideways; rear: a ball moving in waves. A constant quantizer
    // on one thread per camera: x264's rate control across slice threads depends on timing,
    // and the same arguments must give the same bytes.
    const QString pattern = camera == 0 ? QStringLiteral("pattern=smpte horizontal-speed=3")
                            : camera == 1
                                ? QStringLiteral("pattern=ball motion=wavy background-color=0xff203040")
                                : QStringLiteral("pattern=pinwheel");
    // Text about a 22nd of the picture's height, at least 6: 360 rows give 16.
    const int font = std::max(6, size.height() / 22);
    return QStringLiteral(
               "videotestsrc %1 num-buffers=%2 ! "
               "video/x-raw,format=I420,width=%3,height=%4,framerate=%5/1,pixel-aspect-ratio=1/1 ! "
               "identity name=square%6 ! timeoverlay name=clock%6 halignment=left valignment=bottom font-desc=\"Sans Bold %7\" "
               "text=\"CAM%8\" show-times-as-dates=true shaded-background=true ! "
               "x264enc speed-preset=ultrafast tune=zerolatency bframes=0 key-int-max=%5 threads=1 "
               "pass=quant quantizer=30 ! "
               "video/x-h264,stream-format=byte-stream,alignment=au ! appsink name=camera%6 sync=false ")
        .arg(pattern)
        .arg(frames)
        .arg(size.width())
        .arg(size.height())
        .arg(fps)
        .arg(camera)
        .arg(font)
        .arg(camera + 1);
}

// One thing to write: its time, its kind (0 telemetry, 1 to cameras a camera, then sound) and its
// index in that kind's list.
struct Item
{
    qint64 timeUs;
    int order; // telemetry, cameras, sound at the same time
    size_t index;
};

} // namespace

// At 640x360 the side is 90, the margin 32 and the travel 640 - 90 - 64 = 486; at t = 6 s along is
// 0.5, so x = 32 + 243 = 275, and sin(1.5π) = -1 gives y = 135 - 45 = 90.
QRect movingSquare(QSize picture, qint64 frame, int fps)
{
    // Even so that the halved chroma rows and columns cover the square exactly.
    const int side = std::max(8, picture.height() / 4) & ~1;
    const double t = double(frame) / std::max(1, fps);
    const double across = std::fmod(t, 24.0) / 12.0; // 0..2
    // A triangle wave: 0 at 0 s, 1 (right edge) at 12 s, back to 0 at 24 s.
    const double along = across <= 1.0 ? across : 2.0 - across;
    const int margin = picture.width() / 20;
    const int x = margin + int(std::lround(along * (picture.width() - side - 2 * margin)));
    const int y = (picture.height() - side) / 2 + int(std::lround(picture.height() / 8.0 * std::sin(t * 2 * M_PI / 8.0)));
    return QRect(x, y, side, side);
}

// Cameras past the list reuse its last size; an empty list gives 640x360 to every camera.
QSize SynthOptions::cameraSize(int camera) const
{
    if (sizes.empty())
        return QSize(640, 360);
    return sizes[size_t(std::min<int>(camera, int(sizes.size()) - 1))];
}

bool checkSynthOptions(const SynthOptions &o, QString *error)
{
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // Written as !(seconds > 0) so that NaN is refused too.
    if (!(o.seconds > 0) || o.seconds > 3600)
        return fail(QStringLiteral("--seconds must be above 0 and at most 3600"));
    if (o.cameras < 1 || o.cameras > 2)
        return fail(QStringLiteral("--cameras must be 1 or 2"));
    for (int c = 0; c < o.cameras; ++c) {
        const QSize s = o.cameraSize(c);
        if (s.width() < 16 || s.height() < 16 || s.width() > 3840 || s.height() > 2160 || s.width() % 2 ||
            s.height() % 2)
            return fail(QStringLiteral("picture sizes are even, 16x16 to 3840x2160"));
    }
    if (o.fps < 1 || o.fps > 60)
        return fail(QStringLiteral("--fps must be 1 to 60"));
    if (!o.start.isValid())
        return fail(QStringLiteral("the start time is not valid"));
    // The route is only checked when no telemetry list replaces it.
    if (!o.telemetry && !routeNames().contains(o.route))
        return fail(QStringLiteral("unknown route %1 (known: %2)")
                        .arg(o.route, routeNames().join(QStringLiteral(", "))));
    if (o.routeOffset < 0)
        return fail(QStringLiteral("the route offset cannot be negative"));
    // -1 means no square; squareCamera is only used when it is 0 or more.
    if (o.squareCamera >= o.cameras)
        return fail(QStringLiteral("--square names a camera the recording does not have"));
    return true;
}

// Validates, gets telemetry, encodes all cameras and the tone in one pipeline into memory, trims
// the sound to the pictures, then interleaves everything by time into the AVI writer.
bool synthesizeRecording(const QString &path, const SynthOptions &o, QString *error)
{
    if (!checkSynthOptions(o, error))
        return false;
    const auto fail = [&](const QString &message) {
        if (error)
            *error = message;
        return false;
    };

    std::vector<TelemetryPacket> telemetry;
    if (o.telemetry) {
        telemetry = *o.telemetry;
    } else {
        RouteOptions route;
        route.route = o.route;
        route.start = o.start;
        route.offsetSeconds = o.routeOffset;
        route.seconds = o.seconds;
        route.eventAt = o.eventAt;
        if (!routeTelemetry(route, telemetry, error))
            return false;
    }

    // 10 s at 15 fps gives 150 frames spanning 10,000,000 µs, that is 160000 samples, or 157
    // chunks of 1024 (156.25 rounded up).
    const int frames = std::max(1, int(std::lround(o.seconds * o.fps)));
    const qint64 videoUs = qint64(frames) * 1000000 / o.fps;
    const qint64 samples = videoUs * kSampleRate / 1000000;
    const int chunks = int((samples + kSamplesPerChunk - 1) / kSamplesPerChunk);

    QString description;
    for (int c = 0; c < o.cameras; ++c)
        description += cameraBranch(c, o.cameraSize(c), o.fps, frames);
    if (o.audio != SynthOptions::Audio::None) {
        // One buffer more than the chunks is asked for; whatever runs past the pictures is cut
        // after encoding.
        description += QStringLiteral("audiotestsrc wave=sine freq=220 volume=0.15 samplesperbuffer=%1 "
                                      "num-buffers=%2 ! audio/x-raw,format=S16LE,rate=%3,channels=1,"
                                      "layout=interleaved ! ")
                           .arg(kSamplesPerChunk)
                           .arg(chunks + 1)
                           .arg(kSampleRate);
        // Raw (not ADTS) AAC carries its configuration in the caps' codec_data; without AAC the
        // S16LE samples reach the sink as they are.
        if (o.audio == SynthOptions::Audio::Aac)
            description += QStringLiteral("audioconvert dithering=none ! avenc_aac bitrate=%1 ! "
                                          "audio/mpeg,mpegversion=4,stream-format=raw ! ")
                               .arg(kAacBitrate);
        description += QStringLiteral("appsink name=sound sync=false");
    }

    GError *parseError = nullptr;
    GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
    // A pipeline returned together with an error is also treated as a failure and released.
    if (!pipeline || parseError) {
        const QString why = parseError ? QString::fromUtf8(parseError->message) : QString();
        g_clear_error(&parseError);
        if (pipeline)
            gst_object_unref(pipeline);
        return fail(
            QStringLiteral("cannot build the encoder (%1); are the GStreamer plugins installed?").arg(why));
    }

    std::vector<Collected> cameras(size_t(o.cameras));
    Collected sound;
    // The overlays show this epoch plus each buffer's time; it is built from o.start's date and
    // time fields taken as UTC, without milliseconds.
    GDateTime *epoch =
        g_date_time_new_utc(o.start.date().year(), o.start.date().month(), o.start.date().day(),
                            o.start.time().hour(), o.start.time().minute(), o.start.time().second());
    // cameras is sized before this and never resized, so the pointers given as callback data stay
    // valid while the pipeline runs.
    const auto attach = [&](const QString &name, Collected *out) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline), name.toUtf8().constData());
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = onSample;
        gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, out, nullptr);
        gst_object_unref(sink);
    };
    for (int c = 0; c < o.cameras; ++c) {
        attach(QStringLiteral("camera%1").arg(c), &cameras[size_t(c)]);
        GstElement *clock =
            gst_bin_get_by_name(GST_BIN(pipeline), QStringLiteral("clock%1").arg(c).toUtf8().constData());
        g_object_set(clock, "datetime-epoch", epoch, nullptr);
        gst_object_unref(clock);
    }
    g_date_time_unref(epoch);
    // square stays on the stack past the pipeline's teardown, as the probe keeps a pointer to it;
    // with no square camera it takes camera 0's size and is never attached.
    SquareFeed square{o.cameraSize(std::max(0, o.squareCamera)), o.fps};
    if (o.squareCamera >= 0) {
        GstElement *identity = gst_bin_get_by_name(GST_BIN(pipeline),
                                                   QStringLiteral("square%1").arg(o.squareCamera).toUtf8().constData());
        GstPad *out = gst_element_get_static_pad(identity, "src");
        gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, drawSquare, &square, nullptr);
        gst_object_unref(out);
        gst_object_unref(identity);
    }
    if (o.audio != SynthOptions::Audio::None)
        attach(QStringLiteral("sound"), &sound);

    QString failure;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        failure = QStringLiteral("cannot start the encoder");
    } else {
        GstBus *bus = gst_element_get_bus(pipeline);
        // Blocks until every branch has ended or an element reports an error; the sinks use
        // sync=false, so encoding runs as fast as it can.
        GstMessage *msg = gst_bus_timed_pop_filtered(bus, GST_CLOCK_TIME_NONE,
                                                     GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (msg && GST_MESSAGE_TYPE(msg) == GST_MESSAGE_ERROR) {
            GError *err = nullptr;
            gst_message_parse_error(msg, &err, nullptr);
            failure = QStringLiteral("encoding failed: %1").arg(QString::fromUtf8(err->message));
            g_clear_error(&err);
        }
        if (msg)
            gst_message_unref(msg);
        gst_object_unref(bus);
    }
    // Stopped and released on every path before anything collected is read, so no callback runs
    // any more.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    if (!failure.isEmpty())
        return fail(failure);

    for (const Collected &c : cameras) {
        // Frames are written by position, so each camera must give exactly one buffer per frame.
        if (int(c.buffers.size()) != frames)
            return fail(QStringLiteral("the encoder gave %1 of %2 frames").arg(c.buffers.size()).arg(frames));
    }

    // The sound never runs past the pictures.
    if (o.audio == SynthOptions::Audio::Pcm) {
        // Two bytes per 16-bit mono sample; once the budget is used up, later buffers are
        // truncated to empty and removed below.
        qint64 left = samples * 2;
        for (Encoded &e : sound.buffers) {
            e.data.truncate(qsizetype(std::min<qint64>(left, e.data.size())));
            left -= e.data.size();
        }
    } else if (o.audio == SynthOptions::Audio::Aac) {
        // Only whole 1024-sample chunks inside the video are kept: 160000 samples keep 156
        // buffers.
        const size_t fit = size_t(videoUs * kSampleRate / 1000000 / kSamplesPerChunk);
        if (sound.buffers.size() > fit)
            sound.buffers.resize(fit);
        if (sound.codecData.size() < 2)
            return fail(QStringLiteral("the AAC encoder gave no configuration"));
    }
    // Drops buffers emptied by trimming, so sound indexes stay dense.
    std::erase_if(sound.buffers, [](const Encoded &e) { return e.data.isEmpty(); });

    // Telemetry goes in one chunk per second of packets, ahead of that moment's pictures.
    std::map<uint32_t, std::vector<TelemetryPacket>> groups;
    // Keyed by whole second: packets at 1000 ms and 1999 ms share group 1, and the map keeps
    // groups in time order.
    for (const TelemetryPacket &p : telemetry)
        groups[p.timeMs / 1000].push_back(p);

    std::vector<Item> items;
    std::vector<const std::vector<TelemetryPacket> *> groupList;
    for (const auto &[second, packets] : groups) {
        // A group is written at its first packet's time; order 0 puts it ahead of pictures and
        // sound with the same time.
        items.push_back({qint64(packets.front().timeMs) * 1000, 0, groupList.size()});
        groupList.push_back(&packets);
    }
    for (int c = 0; c < o.cameras; ++c) {
        for (int k = 0; k < frames; ++k)
            items.push_back({qint64(k) * 1000000 / o.fps, 1 + c, size_t(k)});
    }
    for (size_t k = 0; k < sound.buffers.size(); ++k)
        items.push_back({qint64(k) * kSamplesPerChunk * 1000000 / kSampleRate, 1 + o.cameras, k});
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return a.timeUs != b.timeUs ? a.timeUs < b.timeUs : a.order < b.order;
    });

    std::vector<VideoFormat> formats;
    for (int c = 0; c < o.cameras; ++c)
        formats.push_back({o.cameraSize(c).width(), o.cameraSize(c).height(), o.fps});
    std::optional<AudioFormat> audio;
    if (o.audio != SynthOptions::Audio::None) {
        audio = AudioFormat{o.audio == SynthOptions::Audio::Aac ? AudioFormat::Codec::Aac
                                                                : AudioFormat::Codec::Pcm,
                            kSampleRate, 1, kAacBitrate, sound.codecData};
    }
    AviWriter writer;
    if (!writer.open(path, formats, audio))
        return fail(writer.errorString());
    // Order 0 is a telemetry group, 1 to cameras is camera order - 1, anything higher is sound;
    // the first failed write stops with the writer's message.
    for (const Item &item : items) {
        bool ok = true;
        if (item.order == 0)
            ok = writer.addTelemetry(*groupList[item.index]);
        else if (item.order <= o.cameras) {
            const Encoded &e = cameras[size_t(item.order - 1)].buffers[item.index];
            ok = writer.addVideoFrame(item.order - 1, e.data, e.keyframe);
        } else {
            ok = writer.addAudio(sound.buffers[item.index].data);
        }
        if (!ok)
            return fail(writer.errorString());
    }
    if (!writer.finish())
        return fail(writer.errorString());
    return true;
}

} // namespace vexa::recorder
