// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/FrameSink.h"
#include "playback/GraphContext.h"
#include "playback/GraphInput.h"
#include "playback/PlayerState.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace vexa {

// Owns one playback graph for its window: the main window's player shows up to four cameras
// (its own view, the second video window's), the full-screen window's two.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    // The sinks only lend their links: each may be destroyed before or after the player.
    void setUp(int windowCount, FrameSink *window1, FrameSink *window2);
    void setInstanceFlag(int flag) { m_instanceFlag = flag; }
    int instanceFlag() const { return m_instanceFlag; }

    // False when the path is missing, the view is missing, or the graph cannot be built.
    // Waits for the graph's preroll: for tools and tests.
    bool open(const GraphInput &input);
    bool open(const QString &path, void *device, int fileId) { return open(GraphInput::vexa(path, device, fileId)); }
    // The same without waiting: false at once when the graph cannot be built; otherwise
    // opened() follows when it has prerolled (or failed to).
    bool openAsync(const GraphInput &input);
    bool openAsync(const QString &path, void *device, int fileId)
    {
        return openAsync(GraphInput::vexa(path, device, fileId));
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
    // Whether camera 1..4 is decoded, in this graph and the ones later opens build.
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
    bool prepareOpen(const GraphInput &input);
    void buildFailed(int result);

    int m_windowCount = 0;
    GraphContext::Sinks m_windows;
    int m_instanceFlag = 0;
    std::array<bool, GraphContext::kMaxChannels> m_decoded{true, true, true, true, true, true};
    bool m_keepPitch = false;
    std::unique_ptr<GraphContext> m_graph;
    QString m_lastError;
};

} // namespace vexa
