// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/GraphContext.h"

#include "playback/StreamTime.h"
#include "streamsource/StreamDataSource.h"

#include <QMetaObject>

#include <algorithm>

namespace vexa {
namespace {

// A stepped picture is sought 1 us past its start: the start, rounded to 100 ns, may fall
// inside the picture before it.
constexpr qint64 kStepNudge = 10;

} // namespace

GraphContext::GraphContext(QObject *parent) : QObject(parent)
{
    for (int i = 0; i < kMaxChannels; ++i)
        m_channels[size_t(i)].setUp(i + 1, &m_cache);
}

GraphContext::~GraphContext()
{
    tearDown();
}

GstElement *GraphContext::decoder(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return nullptr;
    return m_channels[size_t(channel - 1)].decoder();
}

int GraphContext::builtChannels() const
{
    int n = 0;
    for (const CameraChannel &c : m_channels)
        n += c.sink() ? 1 : 0;
    return n;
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
    if (m_seek.atEnd() || (m_duration > 0 && currentPosition() == duration()))
        seek(0);
    m_rate = transport::clampedRate(m_rate);
    m_cache.drop();
    if (m_rate != m_appliedRate || m_seek.stepped()) {
        // Into the stepped picture, which the sound and hidden cameras have not followed.
        const qint64 here = resumePoint();
        if (m_suspended) {
            if (m_seek.pending < 0)
                m_seek.pending = here;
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

void GraphContext::setRate(float rate)
{
    if (rate != m_rate)
        m_cache.drop();
    m_rate = rate;
}

void GraphContext::seek(qint64 position100ns)
{
    if (!m_pipeline || m_state == NotBuilt)
        return;
    m_seek.leaveEnd();
    if (m_suspended) {
        m_seek.pending = position100ns;
        return;
    }
    applySeek(position100ns);
    // Paused: once the picture is there, the pictures from its key frame on are decoded again
    // and kept, so that the first step back from here is shown from memory.
    if (m_state != Running && indexed())
        m_seek.gatherAfter = std::max<qint64>(position100ns, 0);
}

void GraphContext::scrub(qint64 position100ns)
{
    if (!m_pipeline || m_state == NotBuilt)
        return;
    m_seek.leaveEnd();
    if (m_suspended) {
        m_seek.pending = position100ns;
    } else if (m_seek.inFlight()) {
        m_seek.queuedScrub = position100ns;
    } else {
        applySeek(position100ns, SeekKind::KeyFrame);
    }
}

void GraphContext::applySeek(qint64 position100ns, SeekKind kind)
{
    m_cache.drop();
    m_cache.stopGathers();
    const qint64 target = std::max<qint64>(position100ns, 0);
    const bool gathering = kind == SeekKind::Gathering;
    int decoded = 0;
    for (int k = 1; k <= m_channelCount; ++k)
        decoded += isCameraDecoded(k) ? 1 : 0;
    const transport::TrickMode trick =
        gathering ? transport::TrickMode::None : transport::trickModeFor(m_appliedRate, decoded);
    for (CameraChannel &c : m_channels) {
        c.trick.setMode(trick);
        if (gathering && c.shows())
            m_cache.startGather(c.index(), target);
    }
    // Gathering: the segment starts at the key frame before the picture (the demuxer moves it
    // there), so the pictures on the way reach the cache rather than being decoded and clipped.
    int flags = GST_SEEK_FLAG_FLUSH |
                (kind == SeekKind::Accurate ? GST_SEEK_FLAG_ACCURATE : GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE);
    if (trick == transport::TrickMode::SkipNonReference)
        flags |= GST_SEEK_FLAG_TRICKMODE;
    else if (trick == transport::TrickMode::KeyFramesOnly)
        flags |= GST_SEEK_FLAG_TRICKMODE | GST_SEEK_FLAG_TRICKMODE_KEY_UNITS;
    GstEvent *event = gst_event_new_seek(m_appliedRate, GST_FORMAT_TIME, GstSeekFlags(flags), GST_SEEK_TYPE_SET,
                                         StreamTime(target).nanoseconds(), GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE);
    m_seek.sent(target, gst_event_get_seqnum(event));
    if (!gst_element_send_event(m_pipeline, event))
        m_seek.refused();
}

qint64 GraphContext::stepFrame(int direction)
{
    if (!m_pipeline || m_state == NotBuilt || m_state == Running || direction == 0)
        return -1;
    const qint64 frame = shownCamera() ? shownCamera()->frameDuration() : 0;
    if (frame <= 0)
        return -1;
    // Positions may lie anywhere inside a picture: a seek shows the picture it lands in from
    // the seek's time on.
    const CameraChannel *shown = shownCamera();
    qint64 here = m_seek.stepped() ? m_seek.stepBase : shown ? shown->frame().position() : -1;
    if (here < 0)
        here = currentPosition();
    const qint64 target = here + (direction > 0 ? frame : -frame);
    if (target < 0 || (duration() > 0 && target + frame / 2 >= m_duration))
        return -1;
    m_seek.leaveEnd();

    const bool settled = !m_suspended && !m_seek.inFlight() && m_seek.queuedStep < 0 && m_seek.pending < 0;
    if (settled && showKept(target + kStepNudge)) {
        m_seek.stepBase = target;
        m_seek.stepIsTarget = false;
        return target;
    }
    // Forward from the renderers' own picture: they take the next one the decoders have.
    const qint64 rendered = shown ? shown->renderedPosition() : -1;
    if (direction > 0 && settled && rendered >= 0 && qAbs(rendered - here) < frame / 2) {
        bool sent = false;
        for (const CameraChannel &c : m_channels) {
            if (c.shows())
                sent = gst_element_send_event(c.sink(), gst_event_new_step(GST_FORMAT_BUFFERS, 1, 1.0, TRUE, FALSE)) ||
                       sent;
        }
        if (sent) {
            m_seek.stepBase = target;
            m_seek.stepIsTarget = false;
            return target;
        }
    }
    // Otherwise a seek into the picture wanted.
    if (m_suspended)
        m_seek.pending = target + kStepNudge;
    else if (m_seek.inFlight())
        m_seek.queuedStep = target + kStepNudge;
    else
        stepSeek(target + kStepNudge);
    m_seek.stepBase = target;
    m_seek.stepIsTarget = false;
    return target;
}

void GraphContext::stepSeek(qint64 position100ns)
{
    const qint64 base = m_seek.stepBase;
    applySeek(position100ns, SeekKind::Gathering);
    m_seek.stepBase = base;
}

bool GraphContext::showKept(qint64 position100ns)
{
    std::array<VideoFrame, kMaxChannels> found;
    bool any = false;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (!m_channels[i].shows())
            continue;
        found[i] = m_cache.find(m_channels[i].index(), position100ns);
        if (found[i].isNull())
            return false;
        any = true;
    }
    if (!any)
        return false;
    for (size_t i = 0; i < m_channels.size(); ++i) {
        if (!found[i].isNull())
            m_channels[i].show(found[i]);
    }
    return true;
}

void GraphContext::applyCamerasOffWhenSettled()
{
    for (int k = 1; k <= kMaxChannels; ++k) {
        if (m_channels[size_t(k - 1)].offWhenSettled)
            setCameraDecoded(k, false);
    }
}

void GraphContext::onSeekDone()
{
    if (!m_pipeline || prerolling())
        return;
    applyCamerasOffWhenSettled();
    if (m_seek.gatherAfter >= 0 && m_state != Running) {
        // The picture shown stands as a stepped one, which the sound follows with a seek when
        // playing starts.
        const qint64 at = m_seek.gatherAfter;
        applySeek(at, SeekKind::Gathering);
        m_seek.stepBase = at;
        m_seek.stepIsTarget = true;
        return;
    }
    if (m_seek.queuedScrub >= 0) {
        applySeek(m_seek.queuedScrub, SeekKind::KeyFrame);
        return;
    }
    if (m_seek.queuedStep >= 0) {
        // Steps asked for meanwhile may land among the pictures the seek gathered.
        if (showKept(m_seek.queuedStep))
            m_seek.queuedStep = -1;
        else
            stepSeek(m_seek.queuedStep);
    }
}

qint64 GraphContext::currentPosition() const
{
    if (!m_pipeline || m_state == NotBuilt)
        return 0;
    if (m_seek.atEnd() && m_duration > 0)
        return m_duration;
    if (m_seek.pending >= 0 && !m_seek.stepped())
        return m_seek.pending;
    if (m_seek.stepped())
        return m_seek.stepBase;
    // Until the seek is done the renderers still answer from before it (or not at all): a
    // second step right after a first one must start from where the first one went. The seek
    // counts as done once this thread has heard so: a preroll may end inside the seek call.
    if (m_seek.unsettled())
        return m_seek.target();
    GstElement *shown = shownCamera() ? shownCamera()->sink() : m_audioSink ? m_audioSink : m_pipeline;
    gint64 ns = 0;
    if (!gst_element_query_position(shown, GST_FORMAT_TIME, &ns) || ns < 0)
        return m_seek.target();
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
    m_cache.drop();
    if (suspended) {
        setPipelineState(GST_STATE_PAUSED);
        // Nothing shows its pictures now, and a picture held here keeps its buffer from the
        // decoder: the first picture on waking would then need new memory, whose page faults
        // cost more than decoding it.
        for (CameraChannel &c : m_channels)
            c.releaseFrame();
        return;
    }
    if (m_rate != m_appliedRate) {
        m_appliedRate = m_rate;
        if (m_seek.pending < 0)
            m_seek.pending = currentPosition();
    }
    if (m_seek.pending >= 0)
        applySeek(m_seek.pending);
    if (m_state == Running)
        setPipelineState(GST_STATE_PLAYING);
}

void GraphContext::setCameraDecoded(int channel, bool decoded)
{
    if (channel < 1 || channel > kMaxChannels)
        return;
    CameraChannel &c = m_channels[size_t(channel - 1)];
    c.offWhenSettled = false;
    if (c.decoded == decoded)
        return;
    if (!decoded && c.sink() && prerolling()) {
        // Its renderer may be what the graph waits for: it goes once the graph has prerolled.
        c.offWhenSettled = true;
        return;
    }
    // Where the graph stands, asked of the cameras shown so far: a renderer that got no
    // pictures answers with the start of its segment.
    const qint64 here = resumePoint();
    c.decoded = decoded;
    if (!c.sink())
        return;
    // A renderer that gets no pictures must not hold up prerolling.
    g_object_set(c.sink(), "async", gboolean(decoded), nullptr);
    if (!decoded) {
        c.releaseFrame();
        return;
    }
    // Its decoder starts at a key frame: the graph seeks to where it stands.
    if (m_suspended) {
        if (m_seek.pending < 0)
            m_seek.pending = here;
    } else {
        const qint64 base = m_seek.stepBase; // a stepped picture stays one
        const bool atTarget = m_seek.stepIsTarget;
        applySeek(here);
        m_seek.stepBase = base;
        m_seek.stepIsTarget = atTarget;
    }
}

bool GraphContext::isCameraDecoded(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return false;
    const CameraChannel &c = m_channels[size_t(channel - 1)];
    return c.decoded && !c.offWhenSettled;
}

bool GraphContext::prerolling() const
{
    return m_seek.inFlight() ||
           (m_pipeline && gst_element_get_state(m_pipeline, nullptr, nullptr, 0) == GST_STATE_CHANGE_ASYNC);
}

qint64 GraphContext::resumePoint() const
{
    // A stepped picture's start, rounded to 100 ns, may fall inside the picture before it: it is
    // sought 1 us in. A seek's own target is sought as it was.
    return currentPosition() + (m_seek.stepped() && !m_seek.stepIsTarget ? kStepNudge : 0);
}

bool GraphContext::indexed() const
{
    // An MPEG-TS demuxer finds key frames by guessing, which a paused seek need not wait for.
    return std::none_of(m_probes.begin(), m_probes.end(), [](const CameraFileProbe &p) {
        return p.container == CameraFileProbe::Container::Ts;
    });
}

const CameraChannel *GraphContext::shownCamera() const
{
    for (const CameraChannel &c : m_channels) {
        if (c.shows())
            return &c;
    }
    return nullptr;
}

QImage GraphContext::currentPicture(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return QImage();
    return m_channels[size_t(channel - 1)].frame().toImage();
}

VideoFrame GraphContext::currentFrame(int channel) const
{
    if (channel < 1 || channel > kMaxChannels)
        return VideoFrame();
    return m_channels[size_t(channel - 1)].frame();
}

// The sequence number of the segment the renderers stand in after a preroll: the seek's that
// made it, as the demuxers number their segments.
std::uint32_t GraphContext::prerolledSeqnum() const
{
    GstElement *sink = shownCamera() ? shownCamera()->sink() : m_audioSink;
    std::uint32_t seqnum = 0;
    if (GstPad *pad = sink ? gst_element_get_static_pad(sink, "sink") : nullptr) {
        if (GstEvent *segment = gst_pad_get_sticky_event(pad, GST_EVENT_SEGMENT, 0)) {
            seqnum = gst_event_get_seqnum(segment);
            gst_event_unref(segment);
        }
        gst_object_unref(pad);
    }
    return seqnum;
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
    case GST_MESSAGE_ASYNC_DONE: {
        // The first preroll opens the graph; a flushing seek ends with it prerolled at its target,
        // unless a newer seek has gone out since.
        const bool seekDone = self->m_seek.prerolled(self->prerolledSeqnum());
        QMetaObject::invokeMethod(
            self,
            [self, seekDone] {
                if (self->m_opening) {
                    self->finishOpening(true);
                } else if (seekDone) {
                    self->m_seek.heard();
                    self->onSeekDone();
                }
            },
            Qt::QueuedConnection);
        break;
    }
    case GST_MESSAGE_EOS:
        if (self->m_seek.ended(gst_message_get_seqnum(message)))
            QMetaObject::invokeMethod(self, [self] { emit self->endOfStream(); }, Qt::QueuedConnection);
        break;
    default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

} // namespace vexa
