// SPDX-License-Identifier: GPL-3.0-or-later
// The stack's floor for bench_startup: a Qt Widgets program that shows one frameless window of
// the main window's size at the screen's top-left, and nothing else. Built with
// FLOOR_WITH_ENGINE it also links the web engine without using it, as vexa-player does: the
// difference is what the engine costs a program before its first paint.
#include "core/StartupTrace.h"

#include <QApplication>
#include <QWidget>
#ifdef FLOOR_WITH_ENGINE
#include <QWebEngineProfile>
#endif

int main(int argc, char **argv)
{
#ifdef FLOOR_WITH_ENGINE
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (argc > 99) // never: only keeps the library linked
        QWebEngineProfile::defaultProfile();
#endif
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 1024, 700);
    vexa::afterFirstPaint(&window, [] { vexa::traceStartup("paint"); });
    window.show();
    return app.exec();
}
