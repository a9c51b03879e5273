// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/GraphContext.h"

#include "playback/StreamTime.h"
#include "playback/TransportRules.h"
#include "streamsource/StreamDataSource.h"

#include <gst/app/gstappsink.h>
#include <gst/video/video.h>

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>

namespace vexa {
namespace {

constexpr int kPathCapacity = 260;
constexpr int kElementMissing = -2147467259; // the build stops at an element it cannot make
// A stepped picture is sought 1 us past its start: the start, rounded to 100 ns, may fall
// inside the picture before it.
constexpr qint64 kStepNudge = 10;
// Key frames further apart than this are not taken for the stream's rhythm.
constexpr GstClockTime kLongestKeyInterval = 10 * GST_SECOND;

GstElement *make(const char *factory, const QString &name)
{
    return gst_element_factory_make(factory, name.isEmpty() ? nullptr : name.toUtf8().constData());
}

// Links each element's "src" to the next one's "sink". These chains carry raw pictures or raw
// sound from end to end, so the pads always fit; a link with caps checks costs about 3.5 ms a
// chain (videoconvert and audioconvert work out every format they could convert), a tenth of
// the whole open, and negotiation checks the real caps anyway.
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

// Whether an H.264 access unit (byte stream) is a picture that later pictures may refer to:
// its first slice says so in nal_ref_idc. Unknown counts as referred to.
bool isReferencePicture(GstBuffer *buffer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return true;
    bool reference = true;
    for (gsize i = 0; i + 3 < map.size; ++i) {
        if (map.data[i] != 0 || map.data[i + 1] != 0 || map.data[i + 2] != 1)
            continue;
        const guint8 header = map.data[i + 3];
        const int type = header & 0x1f;
        if (type >= 1 && type <= 5) {
            reference = (header >> 5) != 0;
            break;
        }
        i += 2;
    }
    gst_buffer_unmap(buffer, &map);
    return reference;
}

QString audioSinkFactory()
{
    const QString chosen = qEnvironmentVariable("VEXA_AUDIO_SINK");
    return chosen.isEmpty() ? u"autoaudiosink"_qs : chosen;
}

} // namespace

GraphContext::GraphContext(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < kMaxChannels; ++i) {
        m_channels[size_t(i)].owner = this;
        m_channels[size_t(i)].index = i + 1;
    }
}

GraphContext::~GraphContext()
{
    tearDown();
}

GstElement *GraphContext::decoder(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return nullptr;
    return m_channels[size_t(channel - 1)].decoder;
}

int GraphContext::builtChannels() const
{
    int n = 0;
    for (const Channel &c : m_channels)
        n += c.sink ? 1 : 0;
    return n;
}

GstElement *GraphContext::makeVideoChain(int channel, bool singleChannel)
{
    GstElement *bin = gst_bin_new(QStringLiteral("FFDShow Decoder%1").arg(channel).toUtf8().constData());
    // The stream source hands over parsed access units, each pad on its own thread: the
    // decoder takes them as they come, no queue and no second parser needed. The picture stage
    // (brightness, mirror) joins the bin when it is first asked for (DecoderParams): left out
    // while unused, it costs neither the first pictures' time nor a pass over every frame.
    GstElement *decode = make("avdec_h264", u"decode"_qs);
    GstElement *convert = make("videoconvert", QStringLiteral("Color Space Convertor %1").arg(channel));
    GstElement *sink = make("appsink", singleChannel ? u"Mixing Renderer9"_qs
                                                     : QStringLiteral("Mixing Renderer9-%1").arg(channel));
    if (!decode || !convert || !sink) {
        for (GstElement *e : {decode, convert, sink})
            if (e)
                gst_object_unref(e);
        gst_object_unref(bin);
        return nullptr;
    }
    Channel &c = m_channels[size_t(channel - 1)];
    gst_bin_add(GST_BIN(bin), decode);
    GstPad *in = gst_element_get_static_pad(decode, "sink");
    GstPad *out = gst_element_get_static_pad(decode, "src");
    GstPad *binIn = gst_ghost_pad_new("sink", in);
    gst_pad_add_probe(binIn, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                      &GraphContext::filterInput, &c, nullptr);
    gst_element_add_pad(bin, binIn);
    GstPad *binOut = gst_ghost_pad_new("src", out);
    gst_pad_add_probe(binOut, GST_PAD_PROBE_TYPE_BUFFER, &GraphContext::gatherOutput, &c, nullptr);
    gst_element_add_pad(bin, binOut);
    gst_object_unref(in);
    gst_object_unref(out);

    GstCaps *caps = gst_caps_new_empty_simple("video/x-raw");
    // A camera that is not decoded gets no pictures: its renderer must not hold up prerolling.
    g_object_set(sink, "caps", caps, "max-buffers", 1, "emit-signals", FALSE, "qos", TRUE, "async",
                 gboolean(c.decoded), nullptr);
    gst_caps_unref(caps);

    gst_bin_add_many(GST_BIN(m_pipeline), bin, convert, sink, nullptr);
    linkChain({bin, convert, sink});

    c.decoder = bin;
    c.sink = sink;
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink *s, gpointer data) { return onNewSample(GST_ELEMENT(s), data); };
    callbacks.new_preroll = [](GstAppSink *s, gpointer data) { return onNewPreroll(GST_ELEMENT(s), data); };
    gst_app_sink_set_callbacks(GST_APP_SINK(sink), &callbacks, &c, nullptr);
    return bin;
}

