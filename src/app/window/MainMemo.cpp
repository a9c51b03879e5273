// The memo command: the memo editor over the paused main window.
#include "app/window/CBrelvinDlg.h"
#include "notes/window/CMemoBoxDlg.h"
#include "skin/CSkinEdit.h"

using namespace vexa;

void CBrelvinDlg::memoCommand()
{
    runModal([this] {
        setEnabled(false);
        if (m_mapHooks.setVisibleMapsEnabled)
            m_mapHooks.setVisibleMapsEnabled(false);
        CMemoBoxDlg::Saver saver;
        if (m_catalogue.currentRecording >= 0) {
            saver = [this](const QString &stored) {
                if (!m_notes.saveMemo(stored))
                    return false;
                m_memoDisplay->setEditText(stored);
                return true;
            };
        }
        {
            CMemoBoxDlg editor(this, m_language, m_layout, m_memoDisplay->editText(), saver);
            editor.exec();
        }
        if (m_mapHooks.setVisibleMapsEnabled)
            m_mapHooks.setVisibleMapsEnabled(true);
        return AfterModal::Resume;
    });
    setEnabled(true);
}
