// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/window/RecordingListWindow.h"

#include "skin/RecordingListBox.h"
#include "skin/SkinScrollArea.h"
#include "skin/SkinStyle.h"

#include <QKeyEvent>
#include <QPointer>

namespace {

// The placeholder line cannot be selected or opened; a recording's line can.
void setLineFlags(QListWidgetItem *item, int data)
{
    if (data < 0)
        item->setFlags(Qt::NoItemFlags);
    else
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
}

} // namespace

// Both lists share one geometry in the same place and start hidden, so only setList decides which
// one shows.
RecordingListWindow::RecordingListWindow(QWidget *parent, int lang) : QWidget(parent)
{
    resize(kWidth, kHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);
    // StrongFocus lets the window itself hold the focus and get keys in keyPressEvent while
    // neither list is shown.
    setFocusPolicy(Qt::StrongFocus);

    const QFont font = vexa::mainWindowFont(1, lang);
    // Each list's key presses pass through this window's eventFilter first. Its signals carry the
    // list pointer, so the handlers can drop anything coming from the list that is hidden.
    auto makeList = [&](int id) {
        auto *list = new RecordingListBox(this, id);
        list->setGeometry(0, 0, kWidth, kHeight);
        list->loadIconSets(kKindIcons[0], kKindIcons[1], kKindIcons[2]);
        list->setFont(font);
        list->installEventFilter(this);
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] { onSelectionChanged(list); });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, list](QListWidgetItem *item) { onDoubleClicked(list, list->row(item)); });
        list->hide();
        return list;
    };
    m_short = makeList(kShortListId);
    m_short->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_long = makeList(kLongListId);
    m_long->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_longFrame = SkinScrollArea::attachSkinScrollBars(kScrollSkin, m_long);
    // The frame follows the list's own show and hide from here on.
    m_long->hide();
}

// When both lists are hidden, as after an empty setList, this answers the long list. Lookups then
// find no items: lineCount gives 0 and lineText gives an empty string.
RecordingListBox *RecordingListWindow::visibleList() const
{
    return m_short->isHidden() ? m_long : m_short;
}

void RecordingListWindow::showList(RecordingListBox *list, bool shown)
{
    list->setVisible(shown);
}

// A line past the end of itemData gets 0, an ordinary line. For example, three lines with itemData
// {-1} give one placeholder and two selectable lines. The value goes into the item's flags and is
// also stored by row, after addItem, so the row exists.
void RecordingListWindow::fill(RecordingListBox *list, const vexa::RecordingList &lines)
{
    for (qsizetype i = 0; i < lines.lines.size(); ++i) {
        const int value = i < lines.itemData.size() ? lines.itemData[i] : 0;
        auto *item = new QListWidgetItem(lines.lines[i]);
        setLineFlags(item, value);
        list->addItem(item);
        list->setItemData(int(i), value);
    }
}

void RecordingListWindow::setList(const vexa::RecordingList &list)
{
    // The focus is read before the lists are hidden, because hiding the focused list moves the
    // focus away. It is given to the chosen list only if one of the two lists had it.
    const bool focused = m_short->hasFocus() || m_long->hasFocus();
    // While this flag is set, the selection changes caused by clear() are not reported as
    // lineSelected.
    m_updating = true;
    for (RecordingListBox *box : {m_short, m_long}) {
        showList(box, false);
        box->clear();
    }
    if (!list.empty()) {
        RecordingListBox *chosen = list.longList ? m_long : m_short;
        fill(chosen, list);
        showList(chosen, true);
        if (focused)
            chosen->setFocus(Qt::OtherFocusReason);
    }
    m_updating = false;
}

void RecordingListWindow::clear()
{
    // A default-constructed list goes through setList, so the same focus handling and guard apply.
    setList(vexa::RecordingList());
}

int RecordingListWindow::lineCount() const
{
    return visibleList()->count();
}

QString RecordingListWindow::lineText(int position) const
{
    const QListWidgetItem *item = visibleList()->item(position);
    // QListWidget::item gives null for an out-of-range position, which yields the empty string.
    return item ? item->text() : QString();
}

int RecordingListWindow::lineData(int position) const
{
    return visibleList()->itemData(position);
}

