// SPDX-License-Identifier: GPL-3.0-or-later
// The G-sensor graph under the position slider: created hidden, prepared for every opened
// recording, and the transport it drives when a marker is clicked.
#include "app/window/MainWindow.h"
#include "playback/Player.h"
#include "telemetry/window/SensorStrip.h"

using namespace vexa;

void MainWindow::buildGraph()
{
    m_graph = new SensorStrip(this, m_language);
    m_graph->hide();
    m_graph->setTransport({[this] { return playerState() == PlayerState::Playing; },
                           [this](int second) { graphJumpAndPause(second); }, [this] { play(); }});
    // The bookmark buttons follow the store's flags, which the graph has just changed.
    connect(m_graph, &SensorStrip::bookmarksChanged, this, [this] { enterState(m_transportState); });
}

void MainWindow::showGraph()
{
    if (!m_graph || (!m_telemetry.hasArrays() && !m_notes.bookmarkFlags()))
        return;
    m_graph->prepare(m_language, m_seekBar, m_telemetry, &m_notes);
    m_graph->show();
}

void MainWindow::graphJumpAndPause(int second)
{
    // The maps follow to the second once they exist.
    jumpTo(second);
    pause();
}
