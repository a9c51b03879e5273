// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/AboutDialog.h"

#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinStyle.h"

#include <QFontMetrics>

#include <iterator>
#include <QPainter>

using namespace vexa;

namespace {
// This is the window height without the key list. paintEvent uses it both as the background art's
// height and as the top of the key list.
constexpr int kOriginalHeight = 168;
// The margin goes above and below the key text, so it counts twice in the list height.
constexpr int kKeyMargin = 10;
// The dialog is 364 wide and the text starts at x 23, so 23 pixels are left free on each side.
constexpr int kKeyTextWidth = 364 - 46;
// Measuring and drawing use the same flags, so the wrapped height measured here is the height that
// gets drawn.
constexpr int kKeyTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// Under the keys, in the key list's language (Japanese has the English list): the licence.
QString licenceLine(int language)
{
    // The array is indexed by language. Entry 2 repeats the English line, matching the English key
    // list that language gets.
    static const char16_t *const kLines[] = {
        u"라이선스: GNU GPL 버전 3 이상",
        u"Licence: GNU GPL, version 3 or later",
        u"Licence: GNU GPL, version 3 or later",
        u"许可证: GNU GPL 第3版或更高版本",
    };
    // A language outside the table falls back to entry 1, English. For example, language 7 or -1
    // gives the English line.
    return QString::fromUtf16(kLines[language >= 0 && language < int(std::size(kLines)) ? language : 1]);
}
}

AboutDialog::AboutDialog(QWidget *owner, int language) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(u"Vexa PC Player"_qs);
    // The keys are listed under the original window, which keeps its own places; the list is
    // as tall as the language's font needs.
    m_keyHelp = extraText(ExtraTxt::KeyHelp, language) + u'\n' + licenceLine(language);
    m_keyFont = mainWindowFont(1, language);
    // The text is wrapped at kKeyTextWidth inside a rectangle 1000 tall that is large enough to
    // hold it. For example, text measuring 100 gives a list height of 100 + 20 = 120.
    m_keyHelpHeight = QFontMetrics(m_keyFont)
                          .boundingRect(QRect(0, 0, kKeyTextWidth, 1000), kKeyTextFlags, m_keyHelp)
                          .height() +
                      2 * kKeyMargin;
    // The 8 extra pixels are for the background's bottom edge (kEdge in paintEvent). With a list
    // of 120, the dialog is 168 + 120 + 8 = 296 tall.
    setFixedSize(364, kOriginalHeight + m_keyHelpHeight + 8);
    auto *name = new SkinLabel(this, 0);
    name->setGeometry(83, 40, 268, 24);
    name->setFont(mainWindowFont(4, language));
    name->setTextColor(QColor(skin::kAccent));
    name->setBackgroundColor(QColor(skin::kPanelDeep));
    name->setText(u"Vexa PC Player"_qs);
    auto *version = new SkinLabel(this, 0);
    version->setGeometry(83, 68, 268, 24);
    version->setFont(mainWindowFont(2, language));
    version->setTextColor(QColor(skin::kText));
    version->setBackgroundColor(QColor(skin::kPanelDeep));
    version->setText(u"v1.1"_qs);
    auto *icon = new SkinButton(this, 1000);
    icon->setGeometry(13, 47, 56, 56);
    icon->loadSkinBitmap(SkinBitmap::LoadingIcon);
    // The button is disabled, so it only shows the bitmap and takes no clicks.
    icon->setEnabled(false);
    auto *close = new SkinButton(this, 1);
    close->setGeometry(142, 126, 80, 30);
    close->loadSkinBitmaps(SkinBitmap::DialogButton, SkinBitmap::DialogButtonPressed, SkinBitmap::DialogButtonHovered, SkinBitmap::DialogButton);
    close->setText(text(Txt::Close, language));
    close->setFont(mainWindowFont(1, language));
    close->setTextColor(QColor(skin::kText));
    close->setHotTextColor(Qt::white);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    // The dialog has no title bar, so a drag on the name label moves the window.
    connect(name, &SkinLabel::dragStartRequested, this, [this](const QPoint &p) { startWindowDrag(this, p); });
    // This comes after setFixedSize, so rect() already has the final size when the dialog is
    // centred on its owner.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void AboutDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    SkinArt::drawBackground(p, rect(), SkinBitmap::LoadingWindowBackground);
    // The background is drawn for the original height: its plain body rows stretch over the key
    // list and its bottom edge closes it.
    const QPixmap art = SkinArt::bitmap(SkinBitmap::LoadingWindowBackground);
    constexpr int kBodyTop = 140, kEdge = 8;
    // Stretching needs art at least as tall as the original window. With shorter art, only
    // drawBackground's output stays.
    if (art.height() >= kOriginalHeight) {
        // Art rows 140 to 160 fill the dialog from 140 down to 8 above the bottom. With a height
        // of 296, those 20 rows are stretched to 148.
        p.drawPixmap(QRect(0, kBodyTop, width(), height() - kEdge - kBodyTop), art,
                     QRect(0, kBodyTop, art.width(), kOriginalHeight - kEdge - kBodyTop));
        // The last 8 rows of the art are copied unstretched to the bottom of the dialog.
        p.drawPixmap(QRect(0, height() - kEdge, width(), kEdge), art,
                     QRect(0, kOriginalHeight - kEdge, art.width(), kEdge));
    }
    p.fillRect(QRect(13, kOriginalHeight, width() - 26, m_keyHelpHeight), QColor(skin::kPanelDeep));
    p.setFont(m_keyFont);
    p.setPen(QColor(skin::kText));
    // The text rectangle is inset by the margin on top and bottom, so its height equals the
    // measured text height.
    p.drawText(QRect(23, kOriginalHeight + kKeyMargin, kKeyTextWidth, m_keyHelpHeight - 2 * kKeyMargin),
               kKeyTextFlags, m_keyHelp);
}
