// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include "skin/CaptionFit.h"

#include <QListWidget>
#include <QPixmap>

class QPainter;

// The recording list: rows 20 pixels high on alternating black and dark grey, each with a kind
// icon from one of three icon sets. An item's text picks the set by its first character ("0",
// "1", anything else: set 2) and shows the rest up to a "^". Item data: negative leaves the row
// blank, 0 is an ordinary row, 1 the current one (white text). A row's text that is wider than
// the row is fitted as the skinned captions are.
class RecordingListBox : public QListWidget
{
    Q_OBJECT
public:
    static constexpr int kItemHeight = 20;
    static constexpr int kIconWidth = 16;
    static constexpr int kIconHeight = 20;
    static constexpr int kIconsPerSet = 6;

    explicit RecordingListBox(QWidget *parent = nullptr, int id = 0);

    int id() const { return m_id; }

    // Each set is a strip of six icons: even, odd, even current, odd current, even selected,
    // odd selected row. A null pixmap removes the set.
    void setIconSet(int set, const QPixmap &strip);
    void loadIconSets(vexa::SkinBitmap set0, vexa::SkinBitmap set1, vexa::SkinBitmap set2);
    bool hasIconSet(int set) const;
    void setIconOffset(int x, int y);

    int itemData(int row) const;
    void setItemData(int row, int value);

    struct ItemText
    {
        int set = 2;
        QString shown;
    };
    static ItemText parseItemText(const QString &text);

    // Paints one row into `rect` as the list does.
    void paintItem(QPainter &painter, const QRect &rect, int row, bool selected) const;
    // Where the text of a row drawn into `rect` goes, and a row's text as drawn where it stands.
    QRect textRect(const QRect &rect) const;
    vexa::FittedCaption shownText(int row) const;

protected:
    bool viewportEvent(QEvent *event) override;

private:
    int m_id = 0;
    QPixmap m_sets[3];
    int m_iconX = 0;
    int m_iconY = 0;
};
