// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWebEngineView>
#include <memory>

class QWebEnginePage;

namespace vexa {

// A loaded page as the script bridge sees it: the page and the names of the functions it defines
// (known a moment after the page has loaded).
struct PageDocument
{
    QPointer<QWebEnginePage> page;
    QSet<QString> functions;
    bool functionsKnown = false;
};

} // namespace vexa

// The map windows' browser: navigate, ready state, document and refresh over a web view on the
// shared map profile. Every navigation is offered to beforeNavigate first; a cancelled click on a
// real web address (an attribution link) opens in the desktop's browser instead.
class MapBrowser : public QWebEngineView
{
    Q_OBJECT
public:
    static constexpr int kControlId = 1053;
    enum ReadyState { Uninitialised = 0, Loading = 1, Interactive = 3, Complete = 4 };

    explicit MapBrowser(QWidget *parent = nullptr);
    ~MapBrowser() override;

    void navigate(const QUrl &url);
    int readyState() const { return m_readyState; }
    // A load under way that has neither finished nor failed.
    bool isLoading() const { return m_readyState == Loading; }
    // Null until the page has loaded.
    std::shared_ptr<vexa::PageDocument> document() const { return m_document; }
    void refresh();

signals:
    void beforeNavigate(const QUrl &url, bool *cancel);
    void documentComplete(const QUrl &url);

private:
    class Page;
    void onLoaded(const QUrl &url, bool ok);

    int m_readyState = Uninitialised;
    int m_load = 0;
    std::shared_ptr<vexa::PageDocument> m_document;
    // The page answers pending scripts as it is destroyed, after this view has gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
