// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/ClipGraph.h"

#include "export/ClipBlur.h"
#include "core/WholeFile.h"
#include "export/Mp4Stamp.h"
#include "graph/GraphKit.h"
#include "streamsource/StreamDataSource.h"
#include "container/CameraFileProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <gst/gst.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace vexa {

bool isClipSpeed(int speed)
{
    return std::find(std::begin(kClipSpeeds), std::end(kClipSpeeds), speed) != std::end(kClipSpeeds);
}

namespace {

int even(int value)
{
    return value & ~1;
}

// The rectangle of `size` scaled to `width`, its height kept in proportion.
QSize scaledToWidth(QSize size, int width)
{
    if (size.width() <= 0)
        return {};
    return {even(width), std::max(2, even(int(qint64(size.height()) * width / size.width())))};
}

} // namespace

ClipCanvas clipCanvas(ClipLayout layout, QSize front, QSize rear)
{
    ClipCanvas canvas;
    if (rear.isEmpty() || layout == ClipLayout::Front) {
        canvas.size = QSize(even(front.width()), even(front.height()));
        canvas.front = QRect(QPoint(0, 0), canvas.size);
        return canvas;
    }
    if (layout == ClipLayout::Rear) {
        canvas.size = QSize(even(rear.width()), even(rear.height()));
        canvas.rear = QRect(QPoint(0, 0), canvas.size);
        return canvas;
    }
    if (layout == ClipLayout::Pip) {
        canvas.size = QSize(even(front.width()), even(front.height()));
        canvas.front = QRect(QPoint(0, 0), canvas.size);
        // A third of the width, a small margin from the top right corner; the overlay's band is
        // at the bottom.
        const QSize small = scaledToWidth(rear, canvas.size.width() / 3);
        const int margin = even(std::max(2, canvas.size.width() / 60));
        canvas.rear = QRect(QPoint(canvas.size.width() - small.width() - margin, margin), small);
        return canvas;
    }
    // Side by side in the front camera's width, each camera half of it.
    const int half = even(front.width() / 2);
    const QSize left = scaledToWidth(front, half);
    const QSize right = scaledToWidth(rear, half);
    const int height = std::max(left.height(), right.height());
    canvas.size = QSize(2 * half, height);
    canvas.front = QRect(QPoint(0, even((height - left.height()) / 2)), left);
    canvas.rear = QRect(QPoint(half, even((height - right.height()) / 2)), right);
    return canvas;
}

ClipCanvas clipGridCanvas(const CameraArrangement &arrangement, const std::vector<QSize> &cameras)
{
    ClipCanvas canvas;
    if (cameras.empty() || cameras.front().isEmpty() || arrangement.columns < 1 || arrangement.rows < 1)
        return canvas;
    const QSize cell = scaledToWidth(cameras.front(), cameras.front().width() / 2);
    canvas.size = QSize(cell.width() * arrangement.columns, cell.height() * arrangement.rows);
    canvas.cameras.assign(cameras.size(), QRect());
    for (size_t at = 0; at < arrangement.cells.size(); ++at) {
        const int camera = arrangement.cells[at];
        if (camera < 1 || size_t(camera) > cameras.size() || cameras[size_t(camera - 1)].isEmpty())
            continue;
        QSize fitted = scaledToWidth(cameras[size_t(camera - 1)], cell.width());
        if (fitted.height() > cell.height())
            fitted = QSize(std::max(2, even(int(qint64(fitted.width()) * cell.height() / fitted.height()))), cell.height());
        const QPoint corner(int(at) % arrangement.columns * cell.width(), int(at) / arrangement.columns * cell.height());
        canvas.cameras[size_t(camera - 1)] =
            QRect(corner + QPoint(even((cell.width() - fitted.width()) / 2), even((cell.height() - fitted.height()) / 2)),
                  fitted);
    }
    return canvas;
}

int clipOverlayFontPixels(int pictureHeight)
{
    // A font's capitals are about 0.7 of its pixel size: 5 % gives capitals of 3.5 %.
    return std::max(10, pictureHeight * 5 / 100);
}

