// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/window/MapBrowser.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

// The script bridge of one browser: calls of the page's named functions with text arguments.
// A call answers at once whether it was made; the page runs the calls in their order.
class MapPageBridge
{
public:
    virtual ~MapPageBridge() = default;

    bool attachDocument(std::shared_ptr<vexa::PageDocument> document);
    // False without a document or when the page does not define the function.
    bool callScript(const QString &function, const QStringList &arguments = {},
                    std::function<void(const QVariant &)> result = {});
    // For diagnosis only; no window shows it.
    const QString &lastError() const { return m_lastError; }

private:
    void setError(const QString &text);

    std::shared_ptr<vexa::PageDocument> m_document;
    QString m_lastError;
};