// An out-of-range position changes nothing. The guard keeps any selection change caused by the new
// flags from being reported.
void RecordingListWindow::setLineData(int position, int value)
{
    RecordingListBox *list = visibleList();
    QListWidgetItem *item = list->item(position);
    if (!item)
        return;
    m_updating = true;
    setLineFlags(item, value);
    list->setItemData(position, value);
    m_updating = false;
    // Opening a recording blocks for a moment: show the new current line before it does.
    if (list->isVisible())
        list->viewport()->repaint();
    else
        list->viewport()->update();
}

int RecordingListWindow::selectedPosition() const
{
    const QList<QListWidgetItem *> selected = visibleList()->selectedItems();
    // Only the first selected item counts. The value is its row in the visible list.
    return selected.isEmpty() ? -1 : visibleList()->row(selected.first());
}

void RecordingListWindow::selectPosition(int position)
{
    RecordingListBox *list = visibleList();
    QListWidgetItem *item = list->item(position);
    // A line with empty text is treated like the placeholder: the selection is cleared in both
    // lists rather than set.
    if (!item || item->text().isEmpty()) {
        clearSelection();
        return;
    }
    m_updating = true;
    // ClearAndSelect makes this line the only selected one and the current one. The guard keeps
    // onSelectionChanged from emitting lineSelected.
    list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
    list->scrollToItem(item);
    m_updating = false;
}

void RecordingListWindow::clearSelection()
{
    m_updating = true;
    // Both lists are cleared, so the hidden one keeps no selection that would show when it is
    // shown again.
    for (RecordingListBox *list : {m_short, m_long})
        list->clearSelection();
    m_updating = false;
}

void RecordingListWindow::onSelectionChanged(RecordingListBox *list)
{
    // Changes made by the window itself, and changes in the hidden list, are not reported.
    if (m_updating || list != visibleList())
        return;
    const QList<QListWidgetItem *> selected = list->selectedItems();
    if (selected.isEmpty() || selected.first()->text().isEmpty())
        return;
    emit lineSelected(list->row(selected.first()));
}

void RecordingListWindow::onDoubleClicked(RecordingListBox *list, int row)
{
    // The row is checked against -1 first, so item() is never asked for it.
    if (list != visibleList() || row < 0 || list->item(row)->text().isEmpty())
        return;
    emit lineActivated(row);
}

bool RecordingListWindow::handleKey(QKeyEvent *event, QObject *receiver)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int position = selectedPosition();
        if (position >= 0 && !lineText(position).isEmpty()) {
            // Slots connected to the signals below may delete this window. The pointer is checked
            // before any member is touched.
            QPointer<RecordingListWindow> self(this);
            // Item data 1 marks the current recording. Enter on it asks for enterOnCurrentLine
            // instead of opening it again.
            if (lineData(position) != 1)
                emit lineActivated(position);
            else
                emit enterOnCurrentLine();
            // The slots may have moved the focus or disabled the window. The visible list gets the
            // focus back only while both are still usable.
            if (self && isEnabled() && visibleList()->isVisible())
                visibleList()->setFocus(Qt::OtherFocusReason);
        }
        // Enter is consumed even with nothing selected, so it never reaches the main dialog.
        return true;
    }
    case Qt::Key_Space:
        emit playPauseRequested();
        return true;
    case Qt::Key_Escape:
        emit escapePressed();
        return true;
    case Qt::Key_1:
    case Qt::Key_2: {
        // Key 1 asks for camera 1 and key 2 for camera 2. The receiver is guarded because a slot
        // may delete it.
        QPointer<QObject> target(receiver);
        emit mirrorRequested(event->key() == Qt::Key_1 ? 1 : 2);
        // The key still does what it does in the focused control (a list jumps to the first
        // line starting with it); it goes no further than that.
        if (target && target != this)
            static_cast<QObject *>(target.data())->event(event);
        return true;
    }
    default:
        return false;
    }
}

bool RecordingListWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses on the two lists are handled here. Returning true keeps the list from
    // seeing the key.
    if (event->type() == QEvent::KeyPress && (watched == m_short || watched == m_long)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key, watched)) {
            key->accept();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingListWindow::keyPressEvent(QKeyEvent *event)
{
    // Keys of the window itself, and keys its lists did not take.
    if (handleKey(event, this))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}
