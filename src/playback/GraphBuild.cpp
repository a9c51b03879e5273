// SPDX-License-Identifier: GPL-3.0-or-later
// How a graph is built from its input, in steps that never wait on this thread, and torn down.
#include "playback/GraphContext.h"

#include "graph/GraphKit.h"
#include "playback/StreamTime.h"
#include "streamsource/StreamDataSource.h"

#include <gst/video/video.h>

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>

namespace vexa {
namespace {

constexpr int kElementMissing = -2147467259; // the build stops at an element it cannot make

VideoCodec codecOf(CameraFileProbe::Video video)
{
    return video == CameraFileProbe::Video::H265 ? VideoCodec::H265 : VideoCodec::H264;
}

} // namespace

int GraphContext::makePipeline(const Recording &recording, int instanceFlag)
{
    tearDown();
    m_recording = recording;
    m_cameraFiles = recording.cameraFiles();
    m_path = recording.path();
    m_instanceFlag = instanceFlag;
    m_pipeline = gst_pipeline_new("graph");
    // The wall clock, not the sound device's: a sound renderer's clock stands still while it
    // has no samples, and a renderer starved at a high rate would then hold every picture.
    GstClock *wall = gst_system_clock_obtain();
    gst_pipeline_use_clock(GST_PIPELINE(m_pipeline), wall);
    gst_object_unref(wall);
    GstBus *bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &GraphContext::onBusMessage, this, nullptr);
    gst_object_unref(bus);
    if (!m_cameraFiles.empty())
        return kOk;

    m_source = gst_element_factory_make(kStreamSourceFactory, "ZuStreamParseFilter");
    if (!m_source)
        return kElementMissing;
    gst_bin_add(GST_BIN(m_pipeline), m_source);
    StreamDataSource data(m_source);
    if (!data)
        return kFailed;
    data.SetInstanceFlag(instanceFlag);
    const CameraInput first = recording.camera(0);
    data.SetVexaSource(first.card.get(), first.card ? first.fileId : -1);
    return kOk;
}

int GraphContext::startBuild(const Recording &recording, int instanceFlag, const Sinks &sinks, int windowCount)
{
    if (const int result = makePipeline(recording, instanceFlag); result != kOk)
        return result;
    m_sinks = sinks;
    m_windowCount = windowCount;
    m_opening = true;
    const auto done = [this](const GraphOpening::Result &result) { loaded(result); };
    if (m_cameraFiles.empty()) {
        m_openToken = GraphOpening::readHeader(m_source, m_path, done);
    } else {
        std::vector<QString> paths;
        for (const CameraInput &camera : m_cameraFiles)
            paths.push_back(camera.path);
        m_openToken = GraphOpening::probeFiles(paths, done);
    }
    return kOk;
}

int GraphContext::build(const Recording &recording, int instanceFlag, const Sinks &sinks, int windowCount)
{
    if (const int result = makePipeline(recording, instanceFlag); result != kOk)
        return result;
    m_sinks = sinks;
    m_windowCount = windowCount;
    if (m_cameraFiles.empty()) {
        StreamDataSource data(m_source);
        if (!data || !data.Load(m_path.toUtf8().constData()))
            return kFailed;
    } else {
        for (const CameraInput &camera : m_cameraFiles)
            m_probes.push_back(probeCameraFile(camera.path));
        if (m_probes.empty() || !m_probes.front().playable())
            return kFailed;
    }
    if (const int result = makeChains(); result != kOk)
        return result;
    if (!m_opening)
        return kOk;
    const bool ok = settle();
    finishOpening(ok);
    return ok ? kOk : kFailed;
}

void GraphContext::loaded(const GraphOpening::Result &result)
{
    m_openToken = 0;
    m_probes = result.cameras;
    const int built = result.ok ? makeChains() : kFailed;
    if (built != kOk) {
        m_opening = true; // a refused state change has cleared it
        finishOpening(false);
    }
}

int GraphContext::makeChains()
{
    m_problems.clear();
    return m_cameraFiles.empty() ? makeVexaChains() : makeFileChains();
}

void GraphContext::attachCamera(int camera, GstElement *bin, VideoCodec codec)
{
    m_channels[size_t(camera - 1)].attach(m_pipeline, bin,
                                          m_channelCount == 1 ? u"Mixing Renderer9"_qs
                                                              : QStringLiteral("Mixing Renderer9-%1").arg(camera),
                                          codec, m_sinks[size_t(camera - 1)]);
}
int GraphContext::makeVexaChains()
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
    m_channelCount = int(std::min<qsizetype>(videoPads.size(), kMaxChannels));
    if (m_channelCount == 0) {
        // A source without cameras: nothing to show, nothing to run.
        m_opening = true;
        QMetaObject::invokeMethod(this, [this] { finishOpening(true); }, Qt::QueuedConnection);
        return kOk;
    }

    m_audioPcm = data.audioIsPcm();
    if (GstPad *audio = data.audioPad()) {
        const graph::SoundChain chain = graph::makeSoundChain(
            m_pipeline, m_audioPcm ? graph::SoundInput::Pcm : graph::SoundInput::ParsedAac, m_keepPitch,
            m_channelCount == 1);
        m_audioSink = chain.sink;
        m_volume = chain.volume;
        // No sound renderer: the recording plays silently.
        if (!chain.first || !graph::linkPads(audio, chain.first)) {
            m_audioSink = m_volume = nullptr;
            graph::linkPads(audio, graph::addDropSink(m_pipeline, false));
        }
    }
    for (int k = 1; k <= m_channelCount; ++k) {
        GstPad *pad = videoPads[k - 1];
        const FrameSinkLink &target = k <= m_windowCount ? m_sinks[size_t(k - 1)] : FrameSinkLink();
        if (!target || !target->attached()) {
            // Cameras nobody shows are consumed without decoding, in time with the others: a
            // sink that ran ahead would keep its queue empty and let the others grow.
            graph::linkPads(pad, graph::addDropSink(m_pipeline, true));
            continue;
        }
        GstElement *bin = graph::makeDecoderBin(k, VideoCodec::H264, false);
        if (!bin)
            return kElementMissing;
        attachCamera(k, bin, VideoCodec::H264);
        if (!graph::linkPads(pad, bin))
            return kFailed;
    }
    return startPreroll();
}

