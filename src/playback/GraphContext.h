// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/FrameSink.h"
#include "playback/TransportRules.h"
#include "playback/VideoFrame.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <gst/gst.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

namespace vexa {

class StreamDataSource;

// One playback graph: the stream source, a decoder and renderer per camera, and the sound.
// Runs on the user-interface thread; streaming threads only hand frames to the views.
class GraphContext : public QObject
{
    Q_OBJECT
public:
    enum State : int { Running = 0, Paused = 1, Stopped = 2, NotBuilt = 3 };
    static constexpr int kMaxChannels = 4;
    // Results as the graph's callers know them.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kWrongState = -2147220984; // refused in this state

    explicit GraphContext(QObject *parent = nullptr);
    ~GraphContext() override;

    // 0 on success, 1 when the recording cannot be opened, negative when an element is missing.
    // Channel k's pictures go to sinks[k - 1]; a camera without an attached sink is not decoded.
    // Returns once the graph stands built, before it has prerolled: opened() follows, and until
    // then the graph takes no commands (it is NotBuilt).
    int startBuild(const QString &path, void *device, int fileId, int instanceFlag,
                   const std::array<FrameSinkLink, kMaxChannels> &sinks, int windowCount);
    // The same, waiting for the preroll (bounded): for tools and tests, never the user interface.
    int build(const QString &path, void *device, int fileId, int instanceFlag,
              const std::array<FrameSinkLink, kMaxChannels> &sinks, int windowCount);
    bool isOpening() const { return m_opening; }

    int run();
    void pause();
    int stop();
    void seek(qint64 position100ns);
    // While the seek bar's thumb is dragged: a seek to the key frame before the position, fast
    // rather than exact. Scrubs that come while one is under way are coalesced: the newest
    // follows once it is done.
    void scrub(qint64 position100ns);
    // The position of the picture on screen (100-ns units): asked of the first shown camera's
    // renderer, since a pipeline answers with whichever of its sinks is furthest ahead.
    qint64 currentPosition() const;
    // One picture forward (+1) or back (-1) from the one shown, while not running: forward
    // renders the next decoded picture, back decodes from the key frame before the picture
    // wanted. Steps that come while one is under way are gathered into the next. Returns the
    // new picture's position (100-ns units), or -1 when there is no picture that way.
    // The pictures decoded on the way back are kept (the current group of pictures, within
    // kStepCacheBytes): further steps inside it are shown from memory. Any seek, rate change,
    // picture setting or run drops them.
    qint64 stepFrame(int direction);
    static constexpr qint64 kStepCacheBytes = qint64(128) << 20;
    qint64 stepCacheBytes() const { return m_cacheBytes; }
    qint64 stepCachePeakBytes() const { return m_cachePeakBytes; }
    void dropStepCache();
    qint64 duration();              // 100-ns units, cached once known
    void setRate(float rate)
    {
        if (rate != m_rate)
            dropStepCache();
        m_rate = rate;
    }
    float rate() const { return m_rate; }
    void setVolume(double linear);
    // Whether the sound keeps its pitch away from 1x (scaletempo), for the graphs built after.
    void setKeepPitch(bool keep) { m_keepPitch = keep; }

    State state() const { return m_state; }
    int channelCount() const { return m_channelCount; }
    int builtChannels() const;
    bool hasAudio() const { return m_audioSink != nullptr; }
    bool audioIsPcm() const { return m_audioPcm; }
    QSize nativeSize() const { return m_nativeSize; }
    const QString &path() const { return m_path; }
    GstElement *pipeline() const { return m_pipeline; }
    GstElement *streamSource() const { return m_source; }
    GstElement *decoder(int channel) const; // 1-based; the camera's decoder bin or null

    // Newest picture of a channel (1-based), 32-bit, top row first; null when none.
    QImage currentPicture(int channel) const;

    // While suspended the graph keeps its place but does not play: runs, seeks and rate
    // changes are remembered and applied on resume. The full-screen graph is suspended while
    // its window is hidden so that the cameras are not decoded twice.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    // Whether a camera (1-based) is decoded, kept across builds; all are at first. The
    // full-screen graph shows one camera at a time and decodes only that one. A camera turned
    // back on needs a key frame: the graph then seeks to where it stands.
    void setCameraDecoded(int channel, bool decoded);
    bool isCameraDecoded(int channel) const;

