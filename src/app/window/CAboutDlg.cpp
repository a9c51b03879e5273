#include "app/window/CAboutDlg.h"

#include "app/TextTable.h"
#include "skin/CSkinStatic.h"
#include "skin/CxSkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinStyle.h"

#include <QPainter>

using namespace vexa;

CAboutDlg::CAboutDlg(QWidget *owner, int language) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(u"Vexa PC Player"_qs);
    setFixedSize(364, 168);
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
    connect(name, &CSkinStatic::dragStartRequested, this, [this](const QPoint &p) { startWindowDrag(this, p); });
    if (owner)
        move(owner->geometry().center() - rect().center());
}

void CAboutDlg::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    SkinArt::drawBackground(p, rect(), 2014);
}
