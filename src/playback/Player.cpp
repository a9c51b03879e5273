// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/Player.h"

#include "playback/DecoderParams.h"
#include "playback/TransportRules.h"

#include <QFileInfo>

#include <algorithm>

namespace vexa {

Player::Player(QObject *parent) : QObject(parent) {}

Player::~Player() = default;

// The new graph takes the player's keep-pitch choice and, for each camera, decodes(k): allowed and
// shown by an attached view. Its errors and end of stream are passed on as the player's own
// signals.
void Player::makeGraph()
{
    m_graph = std::make_unique<GraphContext>();
    m_graph->setKeepPitch(m_keepPitch);
    for (int k = 1; k <= GraphContext::kMaxChannels; ++k)
        m_graph->setCameraDecoded(k, decodes(k));
    connect(m_graph.get(), &GraphContext::errorOccurred, this, &Player::errorOccurred);
    connect(m_graph.get(), &GraphContext::endOfStream, this, &Player::endOfStream);
}

void Player::setViews(int windowCount, const std::vector<FrameSink *> &views)
{
    // A count above kMaxChannels is cut to it, and a negative one becomes 0.
    m_windowCount = std::clamp(windowCount, 0, GraphContext::kMaxChannels);
    for (size_t v = 0; v < m_views.size(); ++v) {
        // Slots past the given list, or given a null view, hold an empty link.
        m_views[v] = v < views.size() && views[v] ? views[v]->link() : nullptr;
        // Every call puts view v back on camera v + 1, so earlier showCamera choices are lost.
        m_viewCamera[v] = int(v) + 1;
    }
    route();
    // The graph is made only the first time, so later calls only reroute.
    if (!m_graph)
        makeGraph();
}

bool Player::shown(int camera) const
{
    // Camera k counts as shown only within 1..windowCount and only when some view set to it has a
    // link that reports attached. A null or detached slot does not count.
    if (camera < 1 || camera > m_windowCount)
        return false;
    for (size_t v = 0; v < m_views.size(); ++v) {
        if (m_viewCamera[v] == camera && m_views[v] && m_views[v]->attached())
            return true;
    }
    return false;
}

// Cameras past windowCount get an empty link, so this graph does not decode them at all.
GraphContext::Sinks Player::graphSinks() const
{
    // Every camera the player may show has its relay in the graph, shown or not: a view takes
    // another camera without a new graph.
    GraphContext::Sinks sinks{};
    for (int k = 1; k <= m_windowCount; ++k)
        sinks[size_t(k - 1)] = m_relays[size_t(k - 1)].link();
    return sinks;
}

void Player::route()
{
    // Relay k gets every view now set to camera k. Two views on one camera both get its pictures,
    // and a camera no view shows gets an empty list.
    for (int k = 1; k <= GraphContext::kMaxChannels; ++k) {
        std::vector<FrameSinkLink> views;
        for (size_t v = 0; v < m_views.size(); ++v) {
            if (m_viewCamera[v] == k && m_views[v])
                views.push_back(m_views[v]);
        }
        m_relays[size_t(k - 1)].setViews(std::move(views));
    }
}

void Player::showCamera(int view, int camera)
{
    if (view < 1 || view > kMaxViews)
        return;
    // The single change goes through showCameras so that it gets the same range check and
    // handover.
    std::vector<int> cameras(m_viewCamera.begin(), m_viewCamera.end());
    cameras[size_t(view - 1)] = camera;
    showCameras(cameras);
}

void Player::showCameras(const std::vector<int> &viewCameras)
{
    std::array<int, kMaxViews> wanted{};
    // A camera outside 0..kMaxChannels becomes 0 (none). For example {2, 9} puts view 1 on camera
    // 2 and every other view on none.
    for (size_t v = 0; v < wanted.size() && v < viewCameras.size(); ++v)
        wanted[v] = viewCameras[v] >= 0 && viewCameras[v] <= GraphContext::kMaxChannels ? viewCameras[v] : 0;
    // Nothing changes, so no view is cleared.
    if (wanted == m_viewCamera)
        return;
    std::vector<size_t> changed;
    for (size_t v = 0; v < wanted.size(); ++v) {
        // Views without a link change silently: there is nothing to clear or feed.
        if (wanted[v] != m_viewCamera[v] && m_views[v])
            changed.push_back(v);
    }
    // A running graph's pictures of a camera decoded already go to a view that takes it at once;
    // a sleeping graph's are old.
    std::vector<std::pair<FrameSinkLink, int>> handOver;
    for (size_t v : changed) {
        // This is read before the decoding changes below, so only a camera that was already
        // decoded hands over a picture.
        if (wanted[v] > 0 && m_graph && !m_graph->isSuspended() && m_graph->isCameraDecoded(wanted[v]))
            handOver.emplace_back(m_views[v], wanted[v]);
    }
    m_viewCamera = wanted;
    route();
    // The picture of the camera a view showed before must not stand for the one it shows now.
    for (size_t v : changed)
        m_views[v]->clear();
    if (!m_graph)
        return;
    // On first, so that the graph's place is read from a camera shown so far.
    for (int k = 1; k <= GraphContext::kMaxChannels; ++k) {
        if (decodes(k))
            m_graph->setCameraDecoded(k, true);
    }
    // After both passes each camera stands at decodes(k); the two passes only order the calls.
    for (int k = 1; k <= GraphContext::kMaxChannels; ++k) {
        if (!decodes(k))
            m_graph->setCameraDecoded(k, false);
    }
    // Views were cleared above; a null frame leaves the view blank until the graph sends the next
    // picture.
    for (const auto &[view, camera] : handOver) {
        const VideoFrame frame = m_graph->currentFrame(camera);
        if (!frame.isNull())
            view->deliver(frame);
    }
}

int Player::cameraOf(int view) const
{
    // An out-of-range view reads as 0, the same as a view set to show none.
    return view >= 1 && view <= kMaxViews ? m_viewCamera[size_t(view - 1)] : 0;
}

bool Player::prepareOpen(const Recording &recording)
{
    m_lastError.clear();
    // Only view 1 is required: the open is refused without it even if other views are attached.
    if (!m_views[0] || !m_views[0]->attached() || recording.isNull()) {
        m_lastError = u"no picture window or no path"_qs;
        return false;
    }
    // reachable() may fill m_lastError itself when it refuses.
    if (!recording.reachable(&m_lastError))
        return false;
    // A running or paused graph is stopped and sent to 0 before it is destroyed. Each open then
    // builds on a fresh GraphContext.
    if (m_graph && (m_graph->state() == GraphContext::Running || m_graph->state() == GraphContext::Paused)) {
        m_graph->stop();
        m_graph->seek(0);
    }
    m_graph.reset();
    makeGraph();
    return true;
}

void Player::buildFailed(int result)
{
    // Any result other than kFailed (a negative one when an element is missing) gets the
    // missing-element message.
    m_lastError = result == GraphContext::kFailed ? u"the recording cannot be read"_qs
                                                  : u"a playback element is missing"_qs;
    // With no graph left, playerState() reads NoGraph until the next open.
    m_graph.reset();
}

bool Player::open(const Recording &recording)
{
    if (!prepareOpen(recording))
        return false;
    // Blocks until the graph has prerolled; the user interface uses openAsync().
    const int result = m_graph->build(recording, m_instanceFlag, graphSinks(), m_windowCount);
    if (result != GraphContext::kOk) {
        buildFailed(result);
        return false;
    }
    return true;
}

bool Player::openAsync(const Recording &recording)
{
    if (!prepareOpen(recording))
        return false;
    GraphContext *graph = m_graph.get();
    // The raw pointer is compared with m_graph so that the answer of a graph replaced by a later
    // open is ignored.
    connect(graph, &GraphContext::opened, this, [this, graph](bool ok) {
        if (graph != m_graph.get())
            return;
        if (!ok) {
            m_lastError = u"the recording cannot be read"_qs;
            // The graph is still in its own signal: it goes once that has returned.
            m_graph.release()->deleteLater();
        }
        emit opened(ok);
    });
    // If this fails, buildFailed() destroys the graph and its connection goes with it, so opened()
    // is not emitted.
    const int result = graph->startBuild(recording, m_instanceFlag, graphSinks(), m_windowCount);
    if (result != GraphContext::kOk) {
        buildFailed(result);
        return false;
    }
    return true;
}

void Player::tearDown()
{
    m_graph.reset();
}

PlayerState Player::playerState() const
{
    if (!m_graph)
        return PlayerState::NoGraph;
    switch (m_graph->state()) {
    case GraphContext::Running:
        return PlayerState::Playing;
    case GraphContext::Paused:
        return PlayerState::Paused;
    // NotBuilt is reported as Stopped.
    default:
        return PlayerState::Stopped;
    }
}

bool Player::currentPicture(int channelIndex, QImage *picture) const
{
    *picture = QImage();
    if (!m_graph)
        return true;
    // channelIndex is 0-based. With windowCount 0, index 0 gives k = 1, which is still allowed by
    // the max with 1.
    const int k = channelIndex + 1;
    const bool allowed = k >= 1 && k <= std::max(m_windowCount, 1);
    // A camera with no decoder in this graph gives false.
    if (!allowed || !m_graph->decoder(k))
        return false;
    *picture = m_graph->currentPicture(k);
    return !picture->isNull();
}

void Player::setRate(float rate)
{
    if (!m_graph)
        return;
    const bool wasRunning = m_graph->state() == GraphContext::Running;
    // A running graph is paused around the change and run again; a paused or stopped graph only
    // takes the new rate.
    if (wasRunning)
        m_graph->pause();
    m_graph->setRate(rate);
    if (wasRunning)
        m_graph->run();
}

void Player::setBrightness(int channel, int brightness)
{
    if (!m_graph)
        return;
    GstElement *decoder = m_graph->decoder(channel);
    // An offset of 0 on a decoder without an adjustment stage needs no change.
    if (transport::luminanceOffset(brightness) == 0 && !DecoderParams::hasStage(decoder))
        return; // the picture as decoded already is what was asked for
    DecoderParams params(decoder);
    if (!params)
        return;
    // Adjustment is enabled before the offset is set.
    params.setParam(DecoderParams::kAdjustEnable, 1);
    params.setParam(DecoderParams::kLuminanceOffset, transport::luminanceOffset(brightness));
    // Kept pictures were made with the old setting; those decoded from now on have the new one.
    m_graph->dropStepCache();
}

void Player::setMirror(int channel, bool mirrored)
{
    if (!m_graph)
        return;
    GstElement *decoder = m_graph->decoder(channel);
    // Turning the mirror off on a decoder without the stage needs no change.
    if (!mirrored && !DecoderParams::hasStage(decoder))
        return;
    DecoderParams params(decoder);
    if (!params)
        return;
    // Mirroring is enabled before its value is set.
    params.setParam(DecoderParams::kMirrorEnable, 1);
    params.setParam(DecoderParams::kMirror, mirrored ? 1 : 0);
    // Kept step pictures were made without the new mirroring.
    m_graph->dropStepCache();
}

void Player::setCameraDecoded(int channel, bool decoded)
{
    if (channel < 1 || channel > GraphContext::kMaxChannels)
        return;
    // The choice is kept for later graphs; this graph gets decodes(channel), so the camera stays
    // off while no view shows it.
    m_decoded[size_t(channel - 1)] = decoded;
    if (m_graph)
        m_graph->setCameraDecoded(channel, decodes(channel));
}

void Player::reposition()
{
    // Only views with a link are refreshed.
    for (const FrameSinkLink &view : m_views) {
        if (view)
            view->refresh();
    }
}

// The stream source's own inner elements count too: without them no recording opens.
static const char *const kNeededElements[] = {"zustreamparse", "avidemux",      "multiqueue", "h264parse",
                                              "aacparse",      "identity",      "avdec_h264", "videobalance",
                                              "videoflip",     "videoconvert",  "appsink",    "avdec_aac",
                                              "audioconvert",  "audioresample", "volume",     "fakesink",
                                              "scaletempo"};

QStringList Player::missingElements()
{
    QStringList missing;
    for (const char *name : kNeededElements) {
        // The factory is only found, not loaded, and the reference the lookup returns is dropped.
        if (GstElementFactory *f = gst_element_factory_find(name))
            gst_object_unref(f);
        else
            missing << QString::fromLatin1(name);
    }
    return missing;
}

void Player::loadElements()
{
    for (const char *name : kNeededElements) {
        if (GstElementFactory *f = gst_element_factory_find(name)) {
            // The loaded feature comes back as its own reference, which is dropped along with the
            // factory's. A missing element is skipped here; missingElements() reports it.
            if (GstPluginFeature *loaded = gst_plugin_feature_load(GST_PLUGIN_FEATURE(f)))
                gst_object_unref(loaded);
            gst_object_unref(f);
        }
    }
}

} // namespace vexa