    // Waits for the graph to reach its current target state (bounded); false on error.
    bool settle(int timeoutMs = 10000);

signals:
    // The first preroll after startBuild(): true once the graph stands ready at its start.
    void opened(bool ok);
    void errorOccurred(const QString &message);
    void endOfStream();

private:
    struct Channel
    {
        GstElement *decoder = nullptr;
        GstElement *sink = nullptr;
        FrameSinkLink target;
        GraphContext *owner = nullptr;
        int index = 0;
        mutable std::mutex frameMutex;
        VideoFrame frame;
        std::atomic<bool> decoded{true}; // read by the streaming thread in front of the decoder
        std::atomic<transport::TrickMode> trick{transport::TrickMode::None};
        bool offWhenSettled = false;     // turned off while the graph prerolled
        // Back steps: while a step's seek gathers, the decoded pictures before this position go
        // to the cache (oldest first) instead of the renderer.
        std::atomic<qint64> gatherUntil{-1};
        std::deque<VideoFrame> stepCache; // frameMutex
        qint64 rendered = -1;             // the renderer's own picture (frameMutex)
        // The streaming thread's own: what the trick modes have learnt of the camera's stream.
        bool seenNonReference = false;
        bool skippingToKey = false;
        GstClockTime lastKey = GST_CLOCK_TIME_NONE;
        GstClockTime keyInterval = GST_CLOCK_TIME_NONE;
        bool shows() const { return sink && decoded; }
        void releaseFrame()
        {
            std::lock_guard lock(frameMutex);
            frame = VideoFrame();
            rendered = -1;
        }
    };

    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    static GstFlowReturn onNewSample(GstElement *sink, gpointer channel);
    static GstFlowReturn onNewPreroll(GstElement *sink, gpointer channel);
    static void deliverSample(Channel *channel, GstSample *sample);
    static GstPadProbeReturn filterInput(GstPad *pad, GstPadProbeInfo *info, gpointer channel);
    static GstPadProbeReturn gatherOutput(GstPad *pad, GstPadProbeInfo *info, gpointer channel);
    void keepStepped(Channel &channel, const VideoFrame &frame);
    // Shows the kept pictures at the position on every camera shown; false when one lacks it.
    bool showKept(qint64 position100ns);
    qint64 renderedPosition() const;

    GstElement *makeVideoChain(int channel, bool singleChannel);
    GstElement *makeAudioChain(bool pcm, bool singleChannel);
    bool linkPads(GstPad *src, GstElement *sinkElement);
    // A step's seek starts at the key frame before the picture and gathers the pictures on the way.
    enum class SeekKind { Accurate, KeyFrame, Gathering };
    void applySeek(qint64 position100ns, SeekKind kind = SeekKind::Accurate);
    void stepSeek(qint64 position100ns);
    void onSeekDone();
    bool prerolling() const;
    qint64 shownFramePosition() const;
    qint64 frameDuration() const;
    void setPipelineState(GstState target);
    // The build in its steps: the stream source, the recording's header read into it, then
    // decoders and renderers; the first preroll finishes the opening.
    int makeSource(const QString &path, void *device, int fileId, int instanceFlag);
    int makeChains(const std::array<FrameSinkLink, kMaxChannels> &sinks, int windowCount);
    void loaded(bool ok);
    void finishOpening(bool ok);
    void tearDown();

    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr;
    GstElement *m_audioSink = nullptr;
    GstElement *m_volume = nullptr;
    std::array<Channel, kMaxChannels> m_channels;
    State m_state = NotBuilt;
    QString m_path;
    int m_channelCount = 0;
    bool m_audioPcm = false;
    float m_rate = 1.0f;
    float m_appliedRate = 1.0f;
    qint64 m_duration = 0;
    QSize m_nativeSize;
    bool m_suspended = false;
    qint64 m_pendingSeek = -1;
    qint64 m_lastSeek = 0; // answers for the position while a flushing seek has not settled
    bool m_opening = false; // built, the first preroll not done yet
    // The header read on GStreamer's thread pool: its token, and what a teardown waits on.
    struct LoadWait
    {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
    };
    struct LoadJob;
    quint64 m_loadToken = 0;
    std::shared_ptr<LoadWait> m_loadWait;
    std::array<FrameSinkLink, kMaxChannels> m_sinks{};
    int m_windowCount = 0;
    std::atomic<bool> m_atEnd{false};
    std::atomic<bool> m_seeking{false}; // a flushing seek has not prerolled yet
    bool m_seekAnswered = true;         // ... and this thread has heard that it has
    // Frame stepping: the position of the stepped picture the renderers stand on (-1 when none;
    // sound and hidden cameras did not follow, so running starts with a seek), and a step seek
    // waiting for the one in flight.
    bool stepped() const { return m_stepBase >= 0; }
    qint64 m_stepBase = -1;
    qint64 m_queuedStep = -1;
    qint64 m_queuedScrub = -1;
    bool m_keepPitch = false;
    std::atomic<qint64> m_cacheBytes{0};
    std::atomic<qint64> m_cachePeakBytes{0};
};

} // namespace vexa
