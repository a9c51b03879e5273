// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinLabel.h"

#include "skin/SkinStyle.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

SkinLabel::SkinLabel(QWidget *parent, int id) : QWidget(parent), m_id(id)
{
    // paintEvent fills the whole rectangle with the background colour before drawing text, so Qt
    // need not erase the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SkinLabel::setText(const QString &text)
{
    // Setting the same text again returns without scheduling a repaint.
    if (m_text == text)
        return;
    m_text = text;
    update();
}

void SkinLabel::setTextFormat(Qt::Alignment format)
{
    m_textFormat = format;
    update();
}

void SkinLabel::setTextColor(const QColor &color)
{
    m_textColor = color;
    update();
}

void SkinLabel::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void SkinLabel::setFallbackFont(int height, bool bold)
{
    m_fontHeight = height;
    m_bold = bold;
    update();
}

QFont SkinLabel::captionFont() const
{
    // A font set explicitly with setFont() wins; only without one do the fallback cell height and
    // weight from setFallbackFont() take effect.
    if (testAttribute(Qt::WA_SetFont))
        return font();
    return vexa::fontFromCellHeight({QStringLiteral("Dotum"), QStringLiteral("Noto Sans CJK KR")}, m_fontHeight,
                                    m_bold);
}

vexa::FittedCaption SkinLabel::shownCaption() const
{
    // Fits the same text, font and width that paintEvent uses, so the elided flag here matches
    // what is on screen.
    return m_fit.fit(m_text, captionFont(), captionRect().width());
}

bool SkinLabel::event(QEvent *event)
{
    // The full text is shown as a tooltip only when no tooltip of its own is set and the drawn
    // caption was elided; all other cases go to the default handling.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && shownCaption().elided) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), m_text, this);
        return true;
    }
    return QWidget::event(event);
}

void SkinLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    const vexa::FittedCaption &caption = m_fit.fit(m_text, captionFont(), captionRect().width());
    painter.setFont(caption.font);
    painter.setPen(m_textColor);
    // TextSingleLine is added to the alignment so the caption never wraps, whatever format was
    // set.
    painter.drawText(captionRect(), int(m_textFormat) | Qt::TextSingleLine, caption.text);
}

void SkinLabel::mousePressEvent(QMouseEvent *event)
{
    // Only a left press asks for a window drag, with the global pointer position; the base handler
    // still runs for every button.
    if (event->button() == Qt::LeftButton)
        emit dragStartRequested(event->globalPosition().toPoint());
    QWidget::mousePressEvent(event);
}
