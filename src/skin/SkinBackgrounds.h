// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSizeF>

class QPainter;

// Window backgrounds of the skin. Each paints the panels behind the controls that its window
// places at fixed rectangles, so the controls sit in wells and strips made for them.
namespace vexa::backgrounds {

void paintMainWindow(QPainter &p, const QSizeF &size);
void paintMessageBox(QPainter &p, const QSizeF &size); // 364 x 168 with buttons, 364 x 139 without
void paintSecondVideo(QPainter &p, const QSizeF &size);
void paintSecondVideoLarge(QPainter &p, const QSizeF &size);
void paintSmallMap(QPainter &p, const QSizeF &size);
void paintLargeMap(QPainter &p, const QSizeF &size);
void paintMemoEditor(QPainter &p, const QSizeF &size);
void paintConfigEditor(QPainter &p, const QSizeF &size);

} // namespace vexa::backgrounds
