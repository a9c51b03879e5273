#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

// Helpers shared by the skin tests: solid test pictures and pointer events without buttons.
namespace skintest {

inline QPixmap solid(QSize size, QColor color)
{
    QPixmap pixmap(size);
    pixmap.fill(color);
    return pixmap;
}

// A strip of equal cells, one colour each, side by side.
inline QPixmap strip(QSize cell, const QList<QColor> &colors)
{
    QPixmap pixmap(cell.width() * int(colors.size()), cell.height());
    QPainter p(&pixmap);
    for (int i = 0; i < colors.size(); ++i)
        p.fillRect(QRect(QPoint(i * cell.width(), 0), cell), colors[i]);
    return pixmap;
}

// Rows of equal height, one colour each, stacked.
inline QPixmap rows(QSize row, const QList<QColor> &colors)
{
    QPixmap pixmap(row.width(), row.height() * int(colors.size()));
    QPainter p(&pixmap);
    for (int i = 0; i < colors.size(); ++i)
        p.fillRect(QRect(QPoint(0, i * row.height()), row), colors[i]);
    return pixmap;
}

inline void hoverAt(QWidget *widget, QPoint pos)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

inline void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

inline QColor pixel(const QImage &image, int x, int y)
{
    const qreal r = image.devicePixelRatio();
    return image.pixelColor(int(x * r), int(y * r));
}

} // namespace skintest
