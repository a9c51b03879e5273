// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/ReportMap.h"
#include "core/ProgramSettings.h"
#include "maps/window/MapWindow.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class CaptureMapWindow;
class LargeMapWindow;
class SmallMapWindow;

namespace vexa {
class MapsController;
}

// The map windows around the main window: the small map on the picture, the large map beside
// it and the invisible capture map for the report. They show what the maps controller says;
// this places them, switches between small and large, and answers their pages.
class MapWindows : public QObject, public MapHost
{
    Q_OBJECT
public:
    static constexpr int kSmallMapDelayMs = 500;
    static constexpr int kStartupPhaseMs = 10000;
    static constexpr int kFrameWaitMs = 1000;
    static constexpr int kOtherPagesLatestMs = 3000;

    MapWindows(QWidget *owner, vexa::MapsController &maps, vexa::ProgramSettings &settings, const QString &tempFolder);
    ~MapWindows() override;

    SmallMapWindow *small() const { return m_small; }
    LargeMapWindow *large() const { return m_large; }
    CaptureMapWindow *capture() const { return m_capture; }
    // 0 at start; each loaded page adds one, and ten seconds make it 3.
    int startupPhase() const { return m_startupPhase; }
    // After the main window's first paint: the small map's frame shows (if the map-shown flag
    // says so) and, once it is on the screen, the pages load; the first browser starts the web
    // engine, which holds the user-interface thread a while. Then `then` runs.
    void startPages(std::function<void()> then);

    // The map in use, shown as the map-shown flag says (after a recording opened).
    void showInUse();
    // The map button: the map in use on or off.
    void toggleShown();
    // The main window moved: the small map and a docked large map go with it.
    void follow();
    // The maps take input while the program is active, but not under a modal window.
    void setEnabled(bool enabled);

    // The capture map as printing uses it, and the hooks of the memo editor and printing.
    vexa::ReportMap *reportMap() const { return m_reportMap.get(); }
    vexa::MapWindowHooks hooks();

    // MapHost
    const vexa::MapViewState &mapViewState() const override;
    void mapPageLoaded(MapWindow *map) override;
    void mapRequested(MapWindow *from, const vexa::MapRequest &request) override;
    void mapKey(int key) override;
    QPoint hostTopLeft() const override;

signals:
    void keyPressed(int key);
    void jumpRequested(int second);

private:
    void showSmallMapAtStart();
    void switchToLarge();
    void switchToSmall();

    QWidget *m_owner;
    vexa::MapsController &m_maps;
    vexa::ProgramSettings &m_settings;
    SmallMapWindow *m_small = nullptr;
    LargeMapWindow *m_large = nullptr;
    CaptureMapWindow *m_capture = nullptr;
    std::unique_ptr<vexa::ReportMap> m_reportMap;
    int m_startupPhase = 0;
    bool m_pagesStarted = false;
    QTimer m_smallMapTimer;
    QTimer m_startupPhaseTimer;
};
