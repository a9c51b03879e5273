// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/MapPageBridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QWebEnginePage>

// On failure the document held before is kept, and only lastError changes.
bool MapPageBridge::attachDocument(std::shared_ptr<vexa::PageDocument> document)
{
    if (!document) {
        setError(u"NULL pointer"_qs);
        return false;
    }
    if (!document->page) {
        setError(u"Failed to get HTML document COM object"_qs);
        return false;
    }
    m_document = std::move(document);
    return true;
}

bool MapPageBridge::callScript(const QString &function, const QStringList &arguments,
                          std::function<void(const QVariant &)> result)
{
    // Each setError overwrites the last, so lastError() ends up holding only "Cannot GetScript".
    if (!m_document) {
        setError(u"NULL pointer"_qs);
        setError(u"Cannot GetScript"_qs);
        return false;
    }
    if (!m_document->page) {
        setError(u"Cannot GetScript"_qs);
        return false;
    }
    // Until the page's functions are known, the call goes ahead and the wrapper below returns
    // undefined for a name the page does not define.
    if (m_document->functionsKnown && !m_document->functions.contains(function))
        return false;
    // Names and arguments travel as JSON strings, so no text can change what runs; until the page's
    // functions are known the page itself checks the name.
    const QByteArray name = QJsonDocument(QJsonArray{function}).toJson(QJsonDocument::Compact);
    const QByteArray args = QJsonDocument(QJsonArray::fromStringList(arguments)).toJson(QJsonDocument::Compact);
    // The name is written as a one-element JSON array and its brackets are stripped, leaving a
    // quoted string: setMarker with {"0"} becomes (function (f, a) {...})("setMarker", ["0"]).
    const QString code = u"(function (f, a) { return typeof window[f] === 'function' ? window[f].apply(window, a)"
                         u" : undefined; })("_qs
                         + QString::fromUtf8(name.mid(1, name.size() - 2)) + u", "_qs + QString::fromUtf8(args) + u')';
    // runJavaScript queues the call, and any result reaches the callback later; true means only
    // that the call was sent.
    if (result)
        m_document->page->runJavaScript(code, std::move(result));
    else
        m_document->page->runJavaScript(code);
    return true;
}

void MapPageBridge::setError(const QString &text)
{
    m_lastError = u"JSCall Error:\n"_qs + text;
}