GstElement *GraphContext::makeAudioChain(bool pcm, bool singleChannel)
{
    // Like the cameras, the sound pad streams on its own thread: no queue in front. With the
    // pitch kept, scaletempo takes up the rate, so sound at 1/2x or 2x sounds as recorded.
    GstElement *decoder = pcm ? nullptr
                              : make("avdec_aac", singleChannel ? u"COREAAC AUDIO"_qs : u"CoreAAC Decoder"_qs);
    GstElement *convert = make("audioconvert", {});
    GstElement *tempo = m_keepPitch ? make("scaletempo", u"tempo"_qs) : nullptr;
    GstElement *tempoConvert = m_keepPitch ? make("audioconvert", {}) : nullptr;
    GstElement *resample = make("audioresample", {});
    GstElement *volume = make("volume", u"volume"_qs);
    GstElement *sink = make(audioSinkFactory().toUtf8().constData(), u"DirectSound Audio Renderer"_qs);
    if ((!pcm && !decoder) || !convert || (m_keepPitch && (!tempo || !tempoConvert)) || !resample || !volume ||
        !sink) {
        for (GstElement *e : {decoder, convert, tempo, tempoConvert, resample, volume, sink})
            if (e)
                gst_object_unref(e);
        return nullptr;
    }
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    gst_bin_add_many(GST_BIN(m_pipeline), convert, resample, volume, sink, nullptr);
    if (m_keepPitch) {
        gst_bin_add_many(GST_BIN(m_pipeline), tempo, tempoConvert, nullptr);
        linkChain({convert, tempo, tempoConvert, resample});
    } else {
        linkChain({convert, resample});
    }
    linkChain({resample, volume, sink});
    GstElement *first = convert;
    if (decoder) {
        gst_bin_add(GST_BIN(m_pipeline), decoder);
        linkChain({decoder, convert});
        first = decoder;
    }
    m_audioSink = sink;
    m_volume = volume;
    return first;
}

bool GraphContext::linkPads(GstPad *src, GstElement *sinkElement)
{
    GstPad *sinkPad = gst_element_get_static_pad(sinkElement, "sink");
    const bool ok = sinkPad && gst_pad_link(src, sinkPad) == GST_PAD_LINK_OK;
    if (sinkPad)
        gst_object_unref(sinkPad);
    return ok;
}

int GraphContext::makeSource(const QString &path, void *device, int fileId, int instanceFlag)
{
    tearDown();
    m_path = path.left(kPathCapacity - 1);
    m_pipeline = gst_pipeline_new("graph");
    // The wall clock, not the sound device's: a sound renderer's clock stands still while it
    // has no samples, and a renderer starved at a high rate would then hold every picture.
    GstClock *wall = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), wall);
    gst_object_unref(wall);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &GraphContext::onBusMessage, this, nullptr);
    gst_object_unref(bus);

    m_source = gst_element_factory_make(kStreamSourceFactory, "ZuStreamParseFilter");
    if (!m_source)
        return kElementMissing;
    gst_bin_add(GST_BIN(m_pipeline), m_source);
    StreamDataSource data(m_source);
    if (!data)
        return kFailed;
    data.SetInstanceFlag(instanceFlag);
    data.SetVexaSource(device, fileId);
    return kOk;
}

