// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TempFiles.h"
#include "capture/ReportPage.h"
#include "capture/window/PrintPreview.h"
#include "capture/window/ReportPrinting.h"

#include <QApplication>
#include <QBuffer>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vexa;

namespace {

// No position is set, so the page shows its GPS and map placeholders. The memo carries a CRLF, a
// double blank and angle brackets, which must come out as text.
ReportValues sample()
{
    ReportValues v;
    v.language = 1;
    v.recordingName = u"20150723_143005_NF.avi"_qs;
    v.reportSeconds = 42;
    v.cameras = 2;
    v.gValuesPresent = true;
    v.g = {3, -12, 98};
    v.memo = u"first line\r\nsecond  line <ok>"_qs;
    return v;
}

// Share of the pixels of the page's middle column, in its upper half, that have this colour.
double shareOfColour(const QImage &page, QRgb colour)
{
    int hits = 0;
    // Only the middle column is sampled, over the upper half: for a 595 by 842 render that is x =
    // 297 and rows 0 to 420.
    const int x = page.width() / 2;
    for (int y = 0; y < page.height() / 2; ++y) {
        const QColor c = page.pixelColor(x, y);
        const QColor want(colour);
        // A pixel counts when each channel is within 39 of the wanted one, so nearby shades from
        // rendering still match.
        if (std::abs(c.red() - want.red()) < 40 && std::abs(c.green() - want.green()) < 40 &&
            std::abs(c.blue() - want.blue()) < 40)
            ++hits;
    }
    // The share is hits over rows sampled; 421 matching rows out of 421 gives 1.0.
    return double(hits) / (page.height() / 2);
}

} // namespace

// The print window: the page through the web engine into a one-page PDF and the preview.
class TstPrintDlg : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, so one owner widget and one PrintPreview serve all three tests in order, and the
    // last test uses the page the second one printed.
    void initTestCase();
    void printsOnePageWithTheHeadingAndShowsThePreview();
    void aSecondPrintShowsTheNewPictures();
    void printingPutsThePageOnPaper();

private:
    void writeReport(QRgb frontColour);
    QByteArray printOnce();

    QTemporaryDir m_dir;
    QString m_folder;
    std::unique_ptr<QWidget> m_owner;
    // Declared after m_owner, so it is destroyed first, before the widget it was given as parent.
    std::unique_ptr<PrintPreview> m_print;
};

void TstPrintDlg::initTestCase()
{
    // A trailing slash, because file names are appended straight to it.
    m_folder = m_dir.path() + u'/';
    extractReportFiles(m_folder);
    m_owner = std::make_unique<QWidget>();
    m_owner->resize(1024, 700);
    m_owner->show();
    m_print = std::make_unique<PrintPreview>(m_owner.get());
}

void TstPrintDlg::writeReport(QRgb frontColour)
{
    // Pictures of two 4:3 cameras, the tallest page a recording gives.
    QImage front(640, 480, QImage::Format_RGB32);
    front.fill(frontColour);
    // Saved under the names the page refers to, so each call replaces the pictures of the previous
    // print.
    QVERIFY(front.save(m_folder + u"_screen_front.bmp"_qs, "BMP"));
    QImage rear(320, 240, QImage::Format_RGB32);
    rear.fill(Qt::darkGray);
    QVERIFY(rear.save(m_folder + u"_screen_rear.bmp"_qs, "BMP"));
    QVERIFY(report::writePage(m_folder + u"_report.html"_qs, sample()));
}

QByteArray TstPrintDlg::printOnce()
{
    // The spies are attached before showReport, so signals emitted during that call are not
    // missed.
    QSignalSpy loaded(m_print.get(), &PrintPreview::pageLoaded);
    QSignalSpy ready(m_print.get(), &PrintPreview::pdfReady);
    QSignalSpy shown(m_print.get(), &PrintPreview::previewShown);
    m_print->showReport(m_folder + u"_report.html"_qs);
    // Waits up to 60 seconds for the PDF. Any failure returns an empty array, which the callers
    // reject.
    if (!ready.wait(60000))
        return {};
    // The first argument of pageLoaded has to be true; a failed load gives no PDF to check.
    if (loaded.isEmpty() || !loaded.first().first().toBool())
        return {};
    // previewShown may already have fired while waiting for the PDF, so it waits only if nothing
    // was caught yet.
    if (shown.isEmpty() && !shown.wait(10000))
        return {};
    return ready.first().first().toByteArray();
}

