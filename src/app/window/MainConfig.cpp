// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's configuration command: the editor of the recorder's setup on the card.
#include "app/window/MainWindow.h"
#include "devconfig/window/RecorderSettingsDialog.h"

void MainWindow::showConfiguration()
{
    RecorderSettingsDialog editor(this, m_language, m_configFolder, m_paths.settingsFile);
    editor.exec();
    // A folder chosen in the editor is the one it opens on next time in this run.
    m_configFolder = editor.configFolder();
}
