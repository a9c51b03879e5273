// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinToolTip.h"

#include <QFontDatabase>
#include <QPainter>

SkinToolTip::SkinToolTip(int width, int height, QWidget *owner)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_size(width, height)
{
    // Showing the tip takes no activation or focus from the owner window, and mouse events pass
    // through the tip to whatever lies beneath it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_size);
    // Single shot and restarted by every showTip(), so the tip hides m_hideDelay ms after the last
    // update.
    m_hideTimer.setSingleShot(true);
    connect(&m_hideTimer, &QTimer::timeout, this, &SkinToolTip::hideTip);
}

void SkinToolTip::showTip(const QString &text, int y, int x)
{
    m_anchor = QPoint(x, y);
    m_text = text;
    // Example: a 60 x 20 tip anchored at x = 300, y = 100 moves to (270, 78).
    move(x - m_size.width() / 2, y - 2 - m_size.height());
    m_hideTimer.start(m_hideDelay);
    // Only a hidden tip is shown; update() repaints the new text either way.
    if (isHidden())
        show();
    update();
}

void SkinToolTip::hideTip()
{
    m_hideTimer.stop();
    hide();
}

void SkinToolTip::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

void SkinToolTip::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void SkinToolTip::setBorderColor(const QColor &color)
{
    m_border = color;
    update();
}

void SkinToolTip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A font set explicitly on the widget wins; otherwise the system's general font is used rather
    // than one inherited from the owner.
    painter.setFont(testAttribute(Qt::WA_SetFont) ? font() : QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    painter.fillRect(rect(), m_background);
    painter.setPen(m_border);
    // Shrunk by one pixel so the right and bottom border lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(m_textColor);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, m_text);
}
