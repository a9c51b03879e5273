// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TextTable.h"

namespace vexa {
namespace {

struct Row
{
    // One text per language index 0..3.
    const char16_t *column[4];
};

// Row n of the program's numbering sits at index n-1, so the table must hold exactly kTextRowCount
// rows.
const Row kRows[kTextRowCount] = {
#include "core/texttable_rows.inc"
};

const char16_t *const kSpeedLabels[kSpeedStepCount] = {u"1/8x", u"1/4x", u"1/2x", u"1x", u"2x", u"4x", u"8x"};

} // namespace

QString text(int row, int lang)
{
    // Column 4 exists in the table but is empty in every row.
    if (row < 1 || row > kTextRowCount || lang < 0 || lang >= 4)
        return QString();
    // Rows are 1-based like Txt: text(Txt::Ok, 1) reads kRows[7].column[1].
    return QString::fromUtf16(kRows[row - 1].column[lang]);
}

QString speedLabel(int step)
{
    if (step < 0 || step >= kSpeedStepCount)
        return QString();
    return QString::fromUtf16(kSpeedLabels[step]);
}

int languageFromCode(const QString &code)
{
    // Trimmed and lower-cased, so " EN " gives 1; the digit words "0".."3" are accepted as well.
    const QString c = code.trimmed().toLower();
    if (c == u"ko" || c == u"0")
        return 0;
    if (c == u"en" || c == u"1")
        return 1;
    if (c == u"ja" || c == u"2")
        return 2;
    if (c == u"zh" || c == u"3")
        return 3;
    return -1;
}

} // namespace vexa
