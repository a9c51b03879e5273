// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <iterator>

// The skin's bitmaps by name, from the one table in SkinBitmapTable.inc. No Qt here: headless
// rules (which face a button shows) name bitmaps too.
namespace vexa {

enum class SkinBitmap : int
{
    None = 0, // no picture: a button's missing look reuses its normal one
#define SKIN_BITMAP(name, number, role) name = number,
#include "skin/SkinBitmapTable.inc"
#undef SKIN_BITMAP
};

// Every bitmap of the skin, ascending by number.
inline constexpr SkinBitmap kSkinBitmaps[] = {
#define SKIN_BITMAP(name, number, role) SkinBitmap::name,
#include "skin/SkinBitmapTable.inc"
#undef SKIN_BITMAP
};

// The number a designer's file is named by.
constexpr int skinBitmapNumber(SkinBitmap bitmap)
{
    return static_cast<int>(bitmap);
}

// The seven-segment digit 0..9 of the speed display.
constexpr SkinBitmap speedDigitBitmap(int digit)
{
    constexpr SkinBitmap digits[] = {
        SkinBitmap::SpeedDigit0, SkinBitmap::SpeedDigit1, SkinBitmap::SpeedDigit2, SkinBitmap::SpeedDigit3,
        SkinBitmap::SpeedDigit4, SkinBitmap::SpeedDigit5, SkinBitmap::SpeedDigit6, SkinBitmap::SpeedDigit7,
        SkinBitmap::SpeedDigit8, SkinBitmap::SpeedDigit9};
    return digit >= 0 && digit <= 9 ? digits[digit] : SkinBitmap::None;
}

namespace detail {
constexpr bool skinBitmapsAscend()
{
    for (std::size_t i = 1; i < std::size(kSkinBitmaps); ++i)
        if (skinBitmapNumber(kSkinBitmaps[i - 1]) >= skinBitmapNumber(kSkinBitmaps[i]))
            return false;
    return skinBitmapNumber(kSkinBitmaps[0]) > 0;
}
} // namespace detail
static_assert(detail::skinBitmapsAscend(), "each skin bitmap number once, ascending");

} // namespace vexa