namespace {

// Holds the stream source's pads until the seek to the range's start has been made, so that
// nothing before the range reaches the encoders and the muxer.
struct Gate
{
    std::mutex mutex;
    std::condition_variable arrived;
    int blocked = 0;
};

GstPadProbeReturn holdAtGate(GstPad *, GstPadProbeInfo *, gpointer data)
{
    auto *gate = static_cast<Gate *>(data);
    {
        std::lock_guard lock(gate->mutex);
        ++gate->blocked;
    }
    gate->arrived.notify_all();
    return GST_PAD_PROBE_OK;
}

// A timelapse keeps every speed-th picture of a camera and puts it at its place in the faster
// clock; large steps get key frames alone, which need no other picture to decode.
struct Timelapse
{
    qint64 fromNs = 0;
    int speed = 1;
    int fps = 30;
};

GstPadProbeReturn dropDeltaUnits(GstPad *, GstPadProbeInfo *info, gpointer)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    return GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT) ? GST_PAD_PROBE_DROP : GST_PAD_PROBE_OK;
}

// Times are taken in running time, which is the same for every camera of a recording (their
// files are each sought to their own time for the range's start) and starts at the range.
GstPadProbeReturn retime(GstPad *pad, GstPadProbeInfo *info, gpointer data)
{
    const auto *lapse = static_cast<const Timelapse *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    GstEvent *segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    if (!GST_BUFFER_PTS_IS_VALID(buffer) || !segmentEvent) {
        if (segmentEvent)
            gst_event_unref(segmentEvent);
        return GST_PAD_PROBE_DROP;
    }
    const GstSegment *segment = nullptr;
    gst_event_parse_segment(segmentEvent, &segment);
    const qint64 since = qint64(gst_segment_to_running_time(segment, GST_FORMAT_TIME, GST_BUFFER_PTS(buffer)));
    const bool keyFramesOnly = lapse->speed >= lapse->fps;
    bool keep = since >= 0;
    if (keep && !keyFramesOnly) {
        const qint64 frame = qint64(std::llround(double(since) * lapse->fps / double(GST_SECOND)));
        keep = frame % lapse->speed == 0;
    }
    if (!keep) {
        gst_event_unref(segmentEvent);
        return GST_PAD_PROBE_DROP;
    }
    buffer = gst_buffer_make_writable(buffer);
    GST_BUFFER_PTS(buffer) =
        gst_segment_position_from_running_time(segment, GST_FORMAT_TIME, GstClockTime(since / lapse->speed));
    GST_BUFFER_DTS(buffer) = GST_CLOCK_TIME_NONE;
    GST_BUFFER_DURATION(buffer) = GST_CLOCK_TIME_NONE;
    GST_PAD_PROBE_INFO_DATA(info) = buffer;
    gst_event_unref(segmentEvent);
    return GST_PAD_PROBE_OK;
}

// The overlay's text follows the second each composed picture comes from.
struct OverlayFeed
{
    GstElement *overlay = nullptr;
    const std::vector<QString> *text = nullptr;
    qint64 fromNs = 0;
    int speed = 1;
    qint64 shown = -2;
};

