// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/CameraRelay.h"
#include "playback/FrameSink.h"
#include "playback/GraphContext.h"
#include "catalogue/Recording.h"
#include "playback/PlayerState.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace vexa {

// Owns one playback graph for its window: the main window's player shows any of up to six
// cameras in its two views (its own, the second video window's), the full-screen window's in up
// to six views (one camera, or the grid of all of them).
class Player : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMaxViews = GraphContext::kMaxChannels;

    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    // The views only lend their links: each may be destroyed before or after the player. Cameras
    // 1..windowCount can be shown; view k shows camera k until told otherwise.
    void setUp(int windowCount, FrameSink *window1, FrameSink *window2) { setViews(windowCount, {window1, window2}); }
    void setViews(int windowCount, const std::vector<FrameSink *> &views);
    // View 1.. shows camera 1..windowCount, or none (0). A camera no view shows is not decoded; a
    // view that takes a camera decoded already gets its picture at once.
    void showCamera(int view, int camera);
    // The camera of every view at once (views past the list's end show none).
    void showCameras(const std::vector<int> &viewCameras);
    int cameraOf(int view) const;
    void setInstanceFlag(int flag) { m_instanceFlag = flag; }
    int instanceFlag() const { return m_instanceFlag; }

    // False when the path is missing, the view is missing, or the graph cannot be built.
    // Waits for the graph's preroll: for tools and tests.
    bool open(const Recording &recording);
    bool open(const QString &path, void *device, int fileId) { return open(Recording::vexaFile(path, device, fileId)); }
    // The same without waiting: false at once when the graph cannot be built; otherwise
    // opened() follows when it has prerolled (or failed to).
    bool openAsync(const Recording &recording);
    bool openAsync(const QString &path, void *device, int fileId)
    {
        return openAsync(Recording::vexaFile(path, device, fileId));
    }
    void tearDown();

    GraphContext *graph() const { return m_graph.get(); }
    // Stopped also stands for a graph that is not built.
    PlayerState playerState() const;
    int channelCount() const { return m_graph ? m_graph->channelCount() : 0; }
    int graphState() const { return m_graph ? m_graph->state() : -1; }

    // Current picture of channel 0..3 (32-bit, top row first). True with an empty image when
    // there is no graph at all; false when that channel has no picture to give.
    bool currentPicture(int channelIndex, QImage *picture) const;

    void setRate(float rate);
    void setBrightness(int channel, int brightness); // channel 1..4, brightness 0..100
    void setMirror(int channel, bool mirrored);
    // Whether camera 1..6 may be decoded, in this graph and the ones later opens build (it is
    // only while a view shows it).
    void setCameraDecoded(int channel, bool decoded);
    // Whether the sound of the graphs later opens build keeps its pitch away from 1x.
    void setKeepPitch(bool keep) { m_keepPitch = keep; }
    void reposition();
    QString lastError() const { return m_lastError; }

    // Element factories a graph needs that GStreamer does not have; empty when playback works.
    static QStringList missingElements();
    // Loads the libraries of the ones it has, so that the first open does not (80 ms measured for
    // the decoders). Safe on any thread.
    static void loadElements();

signals:
    void opened(bool ok);
    void errorOccurred(const QString &message);
    void endOfStream();

private:
    void makeGraph();
    void route();
    bool shown(int camera) const;
    bool decodes(int camera) const { return m_decoded[size_t(camera - 1)] && shown(camera); }
    GraphContext::Sinks graphSinks() const;
    bool prepareOpen(const Recording &recording);
    void buildFailed(int result);

    int m_windowCount = 0;
    std::array<FrameSinkLink, kMaxViews> m_views;
    std::array<int, kMaxViews> m_viewCamera{1, 2, 3, 4, 5, 6};
    std::array<CameraRelay, GraphContext::kMaxChannels> m_relays;
    int m_instanceFlag = 0;
    std::array<bool, GraphContext::kMaxChannels> m_decoded{true, true, true, true, true, true};
    bool m_keepPitch = false;
    std::unique_ptr<GraphContext> m_graph;
    QString m_lastError;
};

} // namespace vexa
