// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "skin/SkinBitmap.h"

#include <QWidget>

class RecordingListBox;
class SkinScrollArea;
class QKeyEvent;

// The recording list: a frameless child of the main window showing the lines of the last
// refresh in one of two icon lists, the short one (1051, no scroll bar) or the long one (1052,
// skinned scroll bar). It holds no catalogue: it shows what it is given and reports what the
// user does; the main window decides what a line means.
//
// Keys while the focus is inside: Enter and Escape are always consumed, so they never reach
// (and close) the main dialog; Space is consumed as play/pause; 1 and 2 ask for mirroring and
// then go on to the list as ordinary keys.
class RecordingListWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShortListId = 1051;
    static constexpr int kLongListId = 1052;
    static constexpr int kWidth = 202;
    static constexpr int kHeight = 295;
    static constexpr vexa::SkinBitmap kScrollSkin = vexa::SkinBitmap::ScrollBarTiles;
    // By kind: normal, event, motion.
    static constexpr vexa::SkinBitmap kKindIcons[3] = {vexa::SkinBitmap::NormalKindIcons,
                                                       vexa::SkinBitmap::EventKindIcons,
                                                       vexa::SkinBitmap::MotionKindIcons};

    explicit RecordingListWindow(QWidget *parent = nullptr, int lang = 0);

    // Replaces the lines: both lists are emptied and hidden, then the chosen one is filled and
    // shown. An empty list leaves both hidden.
    void setList(const vexa::RecordingList &list);
    // Empties and hides both lists.
    void clear();

    // The list the operations work on: the short one while it is shown, otherwise the long one.
    RecordingListBox *visibleList() const;
    RecordingListBox *shortList() const { return m_short; }
    RecordingListBox *longList() const { return m_long; }
    // The frame that carries the long list's skinned scroll bar.
    SkinScrollArea *longListFrame() const { return m_longFrame; }

    int lineCount() const;
    QString lineText(int position) const; // empty for the placeholder or out of range
    int lineData(int position) const;     // 0 out of range
    // Sets a line's item data (1 current, 0 ordinary, -1 placeholder) and redraws at once.
    void setLineData(int position, int value);

    // Selection of the visible list; -1 when none.
    int selectedPosition() const;
    // Selects a line (scrolled into view) without reporting it; a placeholder or an
    // out-of-range position clears the selection.
    void selectPosition(int position);
    void clearSelection();

signals:
    // The user selected a line that holds a recording (click or arrow keys).
    void lineSelected(int position);
    // Double click on a recording's line, or Enter on a selected one that is not the current.
    void lineActivated(int position);
    // Enter on the selected line of the current recording.
    void enterOnCurrentLine();
    void playPauseRequested();
    void escapePressed();
    void mirrorRequested(int camera);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // True when the key was handled and must go no further.
    bool handleKey(QKeyEvent *event, QObject *receiver);
    void onSelectionChanged(RecordingListBox *list);
    void onDoubleClicked(RecordingListBox *list, int row);
    void fill(RecordingListBox *list, const vexa::RecordingList &lines);
    void showList(RecordingListBox *list, bool shown);

    RecordingListBox *m_short = nullptr;
    RecordingListBox *m_long = nullptr;
    SkinScrollArea *m_longFrame = nullptr;
    bool m_updating = false;
};