int GraphContext::makeChains(const std::array<FrameSinkLink, kMaxChannels> &sinks, int windowCount)
{
    StreamDataSource data(m_source);
    if (!data)
        return kFailed;

    QList<GstPad *> videoPads;
    for (GList *l = GST_ELEMENT(m_source)->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        if (QByteArray(GST_PAD_NAME(pad)).contains("Video"))
            videoPads << pad;
    }
    m_channelCount = int(videoPads.size());
    if (m_channelCount == 0) {
        // A source without cameras: nothing to show, nothing to run.
        m_opening = true;
        QMetaObject::invokeMethod(this, [this] { finishOpening(true); }, Qt::QueuedConnection);
        return kOk;
    }

    const bool single = m_channelCount == 1;
    m_audioPcm = data.audioIsPcm();
    if (GstPad *audio = data.audioPad()) {
        GstElement *chain = makeAudioChain(m_audioPcm, single);
        if (!chain || !linkPads(audio, chain)) {
            // No sound renderer: the recording plays silently.
            GstElement *drop = make("fakesink", {});
            gst_bin_add(GST_BIN(m_pipeline), drop);
            linkPads(audio, drop);
            m_audioSink = nullptr;
            m_volume = nullptr;
        }
    }

    for (int k = 1; k <= m_channelCount; ++k) {
        GstPad *pad = videoPads[k - 1];
        const FrameSinkLink target = k <= kMaxChannels && k <= windowCount ? sinks[size_t(k - 1)] : nullptr;
        if (!target || !target->attached()) {
            // Cameras nobody shows are consumed without decoding, in time with the others: a
            // sink that ran ahead would keep its queue empty and let the others grow.
            GstElement *drop = make("fakesink", {});
            g_object_set(drop, "sync", TRUE, "async", FALSE, nullptr);
            gst_bin_add(GST_BIN(m_pipeline), drop);
            linkPads(pad, drop);
            continue;
        }
        GstElement *chain = makeVideoChain(k, single);
        if (!chain)
            return kElementMissing;
        m_channels[size_t(k - 1)].target = target;
        if (!linkPads(pad, chain))
            return kFailed;
    }

    // Stop when ready: prerolled, the first pictures shown. The graph says so by opened().
    m_opening = true;
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, GST_STATE_PAUSED);
    if (r == GST_STATE_CHANGE_FAILURE) {
        m_opening = false;
        return kFailed;
    }
    if (r != GST_STATE_CHANGE_ASYNC)
        QMetaObject::invokeMethod(this, [this] { finishOpening(true); }, Qt::QueuedConnection);
    return kOk;
}

namespace {

// Graphs whose header is being read on GStreamer's thread pool, by the token of that reading:
// the answer comes back to the user-interface thread, which finds the graph here, or nothing
// when the graph went meanwhile. Used on the user-interface thread only.
QHash<quint64, GraphContext *> &pendingLoads()
{
    static QHash<quint64, GraphContext *> loads;
    return loads;
}

} // namespace

struct GraphContext::LoadJob
{
    quint64 token;
    QByteArray path;
    std::shared_ptr<LoadWait> wait;
};

int GraphContext::startBuild(const QString &path, void *device, int fileId, int instanceFlag,
                             const std::array<FrameSinkLink, kMaxChannels> &sinks, int windowCount)
{
    if (const int result = makeSource(path, device, fileId, instanceFlag); result != kOk)
        return result;
    m_sinks = sinks;
    m_windowCount = windowCount;
    m_opening = true;
    // Reading the recording's header waits on the card, which may be a slow reader: it is read
    // on GStreamer's own thread pool, and the graph is built on from here when it is in.
    static quint64 nextToken = 0;
    m_loadToken = ++nextToken;
    pendingLoads().insert(m_loadToken, this);
    m_loadWait = std::make_shared<LoadWait>();
    auto *job = new LoadJob{m_loadToken, m_path.toUtf8(), m_loadWait};
    gst_element_call_async(
        m_source,
        [](GstElement *source, gpointer data) {
            auto *load = static_cast<LoadJob *>(data);
            StreamDataSource reader(source);
            const bool ok = reader && reader.Load(load->path.constData());
            {
                std::lock_guard lock(load->wait->mutex);
                load->wait->done = true;
            }
            load->wait->doneChanged.notify_all();
            const quint64 token = load->token;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [token, ok] {
                    if (GraphContext *graph = pendingLoads().take(token))
                        graph->loaded(ok);
                },
                Qt::QueuedConnection);
        },
        job, [](gpointer data) { delete static_cast<LoadJob *>(data); });
    return kOk;
}

void GraphContext::loaded(bool ok)
{
    m_loadToken = 0;
    m_loadWait.reset();
    const int result = ok ? makeChains(m_sinks, m_windowCount) : kFailed;
    if (result != kOk) {
        m_opening = true; // a refused state change has cleared it
        finishOpening(false);
    }
}