GstPadProbeReturn feedOverlay(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    auto *feed = static_cast<OverlayFeed *>(data);
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_PTS_IS_VALID(buffer))
        return GST_PAD_PROBE_OK;
    // The composed pictures run from 0; the recording's time is the range's start plus that.
    const qint64 source = feed->fromNs + qint64(GST_BUFFER_PTS(buffer)) * feed->speed;
    const qint64 second = source / qint64(GST_SECOND);
    if (second != feed->shown) {
        feed->shown = second;
        const QString line = second >= 0 && size_t(second) < feed->text->size() ? feed->text->at(size_t(second)) : QString();
        g_object_set(feed->overlay, "text", line.toUtf8().constData(), nullptr);
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn countProgress(GstPad *, GstPadProbeInfo *info, gpointer data)
{
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (GST_BUFFER_PTS_IS_VALID(buffer))
        static_cast<std::atomic<qint64> *>(data)->store(qint64(GST_BUFFER_PTS(buffer)));
    return GST_PAD_PROBE_OK;
}

using graph::linkPads;

QSize padSize(GstPad *pad, int *fps)
{
    QSize size;
    GstCaps *caps = gst_pad_get_pad_template_caps(pad);
    if (caps && !gst_caps_is_empty(caps)) {
        const GstStructure *s = gst_caps_get_structure(caps, 0);
        int w = 0, h = 0, num = 0, den = 1;
        gst_structure_get_int(s, "width", &w);
        gst_structure_get_int(s, "height", &h);
        if (fps && gst_structure_get_fraction(s, "framerate", &num, &den) && den > 0 && num > 0)
            *fps = std::max(1, (num + den / 2) / den);
        size = QSize(w, h);
    }
    if (caps)
        gst_caps_unref(caps);
    return size;
}

// A temporary name beside the target: the rename that puts the clip in place cannot cross a
// file system, and an unwritable folder shows before any work is done.
std::unique_ptr<QTemporaryFile> besideTarget(const QString &target, const QString &suffix, QString *error)
{
    const QFileInfo info(target);
    auto file = std::make_unique<QTemporaryFile>(info.absoluteDir().filePath(u"."_qs + info.fileName() +
                                                                              u".XXXXXX"_qs + suffix));
    if (!file->open()) {
        *error = info.absolutePath() + u": "_qs + file->errorString();
        return nullptr;
    }
    file->close();
    return file;
}

class ClipPipeline
{
public:
    ~ClipPipeline()
    {
        if (m_pipeline) {
            gst_element_set_state(m_pipeline, GST_STATE_NULL);
            gst_object_unref(m_pipeline);
        }
    }

    // Sources, compose, encode, mux; then the cameras and the sound joined to them, the range
    // sought, and the graph run to its end.
    TripResult run(const ClipInput &input, const ClipOptions &options, const QString &partPath,
                   const TripProgress &progress, const std::atomic_bool *cancel)
    {
        m_pipeline = gst_pipeline_new("clip");
        if (!addSources(input, options) || !compose(input, options) || !encode(options) ||
            !mux(input.metadata, partPath) || !addSound(options) || !connectCameras(input, options) ||
            !startAtRange(input))
            return m_failure;
        return waitForEnd((input.toNs - input.fromNs) / options.speed, progress, cancel);
    }

private:
    bool fail(TripStatus status, const QString &why)
    {
        m_failure = failed(status, why);
        return false;
    }
    bool missing() { return fail(TripStatus::SourceFailed, m_maker.missingText()); }
    GstElement *dropInto()
    {
        GstElement *sink = m_maker.make("fakesink");
        if (!m_maker.addTo(m_pipeline))
            return nullptr;
        g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
        return sink;
    }
    bool addSources(const ClipInput &input, const ClipOptions &options);
    bool compose(const ClipInput &input, const ClipOptions &options);
    bool encode(const ClipOptions &options);
    bool mux(const ClipMetadata &metadata, const QString &partPath);
    bool addSound(const ClipOptions &options);
    // The sound's way to the muxer; its first element, or null when an element is missing.
    GstElement *buildSound(bool pcm, bool demuxed);
    bool connectCameras(const ClipInput &input, const ClipOptions &options);
    bool startAtRange(const ClipInput &input);
    TripResult waitForEnd(qint64 totalNs, const TripProgress &progress, const std::atomic_bool *cancel);

    graph::ElementMaker m_maker;
    GstElement *m_pipeline = nullptr;
    TripResult m_failure;
    QString m_name; // what messages name
    // A Vexa recording's cameras are the stream source's pads; another recorder's are files.
    std::vector<CameraInput> m_cameraFiles;
    std::vector<CameraFileProbe> m_probes;
    GstElement *m_source = nullptr;
    std::vector<GstPad *> m_cameraPads;
    std::vector<QSize> m_sizes; // each camera's picture size (empty: left out)
    int m_fps = 30;             // camera 1's
    ClipCanvas m_canvas;
    GstElement *m_compositor = nullptr;
    GstElement *m_overlay = nullptr;
    GstElement *m_encoder = nullptr;
    GstElement *m_mux = nullptr;
    GstElement *m_fileSink = nullptr;
    GstElement *m_sound = nullptr;
    std::vector<GstPad *> m_fileInputs; // what each camera file read feeds, held at the gate
    Gate m_gate;
    Timelapse m_lapse;
    OverlayFeed m_feed;
    ClipBlur m_blur;
    std::atomic<qint64> m_encoded{-1};
};

bool ClipPipeline::addSources(const ClipInput &input, const ClipOptions &options)
{
    m_cameraFiles = input.recording.cameraFiles();
    m_name = input.recording.path();
    if (m_cameraFiles.empty()) {
        registerStreamSource();
        m_source = m_maker.make(kStreamSourceFactory);
        if (!m_maker.addTo(m_pipeline))
            return fail(TripStatus::SourceFailed, u"the stream source is not registered"_qs);
        StreamDataSource data(m_source);
        // Instance flag 1 leaves the sound out: a timelapse has none.
        data.SetInstanceFlag(options.speed > 1 ? 1 : 0);
        const CameraInput camera = input.recording.camera(0);
        data.SetVexaSource(camera.card.get(), camera.card ? camera.fileId : -1);
        if (!data.Load(QFile::encodeName(camera.path).constData()))
            return fail(TripStatus::SourceFailed, m_name + u": "_qs + QString::fromStdString(data.lastError()));
        for (GList *l = GST_ELEMENT(m_source)->srcpads; l; l = l->next) {
            GstPad *pad = GST_PAD(l->data);
            if (QByteArray(GST_PAD_NAME(pad)).contains("Video")) {
                m_cameraPads.push_back(pad);
                m_sizes.push_back(padSize(pad, m_cameraPads.size() == 1 ? &m_fps : nullptr));
            }
        }
    } else {
        for (const CameraInput &file : m_cameraFiles) {
            m_probes.push_back(probeCameraFile(file.path));
            const CameraFileProbe &p = m_probes.back();
            if (!p.playable() && m_probes.size() == 1)
                return fail(TripStatus::SourceFailed, QFileInfo(file.path).fileName() + u": "_qs + p.problem);
            // A file whose pictures' size its index does not say (MPEG-TS) cannot be placed.
            m_sizes.push_back(p.playable() ? QSize(p.width, p.height) : QSize());
        }
        if (m_probes.front().fps > 0)
            m_fps = std::max(1, int(std::lround(m_probes.front().fps)));
    }
    if (m_sizes.empty())
        return fail(TripStatus::SourceFailed, m_name + u": the recording has no camera"_qs);
    return true;
}

bool ClipPipeline::compose(const ClipInput &input, const ClipOptions &options)
{
    CameraArrangement arrangement = input.arrangement;
    if (arrangement.cells.empty())
        arrangement = cameraArrangement(cameraRoles(nullptr, int(m_sizes.size())), false);
    m_canvas = options.layout == ClipLayout::Grid
                   ? clipGridCanvas(arrangement, m_sizes)
                   : clipCanvas(options.layout, m_sizes[0], m_sizes.size() > 1 ? m_sizes[1] : QSize());
    if (m_canvas.size.isEmpty())
        return fail(TripStatus::SourceFailed, m_name + u": the camera's picture size is unknown"_qs);

    m_compositor = m_maker.make("compositor");
    GstElement *shape = m_maker.make("capsfilter");
    m_overlay = m_maker.make(options.overlay ? "textoverlay" : "identity");
    GstElement *overlay = m_overlay;
    if (!m_maker.addTo(m_pipeline))
        return missing();
    g_object_set(m_compositor, "background", 1 /* black */, nullptr);
    GstCaps *caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT,
                                        m_canvas.size.width(), "height", G_TYPE_INT, m_canvas.size.height(), "framerate",
                                        GST_TYPE_FRACTION, m_fps, 1, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1,
                                        nullptr);
    g_object_set(shape, "caps", caps, nullptr);
    gst_caps_unref(caps);
    if (options.overlay) {
        const QByteArray font = QStringLiteral("Liberation Sans, Noto Sans CJK KR Bold %1px")
                                    .arg(clipOverlayFontPixels(m_canvas.size.height()))
                                    .toUtf8();
        g_object_set(overlay, "font-desc", font.constData(), "shaded-background", TRUE, "shading-value", 170,
                     "auto-resize", FALSE, "wait-text", FALSE, nullptr);
        gst_util_set_object_arg(G_OBJECT(overlay), "halignment", "left");
        gst_util_set_object_arg(G_OBJECT(overlay), "valignment", "bottom");
        gst_util_set_object_arg(G_OBJECT(overlay), "line-alignment", "left");
        g_object_set(overlay, "xpad", m_canvas.size.height() / 40, "ypad", m_canvas.size.height() / 40, nullptr);
        m_feed = {overlay, &input.overlayText, input.fromNs, options.speed, -2};
        GstPad *in = gst_element_get_static_pad(overlay, "video_sink");
        gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, feedOverlay, &m_feed, nullptr);
        gst_object_unref(in);
    }
    if (!gst_element_link_many(m_compositor, shape, overlay, nullptr))
        return fail(TripStatus::SourceFailed, u"the clip's elements do not fit together"_qs);
    return true;
}

