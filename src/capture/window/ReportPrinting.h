// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPageLayout>

class QPainter;
class QPdfDocument;
class QPrinter;

namespace vexa::report {

// The paper the report page is laid out on: A4 upright. The engine prints it without margins;
// the printer's own margins are kept when the page is put on paper (scaled to fit).
QPageLayout pdfPageLayout();

// Resolution at which PDF pages are turned into pictures for the printer: enough for paper,
// without the size of a picture at the printer's full resolution.
constexpr int kPrintDpi = 300;
constexpr int kPreviewDpi = 150;

// Puts every page of the document on the printer, one sheet each, scaled into the printable
// area and centred at its top.
void printDocument(QPdfDocument &document, QPrinter *printer);

} // namespace vexa::report