int GraphContext::build(const QString &path, void *device, int fileId, int instanceFlag,
                        const std::array<FrameSinkLink, kMaxChannels> &sinks, int windowCount)
{
    if (const int result = makeSource(path, device, fileId, instanceFlag); result != kOk)
        return result;
    StreamDataSource data(m_source);
    if (!data || !data.Load(m_path.toUtf8().constData()))
        return kFailed;
    if (const int result = makeChains(sinks, windowCount); result != kOk)
        return result;
    if (!m_opening)
        return kOk;
    const bool ok = settle();
    finishOpening(ok);
    return ok ? kOk : kFailed;
}

void GraphContext::finishOpening(bool ok)
{
    if (!m_opening)
        return; // finished already, or torn down meanwhile
    m_opening = false;
    if (!ok) {
        emit opened(false);
        return;
    }
    m_state = Stopped;
    // The recording's own header knows the length of camera 1; the graph's guess is the fallback.
    m_duration = 0;
    if (m_source) {
        StreamDataSource data(m_source);
        if (data && GST_CLOCK_TIME_IS_VALID(data.duration()))
            m_duration = qint64(data.duration() / StreamTime::kNanosecondsPerTick);
    }
    duration();

    if (GstPad *sinkPad = m_channels[0].shows() ? gst_element_get_static_pad(m_channels[0].sink, "sink") : nullptr) {
        if (GstCaps *caps = gst_pad_get_current_caps(sinkPad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps))
                m_nativeSize = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
            gst_caps_unref(caps);
        }
        gst_object_unref(sinkPad);
    }
    emit opened(true);
}

void GraphContext::setPipelineState(GstState target)
{
    if (m_pipeline)
        gst_element_set_state(m_pipeline, target);
}

bool GraphContext::settle(int timeoutMs)
{
    if (!m_pipeline)
        return false;
    const GstStateChangeReturn r = gst_element_get_state(m_pipeline, nullptr, nullptr, GstClockTime(timeoutMs) * GST_MSECOND);
    return r == GST_STATE_CHANGE_SUCCESS || r == GST_STATE_CHANGE_NO_PREROLL;
}

int GraphContext::run()
{
    if (m_state != Paused && m_state != Stopped)
        return kWrongState;
    if (m_atEnd || (m_duration > 0 && currentPosition() == duration()))
        seek(0);
    m_rate = transport::clampedRate(m_rate);
    dropStepCache();
    if (m_rate != m_appliedRate || stepped()) {
        // Into the stepped picture, which the sound and hidden cameras have not followed.
        const qint64 here = currentPosition() + (stepped() ? kStepNudge : 0);
        if (m_suspended) {
            if (m_pendingSeek < 0)
                m_pendingSeek = here;
        } else {
            m_appliedRate = m_rate;
            applySeek(here);
        }
    }
    if (!m_suspended)
        setPipelineState(GST_STATE_PLAYING);
    m_state = Running;
    return kOk;
}

void GraphContext::pause()
{
    if (m_state != Running)
        return;
    setPipelineState(GST_STATE_PAUSED);
    m_state = Paused;
}

int GraphContext::stop()
{
    if (m_state != Running && m_state != Paused)
        return kWrongState;
    setPipelineState(GST_STATE_PAUSED);
    m_state = Stopped;
    return kOk;
}

void GraphContext::seek(qint64 position100ns)
{
    if (!m_pipeline || m_state == NotBuilt)
        return;
    m_atEnd = false;
    if (m_suspended) {
        m_pendingSeek = position100ns;
        return;
    }
    applySeek(position100ns);
}

void GraphContext::scrub(qint64 position100ns)
{
    if (!m_pipeline || m_state == NotBuilt)
        return;
    m_atEnd = false;
    if (m_suspended) {
        m_pendingSeek = position100ns;
    } else if (m_seeking) {
        m_queuedScrub = position100ns;
        m_lastSeek = position100ns;
    } else {
        applySeek(position100ns, SeekKind::KeyFrame);
    }
}

