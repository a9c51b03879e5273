// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// The ways the program asks and tells through the skinned message box (SkinMessageBox). Each builds
// a box, runs it modally over `owner` and returns its result: 1 OK, 6 Yes, 7 No, 2 closed.
// `lang` is the language index of the button texts.

// A box of the given kind (SkinMessageBox::kKind...).
int messageBox(QWidget *owner, int lang, int kind, const QString &text, bool withoutButtons = false,
               bool enableOwnerAtEnd = true);

// Yes/No with the information icon; empty button texts give the localised "Yes" and "No".
int messageBoxChoice(QWidget *owner, int lang, const QString &text, const QString &yesText,
                     const QString &noText);

// A yes/no question with its top left corner at the given screen point; no correction is made
// at the screen's edges.
int messageBoxAt(QWidget *owner, int lang, const QString &text, int top, int left);

// An information box with left-aligned text.
int messageBoxPlain(QWidget *owner, int lang, const QString &text, bool withoutButtons = false,
                    bool enableOwnerAtEnd = true);

// Closes the open box, if any, with result 2; how a notice without buttons is taken away.
void closeMessageBox();
