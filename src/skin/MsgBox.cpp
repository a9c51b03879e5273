// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/MsgBox.h"

#include "skin/SkinMessageBox.h"

#include <QApplication>
#include <QWidget>

int messageBox(QWidget *owner, int lang, int kind, const QString &text, bool withoutButtons, bool enableOwnerAtEnd)
{
    // The box lives on the stack for the length of the call; exec() runs it modally and its return
    // value goes straight back to the caller.
    SkinMessageBox box(owner, lang);
    box.setKind(kind);
    box.setText(text);
    box.setWithoutButtons(withoutButtons);
    box.setEnableOwnerAtEnd(enableOwnerAtEnd);
    return box.exec();
}

int messageBoxChoice(QWidget *owner, int lang, const QString &text, const QString &yesText, const QString &noText)
{
    SkinMessageBox box(owner, lang);
    box.setKind(SkinMessageBox::kKindYesNo);
    // The kind supplies the Yes and No buttons, while the icon is set on its own to the
    // information one.
    box.setIconKind(SkinMessageBox::kKindInformation);
    box.setText(text);
    box.setYesText(yesText);
    box.setNoText(noText);
    return box.exec();
}

int messageBoxAt(QWidget *owner, int lang, const QString &text, int top, int left)
{
    SkinMessageBox box(owner, lang);
    box.setKind(SkinMessageBox::kKindYesNo);
    box.setText(text);
    // The rectangle always has the box's fixed size, so the caller decides only where the top left
    // corner goes.
    box.setPlacement(QRect(left, top, SkinMessageBox::kWidth, SkinMessageBox::kHeight));
    return box.exec();
}

int messageBoxPlain(QWidget *owner, int lang, const QString &text, bool withoutButtons, bool enableOwnerAtEnd)
{
    SkinMessageBox box(owner, lang);
    box.setKind(SkinMessageBox::kKindInformation);
    box.setText(text);
    box.setCentredText(false);
    box.setWithoutButtons(withoutButtons);
    box.setEnableOwnerAtEnd(enableOwnerAtEnd);
    return box.exec();
}

void closeMessageBox()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // A box is recognised by its window title, and only while it is visible, so hidden windows
        // with that title are passed over.
        if (window->windowTitle() != SkinMessageBox::windowTitleText() || !window->isVisible())
            continue;
        if (auto *box = qobject_cast<SkinMessageBox *>(window)) {
            // Skinned boxes close through their own method; any other visible window with the same
            // title is hidden and then closed.
            box->closeFromOutside();
        } else {
            window->hide();
            window->close();
        }
        // Only the first match is closed; a second open box stays up.
        return;
    }
}
