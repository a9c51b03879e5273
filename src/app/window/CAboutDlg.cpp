/*
 * Shows a frameless about box built at fixed pixel positions: the name, the version, an icon on a
 * disabled button, a close button, and a band of key help under the original 168-pixel layout. The
 * constructor places the child widgets and keeps the help text and its font. paintEvent draws the
 * skin background, stretches its body rows over the added height, and writes the help text on a
 * dark panel. The band's height is fixed and does not depend on how long the text is.
 */
#include "app/window/CAboutDlg.h"

#include "app/ExtraTexts.h"
#include "app/TextTable.h"
#include "skin/CSkinStatic.h"
#include "skin/CxSkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinStyle.h"

#include <QPainter>

using namespace vexa;

namespace {
// The band's height is fixed, so the dialog is always 168 + 112 = 280 tall.
constexpr int kKeyHelpHeight = 112;
}

CAboutDlg::CAboutDlg(QWidget *owner, int language) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(u"Vexa PC Player"_qs);
    // The keys are listed under the original window, which keeps its own places.
    setFixedSize(364, 168 + kKeyHelpHeight);
    auto *name = new CSkinStatic(this, 0);
    name->setGeometry(83, 40, 268, 24);
    name->setFont(mainWindowFont(4, language));
    name->setTextColor(QColor(skin::kAccent));
    name->setBackgroundColor(QColor(skin::kPanelDeep));
    name->setText(u"Vexa PC Player"_qs);
    auto *version = new CSkinStatic(this, 0);
    version->setGeometry(83, 68, 268, 24);
    version->setFont(mainWindowFont(2, language));
    version->setTextColor(QColor(skin::kText));
    version->setBackgroundColor(QColor(skin::kPanelDeep));
    version->setText(u"v1.1"_qs);
    auto *icon = new CxSkinButton(this, 1000);
    icon->setGeometry(13, 47, 56, 56);
    // All four states use the same bitmap and the button is disabled, so it only shows the
    // picture.
    icon->loadSkinBitmaps(2009, 2009, 2009, 2009);
    icon->setEnabled(false);
    auto *close = new CxSkinButton(this, 1);
    close->setGeometry(142, 126, 80, 30);
    close->loadSkinBitmaps(2017, 2019, 2018, 2017);
    close->setText(text(Txt::Close, language));
    close->setFont(mainWindowFont(1, language));
    close->setTextColor(QColor(skin::kText));
    close->setHotTextColor(Qt::white);
    connect(close, &QAbstractButton::clicked, this, &QDialog::accept);
    m_keyHelp = extraText(ExtraTxt::KeyHelp, language);
    m_keyFont = mainWindowFont(1, language);
    // The dialog has no title bar, so a drag on the name label moves the window.
    connect(name, &CSkinStatic::dragStartRequested, this, [this](const QPoint &p) { startWindowDrag(this, p); });
    // The dialog is centred on its owner after setFixedSize, so rect() is already final.
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void CAboutDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    SkinArt::drawBackground(p, rect(), 2014);
    // The background is drawn for the original height: its plain body rows stretch over the key
    // list and its bottom edge closes it.
    const QPixmap art = SkinArt::bitmap(2014);
    constexpr int kBodyTop = 140, kEdge = 8, kOriginal = 168;
    // Art shorter than the original height is not stretched; only drawBackground's output stays.
    if (art.height() >= kOriginal) {
        // Art rows 140 to 160 fill the dialog from 140 to 272, which is 20 rows stretched to 132.
        // The last 8 rows then close the bottom.
        p.drawPixmap(QRect(0, kBodyTop, width(), height() - kEdge - kBodyTop), art,
                     QRect(0, kBodyTop, art.width(), kOriginal - kEdge - kBodyTop));
        p.drawPixmap(QRect(0, height() - kEdge, width(), kEdge), art,
                     QRect(0, kOriginal - kEdge, art.width(), kEdge));
    }
    // The panel runs from 168 to 272. This leaves the last 8 rows for the background's edge.
    p.fillRect(QRect(13, kOriginal, width() - 26, kKeyHelpHeight - 8), QColor(skin::kPanelDeep));
    p.setFont(m_keyFont);
    p.setPen(QColor(skin::kText));
    // The text is not wrapped. It is centred vertically within the 104-pixel panel.
    p.drawText(QRect(23, kOriginal, width() - 46, kKeyHelpHeight - 8), Qt::AlignLeft | Qt::AlignVCenter, m_keyHelp);
}
