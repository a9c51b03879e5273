// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/MapBrowser.h"

#include "maps/MapState.h"
#include "maps/window/MapEngine.h"

#include <QDesktopServices>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>

using namespace vexa;

class MapBrowser::Page : public QWebEnginePage
{
public:
    Page(MapBrowser *view) : QWebEnginePage(mapProfile(), view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        bool cancel = false;
        emit m_view->beforeNavigate(url, &cancel);
        if (cancel && type == NavigationTypeLinkClicked && isMainFrame && url.host() != QString::fromUtf16(kPageRequestHost)
            && (url.scheme() == u"https" || url.scheme() == u"http"))
            QDesktopServices::openUrl(url);
        return !cancel;
    }

    // The page's script errors are shown to nobody; VEXA_MAP_CONSOLE=1 prints them for a maintainer.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message, int line,
                                  const QString &) override
    {
        static const bool print = qEnvironmentVariableIntValue("VEXA_MAP_CONSOLE") != 0;
        if (print)
            qInfo("map page, line %d: %s", line, qPrintable(message));
    }

private:
    MapBrowser *m_view;
};

MapBrowser::MapBrowser(QWidget *parent) : QWebEngineView(parent)
{
    auto *page = new Page(this);
    // The page is a local file that draws tiles from the web.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo &info) {
        // Cancelled requests of the page come by here too; only the page file counts.
        if (!isPageFile(info.url().toString()))
            return;
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_readyState = Loading;
            ++m_load;
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            onLoaded(info.url(), true);
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            onLoaded(info.url(), false);
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            break;
        }
    });
}

MapBrowser::~MapBrowser()
{
    *m_alive = false;
}

void MapBrowser::navigate(const QUrl &url)
{
    m_readyState = Loading;
    ++m_load;
    load(url);
}

void MapBrowser::refresh()
{
    m_readyState = Loading;
    ++m_load;
    reload();
}

void MapBrowser::onLoaded(const QUrl &url, bool ok)
{
    if (!ok) {
        // Not loading any more, and nothing loaded: a refresh may try again.
        m_readyState = Uninitialised;
        return;
    }
    auto document = std::make_shared<PageDocument>();
    document->page = page();
    m_document = document;
    m_readyState = Interactive;
    // Which functions the page defines decides what the bridge may call.
    static const QString list = u"Object.getOwnPropertyNames(window).filter(function (n) {"
                                u" try { return typeof window[n] === 'function'; } catch (e) { return false; } })"_qs;
    const int load = m_load;
    page()->runJavaScript(list, [this, alive = m_alive, document, url, load](const QVariant &names) {
        // A load started since (a refresh) would answer for a page still coming.
        if (!*alive || !document->page || load != m_load)
            return;
        for (const QVariant &n : names.toList())
            document->functions.insert(n.toString());
        document->functionsKnown = true;
        m_readyState = Complete;
        emit documentComplete(url);
    });
}
