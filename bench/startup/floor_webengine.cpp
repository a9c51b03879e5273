// SPDX-License-Identifier: GPL-3.0-or-later
// The web engine's floor for bench_startup: a program that starts the engine as vexa-player
// does (shared contexts, one renderer process) and shows one empty local page in a view of the
// small map's size.
#include "core/StartupTrace.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWebEngineView>

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + " --renderer-process-limit=1 --log-level=3");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QFile page(dir.filePath(u"empty.html"_qs));
    if (!page.open(QIODevice::WriteOnly) || page.write("<!DOCTYPE html><html><body></body></html>\n") < 0)
        return 1;
    page.close();
    QWebEngineView view;
    view.setGeometry(6, 45, 300, 150);
    QObject::connect(&view, &QWebEngineView::loadFinished, [](bool ok) {
        if (ok)
            vexa::traceStartup("map");
    });
    view.load(QUrl::fromLocalFile(page.fileName()));
    view.show();
    return app.exec();
}
