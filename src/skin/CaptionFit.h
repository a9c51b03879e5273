// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QString>

// Captions that fit their rectangles. The layout's rectangles were drawn for the Korean texts;
// other languages' words are often wider. A caption that does not fit in its own font is drawn
// in the narrow face of the same size, then one pixel smaller at a time down to the program's
// smallest font; only a caption that fits none of these is elided (the controls then offer the
// full text as their tooltip).
namespace vexa {

constexpr int kSmallestCaptionPixelSize = 10; // the Chinese windows' own font 1

struct FittedCaption
{
    QFont font;
    QString text;
    bool elided = false;
};

// The pixels a caption takes on one line, rounded up as drawn text is.
int captionWidth(const QString &text, const QFont &font);

FittedCaption fitCaption(const QString &text, const QFont &font, int width);

// Remembers the last fit, so that a control repainted with the same text, font and width
// measures nothing.
class CaptionFitCache
{
public:
    const FittedCaption &fit(const QString &text, const QFont &font, int width);

private:
    QString m_text;
    QFont m_font;
    int m_width = -1;
    FittedCaption m_fitted;
};

} // namespace vexa
