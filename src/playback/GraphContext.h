// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/CameraChannel.h"
#include "playback/FrameSink.h"
#include "graph/GraphKit.h"
#include "catalogue/Recording.h"
#include "playback/GraphOpening.h"
#include "playback/SeekTracker.h"
#include "playback/StepCache.h"
#include "playback/TransportRules.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <gst/gst.h>

#include <array>

namespace vexa {

// One playback graph: the recording's source (our stream source, or a demuxer per camera file),
// a decoder and renderer per camera, and the sound. Runs on the user-interface thread;
// streaming threads only hand frames to the views.
class GraphContext : public QObject
{
    Q_OBJECT
public:
    enum State : int { Running = 0, Paused = 1, Stopped = 2, NotBuilt = 3 };
    static constexpr int kMaxChannels = StepCache::kCameras;
    // Results as the graph's callers know them.
    static constexpr int kOk = 0;
    static constexpr int kFailed = 1;
    static constexpr int kWrongState = -2147220984; // refused in this state
    static constexpr qint64 kStepCacheBytes = StepCache::kBytes;
    using Sinks = std::array<FrameSinkLink, kMaxChannels>;

    explicit GraphContext(QObject *parent = nullptr);
    ~GraphContext() override;

    // 0 on success, 1 when the recording cannot be opened, negative when an element is missing.
    // Camera k's pictures go to sinks[k - 1]; a camera without an attached sink is not decoded.
    // Returns at once: what the recording holds is read away from this thread, then the graph is
    // built and prerolled; opened() follows, and until then the graph takes no commands.
    int startBuild(const Recording &recording, int instanceFlag, const Sinks &sinks, int windowCount);
    // The same, waiting for the preroll (bounded): for tools and tests, never the user interface.
    int build(const Recording &recording, int instanceFlag, const Sinks &sinks, int windowCount);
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
    // wanted, keeping the pictures on the way (StepCache): further steps inside that group are
    // shown from memory. Any seek, rate change, picture setting or run drops them. Returns the
    // new picture's position (100-ns units), or -1 when there is no picture that way.
    qint64 stepFrame(int direction);
    qint64 stepCacheBytes() const { return m_cache.bytes(); }
    qint64 stepCachePeakBytes() const { return m_cache.peakBytes(); }
    void dropStepCache() { m_cache.drop(); }
    qint64 duration(); // 100-ns units, cached once known
    void setRate(float rate);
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
    // Our stream source (telemetry packets of a Vexa recording); null for other recorders' files.
    GstElement *streamSource() const { return m_source; }
    GstElement *decoder(int channel) const; // 1-based; the camera's decoder bin or null
    // Camera files that could not be played while the rest of the recording plays.
    const QStringList &problems() const { return m_problems; }

    // Newest picture of a channel (1-based), 32-bit, top row first; null when none.
    QImage currentPicture(int channel) const;
    VideoFrame currentFrame(int channel) const;

    // While suspended the graph keeps its place but does not play: runs, seeks and rate
    // changes are remembered and applied on resume. The full-screen graph is suspended while
    // its window is hidden so that the cameras are not decoded twice.
    void setSuspended(bool suspended);
    bool isSuspended() const { return m_suspended; }

    // Whether a camera (1-based) is decoded, kept across builds; all are at first. A camera
    // turned back on needs a key frame: the graph then seeks to where it stands.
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
    static GstBusSyncReply onBusMessage(GstBus *bus, GstMessage *message, gpointer self);
    std::uint32_t prerolledSeqnum() const;

    // Shows the kept pictures at the position on every camera shown; false when one lacks it.
    bool showKept(qint64 position100ns);
    // The first camera shown, which answers for the graph's picture; null when none is.
    const CameraChannel *shownCamera() const;
    // Where playing or a camera turned on starts: the picture on screen.
    qint64 resumePoint() const;
    // Every file of the recording has an index of its key frames (not MPEG-TS).
    bool indexed() const;

    // A step's seek starts at the key frame before the picture and gathers the pictures on the way.
    enum class SeekKind { Accurate, KeyFrame, Gathering };
    void applySeek(qint64 position100ns, SeekKind kind = SeekKind::Accurate);
    void stepSeek(qint64 position100ns);
    void onSeekDone();
    void applyCamerasOffWhenSettled();
    bool prerolling() const;
    void setPipelineState(GstState target);

    // The build in its steps: the pipeline (with our stream source for a Vexa recording), what
    // the recording holds read away from this thread, then sources, decoders and renderers; the
    // first preroll finishes the opening.
    int makePipeline(const Recording &recording, int instanceFlag);
    int makeChains();
    int makeVexaChains();
    int makeFileChains();
    void attachCamera(int camera, GstElement *decoderBin, VideoCodec codec);
    int startPreroll();
    void loaded(const GraphOpening::Result &result);
    void finishOpening(bool ok);
    void tearDown();

    GstElement *m_pipeline = nullptr;
    GstElement *m_source = nullptr;
    GstElement *m_audioSink = nullptr;
    GstElement *m_volume = nullptr;
    std::array<CameraChannel, kMaxChannels> m_channels;
    StepCache m_cache;
    SeekTracker m_seek;
    State m_state = NotBuilt;
    Recording m_recording;
    std::vector<CameraInput> m_cameraFiles; // cameras with files of their own; none when they share one
    QString m_path;
    int m_instanceFlag = 0;
    Sinks m_sinks{};
    int m_windowCount = 0;
    std::vector<CameraFileProbe> m_probes;
    std::vector<std::shared_ptr<graph::FileTiming>> m_fileTimings; // per camera file
    QStringList m_problems;
    quint64 m_openToken = 0;
    bool m_opening = false; // built, the first preroll not done yet
    int m_channelCount = 0;
    bool m_audioPcm = false;
    float m_rate = 1.0f;
    float m_appliedRate = 1.0f;
    qint64 m_duration = 0;
    QSize m_nativeSize;
    bool m_suspended = false;
    bool m_keepPitch = false;
};

} // namespace vexa