void TstPrintDlg::printsOnePageWithTheHeadingAndShowsThePreview()
{
    writeReport(qRgb(220, 0, 0));
    const QByteArray pdf = printOnce();
    QVERIFY(pdf.startsWith("%PDF"));
    QPdfDocument document;
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    document.load(&buffer);
    QCOMPARE(document.status(), QPdfDocument::Status::Ready);
    QCOMPARE(document.pageCount(), 1);
    QString text = document.getAllText(0).text();
    // &nbsp; in the heading comes back from the PDF as U+00A0, so it is turned into a plain space
    // before matching.
    text.replace(QChar(0xA0), u' ');
    QVERIFY2(text.contains(u"2015 / 07 / 23 - 14h 30m 05s (00:42)"_qs), qPrintable(text));
    // Either spacing is accepted, since text taken back from the PDF may merge the double blank.
    QVERIFY2(text.contains(u"second  line <ok>"_qs) || text.contains(u"second line <ok>"_qs), qPrintable(text));
    QVERIFY(text.contains(u"No GPS Info"_qs));
    QVERIFY(text.contains(u"No Map"_qs));

    QPrintPreviewDialog *preview = m_print->preview();
    QVERIFY(preview);
    QTRY_VERIFY(preview->isVisible());
    QVERIFY(!preview->isModal());
    QCOMPARE(m_print->document()->pageCount(), 1);
    // When VEXA_SCREENSHOT_DIR is set, the preview picture and the PDF are saved there. qWait(0)
    // lets pending events run before the grab.
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        QTest::qWait(0);
        preview->grab().save(dir + u"/print-preview.png"_qs);
        QFile out(dir + u"/report.pdf"_qs);
        if (out.open(QIODevice::WriteOnly))
            out.write(pdf);
    }
}

void TstPrintDlg::aSecondPrintShowsTheNewPictures()
{
    writeReport(qRgb(220, 0, 0));
    QByteArray pdf = printOnce();
    QVERIFY(!pdf.isEmpty());
    // 595 by 842 is A4 in points.
    const QImage first = m_print->document()->render(0, QSize(595, 842));
    QVERIFY(shareOfColour(first, qRgb(220, 0, 0)) > 0.1);

    writeReport(qRgb(0, 0, 220));
    pdf = printOnce();
    QVERIFY(!pdf.isEmpty());
    const QImage second = m_print->document()->render(0, QSize(595, 842));
    QVERIFY(shareOfColour(second, qRgb(0, 0, 220)) > 0.1);
    // No red at all in the second render shows that the preview uses the new pictures and not
    // those of the first print.
    QCOMPARE(shareOfColour(second, qRgb(220, 0, 0)), 0.0);
}

void TstPrintDlg::printingPutsThePageOnPaper()
{
    // No report is written here: the document is the one left by the previous test.
    QVERIFY(m_print->document()->pageCount() == 1);
    QTemporaryDir out;
    // Prints to an A4 portrait PDF file with 10 mm margins instead of to a real printer.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(u"printed.pdf"_qs));
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10),
                                      QPageLayout::Millimeter));
    report::printDocument(*m_print->document(), &printer);
    QPdfDocument printed;
    printed.load(out.filePath(u"printed.pdf"_qs));
    QCOMPARE(printed.pageCount(), 1);
    // The page's pictures arrive on paper (the blue front picture of the last print).
    const QImage sheet = printed.render(0, QSize(595, 842));
    QVERIFY(shareOfColour(sheet, qRgb(0, 0, 220)) > 0.1);
}

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstPrintDlg test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printpreview.moc"