int GraphContext::makeFileChains()
{
    m_channelCount = int(std::min<size_t>(m_cameraFiles.size(), kMaxChannels));
    m_fileTimings.assign(size_t(m_channelCount), nullptr);
    const CameraFileProbe &front = m_probes.front();
    GstElement *sound = nullptr;
    if (m_instanceFlag != 1 && front.audio != CameraFileProbe::Audio::None &&
        front.audio != CameraFileProbe::Audio::Other) {
        m_audioPcm = front.audio == CameraFileProbe::Audio::Pcm;
        const graph::SoundChain chain = graph::makeSoundChain(
            m_pipeline, m_audioPcm ? graph::SoundInput::Pcm : graph::SoundInput::Aac, m_keepPitch, m_channelCount == 1);
        sound = chain.first;
        m_audioSink = chain.sink;
        m_volume = chain.volume;
    }

    for (int k = 1; k <= m_channelCount; ++k) {
        const CameraFileProbe &probe = m_probes[size_t(k - 1)];
        const CameraInput &file = m_cameraFiles[size_t(k - 1)];
        if (!probe.playable()) {
            m_problems << QFileInfo(file.path).fileName() + u": "_qs + probe.problem;
            continue;
        }
        const FrameSinkLink &target = k <= m_windowCount ? m_sinks[size_t(k - 1)] : FrameSinkLink();
        // A camera nobody shows has a file of its own: it is not even read.
        if ((!target || !target->attached()) && k > 1)
            continue;
        GstElement *bin = nullptr;
        if (target && target->attached()) {
            bin = graph::makeDecoderBin(k, codecOf(probe.video), true);
            if (!bin)
                return kElementMissing;
            attachCamera(k, bin, codecOf(probe.video));
        }
        auto timing = std::make_shared<graph::FileTiming>();
        timing->offsetNs = file.offsetNs;
        m_fileTimings[size_t(k - 1)] = timing;
        if (!graph::addCameraFile(m_pipeline, k, file.path, probe.container, bin, k == 1 ? sound : nullptr, timing))
            return kElementMissing;
    }
    return startPreroll();
}

int GraphContext::startPreroll()
{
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
    applyCamerasOffWhenSettled();
    // The recording's own header knows the length of camera 1; the graph's guess is the fallback.
    m_duration = 0;
    if (m_source) {
        StreamDataSource data(m_source);
        if (data && GST_CLOCK_TIME_IS_VALID(data.duration()))
            m_duration = qint64(data.duration() / StreamTime::kNanosecondsPerTick);
    } else if (!m_probes.empty() && m_probes.front().durationMs > 0) {
        m_duration = m_probes.front().durationMs * (StreamTime::kTicksPerSecond / 1000);
    }
    duration();

    if (GstPad *sinkPad = m_channels[0].shows() ? gst_element_get_static_pad(m_channels[0].sink(), "sink") : nullptr) {
        if (GstCaps *caps = gst_pad_get_current_caps(sinkPad)) {
            GstVideoInfo info;
            if (gst_video_info_from_caps(&info, caps))
                m_nativeSize = QSize(GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info));
            gst_caps_unref(caps);
        }
        gst_object_unref(sinkPad);
    }
    // An MPEG-TS file's pictures start after its clock does: the time of the first one, as it
    // prerolled, is where that file begins. Those files, and a file that started before camera 1,
    // are then sought into the recording's start.
    bool align = false;
    for (size_t k = 0; k < m_fileTimings.size(); ++k) {
        graph::FileTiming *timing = m_fileTimings[k].get();
        if (!timing)
            continue;
        if (m_probes[k].container == CameraFileProbe::Container::Ts && m_channels[k].shows()) {
            const qint64 first = m_channels[k].frame().position();
            if (first > 0)
                timing->firstPictureNs = StreamTime(first).nanoseconds() - timing->offsetNs;
            align = true;
        }
        align = align || timing->offsetNs < 0;
    }
    if (align)
        applySeek(0);
    emit opened(true);
}

void GraphContext::tearDown()
{
    // A header still being read finishes on its own; its answer then finds nobody.
    if (m_openToken) {
        GraphOpening::forget(m_openToken);
        m_openToken = 0;
    }
    m_cache.stopGathers();
    m_cache.drop();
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
    for (CameraChannel &c : m_channels)
        c.detach();
    m_seek.reset();
    m_probes.clear();
    m_fileTimings.clear();
    m_problems.clear();
    m_state = NotBuilt;
    m_opening = false;
    m_channelCount = 0;
    m_audioPcm = false;
    m_duration = 0;
    m_appliedRate = 1.0f;
    m_nativeSize = QSize();
}

} // namespace vexa
