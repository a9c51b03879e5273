// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/window/ReportPrinting.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPdfDocument>
#include <QPrinter>

#include <algorithm>

namespace vexa::report {

QPageLayout pdfPageLayout()
{
    // The page is A4 upright with zero margins, so the engine's PDF page holds the report alone.
    // The margins come from the printer when the page is put on paper.
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

void printDocument(QPdfDocument &document, QPrinter *printer)
{
    QPainter painter;
    // If the printer cannot be started, nothing is printed and the caller gets no sign of it.
    if (!painter.begin(printer))
        return;
    // The preview keeps every page as a picture and scales it on each repaint: a lighter one.
    const bool preview = painter.paintEngine()->type() == QPaintEngine::Picture;
    const int pages = document.pageCount();
    for (int i = 0; i < pages; ++i) {
        // Every page after the first starts a new sheet; this happens even for a page that is then
        // skipped, which leaves that sheet empty.
        if (i > 0)
            printer->newPage();
        const QSizeF points = document.pagePointSize(i);
        if (points.isEmpty())
            continue;
        const QRect area = painter.viewport();
        // The page is scaled to fit the printable area and centred across it, at its top. An A4
        // page of 595x842 pt in a 4800x6800 area gives min(8.07, 8.08) ≈ 8.07.
        const qreal scale = std::min(area.width() / points.width(), area.height() / points.height());
        const QSizeF shown = points * scale;
        const QRectF target(area.left() + (area.width() - shown.width()) / 2, area.top(), shown.width(),
                            shown.height());
        // The image is rendered at the printer's resolution, capped at 150 dpi for the preview and
        // 300 dpi for paper, and never below 96 dpi. At 300 dpi an A4 page becomes about 2479x3508
        // pixels.
        const int dpi = std::min(printer->resolution(), preview ? kPreviewDpi : kPrintDpi);
        const QSize pixels = (points * (std::max(dpi, 96) / 72.0)).toSize();
        const QImage image = document.render(i, pixels);
        painter.drawImage(target, image);
    }
    painter.end();
}

} // namespace vexa::report
