// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTimer>
#include <QWidget>


class QPrinter;
class QWebEnginePage;
class QWebEngineProfile;

// The print window: loads the report page into the web engine, prints it to PDF and shows the
// PDF in a print preview, from which the user prints it or saves it as a PDF file. The window
// itself is never seen; it lives from the first print until the main window closes. The preview
// is a window of its own and does not block the main window.
class PrintPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kBrowserId = 1053;
    static constexpr int kPreviewDelayMs = 500;

    explicit PrintPreview(QWidget *owner);
    ~PrintPreview() override;

    // Loads the page; the preview follows once it has loaded.
    void showReport(const QString &pagePath);

    QByteArray pdf() const { return m_pdf; }
    QPdfDocument *document() { return &m_document; }
    QPrintPreviewDialog *preview() const { return m_preview; }

signals:
    void pageLoaded(bool ok);
    void pdfReady(const QByteArray &pdf);
    void previewShown();

private:
    void onLoadFinished(bool ok);
    void onPdfPrinted(const QByteArray &pdf);
    void onPreviewTimer();
    void showPreview();

    QWebEngineProfile *m_profile = nullptr;
    QWebEnginePage *m_page = nullptr;
    QTimer m_previewTimer;
    int m_generation = 0;     // which page a PDF belongs to
    QByteArray m_pending;     // printed, not shown yet
    bool m_previewDue = false; // the delay after loading has passed
    QByteArray m_pdf;
    QBuffer m_pdfBuffer;
    QPdfDocument m_document;
    QPrinter *m_printer = nullptr;
    QPointer<QPrintPreviewDialog> m_preview;
};
