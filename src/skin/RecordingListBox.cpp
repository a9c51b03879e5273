// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/RecordingListBox.h"

#include "skin/SkinArt.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace {

// Role that holds each row's state number, which itemData and paintItem read; kept apart from
// Qt::UserRole.
constexpr int kDataRole = Qt::UserRole + 1;

class IconRowDelegate : public QStyledItemDelegate
{
public:
    // The delegate is parented to the list, so Qt deletes it with the list. It hands all painting
    // back to the list's paintItem.
    explicit IconRowDelegate(RecordingListBox *list) : QStyledItemDelegate(list), m_list(list) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_list->paintItem(*painter, option.rect, index.row(), option.state & QStyle::State_Selected);
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Every row has the same fixed height whatever its text, which is what lets the list set
        // uniform item sizes.
        return QSize(option.rect.width(), RecordingListBox::kItemHeight);
    }

private:
    RecordingListBox *m_list;
};

} // namespace

RecordingListBox::RecordingListBox(QWidget *parent, int id) : QListWidget(parent), m_id(id)
{
    setItemDelegate(new IconRowDelegate(this));
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::SingleSelection);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::black);
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
}

void RecordingListBox::setIconSet(int set, const QPixmap &strip)
{
    // Set numbers outside 0 to 2 are ignored and nothing is repainted.
    if (set < 0 || set > 2)
        return;
    m_sets[set] = strip;
    viewport()->update();
}

void RecordingListBox::loadIconSets(vexa::SkinBitmap set0, vexa::SkinBitmap set1, vexa::SkinBitmap set2)
{
    const vexa::SkinBitmap sets[3] = {set0, set1, set2};
    for (int i = 0; i < 3; ++i)
        setIconSet(i, sets[i] != vexa::SkinBitmap::None ? vexa::SkinArt::bitmap(sets[i]) : QPixmap());
}

bool RecordingListBox::hasIconSet(int set) const { return set >= 0 && set <= 2 && !m_sets[set].isNull(); }

void RecordingListBox::setIconOffset(int x, int y)
{
    m_iconX = x;
    m_iconY = y;
    viewport()->update();
}

int RecordingListBox::itemData(int row) const
{
    const QListWidgetItem *it = item(row);
    // A missing row reads as 0, the value of an ordinary row.
    return it ? it->data(kDataRole).toInt() : 0;
}

void RecordingListBox::setItemData(int row, int value)
{
    if (QListWidgetItem *it = item(row))
        it->setData(kDataRole, value);
}

RecordingListBox::ItemText RecordingListBox::parseItemText(const QString &text)
{
    ItemText result;
    if (text.isEmpty())
        return result;
    const QChar first = text.at(0);
    // Only "0" and "1" pick those sets; any other first character falls to set 2. Example:
    // "1abc^xyz" gives set 1 and shown text "abc", and "" gives set 2 with empty text.
    result.set = first == QLatin1Char('0') ? 0 : first == QLatin1Char('1') ? 1 : 2;
    const QString rest = text.mid(1);
    const qsizetype caret = rest.indexOf(QLatin1Char('^'));
    result.shown = caret < 0 ? rest : rest.left(caret);
    return result;
}

void RecordingListBox::paintItem(QPainter &painter, const QRect &rect, int row, bool selected) const
{
    const int rowData = itemData(row);
    // Negative data leaves the row unpainted, so only the viewport's black background shows.
    if (rowData < 0 || row < 0)
        return;

    // The fill stops m_iconX short of the right edge. When set 0 exists it also starts after the
    // icon column, because the icon cell carries its own row background.
    QRect rowRect = rect.adjusted(0, 0, -m_iconX, 0);
    if (hasIconSet(0))
        rowRect.setLeft(rowRect.left() + m_iconX + kIconWidth);

    QColor textColor(128, 128, 128);
    // A selected current row keeps the selected icons: the strip has no seventh or eighth icon.
    int iconIndex = (row % 2) + 2 * std::min(rowData, 1);
    if (selected) {
        painter.fillRect(rowRect, QColor(112, 112, 112));
        // Selected rows use icons 4 and 5 whatever their data, with white text on the grey fill.
        iconIndex = 4 + row % 2;
        textColor = Qt::white;
    } else {
        if (rowData == 1)
            textColor = Qt::white;
        painter.fillRect(rowRect, row % 2 == 1 ? QColor(51, 51, 51) : QColor(0, 0, 0));
    }

    const QListWidgetItem *it = item(row);
    const ItemText parsed = parseItemText(it ? it->text() : QString());
    const QPixmap &strip = m_sets[parsed.set];
    if (!strip.isNull()) {
        const qreal ratio = strip.devicePixelRatio();
        // The strip may carry a device pixel ratio, so the source rectangle is scaled: at ratio 2,
        // icon 3 starts at x 96 and is 32 by 40 pixels.
        const QRect source(QPoint(int(iconIndex * kIconWidth * ratio), 0),
                           QSize(int(kIconWidth * ratio), int(kIconHeight * ratio)));
        painter.drawPixmap(QRect(rect.left() + m_iconX, rect.top() + m_iconY, kIconWidth, kIconHeight), strip,
                           source);
    }

    const QRect shownRect = textRect(rect);
    // The fit uses the list's own font and the text rectangle's width, the same inputs shownText
    // uses, so the tooltip test agrees with what was painted.
    const vexa::FittedCaption fitted = vexa::fitCaption(parsed.shown, font(), shownRect.width());
    painter.setPen(textColor);
    painter.setFont(fitted.font);
    painter.drawText(shownRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextExpandTabs,
                     fitted.text);
}

QRect RecordingListBox::textRect(const QRect &rect) const
{
    // Example: a row (0, 0, 200, 20) with icon offsets 2 and 0 gives a text top of 2 and a right
    // edge 2 short; with set 0 present the left moves to 18, leaving a width of 180.
    QRect shown = rect.adjusted(0, m_iconY + 2, -m_iconX, 0);
    if (hasIconSet(0))
        shown.setLeft(shown.left() + m_iconX + kIconWidth);
    return shown;
}

vexa::FittedCaption RecordingListBox::shownText(int row) const
{
    const QListWidgetItem *it = item(row);
    if (!it)
        return {};
    return vexa::fitCaption(parseItemText(it->text()).shown, font(), textRect(visualItemRect(it)).width());
}

bool RecordingListBox::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const int row = indexAt(help->pos()).row();
        // The tooltip is shown only for a visible row whose text was elided; every other case goes
        // to the base class.
        if (row >= 0 && itemData(row) >= 0 && shownText(row).elided) {
            QToolTip::showText(help->globalPos(), parseItemText(item(row)->text()).shown, viewport());
            return true;
        }
    }
    return QListWidget::viewportEvent(event);
}
