// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/CaptionFit.h"

#include <QColor>
#include <QWidget>

// A one-line label in its own colours on a solid background. A press on it asks the owner to
// start moving its window (dragStartRequested), which is how captionless windows are dragged.
// The caption font is the one set with setFont(); without one, a 12-pixel fallback font. A caption
// wider than the label is fitted (narrower, smaller, at last elided with the full text as tooltip).
class SkinLabel : public QWidget
{
    Q_OBJECT
public:
    explicit SkinLabel(QWidget *parent = nullptr, int id = 0);

    int id() const { return m_id; }

    QString text() const { return m_text; }
    void setText(const QString &text);

    Qt::Alignment textFormat() const { return m_textFormat; }
    void setTextFormat(Qt::Alignment format);
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // The fallback font used while no font was set: cell height and weight.
    void setFallbackFont(int height, bool bold);
    QFont captionFont() const;
    // The caption as drawn, and the rectangle it is drawn in.
    vexa::FittedCaption shownCaption() const;
    QRect captionRect() const { return rect(); }

signals:
    void dragStartRequested(const QPoint &globalPos);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    int m_id = 0;
    QString m_text;
    Qt::Alignment m_textFormat = Qt::AlignCenter;
    QColor m_textColor = QColor(8, 3, 69);
    QColor m_backgroundColor = QColor(236, 233, 213);
    int m_fontHeight = 12;
    bool m_bold = false;
    mutable vexa::CaptionFitCache m_fit;
};