bool ClipPipeline::encode(const ClipOptions &options)
{
    m_encoder = m_maker.make("x264enc");
    if (!m_maker.addTo(m_pipeline))
        return missing();
    const bool high = options.quality == ClipQuality::High;
    gst_util_set_object_arg(G_OBJECT(m_encoder), "speed-preset", high ? "veryfast" : "superfast");
    gst_util_set_object_arg(G_OBJECT(m_encoder), "pass", "qual");
    g_object_set(m_encoder, "quantizer", high ? 19u : 24u, "key-int-max", guint(2 * m_fps), nullptr);
    if (!gst_element_link(m_overlay, m_encoder))
        return fail(TripStatus::SourceFailed, u"the clip's elements do not fit together"_qs);
    GstPad *in = gst_element_get_static_pad(m_encoder, "sink");
    gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, countProgress, &m_encoded, nullptr);
    gst_object_unref(in);
    return true;
}

bool ClipPipeline::mux(const ClipMetadata &metadata, const QString &partPath)
{
    m_mux = m_maker.make("mp4mux");
    m_fileSink = m_maker.make("filesink");
    if (!m_maker.addTo(m_pipeline))
        return missing();
    // No faststart: the stamp that follows puts the movie box first as it copies the data once.
    g_object_set(m_fileSink, "location", QFile::encodeName(partPath).constData(), "sync", FALSE, "async", FALSE,
                 nullptr);
    if (!gst_element_link_many(m_encoder, m_mux, m_fileSink, nullptr))
        return fail(TripStatus::SourceFailed, u"the clip's elements do not fit together"_qs);

    GstTagList *tags = gst_tag_list_new_empty();
    if (!metadata.title.isEmpty())
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_TITLE, metadata.title.toUtf8().constData(), nullptr);
    if (metadata.creationUtc.isValid()) {
        const QDateTime t = metadata.creationUtc.toUTC();
        GstDateTime *when = gst_date_time_new(0.0, t.date().year(), t.date().month(), t.date().day(), t.time().hour(),
                                              t.time().minute(), t.time().second());
        GDate *day = g_date_new_dmy(GDateDay(t.date().day()), GDateMonth(t.date().month()), GDateYear(t.date().year()));
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_DATE_TIME, when, GST_TAG_DATE, day, nullptr);
        gst_date_time_unref(when);
        g_date_free(day);
    }
    if (metadata.place.isValid()) {
        gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, GST_TAG_GEO_LOCATION_LATITUDE, metadata.place.latitude,
                         GST_TAG_GEO_LOCATION_LONGITUDE, metadata.place.longitude, nullptr);
    }
    gst_tag_setter_merge_tags(GST_TAG_SETTER(m_mux), tags, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(tags);
    return true;
}

