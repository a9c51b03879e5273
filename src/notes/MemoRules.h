// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The memo editor's rules: how long a memo is, when the over-length warning is given, and the
// form in which a memo is stored.
namespace vexa::memo {

// Bytes the card's other users allow for a memo (also the width of its column).
constexpr int kLimit = 300;
// Lines the editor's box shows, named in its line-limit warning.
constexpr int kVisibleLines = 14;

// The memo as the card's other users keep it: every line break is a carriage return and a line
// feed. Breaks already in that form stay as they are.
QString storedForm(const QString &text);

// Bytes the text takes in the Korean ANSI code page (CP949) in its stored form: a Hangul
// syllable counts 2, a line break 2, ASCII 1. A character the code page lacks counts 1, as the
// system's replacement character does.
int byteLength(const QString &text);

// The two flags of the over-length warning.
struct WarningState
{
    bool open = false;   // a warning box is being shown
    bool warned = false; // the warning was given and the text has not come back within the limit
};

// After each change of the text: true when the warning must be shown now (the flags are then
// set; the caller clears `open` when the box has closed). The warning comes once when the text
// passes the limit, and again only after it came back within the limit.
bool warnAfterChange(int length, WarningState &state);

// Whether the edit box's own "text full" report is answered with the line-limit warning.
inline bool warnAtLineLimit(int length, const WarningState &state) { return !state.open && length <= kLimit; }

} // namespace vexa::memo
