// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/MapState.h"
#include "maps/window/MapPageBridge.h"
#include "skin/SkinWindow.h"

#include <QTimer>
#include <QWidget>

class MapBrowser;
class MapWindow;

// What a map window needs of the main window.
class MapHost
{
public:
    virtual ~MapHost() = default;
    virtual const vexa::MapViewState &mapViewState() const = 0;
    // A small or large map page has loaded (the start-up phase counter grows).
    virtual void mapPageLoaded(MapWindow *map) = 0;
    // A request the page made by a cancelled navigation.
    virtual void mapRequested(MapWindow *from, const vexa::MapRequest &request) = 0;
    // Space, Enter, 1 and 2 pressed in a map window.
    virtual void mapKey(int key) = 0;
    virtual QPoint hostTopLeft() const = 0;
};

// A frameless window with one browser on the map page and its script bridge; its background does
// not move it. The browser exists from startLoading() on: the window shows its skin at once and
// the first browser starts the web engine, which is slow. The document is fetched from the
// browser before a script call and kept once it is there; until then calls are skipped. Keys
// never reach the browser: the host gets the few it acts on.
class MapWindow : public vexa::SkinWindow<QWidget>
{
    Q_OBJECT
public:
    MapWindow(QWidget *owner, MapHost *host, QString tempFolder, vexa::SkinBitmap background);
    ~MapWindow() override;

    // Null before startLoading().
    MapBrowser *explorer() const { return m_explorer; }
    MapPageBridge &bridge() { return m_bridge; }
    bool hasDocument() const { return m_hasDocument; }

    // One script call; false when it was skipped or the page lacks the function.
    bool call(const QString &function, const QStringList &arguments = {});
    bool centerMap(const QString &latitude, const QString &longitude);
    bool setMarker(const QString &marker);
    // Beyond the page's own functions: the recording's route, coloured by speed.
    bool showRoute(const QString &json);
    bool clearRoute();
    // On every showing: the main window's view state goes into the page.
    void pushState();
    // SW_HIDE (0) or SW_SHOW (anything else).
    void showWithFlag(int flag);
    // The browser, on the page; the ready check follows half a second later, or when the page
    // has loaded if that is sooner.
    void startLoading();

signals:
    // The page has loaded and taken its place in the window.
    void pageShown();

protected:
    // Where the browser sits while its page loads: nowhere, so that no half-loaded page shows.
    virtual QRect loadingPlace() const { return {}; }
    bool fetchDocument();
    // The ready check of the small and large maps: a loaded page takes its place in the window and
    // hides its marker; anything else is looked at again a second later. True when loaded.
    bool settleLoadedPage(const QRect &browser);
    virtual void readyTimer() = 0;
    virtual void onRequest(const QString &url);
    bool freeSpaceDrags() const override { return false; }
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    MapHost *m_host;
    QString m_tempFolder;
    MapBrowser *m_explorer = nullptr;
    QTimer m_readyTimer;

private:
    MapPageBridge m_bridge;
    bool m_hasDocument = false;
};