bool ClipPipeline::addSound(const ClipOptions &options)
{
    // Camera 1's sound, at speed 1 only (the stream source leaves it out of a timelapse).
    if (m_cameraFiles.empty()) {
        StreamDataSource data(m_source);
        GstPad *pad = data.audioPad();
        if (!pad)
            return true;
        m_sound = buildSound(data.audioIsPcm(), false);
        if (!m_sound)
            return missing();
        return linkPads(pad, m_sound) || fail(TripStatus::SourceFailed, u"the sound cannot be joined"_qs);
    }
    const CameraFileProbe::Audio audio = m_probes.front().audio;
    if (options.speed != 1 || (audio != CameraFileProbe::Audio::Aac && audio != CameraFileProbe::Audio::Pcm))
        return true;
    m_sound = buildSound(audio == CameraFileProbe::Audio::Pcm, true);
    return m_sound || missing();
}

GstElement *ClipPipeline::buildSound(bool pcm, bool demuxed)
{
    // A demuxer feeds its file's streams from one thread: the sound gets a queue of its own, and
    // a parser in front of the decoder, since its AAC may come raw or in ADTS frames.
    GstElement *queue = demuxed ? m_maker.make("queue") : nullptr;
    GstElement *parseIn = demuxed && !pcm ? m_maker.make("aacparse") : nullptr;
    GstElement *decoder = pcm ? nullptr : m_maker.make("avdec_aac");
    GstElement *convert = m_maker.make("audioconvert");
    GstElement *resample = m_maker.make("audioresample");
    GstElementFactory *libav = gst_element_factory_find("avenc_aac");
    GstElement *encoder = m_maker.make(libav ? "avenc_aac" : "voaacenc");
    if (libav)
        gst_object_unref(libav);
    GstElement *parse = m_maker.make("aacparse");
    if (!m_maker.addTo(m_pipeline))
        return nullptr;
    g_object_set(encoder, "bitrate", 128000, nullptr);
    // The muxer takes sound only as far as it has pictures, and the pictures come late (the
    // encoder holds several): a second of sound would fill the queue and stop the demuxer, and
    // with it the pictures the muxer waits for. Sound is small: the queue holds it by bytes.
    if (queue)
        g_object_set(queue, "max-size-time", guint64(0), "max-size-buffers", 0u, "max-size-bytes", 64u << 20, nullptr);
    GstElement *first = convert;
    for (GstElement *e : {decoder, parseIn, queue}) {
        if (!e)
            continue;
        if (!gst_element_link(e, first))
            return nullptr;
        first = e;
    }
    if (!gst_element_link_many(convert, resample, encoder, parse, nullptr))
        return nullptr;
    GstPad *muxPad = gst_element_request_pad_simple(m_mux, "audio_%u");
    GstPad *parseSrc = gst_element_get_static_pad(parse, "src");
    const bool linked = muxPad && gst_pad_link(parseSrc, muxPad) == GST_PAD_LINK_OK;
    gst_object_unref(parseSrc);
    if (muxPad)
        gst_object_unref(muxPad);
    return linked ? first : nullptr;
}

