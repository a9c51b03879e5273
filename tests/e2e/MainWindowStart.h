// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include <QTemporaryDir>

// How the end-to-end tests start the main window: its folders inside a scratch home, English,
// loading the given source at start.
inline MainWindow::StartOptions e2eStartOptions(const QTemporaryDir &home, const QString &source)
{
    using namespace vexa;
    PathEnvironment env{home.filePath(u"config"_qs), home.filePath(u"pics"_qs), home.path(), home.path()};
    MainWindow::StartOptions options;
    options.paths = AppPaths::derive(home.filePath(u"vexa-player"_qs), env);
    options.paths.tempFolder = ensurePrivateFolder(options.paths.tempFolder);
    options.language = 1;
    options.source = source;
    return options;
}
