// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/CaptionFit.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace vexa {
namespace {

// The two narrow families are put ahead of the font's own families, and Qt uses the first one
// installed. When the font lists no families, its single family is the fallback.
QFont narrowFace(const QFont &font)
{
    QStringList families = font.families();
    if (families.isEmpty())
        families << font.family();
    // Arial Narrow where it is installed; Liberation Sans Narrow has the same metrics.
    families.prepend(QStringLiteral("Liberation Sans Narrow"));
    families.prepend(QStringLiteral("Arial Narrow"));
    QFont narrow = font;
    narrow.setFamilies(families);
    return narrow;
}

int pixelSizeOf(const QFont &font)
{
    // pixelSize() is -1 for a font sized in points, so the resolved size is read from QFontInfo.
    return font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
}

} // namespace

int captionWidth(const QString &text, const QFont &font)
{
    // Rounding up means a fractional advance never passes as fitting.
    return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text)));
}

FittedCaption fitCaption(const QString &text, const QFont &font, int width)
{
    // Empty text, or text that already fits, comes back unchanged with the original font and is
    // not elided.
    if (text.isEmpty() || captionWidth(text, font) <= width)
        return {font, text, false};

    QFont narrow = narrowFace(font);
    const int largest = pixelSizeOf(font);
    // A font already smaller than the limit is tried only at its own size.
    const int smallest = std::min(largest, kSmallestCaptionPixelSize);
    for (int size = largest; size >= smallest; --size) {
        narrow.setPixelSize(size);
        if (captionWidth(text, narrow) <= width)
            return {narrow, text, false};
    }
    // The loop leaves `narrow` at the smallest size tried, and the elided text is measured with
    // that face.
    return {narrow, QFontMetricsF(narrow).elidedText(text, Qt::ElideRight, width), true};
}

const FittedCaption &CaptionFitCache::fit(const QString &text, const QFont &font, int width)
{
    // The fit is recomputed only when the text, font or width changes. The returned reference
    // stays the same until the inputs change.
    if (width != m_width || text != m_text || font != m_font) {
        m_text = text;
        m_font = font;
        m_width = width;
        m_fitted = fitCaption(text, font, width);
    }
    return m_fitted;
}

} // namespace vexa
