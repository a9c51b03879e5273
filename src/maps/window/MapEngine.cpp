// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/MapEngine.h"

#include "maps/MapServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkProxyFactory>
#include <QStandardPaths>
#include <QWebEngineProfile>

namespace vexa {

void prepareMapEngine()
{
    // Qt WebEngine needs shared OpenGL contexts, and this attribute only takes effect before the
    // application object is created.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // A renderer limit the user already set in the environment is kept as it is.
    if (!flags.contains("--renderer-process-limit"))
        flags += " --renderer-process-limit=1";
    // Trimming drops the leading space that is left when the variable was empty.
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    // Tiles come through the desktop's proxy (http_proxy, https_proxy, no_proxy) when it has one.
    QNetworkProxyFactory::setUseSystemConfiguration(true);
}

QWebEngineProfile *mapProfile()
{
    // The profile is built on the first call only and is owned by the application object, so it
    // outlives every map view.
    static QWebEngineProfile *profile = [] {
        auto *p = new QWebEngineProfile(u"maps"_qs, QCoreApplication::instance());
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                              + u"/vexa-player/maps"_qs;
        QDir().mkpath(cache);
        p->setCachePath(cache);
        p->setPersistentStoragePath(cache + u"/storage"_qs);
        p->setHttpCacheType(QWebEngineProfile::DiskHttpCache);
        // The limit is 256 MiB.
        p->setHttpCacheMaximumSize(256 * 1024 * 1024);
        p->setHttpUserAgent(mapUserAgent());
        return p;
    }();
    return profile;
}

} // namespace vexa
