// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinBitmap.h"

#include <QDialog>
#include <QPixmap>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;
class SkinLabel;

namespace vexa {

// A captionless skinned window: its background bitmap at the top left, and a press on free
// space (where no control takes the press) moves the window, as a caption would. Base is QWidget
// or QDialog; the flags, modality and size stay the window's own.
template <class Base> class SkinWindow : public Base
{
public:
    SkinWindow(QWidget *parent, Qt::WindowFlags flags, SkinBitmap background = SkinBitmap::None);

    SkinBitmap background() const { return m_background; }
    // None paints nothing: the window's children cover it.
    void setBackground(SkinBitmap background);

protected:
    // Whether a press on free space moves the window now.
    virtual bool freeSpaceDrags() const { return true; }
    // A press on this label moves the window too, whatever freeSpaceDrags() says.
    void dragByLabel(SkinLabel *label);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    SkinBitmap m_background = SkinBitmap::None;
    QPixmap m_picture;
};

extern template class SkinWindow<QWidget>;
extern template class SkinWindow<QDialog>;

} // namespace vexa