void GraphContext::applySeek(qint64 position100ns, SeekKind kind)
{
    dropStepCache();
    m_pendingSeek = -1;
    m_stepBase = -1;
    m_queuedStep = -1;
    m_queuedScrub = -1;
    m_atEnd = false;
    m_lastSeek = std::max<qint64>(position100ns, 0);
    const gint64 ns = StreamTime(m_lastSeek).nanoseconds();
    const bool gathering = kind == SeekKind::Gathering;
    const transport::TrickMode trick = gathering ? transport::TrickMode::None : transport::trickModeFor(m_appliedRate);
    for (Channel &c : m_channels) {
        c.trick = trick;
        c.gatherUntil = gathering && c.shows() ? m_lastSeek : -1;
    }
    // Gathering: the segment starts at the key frame before the picture (the demuxer moves it
    // there), so the pictures on the way reach the cache rather than being decoded and clipped.
    int flags = GST_SEEK_FLAG_FLUSH |
                (kind == SeekKind::Accurate ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE);
    if (trick == transport::TrickMode::SkipNonReference)
        flags |= GST_SEEK_FLAG_TRICKMODE;
    else if (trick == transport::TrickMode::KeyFramesOnly)
        flags |= GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    m_seeking = true;
    m_seekAnswered = false;
    if (!gst_element_seek(m_pipeline, m_appliedRate, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET, ns,
                          GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE)) {
        m_seeking = false;
        m_seekAnswered = true;
    }
}

qint64 GraphContext::stepFrame(int direction)
{
    if (!m_pipeline || m_state == NotBuilt || m_state == Running || direction == 0)
        return -1;
    const qint64 frame = frameDuration();
    if (frame <= 0)
        return -1;
    // Positions may lie anywhere inside a picture: a seek shows the picture it lands in from
    // the seek's time on.
    qint64 here = stepped() ? m_stepBase : shownFramePosition();
    if (here < 0)
        here = currentPosition();
    const qint64 target = here + (direction > 0 ? frame : -frame);
    if (target < 0 || (duration() > 0 && target + frame / 2 >= m_duration))
        return -1;
    m_atEnd = false;

    const bool settled = !m_suspended && !m_seeking && m_queuedStep < 0 && m_pendingSeek < 0;
    if (settled && showKept(target + kStepNudge)) {
        m_stepBase = target;
        return target;
    }
    // Forward from the renderers' own picture: they take the next one the decoders have.
    const qint64 rendered = renderedPosition();
    if (direction > 0 && settled && rendered >= 0 && qAbs(rendered - here) < frame / 2) {
        bool sent = false;
        for (const Channel &c : m_channels) {
            if (c.shows())
                sent = gst_element_send_event(c.sink, gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE)) ||
                       sent;
        }
        if (sent) {
            m_stepBase = target;
            return target;
        }
    }
    // Otherwise a seek into the picture wanted.
    if (m_suspended) {
        m_pendingSeek = target + kStepNudge;
    } else if (m_seeking) {
        m_queuedStep = target + kStepNudge;
    } else {
        stepSeek(target + kStepNudge);
    }
    m_stepBase = target;
    return target;
}

void GraphContext::stepSeek(qint64 position100ns)
{
    const qint64 base = m_stepBase;
    applySeek(position100ns, SeekKind::Gathering);
    m_stepBase = base;
}

void GraphContext::keepStepped(Channel &channel, const VideoFrame &frame)
{
    const qint64 bytes = frame.byteSize();
    std::lock_guard lock(channel.frameMutex);
    channel.stepCache.push_back(frame);
    qint64 total = m_cacheBytes += bytes;
    // Over the bound the pictures furthest back go first: steps go back from the newest.
    while (total > kStepCacheBytes && channel.stepCache.size() > 1) {
        total = m_cacheBytes -= channel.stepCache.front().byteSize();
        channel.stepCache.pop_front();
    }
    qint64 peak = m_cachePeakBytes;
    while (total > peak && !m_cachePeakBytes.compare_exchange_weak(peak, total)) {
    }
}

bool GraphContext::showKept(qint64 position100ns)
{
    std::array<VideoFrame, kMaxChannels> found;
    bool any = false;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        Channel &c = m_channels[i];
        if (!c.shows())
            continue;
        std::lock_guard lock(c.frameMutex);
        for (const VideoFrame &f : c.stepCache) {
            if (f.position() <= position100ns && position100ns < f.position() + std::max<qint64>(f.duration(), 1))
                found[i] = f;
        }
        if (found[i].isNull())
            return false;
        any = true;
    }
    if (!any)
        return false;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        Channel &c = m_channels[i];
        if (found[i].isNull())
            continue;
        {
            std::lock_guard lock(c.frameMutex);
            c.frame = found[i];
        }
        if (c.target)
            c.target->deliver(found[i]);
    }
    return true;
}

void GraphContext::dropStepCache()
{
    for (Channel &c : m_channels) {
        c.gatherUntil = -1;
        std::lock_guard lock(c.frameMutex);
        for (const VideoFrame &f : c.stepCache)
            m_cacheBytes -= f.byteSize();
        c.stepCache.clear();
    }
}

