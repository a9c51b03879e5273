// SPDX-License-Identifier: GPL-3.0-or-later
// The map windows as the memo editor and printing see them: the capture map photographed for
// the report, the small and large map set aside while the memo editor or a print runs.
#include "app/window/MainWindow.h"
#include "maps/window/CaptureMapWindow.h"
#include "maps/window/LargeMapWindow.h"
#include "maps/window/SmallMapWindow.h"

using namespace vexa;

namespace {

class CaptureMapReport : public QObject, public ReportMap
{
public:
    CaptureMapReport(CaptureMapWindow *map, QObject *owner) : QObject(owner), m_map(map) {}

    void prepareForPrint(double latitude, double longitude) override
    {
        m_map->show(); // never visible to the user: the window draws at opacity 0
        m_map->moveMap(latitude, longitude);
        m_map->printSetup();
    }
    QImage picture() override { return m_map->picture(); }
    void hideMap() override { m_map->hide(); }

private:
    CaptureMapWindow *m_map;
};

} // namespace

void MainWindow::connectReportMaps()
{
    if (!m_captureMap)
        return;
    setReportMap(new CaptureMapReport(m_captureMap, this));
    MapWindowHooks hooks;
    hooks.setVisibleMapsEnabled = [this](bool enabled) {
        for (QWidget *map : {static_cast<QWidget *>(m_smallMap), static_cast<QWidget *>(m_largeMap)}) {
            if (map->isVisible())
                map->setEnabled(enabled);
        }
    };
    hooks.hideSmallMap = [this] { m_smallMap->hide(); };
    hooks.restoreSmallMap = [this] {
        if (!m_mapState.largeInUse())
            m_smallMap->showOn(geometry().topLeft(), m_settings.mapShown);
    };
    setMapWindowHooks(std::move(hooks));
}
