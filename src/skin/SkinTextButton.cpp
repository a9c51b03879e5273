// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinTextButton.h"

#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"

namespace vexa {

SkinButton *makeTextButton(QWidget *parent, int id, const QString &caption, int lang, TextButtonFace face)
{
    auto *button = new SkinButton(parent, id);
    // Only SmallDialog selects the 60 x 20 faces; Dialog and any other value take the full-size
    // dialog faces, and the fourth bitmap slot stays None for both.
    if (face == TextButtonFace::SmallDialog)
        button->loadSkinBitmaps(SkinBitmap::SmallDialogButton, SkinBitmap::SmallDialogButtonPressed,
                                SkinBitmap::SmallDialogButtonHovered, SkinBitmap::None);
    else
        button->loadSkinBitmaps(SkinBitmap::DialogButton, SkinBitmap::DialogButtonPressed,
                                SkinBitmap::DialogButtonHovered, SkinBitmap::None);
    button->setTextColor(QColor(skin::kText));
    button->setHotTextColor(QColor(skin::kHotOrange));
    button->setFont(mainWindowFont(1, lang));
    // Here lang only chooses the font; the caption text is used exactly as passed.
    button->setText(caption);
    return button;
}

} // namespace vexa