qint64 GraphContext::renderedPosition() const
{
    for (const Channel &c : m_channels) {
        if (c.shows()) {
            std::lock_guard lock(c.frameMutex);
            return c.rendered;
        }
    }
    return -1;
}

GstPadProbeReturn GraphContext::gatherOutput(GstPad *pad, GstPadProbeInfo *info, gpointer channel)
{
    auto *c = static_cast<Channel *>(channel);
    const qint64 until = c->gatherUntil;
    if (until < 0)
        return GST_PAD_PROBE_OK;
    GstCaps *caps = gst_pad_get_current_caps(pad);
    GstEvent *segmentEvent = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0);
    const GstSegment *segment = nullptr;
    if (segmentEvent)
        gst_event_parse_segment(segmentEvent, &segment);
    GstSample *sample = gst_sample_new(GST_PAD_PROBE_INFO_BUFFER(info), caps, segment, nullptr);
    const VideoFrame frame = VideoFrame::fromSample(sample);
    gst_sample_unref(sample);
    if (segmentEvent)
        gst_event_unref(segmentEvent);
    if (caps)
        gst_caps_unref(caps);
    if (frame.isNull() || frame.position() < 0) {
        c->gatherUntil = -1;
        return GST_PAD_PROBE_OK;
    }
    c->owner->keepStepped(*c, frame);
    if (frame.position() + std::max<qint64>(frame.duration(), 1) <= until)
        return GST_PAD_PROBE_DROP;
    c->gatherUntil = -1; // the picture wanted: the renderer shows it
    return GST_PAD_PROBE_OK;
}

void GraphContext::onSeekDone()
{
    if (!m_pipeline || prerolling())
        return;
    for (int k = 1; k <= kMaxChannels; ++k) {
        if (m_channels[size_t(k - 1)].offWhenSettled)
            setCameraDecoded(k, false);
    }
    if (m_queuedScrub >= 0) {
        applySeek(m_queuedScrub, SeekKind::KeyFrame);
        return;
    }
    if (m_queuedStep >= 0) {
        // Steps asked for meanwhile may land among the pictures the seek gathered.
        if (showKept(m_queuedStep))
            m_queuedStep = -1;
        else
            stepSeek(m_queuedStep);
    }
}

qint64 GraphContext::shownFramePosition() const
{
    for (const Channel &c : m_channels) {
        if (c.shows()) {
            std::lock_guard lock(c.frameMutex);
            return c.frame.position();
        }
    }
    return -1;
}

qint64 GraphContext::frameDuration() const
{
    // The frame rate, not a picture's duration: a picture a seek landed in is cut to the seek.
    for (const Channel &c : m_channels) {
        if (!c.shows())
            continue;
        qint64 duration = 0;
        if (GstPad *pad = gst_element_get_static_pad(c.sink, "sink")) {
            if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
                GstVideoInfo info;
                if (gst_video_info_from_caps(&info, caps) && GST_VIDEO_INFO_FPS_N(&info) > 0)
                    duration = qint64(gst_util_uint64_scale_int(StreamTime::kTicksPerSecond, GST_VIDEO_INFO_FPS_D(&info),
                                                                GST_VIDEO_INFO_FPS_N(&info)));
                gst_caps_unref(caps);
            }
            gst_object_unref(pad);
        }
        if (duration <= 0) {
            std::lock_guard lock(c.frameMutex);
            duration = c.frame.duration();
        }
        return duration;
    }
    return 0;
}

qint64 GraphContext::currentPosition() const
{
    if (!m_pipeline || m_state == NotBuilt)
        return 0;
    if (m_atEnd && m_duration > 0)
        return m_duration;
    if (m_pendingSeek >= 0 && !stepped())
        return m_pendingSeek;
    if (stepped())
        return m_stepBase;
    // Until the seek is done the renderers still answer from before it (or not at all): a
    // second step right after a first one must start from where the first one went. The seek
    // counts as done once this thread has heard so: a preroll may end inside the seek call.
    if (m_seeking || !m_seekAnswered)
        return m_lastSeek;
    GstElement *shown = m_pipeline;
    for (const Channel &c : m_channels) {
        if (c.shows()) {
            shown = c.sink;
            break;
        }
    }
    if (shown == m_pipeline && m_audioSink)
        shown = m_audioSink;
    gint64 ns = 0;
    if (!gst_element_query_position(shown, GST_FORMAT_TIME, &ns) || ns < 0)
        return m_lastSeek;
    // Frame times are rounded to nanoseconds: the end of a recording of 8 s is 7.999999999 s.
    return StreamTime::fromNanoseconds(ns).ticks();
}