bool ClipPipeline::connectCameras(const ClipInput &input, const ClipOptions &options)
{
    const bool files = !m_cameraFiles.empty();
    // Timelapse steps of a whole second or more take key frames alone.
    m_lapse = {input.fromNs, options.speed, m_fps};
    m_blur.setBoxes(input.blur);
    for (size_t k = 0; k < m_sizes.size(); ++k) {
        const QRect place = m_canvas.place(k);
        if (place.isEmpty() || m_sizes[k].isEmpty()) {
            // A camera file nobody sees is not even read.
            if (!files) {
                GstElement *drop = dropInto();
                if (!drop || !linkPads(m_cameraPads[k], drop))
                    return missing();
            }
            continue;
        }
        GstElement *chain = nullptr;
        if (files) {
            const VideoCodec codec =
                m_probes[k].video == CameraFileProbe::Video::H265 ? VideoCodec::H265 : VideoCodec::H264;
            chain = graph::makeDecoderBin(int(k + 1), codec, true);
            if (chain)
                gst_bin_add(GST_BIN(m_pipeline), chain);
        } else {
            chain = m_maker.make("avdec_h264");
            m_maker.addTo(m_pipeline);
        }
        if (!chain)
            return fail(TripStatus::SourceFailed, m_maker.missing() ? m_maker.missingText()
                                                                    : u"a camera's decoder is missing"_qs);
        m_blur.attach(chain, int(k)); // before the timelapse retimes the pictures
        GstElement *decoder = files ? graph::decoderOf(chain) : chain;
        if (options.speed > 1) {
            GstPad *in = gst_element_get_static_pad(decoder, "sink");
            if (options.speed >= m_fps)
                gst_pad_add_probe(in, GST_PAD_PROBE_TYPE_BUFFER, dropDeltaUnits, nullptr, nullptr);
            gst_object_unref(in);
            GstPad *out = gst_element_get_static_pad(chain, "src");
            gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_BUFFER, retime, &m_lapse, nullptr);
            gst_object_unref(out);
        }
        GstPad *slot = gst_element_request_pad_simple(m_compositor, "sink_%u");
        g_object_set(slot, "xpos", place.x(), "ypos", place.y(), "width", place.width(), "height", place.height(),
                     "zorder", guint(k), nullptr);
        GstPad *decoded = gst_element_get_static_pad(chain, "src");
        const bool linked = gst_pad_link(decoded, slot) == GST_PAD_LINK_OK;
        gst_object_unref(decoded);
        gst_object_unref(slot);
        if (!linked || (!files && !linkPads(m_cameraPads[k], chain)))
            return fail(TripStatus::SourceFailed, u"a camera cannot be decoded"_qs);
        if (files) {
            auto timing = std::make_shared<graph::FileTiming>();
            timing->offsetNs = m_cameraFiles[k].offsetNs;
            if (!graph::addCameraFile(m_pipeline, int(k + 1), m_cameraFiles[k].path, m_probes[k].container, chain,
                                      k == 0 ? m_sound : nullptr, timing))
                return fail(TripStatus::SourceFailed, u"a camera file cannot be read"_qs);
            m_fileInputs.push_back(gst_element_get_static_pad(chain, "sink"));
        }
    }
    if (files && m_sound)
        m_fileInputs.push_back(gst_element_get_static_pad(m_sound, "sink"));
    return true;
}

