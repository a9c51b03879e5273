// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;
class SkinButton;

namespace vexa {

enum class TextButtonFace
{
    Dialog,      // 80 x 30: OK, Cancel, Yes, No
    SmallDialog, // 60 x 20: the configuration editor's Default and Version
};

// A dialog's captioned button: the dialog button faces, the caption in font 1 of the language,
// grey, orange under the pointer. The caller places it and connects it.
SkinButton *makeTextButton(QWidget *parent, int id, const QString &caption, int lang,
                           TextButtonFace face = TextButtonFace::Dialog);

} // namespace vexa
