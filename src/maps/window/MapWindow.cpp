// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/MapWindow.h"

#include "maps/window/MapBrowser.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>

using namespace vexa;

MapWindow::MapWindow(QWidget *owner, MapHost *host, QString tempFolder, SkinBitmap background)
    : SkinWindow(owner, Qt::Tool | Qt::FramelessWindowHint, background), m_host(host),
      m_tempFolder(std::move(tempFolder))
{
    // Showing a map does not take focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_readyTimer.setSingleShot(true);
    // readyTimer() is each subclass's ready check; the ready check runs either when this timer
    // fires or when documentComplete arrives sooner.
    connect(&m_readyTimer, &QTimer::timeout, this, [this] {
        m_readyTimer.stop();
        readyTimer();
    });
    // Keys go to the browser's own child widgets; the application sees them first.
    qApp->installEventFilter(this);
    // The window stays hidden until showWithFlag or setVisible shows it.
    hide();
}

MapWindow::~MapWindow()
{
    // The filter is removed so that the application stops sending events to a window being
    // destroyed.
    qApp->removeEventFilter(this);
    m_readyTimer.stop();
}

void MapWindow::startLoading()
{
    // Only one browser is made; later calls do nothing.
    if (m_explorer)
        return;
    m_explorer = new MapBrowser(this);
    m_explorer->setObjectName(u"map browser"_qs);
    connect(m_explorer, &MapBrowser::beforeNavigate, this, [this](const QUrl &url, bool *cancel) {
        const QString text = url.toString();
        // A navigation to the page file is allowed to proceed; any other address is cancelled and
        // handed to onRequest as a request from the page.
        if (isPageFile(text))
            return;
        *cancel = true;
        onRequest(text);
    });
    // A page that has loaded is looked at now rather than when the timer comes.
    connect(m_explorer, &MapBrowser::documentComplete, this, [this] {
        // This only acts while a check is pending, so a documentComplete that arrives after the
        // page has settled does nothing.
        if (m_readyTimer.isActive()) {
            m_readyTimer.stop();
            readyTimer();
        }
    });
    // The page's images are beside it.
    QDir::setCurrent(m_tempFolder);
    // loadingPlace() is an empty rectangle by default, so the page loads unseen.
    m_explorer->setGeometry(loadingPlace());
    m_explorer->show();
    // The file name is appended directly to the folder text, so m_tempFolder is expected to end
    // with a separator.
    m_explorer->navigate(QUrl::fromLocalFile(m_tempFolder + u"_map.html"_qs));
    // The first ready check comes after 500 ms.
    m_readyTimer.start(500);
}

bool MapWindow::settleLoadedPage(const QRect &browser)
{
    const int state = m_explorer->readyState();
    // A failed load (Uninitialised) is refreshed, while a load still under way is only waited for.
    if (state != MapBrowser::Interactive && state != MapBrowser::Complete) {
        // A page still on its way is left to come: reloading it would lose what is said to it meanwhile.
        if (!m_explorer->isLoading())
            m_explorer->refresh();
        // The check repeats every second until the page reaches Interactive or Complete.
        m_readyTimer.start(1000);
        return false;
    }
    m_explorer->setGeometry(browser);
    // The marker is hidden as soon as the page settles; this call fetches the document if it has
    // not been fetched yet.
    setMarker(u"0"_qs);
    m_host->mapPageLoaded(this);
    emit pageShown();
    return true;
}

bool MapWindow::fetchDocument()
{
    // Once attached, the document is kept and never fetched again.
    if (m_hasDocument)
        return true;
    if (!m_explorer)
        return false;
    const auto document = m_explorer->document();
    if (!document)
        return false;
    m_hasDocument = m_bridge.attachDocument(document);
    return m_hasDocument;
}

bool MapWindow::call(const QString &function, const QStringList &arguments)
{
    // A call made before the browser has a document is skipped and returns false.
    if (!fetchDocument())
        return false;
    return m_bridge.callScript(function, arguments);
}

bool MapWindow::centerMap(const QString &latitude, const QString &longitude)
{
    return call(u"centerMap"_qs, {latitude, longitude});
}

bool MapWindow::setMarker(const QString &marker)
{
    return call(u"setMarker"_qs, {marker});
}

bool MapWindow::showRoute(const QString &json)
{
    return call(u"showRoute"_qs, {json});
}

bool MapWindow::clearRoute()
{
    return call(u"clearRoute"_qs);
}

void MapWindow::pushState()
{
    const MapViewState &s = m_host->mapViewState();
    // Zoom, scrolling, style, service and marker are sent in this order, and each call's result is
    // ignored.
    call(u"changeZoom"_qs, {s.googleZoom, s.daumLevel});
    call(u"changeMapScroll"_qs, {s.follow});
    call(u"changeMapStyle"_qs, {s.style});
    call(u"changeMapMode"_qs, {s.service});
    call(u"setMarker"_qs, {s.marker});
}

void MapWindow::showWithFlag(int flag)
{
    // A flag of 0 hides the window; any other value shows it.
    setVisible(flag != 0);
}

void MapWindow::onRequest(const QString &url)
{
    m_host->mapRequested(this, parseMapRequest(url));
}

void MapWindow::changeEvent(QEvent *event)
{
    // The maps take input only while the program is the active application.
    if (event->type() == QEvent::ActivationChange) {
        // The map is disabled only when no window of the program is active, so moving to the main
        // window leaves it enabled.
        if (isActiveWindow())
            setEnabled(true);
        else if (!QApplication::activeWindow())
            setEnabled(false);
    }
    QWidget::changeEvent(event);
}

bool MapWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Every event that is not a key event passes through.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    auto *widget = qobject_cast<QWidget *>(watched);
    // Keys aimed at other windows are left alone; only this window and its descendants are
    // filtered.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    if (type == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Only these five keys reach the host; every key event in the window, including releases
        // and shortcut overrides, is swallowed.
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_1
            || key == Qt::Key_2)
            m_host->mapKey(key);
    }
    // No key reaches the browser: arrows never pan the map.
    return true;
}