// Everything stands: start the sources, hold them at the gate, seek to the range, let them go.
bool ClipPipeline::startAtRange(const ClipInput &input)
{
    const bool files = !m_cameraFiles.empty();
    std::vector<std::pair<GstPad *, gulong>> gates;
    const auto hold = [&](GstPad *pad) {
        gates.emplace_back(pad, gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BLOCK | GST_PAD_PROBE_TYPE_BUFFER),
                                                  holdAtGate, &m_gate, nullptr));
    };
    if (!files) {
        for (GList *l = GST_ELEMENT(m_source)->srcpads; l; l = l->next)
            hold(GST_PAD(l->data));
    } else {
        for (GstPad *pad : m_fileInputs)
            hold(pad);
    }
    const auto release = [&] {
        for (GstPad *pad : m_fileInputs)
            gst_object_unref(pad);
        m_fileInputs.clear();
    };
    if (gst_element_set_state(m_pipeline, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        release();
        return fail(TripStatus::SourceFailed, u"the clip's graph does not start"_qs);
    }
    {
        // A demuxer reads its file's header before the first picture; a seek before that would
        // be lost. Each camera file's demuxer has a thread of its own, held at its first stream.
        const int readers = files ? int(m_fileInputs.size()) - (m_sound ? 1 : 0) : 1;
        std::unique_lock lock(m_gate.mutex);
        if (!m_gate.arrived.wait_for(lock, std::chrono::seconds(20), [&] { return m_gate.blocked >= readers; })) {
            lock.unlock();
            release();
            return fail(TripStatus::SourceFailed, m_name + u": no picture comes from the recording"_qs);
        }
    }
    const auto seek = [&] {
        return gst_event_new_seek(1.0, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                  GST_SEEK_TYPE_SET, GstClockTime(input.fromNs), GST_SEEK_TYPE_SET,
                                  GstClockTime(input.toNs));
    };
    bool sought = true;
    if (!files) {
        sought = gst_pad_send_event(m_cameraPads[0], seek());
    } else {
        // Each camera file from its demuxer's picture stream, which puts the range on the file's
        // own time.
        for (size_t i = 0; i < m_fileInputs.size() && (!m_sound || i + 1 < m_fileInputs.size()); ++i) {
            GstPad *demuxed = gst_pad_get_peer(m_fileInputs[i]);
            sought = demuxed && gst_pad_send_event(demuxed, seek()) && sought;
            if (demuxed)
                gst_object_unref(demuxed);
        }
    }
    release();
    if (!sought)
        return fail(TripStatus::SourceFailed, m_name + u": the range cannot be reached"_qs);
    gst_element_set_state(m_pipeline, GST_STATE_PLAYING);
    for (const auto &[pad, id] : gates)
        gst_pad_remove_probe(pad, id);
    return true;
}