qint64 GraphContext::duration()
{
    if (m_duration > 0 || !m_pipeline)
        return m_duration;
    gint64 ns = 0;
    if (gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &ns) && ns > 0)
        m_duration = qint64(ns / StreamTime::kNanosecondsPerTick);
    return m_duration;
}

void GraphContext::setVolume(double linear)
{
    if (m_volume)
        g_object_set(m_volume, "volume", std::clamp(linear, 0.0, 1.0), nullptr);
}

void GraphContext::setSuspended(bool suspended)
{
    if (suspended == m_suspended)
        return;
    m_suspended = suspended;
    if (!m_pipeline || m_state == NotBuilt)
        return;
    dropStepCache();
    if (suspended) {
        setPipelineState(GST_STATE_PAUSED);
        // Nothing shows its pictures now, and a picture held here keeps its buffer from the
        // decoder: the first picture on waking would then need new memory, whose page faults
        // cost more than decoding it.
        for (Channel &c : m_channels)
            c.releaseFrame();
        return;
    }
    if (m_rate != m_appliedRate) {
        m_appliedRate = m_rate;
        if (m_pendingSeek < 0)
            m_pendingSeek = currentPosition();
    }
    if (m_pendingSeek >= 0)
        applySeek(m_pendingSeek);
    if (m_state == Running)
        setPipelineState(GST_STATE_PLAYING);
}

void GraphContext::setCameraDecoded(int channel, bool decoded)
{
    if (channel < 1 || channel > kMaxChannels)
        return;
    Channel &c = m_channels[size_t(channel - 1)];
    c.offWhenSettled = false;
    if (c.decoded == decoded)
        return;
    if (!decoded && c.sink && prerolling()) {
        // Its renderer may be what the graph waits for: it goes once the graph has prerolled.
        c.offWhenSettled = true;
        return;
    }
    // Where the graph stands, asked of the cameras shown so far: a renderer that got no
    // pictures answers with the start of its segment.
    const qint64 here = currentPosition() + (stepped() ? kStepNudge : 0);
    c.decoded = decoded;
    if (!c.sink)
        return;
    // A renderer that gets no pictures must not hold up prerolling.
    g_object_set(c.sink, "async", gboolean(decoded), nullptr);
    if (!decoded) {
        c.releaseFrame();
        return;
    }
    // Its decoder starts at a key frame: the graph seeks to where it stands.
    if (m_suspended) {
        if (m_pendingSeek < 0)
            m_pendingSeek = here;
    } else {
        applySeek(here);
    }
}

bool GraphContext::isCameraDecoded(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return false;
    const Channel &c = m_channels[size_t(channel - 1)];
    return c.decoded && !c.offWhenSettled;
}

bool GraphContext::prerolling() const
{
    return m_seeking ||
           (m_pipeline && gst_element_get_state(m_pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC);
}

QImage GraphContext::currentPicture(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return QImage();
    const Channel &c = m_channels[size_t(channel - 1)];
    VideoFrame frame;
    {
        std::lock_guard lock(c.frameMutex);
        frame = c.frame;
    }
    return frame.toImage();
}

void GraphContext::deliverSample(Channel *channel, GstSample *sample)
{
    const VideoFrame frame = VideoFrame::fromSample(sample);
    gst_sample_unref(sample);
    if (frame.isNull())
        return;
    {
        std::lock_guard lock(channel->frameMutex);
        channel->frame = frame;
        channel->rendered = frame.position();
    }
    if (channel->target)
        channel->target->deliver(frame);
}

GstPadProbeReturn GraphContext::filterInput(GstPad *, GstPadProbeInfo *info, gpointer channel)
{
    using transport::TrickMode;
    auto *c = static_cast<Channel *>(channel);
    if (!c->decoded)
        return GST_PAD_PROBE_DROP;
    const TrickMode mode = c->trick;
    if (mode == TrickMode::None || !(GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER))
        return GST_PAD_PROBE_OK;
    GstBuffer *buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    if (!GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_DELTA_UNIT)) {
        c->skippingToKey = false;
        const GstClockTime pts = GST_BUFFER_PTS(buffer);
        if (GST_CLOCK_TIME_IS_VALID(pts) && GST_CLOCK_TIME_IS_VALID(c->lastKey) && pts > c->lastKey &&
            pts - c->lastKey <= kLongestKeyInterval)
            c->keyInterval = pts - c->lastKey;
        c->lastKey = pts;
        // A key frame alone stands until the next one: the renderer's position, which never
        // passes the end of its last picture, then moves on at the rate meanwhile.
        if ((mode == TrickMode::KeyFramesOnly || !c->seenNonReference) && GST_CLOCK_TIME_IS_VALID(c->keyInterval)) {
            buffer = gst_buffer_make_writable(buffer);
            GST_BUFFER_DURATION(buffer) = c->keyInterval;
            GST_PAD_PROBE_INFO_DATA(info) = buffer;
        }
        return GST_PAD_PROBE_OK;
    }
    if (mode == TrickMode::KeyFramesOnly)
        return GST_PAD_PROBE_DROP;
    if (!isReferencePicture(buffer)) {
        c->seenNonReference = true;
        return GST_PAD_PROBE_DROP;
    }
    // A stream whose every picture is referred to (as recorders write them) has nothing to
    // leave out but whole groups: key frames only, from the next key frame on.
    if (!c->seenNonReference || c->skippingToKey) {
        c->skippingToKey = true;
        return GST_PAD_PROBE_DROP;
    }
    return GST_PAD_PROBE_OK;
}

