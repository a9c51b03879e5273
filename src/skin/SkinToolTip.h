// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// A small borderless pop-up showing a value (a time, a volume) centred above a point. Every
// showTip() moves it, replaces the text and restarts the hide delay, so a tip that keeps being
// updated stays up and disappears once the updates stop.
class SkinToolTip : public QWidget
{
    Q_OBJECT
public:
    // The pop-up keeps this size; `owner` only ties its lifetime.
    SkinToolTip(int width, int height, QWidget *owner = nullptr);

    // Horizontal centre at x, bottom edge 2 pixels above y (screen coordinates); no correction
    // is made at the screen's edges.
    void showTip(const QString &text, int y, int x);
    void hideTip();

    QString text() const { return m_text; }
    QPoint anchor() const { return m_anchor; }

    int hideDelay() const { return m_hideDelay; }
    void setHideDelay(int ms) { m_hideDelay = ms; }
    void setBackgroundColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setBorderColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QPoint m_anchor;
    QSize m_size;
    int m_hideDelay = 500;
    QColor m_background = QColor(249, 249, 238);
    QColor m_textColor = QColor(0, 0, 0);
    QColor m_border = QColor(155, 110, 53);
    QTimer m_hideTimer;
};
