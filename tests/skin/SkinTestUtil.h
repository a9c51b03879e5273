// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinButton.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStringList>
#include <QWidget>

// Helpers shared by the skin tests: solid test pictures and pointer events without buttons.
namespace skintest {

// The skinned buttons of a window whose faces are not the size of their rectangles (a face drawn
// at its own size is cut off or leaves a gap), one line each; empty when all fit.
inline QStringList buttonsUnlikeTheirArt(const QWidget *window)
{
    QStringList misfits;
    for (const SkinButton *button : window->findChildren<SkinButton *>()) {
        const std::array<QPixmap, 4> faces = button->faces();
        for (size_t look = 0; look < faces.size(); ++look) {
            const QSize face = faces[look].deviceIndependentSize().toSize();
            if (!faces[look].isNull() && face == button->size())
                continue;
            misfits << QStringLiteral("button %1 at %2,%3, look %4: face %5x%6, rectangle %7x%8")
                           .arg(button->id())
                           .arg(button->x())
                           .arg(button->y())
                           .arg(look)
                           .arg(face.width())
                           .arg(face.height())
                           .arg(button->width())
                           .arg(button->height());
        }
    }
    return misfits;
}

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
