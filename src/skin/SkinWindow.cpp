// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinWindow.h"

#include "skin/SkinArt.h"
#include "skin/SkinLabel.h"
#include "skin/SkinStyle.h"

#include <QMouseEvent>
#include <QPainter>

namespace vexa {

template <class Base>
SkinWindow<Base>::SkinWindow(QWidget *parent, Qt::WindowFlags flags, SkinBitmap background)
    : Base(parent, flags)
{
    setBackground(background);
}

template <class Base> void SkinWindow<Base>::setBackground(SkinBitmap background)
{
    // m_background starts as None, so a None background given to the constructor loads nothing and
    // schedules no repaint.
    if (background == m_background)
        return;
    m_background = background;
    // The pixmap is loaded once here, not on every paint; if the load yields a null pixmap,
    // paintEvent fills with the panel colour instead.
    m_picture = background == SkinBitmap::None ? QPixmap() : SkinArt::bitmap(background);
    this->update();
}

template <class Base> void SkinWindow<Base>::dragByLabel(SkinLabel *label)
{
    // The label reports the press's global point and the window's move starts from it; the
    // connection ends when either object is destroyed.
    QObject::connect(label, &SkinLabel::dragStartRequested, this,
                     [this](const QPoint &at) { startWindowDrag(this, at); });
}

template <class Base> void SkinWindow<Base>::paintEvent(QPaintEvent *)
{
    // With no background this widget paints nothing at all, leaving the area to its children.
    if (m_background == SkinBitmap::None)
        return;
    QPainter painter(this);
    if (m_picture.isNull())
        painter.fillRect(this->rect(), QColor(skin::kPanel));
    else
        painter.drawPixmap(0, 0, m_picture);
}

template <class Base> void SkinWindow<Base>::mousePressEvent(QMouseEvent *event)
{
    // The drag starts before the base handler runs, and the event is still passed on; presses
    // accepted by a child control never reach this handler.
    if (event->button() == Qt::LeftButton && freeSpaceDrags())
        startWindowDrag(this, event->globalPosition().toPoint());
    Base::mousePressEvent(event);
}

// These explicit instantiations back the extern declarations in the header; any other Base would
// not link.
template class SkinWindow<QWidget>;
template class SkinWindow<QDialog>;

} // namespace vexa
