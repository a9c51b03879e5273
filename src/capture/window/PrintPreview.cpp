// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/window/PrintPreview.h"

#include "capture/window/ReportPrinting.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <utility>

// The widget is 1x1 and hidden, so it never shows; the object name carries the id. A profile built
// with only a parent keeps no storage on disk, and NoCache also turns off its in-memory cache.
// JavaScript and error pages are off, so a failed load is not printed as an error page. The
// single-shot timer measures the preview delay that starts at each finished load.
PrintPreview::PrintPreview(QWidget *owner) : QWidget(owner)
{
    setObjectName(QString::number(kBrowserId));
    setGeometry(0, 0, 1, 1);
    hide();
    // A profile of its own that keeps nothing: every print names the same picture files, and an
    // earlier print's pictures must never come back from a cache.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_page = new QWebEnginePage(m_profile, this);
    m_page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    m_page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(m_page, &QWebEnginePage::loadFinished, this, &PrintPreview::onLoadFinished);
    m_previewTimer.setSingleShot(true);
    m_previewTimer.setInterval(kPreviewDelayMs);
    connect(&m_previewTimer, &QTimer::timeout, this, &PrintPreview::onPreviewTimer);
    m_pdfBuffer.setBuffer(&m_pdf);
}

// The preview dialog uses m_printer and m_document, so it is deleted before the document closes
// and the printer goes. Deleting a preview the user already closed is harmless: the guarded
// pointer is then null.
PrintPreview::~PrintPreview()
{
    m_previewTimer.stop();
    delete m_preview;
    m_document.close();
    delete m_printer;
    // The page goes before its profile.
    delete m_page;
}

// Raising the generation makes any PDF still being printed from an earlier page get dropped when
// it arrives. Clearing the pending bytes and the due flag, and stopping the timer, keeps an
// earlier page's preview from showing.
void PrintPreview::showReport(const QString &pagePath)
{
    m_previewTimer.stop();
    ++m_generation;
    m_pending.clear();
    m_previewDue = false;
    m_page->triggerAction(QWebEnginePage::Stop);
    m_page->load(QUrl::fromLocalFile(pagePath));
}

void PrintPreview::onLoadFinished(bool ok)
{
    emit pageLoaded(ok);
    // The engine prints while the preview's delay runs; the preview shows when both are done.
    const int generation = m_generation;
    m_page->printToPdf(
        [self = QPointer<PrintPreview>(this), generation](const QByteArray &pdf) {
            if (self && generation == self->m_generation)
                self->onPdfPrinted(pdf);
        },
        vexa::report::pdfPageLayout());
    // The preview waits for both the PDF and the delay, whichever comes last; onPdfPrinted and
    // onPreviewTimer each check for the other.
    m_previewTimer.start();
}

void PrintPreview::onPdfPrinted(const QByteArray &pdf)
{
    m_pending = pdf;
    if (m_previewDue)
        showPreview();
}

// The delay has passed. The preview shows now only if a non-empty PDF is already waiting;
// otherwise onPdfPrinted shows it when the PDF arrives.
void PrintPreview::onPreviewTimer()
{
    m_previewTimer.stop();
    m_previewDue = true;
    if (!m_pending.isEmpty())
        showPreview();
}

void PrintPreview::showPreview()
{
    // Taking the bytes out empties m_pending, so a later timer or callback cannot show the same
    // PDF twice.
    const QByteArray pdf = std::exchange(m_pending, QByteArray());
    m_previewDue = false;
    // Any earlier preview is closed first. The document is closed before the buffer and its bytes
    // are replaced, because the document reads from that buffer.
    delete m_preview;
    m_document.close();
    m_pdfBuffer.close();
    m_pdf = pdf;
    m_pdfBuffer.setBuffer(&m_pdf);
    m_pdfBuffer.open(QIODevice::ReadOnly);
    m_document.load(&m_pdfBuffer);
    emit pdfReady(m_pdf);

    // The printer is made once and reused. Its page layout is set again on every preview: A4
    // upright with 10 mm margins.
    if (!m_printer)
        m_printer = new QPrinter(QPrinter::HighResolution);
    m_printer->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                         QPageLayout::Millimeter));
    m_printer->setDocName(u"Vexa PC Player"_qs);
    m_preview = new QPrintPreviewDialog(m_printer, window(), Qt::Window);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->setWindowModality(Qt::NonModal);
    m_preview->resize(820, 900);
    // Each repaint of the preview draws m_document again. The document must therefore stay loaded
    // while the dialog is open, and a later showPreview replaces it only after that dialog is
    // gone.
    connect(m_preview, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *printer) { vexa::report::printDocument(m_document, printer); });
    m_preview->show();
    emit previewShown();
}
