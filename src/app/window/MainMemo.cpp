// SPDX-License-Identifier: GPL-3.0-or-later
// The memo command: the memo editor over the paused main window.
#include "app/window/MainWindow.h"
#include "notes/window/MemoEditor.h"
#include "skin/SkinEdit.h"

using namespace vexa;

void MainWindow::memoCommand()
{
    // The window and the visible maps are disabled while the editor runs, and the maps are enabled
    // again before Resume is returned.
    runModal([this] {
        setEnabled(false);
        if (m_mapHooks.setVisibleMapsEnabled)
            m_mapHooks.setVisibleMapsEnabled(false);
        MemoEditor::Saver saver;
        // Saving is offered only when a recording is open; the saver updates the memo display only
        // when the notes store accepts the text.
        if (m_catalogue.currentRecording >= 0) {
            saver = [this](const QString &stored) {
                if (!m_notes.saveMemo(stored))
                    return false;
                m_memoDisplay->setEditText(stored);
                return true;
            };
        }
        {
            // The editor is scoped so it is destroyed before the maps are enabled again.
            MemoEditor editor(this, m_language, m_layout, m_memoDisplay->editText(), saver);
            editor.exec();
        }
        if (m_mapHooks.setVisibleMapsEnabled)
            m_mapHooks.setVisibleMapsEnabled(true);
        return AfterModal::Resume;
    });
    // The window itself is enabled again only after runModal returns.
    setEnabled(true);
}
