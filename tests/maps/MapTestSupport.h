// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/window/MapBrowser.h"
#include "maps/window/MapWindow.h"

#include <QTest>
#include <QWebEnginePage>

namespace testsupport {

// Runs a script in the window's page and waits for its value.
inline QVariant evalJs(MapWindow &map, const QString &code)
{
    QVariant result;
    bool done = false;
    map.explorer()->page()->runJavaScript(code, [&](const QVariant &v) {
        result = v;
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qWarning("script did not answer: %s", qPrintable(code));
    return result;
}

// The page's map centre as "lat,lng" with four decimals (panning lands on whole pixels).
inline QString centreOf(MapWindow &map, int index = 0)
{
    return evalJs(map, u"(function () { var c = maps[%1].getCenter(); return c.lat.toFixed(4) + ',' + c.lng.toFixed(4); })()"_qs
                           .arg(index))
        .toString();
}

} // namespace testsupport
