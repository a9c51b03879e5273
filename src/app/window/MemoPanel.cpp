// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MemoPanel.h"

#include "app/NowPlaying.h"
#include "app/window/MainIds.h"
#include "capture/ReportMap.h"
#include "core/ExtraTexts.h"
#include "notes/window/MemoEditor.h"
#include "skin/SkinEdit.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinStyle.h"

using namespace vexa;

namespace {
// Place of the read-only memo display, in the owner's coordinates.
constexpr QRect kDisplayRect(816, 404, 203, 100);
constexpr int kDisplayFontSize = 14;
} // namespace

MemoPanel::MemoPanel(QWidget *owner, int language, int layout, NowPlaying &now, const MapWindowHooks &mapHooks)
    : QObject(owner), m_owner(owner), m_language(language), m_layout(layout), m_now(now), m_mapHooks(mapHooks)
{
    // The display is read-only and takes no focus. It reloads the memo of m_now whenever details
    // load, the notes change or the recording closes.
    m_display = new SkinEdit(owner, mainid::MemoDisplay);
    m_display->setGeometry(kDisplayRect);
    m_display->recreateInnerEdit(SkinEdit::MultiLine | SkinEdit::ReadOnly | SkinEdit::AutoVScroll);
    m_display->setEditFont(false, kDisplayFontSize);
    m_display->setTextColor(fromColorRef(0x808080));
    m_display->setEditBackground(QColor(skin::kPanelDeep));
    m_display->setFocusPolicy(Qt::NoFocus);
    auto show = [this] { m_display->setEditText(m_now.memo()); };
    connect(&m_now, &NowPlaying::detailsLoaded, this, show);
    connect(&m_now, &NowPlaying::notesChanged, this, show);
    connect(&m_now, &NowPlaying::recordingClosed, this, show);
}

QString MemoPanel::text() const
{
    return m_display->editText();
}

// Disables the owner and the visible maps while the editor runs. The saver stays empty when no
// recording is open; otherwise it returns false after a warning when saving fails, and stores the
// memo in m_now when it succeeds.
void MemoPanel::edit()
{
    m_owner->setEnabled(false);
    if (m_mapHooks.setVisibleMapsEnabled)
        m_mapHooks.setVisibleMapsEnabled(false);
    MemoEditor::Saver saver;
    if (m_now.isOpen()) {
        saver = [this](const QString &stored) {
            if (!m_now.notes().saveMemo(stored)) {
                // The card full or gone: the memo the user wrote is not kept, and they hear why.
                SkinMessageBox box(m_owner, m_language);
                box.setKind(SkinMessageBox::kKindWarning);
                box.setText(extraText(ExtraTxt::MemoNotSaved, m_language));
                box.setSecondText(m_now.notes().lastError());
                box.exec();
                return false;
            }
            m_now.setMemo(stored);
            return true;
        };
    }
    {
        // Scoped so that the editor is destroyed before the maps take input again.
        MemoEditor editor(m_owner, m_language, m_layout, text(), saver);
        editor.exec();
    }
    if (m_mapHooks.setVisibleMapsEnabled)
        m_mapHooks.setVisibleMapsEnabled(true);
}