GstFlowReturn GraphContext::onNewSample(GstElement *sink, gpointer channel)
{
    if (GstSample *sample = gst_app_sink_pull_sample(GST_APP_SINK(sink)))
        deliverSample(static_cast<Channel *>(channel), sample);
    return GST_FLOW_OK;
}

GstFlowReturn GraphContext::onNewPreroll(GstElement *sink, gpointer channel)
{
    if (GstSample *sample = gst_app_sink_pull_preroll(GST_APP_SINK(sink)))
        deliverSample(static_cast<Channel *>(channel), sample);
    return GST_FLOW_OK;
}

GstBusSyncReply GraphContext::onBusMessage(GstBus *, GstMessage *message, gpointer data)
{
    auto *self = static_cast<GraphContext *>(data);
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ERROR: {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        const QString text = QString::fromUtf8(error ? error->message : "playback error");
        g_clear_error(&error);
        g_free(debug);
        QMetaObject::invokeMethod(
            self,
            [self, text] {
                if (self->m_opening)
                    self->finishOpening(false);
                else
                    emit self->errorOccurred(text);
            },
            Qt::QueuedConnection);
        break;
    }
    case GST_MESSAGE_ASYNC_DONE:
        // The first preroll opens the graph; a flushing seek ends with it prerolled at its target.
        self->m_seeking = false;
        QMetaObject::invokeMethod(
            self,
            [self] {
                self->m_seekAnswered = true;
                if (self->m_opening)
                    self->finishOpening(true);
                else
                    self->onSeekDone();
            },
            Qt::QueuedConnection);
        break;
    case GST_MESSAGE_EOS:
        self->m_atEnd = true;
        QMetaObject::invokeMethod(self, [self] { emit self->endOfStream(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void GraphContext::tearDown()
{
    if (m_loadToken) {
        pendingLoads().remove(m_loadToken);
        m_loadToken = 0;
    }
    if (m_loadWait) {
        // The element is still reading its header on the pool: it goes once that is done.
        std::unique_lock lock(m_loadWait->mutex);
        m_loadWait->doneChanged.wait(lock, [this] { return m_loadWait->done; });
    }
    m_loadWait.reset();
    dropStepCache();
    if (m_pipeline) {
        gst_element_set_state(m_pipeline, GST_STATE_NULL);
        GstBus *bus = gst_element_get_bus(m_pipeline);
        gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
        gst_object_unref(bus);
        gst_object_unref(m_pipeline);
    }
    m_pipeline = nullptr;
    m_source = nullptr;
    m_audioSink = nullptr;
    m_volume = nullptr;
    for (Channel &c : m_channels) {
        // A camera turned off while this graph prerolled is off for the next one.
        if (c.offWhenSettled)
            c.decoded = false;
        c.offWhenSettled = false;
        c.decoder = nullptr;
        c.sink = nullptr;
        // What the trick modes learnt belongs to the recording just closed.
        c.trick = transport::TrickMode::None;
        c.seenNonReference = false;
        c.skippingToKey = false;
        c.lastKey = GST_CLOCK_TIME_NONE;
        c.keyInterval = GST_CLOCK_TIME_NONE;
        c.target.reset();
        c.releaseFrame();
    }
    m_state = NotBuilt;
    m_opening = false;
    m_channelCount = 0;
    m_duration = 0;
    m_pendingSeek = -1;
    m_lastSeek = 0;
    m_seeking = false;
    m_seekAnswered = true;
    m_stepBase = -1;
    m_queuedStep = -1;
    m_queuedScrub = -1;
    m_atEnd = false;
    m_appliedRate = 1.0f;
    m_nativeSize = QSize();
}

} // namespace vexa
