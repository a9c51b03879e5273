// SPDX-License-Identifier: GPL-3.0-or-later
// The stack's floor for bench_startup: a Qt Widgets program that shows one frameless window of
// the main window's size at the screen's top-left, and nothing else.
#include "core/StartupTrace.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setGeometry(0, 0, 1024, 700);
    vexa::afterFirstPaint(&window, [] { vexa::traceStartup("paint"); });
    window.show();
    return app.exec();
}