TripResult ClipPipeline::waitForEnd(qint64 totalNs, const TripProgress &progress, const std::atomic_bool *cancel)
{
    GstBus *bus = gst_element_get_bus(m_pipeline);
    const qint64 totalMs = totalNs / 1'000'000;
    TripResult result = failed(TripStatus::SourceFailed, QString());
    for (;;) {
        if (cancel && cancel->load()) {
            result = failed(TripStatus::Cancelled, u"cancelled"_qs);
            break;
        }
        GstMessage *message = gst_bus_timed_pop_filtered(bus, 100 * GST_MSECOND,
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (progress) {
            const qint64 done = m_encoded.load();
            progress(std::clamp<qint64>(done / 1'000'000, 0, totalMs), totalMs);
        }
        if (!message)
            continue;
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
            gst_message_unref(message);
            result.status = TripStatus::Written;
            result.durationMs = totalMs;
            break;
        }
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        // A write is the file's; a read (the card pulled, say) is the recording's.
        const bool writing =
            GST_MESSAGE_SRC(message) == GST_OBJECT(m_fileSink) ||
            (error && error->domain == GST_RESOURCE_ERROR &&
             (error->code == GST_RESOURCE_ERROR_WRITE || error->code == GST_RESOURCE_ERROR_OPEN_WRITE ||
              error->code == GST_RESOURCE_ERROR_NO_SPACE_LEFT));
        QString text = QString::fromUtf8(error ? error->message : "the clip's graph failed");
        // The file sink puts the system's reason ("No space left on device") on the last line of
        // its details.
        const QString reason = QString::fromUtf8(debug).section(u'\n', -1).trimmed();
        if (writing && !reason.isEmpty() && !reason.contains(u"):"_qs))
            text += u" ("_qs + reason + u')';
        result = failed(writing ? TripStatus::TargetFailed : TripStatus::SourceFailed, text);
        g_free(debug);
        if (error)
            g_error_free(error);
        gst_message_unref(message);
        break;
    }
    gst_object_unref(bus);
    // The muxer writes its index at the end of the stream; NULL closes the file.
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    if (result.ok() && progress)
        progress(totalMs, totalMs);
    return result;
}

} // namespace

TripResult writeClip(const ClipInput &input, const ClipOptions &options, const QString &target,
                     const TripProgress &progress, const std::atomic_bool *cancel)
{
    if (!isClipSpeed(options.speed))
        return failed(TripStatus::SourceFailed, QStringLiteral("%1x is not a clip speed").arg(options.speed));
    if (input.fromNs < 0 || input.toNs <= input.fromNs)
        return failed(TripStatus::SourceFailed, u"the range is empty"_qs);
    QString error;
    std::unique_ptr<QTemporaryFile> part = besideTarget(target, u".part"_qs, &error);
    if (!part)
        return failed(TripStatus::TargetFailed, error);
    TripResult result;
    {
        ClipPipeline pipeline;
        result = pipeline.run(input, options, part->fileName(), progress, cancel);
    }
    if (!result.ok())
        return result; // the temporary file goes with its object
    if (QFileInfo(part->fileName()).size() == 0)
        return failed(TripStatus::SourceFailed, u"the range holds no picture"_qs);
    // The stamped copy takes the target's name once whole; a clip that cannot be stamped is
    // kept as the muxer wrote it, and the result says what it lacks.
    if (!stampMp4(part->fileName(), target, input.metadata.creationUtc, input.metadata.place, &error)) {
        result.warning = error;
        if (!putInPlace(part->fileName(), target, &error))
            return failed(TripStatus::TargetFailed, target + u": "_qs + error);
        part->setAutoRemove(false);
    }
    part.reset();
    // A temporary file is private to its owner; the clip is a file like any other.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    return result;
}

} // namespace vexa
