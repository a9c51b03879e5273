// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/CaptureFiles.h"
#include "capture/ReportPage.h"
#include "capture/WindowPicture.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace vexa;

namespace {

// Language values as the page takes them.
constexpr int kKorean = 0;
constexpr int kEnglish = 1;

ReportValues sample(int cameras = 2)
{
    ReportValues v;
    v.language = kEnglish;
    v.recordingName = u"20150723_143005_NF.avi"_qs;
    v.reportSeconds = 42;
    v.cameras = cameras;
    v.gValuesPresent = true;
    v.g = {3, -12, 98};
    v.positionValid = true;
    v.latitude = 37.5665;
    v.longitude = 126.978;
    v.speed = 57;
    return v;
}

QStringList lines(const ReportValues &v)
{
    // A page ending in a line feed splits into one more part than it has lines, so the last part
    // is empty.
    QStringList all = report::page(v).split(u'\n');
    all.removeLast(); // after the last line feed
    return all;
}

// Reads little-endian BMP header fields at byte offsets.
quint32 u32(const QByteArray &b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
quint16 u16(const QByteArray &b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }

} // namespace

// The report page, the map picture and the capture files, written without any window.
class TstReportPage : public QObject
{
    Q_OBJECT
private slots:
    void headingIsByteExact_data();
    void headingIsByteExact();
    void pageIsUtf16WithByteOrderMark();
    void cameraPictures_data();
    void cameraPictures();
    void valuePanel_data();
    void valuePanel();
    void memoIsEscaped_data();
    void memoIsEscaped();
    void mapBitmapHeaderAndRows();
    void reportImagesHaveThePageSizes_data();
    void reportImagesHaveThePageSizes();
    void captureFileNames();
    void captureSavesWhatCanBeWritten();
    void captureIntoAnUnwritableFolderWritesNothing();
};

void TstReportPage::headingIsByteExact_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("heading");
    // Date and time come from the name 20150723_143005, and 42 seconds show as (00:42).
    QTest::newRow("English") << kEnglish << 42
                             << u"<strong>&nbsp;2015 / 07 / 23&nbsp;-&nbsp;14h&nbsp;30m&nbsp;05s&nbsp;(00:42)&nbsp;</strong>\n"_qs;
    // 125 seconds show as (02:05).
    QTest::newRow("Korean") << kKorean << 125
                            << u"<strong>&nbsp;2015년 07월 23일&nbsp;-&nbsp;14시&nbsp;30분&nbsp;05초&nbsp;(02:05)&nbsp;</strong>\n"_qs;
    // A name from a card is page text: markup in it, wherever it stands, is shown, never read.
    QTest::newRow("markup in the name") << kEnglish << 42
                                        << u"<strong>&nbsp;20&lt;b / 07 / 23&nbsp;-&nbsp;14h&nbsp;30m&nbsp;05s&nbsp;(00:42)&nbsp;</strong>\n"_qs;
}

void TstReportPage::headingIsByteExact()
{
    QFETCH(int, language);
    QFETCH(int, seconds);
    QFETCH(QString, heading);
    ReportValues v = sample();
    v.language = language;
    v.reportSeconds = seconds;
    // Only this row swaps in a name carrying markup.
    if (QTest::currentDataTag() == QByteArray("markup in the name"))
        v.recordingName = u"20<b0723_143005_EF.vexa<img src=x onerror=alert(1)>"_qs;
    QCOMPARE(report::heading(v), heading);
    // Neither the image tag nor the raw <b0 may appear anywhere on the page.
    QVERIFY(!report::page(v).contains(u"<img src=x"_qs) && !report::page(v).contains(u"<b0"_qs));
    // In the page the heading has a line of its own, after the row that holds it.
    const QStringList all = lines(v);
    // The heading's trailing line feed is chopped off, because lines() splits on it.
    const qsizetype at = all.indexOf(heading.chopped(1));
    QVERIFY(at > 0);
    QCOMPARE(all.at(at - 1), u"<tr><td style=\"font-size: 14px; color: #000000;\" align=\"center\" height=\"40\">"_qs);
    QCOMPARE(all.at(at + 1), u"</td></tr>"_qs);
}

void TstReportPage::pageIsUtf16WithByteOrderMark()
{
    ReportValues v = sample();
    v.language = kKorean;
    const QByteArray bytes = report::pageBytes(v);
    // FF FE is the UTF-16 little-endian byte order mark.
    QCOMPARE(bytes.left(2), QByteArray("\xFF\xFE", 2));
    QCOMPARE(bytes.size() % 2, 0);
    // Decoding skips the two mark bytes and reads (size - 2) / 2 code units.
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2),
                                            (bytes.size() - 2) / 2);
    QCOMPARE(text, report::page(v));
    QVERIFY(text.endsWith(u"</body>\n"_qs));
    QVERIFY(text.contains(u" 충격값"_qs));
    // Lines end with a line feed only, never with a carriage return.
    QVERIFY(!text.contains(u'\r'));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"_report.html"_qs);
    QVERIFY(report::writePage(path, v));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The written file matches pageBytes byte for byte.
    QCOMPARE(file.readAll(), bytes);
}

void TstReportPage::cameraPictures_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<bool>("caption");
    QTest::addColumn<QStringList>("pictures");
    // %1 is the picture file and %2 its width in pixels.
    const QString row = u"<tr><td align=\"center\" colspan=\"2\"><img src=\"./%1\" style=\"width: %2px;\"></td></tr>"_qs;
    QTest::newRow("one camera") << 1 << true << QStringList{row.arg(u"_screen_front.bmp"_qs).arg(600)};
    // With two cameras the front shows at 450 px and the rear at 300 px, and there is no caption.
    QTest::newRow("two cameras") << 2 << false
                                 << QStringList{row.arg(u"_screen_front.bmp"_qs).arg(450),
                                                row.arg(u"_screen_rear.bmp"_qs).arg(300)};
    // Without a recording the graph has no camera: laid out as one.
    QTest::newRow("no graph") << 0 << true << QStringList{row.arg(u"_screen_front.bmp"_qs).arg(600)};
}

void TstReportPage::cameraPictures()
{
    QFETCH(int, cameras);
    QFETCH(bool, caption);
    QFETCH(QStringList, pictures);
    const QStringList all = lines(sample(cameras));
    QCOMPARE(all.at(0), u"<body scroll=\"no\" style=\"margin: 0px 0px 0px 0px;\">"_qs);
    QVERIFY(all.at(1).startsWith(u"<table style=\"width: 615px; height: 10px; word-break: break-all;"_qs));
    // The third line is the caption exactly when a caption is expected, and it never appears more
    // than once.
    QCOMPARE(all.at(2) == u"<caption><br><br><br></caption>"_qs, caption);
    QCOMPARE(all.count(u"<caption><br><br><br></caption>"_qs), caption ? 1 : 0);
    QStringList shown;
    // Picture lines are collected in page order, so the front picture has to come before the rear
    // one.
    for (const QString &line : all) {
        if (line.contains(u"_screen_"_qs))
            shown << line;
    }
    QCOMPARE(shown, pictures);
}

void TstReportPage::valuePanel_data()
{
    QTest::addColumn<bool>("gValues");
    QTest::addColumn<bool>("position");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("map");
    QTest::addColumn<bool>("mph");
    const QString dot = u"<img src=\"./_dot.gif\" width=\"9\" height=\"9\" align=\"absmiddle\">"_qs;
    const QString gLabel = u"<tr><td width=\"80\" height=\"20\">"_qs + dot + u" G-Value</td>"_qs;
    // The G row lists X, Y and Z in that order, from g = {3, -12, 98}.
    const QString gRow = gLabel + u"<td bgcolor=\"#E7E7E7\" width=\"167\"> X (3),&nbsp;&nbsp;Y (-12),&nbsp;&nbsp;Z (98)</td></tr>"_qs;
    const QString noSensor = gLabel + u"<td bgcolor=\"#E7E7E7\" width=\"167\"> No Sensor Info</span></td></tr>"_qs;
    // Builds a value row from the dot, the label and the value cell.
    auto row = [&dot](const QString &name, const QString &cell) {
        return u"<tr><td height=\"30\">"_qs + dot + u' ' + name + u"</td>"_qs + cell + u"</tr>"_qs;
    };
    // Coordinates show six decimals (37.5665 gives 37.566500), and the Longitude cell alone has
    // the grey background.
    const QStringList positionRows{row(u"Latitude"_qs, u"<td>37.566500</td>"_qs),
                                   row(u"Longitude"_qs, u"<td bgcolor=\"#E7E7E7\">126.978000</td>"_qs),
                                   row(u"Speed"_qs, u"<td>57 km/h</td>"_qs)};
    const QString noGps = u"<td>No GPS Info</td>"_qs;
    const QStringList noFixRows{row(u"Latitude"_qs, noGps), row(u"Longitude"_qs, noGps), row(u"Speed"_qs, noGps)};
    QTest::newRow("all values") << true << true << (QStringList{gRow} + positionRows) << u"<img src=\"./_map.bmp\">"_qs
                                << false;
    QStringList inMiles = positionRows;
    // 57 km/h shows as 35 mph (57 / 1.609 is about 35.4).
    inMiles.last() = row(u"Speed"_qs, u"<td>35 mph</td>"_qs);
    QTest::newRow("all values, mph") << true << true << (QStringList{gRow} + inMiles) << u"<img src=\"./_map.bmp\">"_qs
                                     << true;
    // Without a position fix, all three position rows read No GPS Info and the map cell reads No
    // Map.
    QTest::newRow("second without fix") << true << false << (QStringList{gRow} + noFixRows) << u"No Map"_qs << false;
    // Without G values the G row reads No Sensor Info.
    QTest::newRow("no recording") << false << false << (QStringList{noSensor} + noFixRows) << u"No Map"_qs << false;
}

void TstReportPage::valuePanel()
{
    QFETCH(bool, gValues);
    QFETCH(bool, position);
    QFETCH(QStringList, expected);
    QFETCH(QString, map);
    QFETCH(bool, mph);
    ReportValues v = sample();
    v.speedUnit = mph ? SpeedUnit::Mph : SpeedUnit::Kmh;
    v.gValuesPresent = gValues;
    v.positionValid = position;
    const QStringList all = lines(v);
    QStringList rows;
    // Value rows are picked out by their dot image.
    for (const QString &line : all) {
        if (line.contains(u"_dot.gif"_qs))
            rows << line;
    }
    QCOMPARE(rows, expected);
    // The line after the map cell holds either the map picture or No Map.
    const qsizetype mapCell = all.indexOf(u"<td width=\"301\" align=\"left\" style=\"width: 300px; text-align: center;\">"_qs);
    QVERIFY(mapCell > 0);
    QCOMPARE(all.at(mapCell + 1), map);
    QCOMPARE(int(report::page(v).count(u"No GPS Info"_qs)), position ? 0 : 3);
    // The panel background lines are present in every case.
    QVERIFY(all.contains(u"<img src=\"./_info_bg.gif\" width=\"286\" height=\"166\"></td></tr>"_qs));
    QVERIFY(all.contains(u"<tr><td height=\"4\" width=\"287\"><img src=\"./_blank.gif\" width=\"10\" height=\"4\"></td></tr>"_qs));
    QVERIFY(all.contains(u"<img src=\"./_memo_bg.gif\" width=\"286\"></td></tr>"_qs));
}

void TstReportPage::memoIsEscaped_data()
{
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("cell");
    // CRLF becomes <br>, and each blank becomes its own &nbsp;.
    QTest::newRow("two lines with blanks") << u"rear  hit\r\nat the light"_qs
                                           << u"rear&nbsp;&nbsp;hit<br>at&nbsp;the&nbsp;light"_qs;
    QTest::newRow("angle brackets and ampersand") << u"<b>A&B</b>"_qs << u"&lt;b&gt;A&amp;B&lt;/b&gt;"_qs;
    QTest::newRow("Korean") << u"뒤 차량"_qs << u"뒤&nbsp;차량"_qs;
    // An empty memo gives an empty cell.
    QTest::newRow("empty") << QString() << QString();
}

void TstReportPage::memoIsEscaped()
{
    QFETCH(QString, memo);
    QFETCH(QString, cell);
    QCOMPARE(report::escapeMemo(memo), cell);
    ReportValues v = sample();
    v.memo = memo;
    // The memo sits in the 250 px-high row.
    QVERIFY(lines(v).contains(u"<tr><td height=\"250\" colspan=\"2\" align=\"left\" valign=\"top\">"_qs + cell +
                              u"</td></tr>"_qs));
}

void TstReportPage::mapBitmapHeaderAndRows()
{
    QImage picture(300, 450, QImage::Format_RGB32);
    picture.fill(qRgb(10, 20, 30));
    picture.setPixel(0, 0, qRgb(200, 100, 50));     // top left
    picture.setPixel(299, 449, qRgb(1, 2, 3));      // bottom right
    const QByteArray bmp = windowPictureBmp(picture);
    // 300 pixels at 3 bytes give 900-byte rows, already a multiple of four, so there is no
    // padding.
    const int row = 300 * 3;
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    // The file size is 54 + 900 × 450 = 405054.
    QCOMPARE(u32(bmp, 2), quint32(54 + row * 450));
    QCOMPARE(bmp.size(), 54 + row * 450);
    QCOMPARE(u16(bmp, 6), quint16(0));
    QCOMPARE(u16(bmp, 8), quint16(0));
    // Pixel data starts after the 14-byte file header and the 40-byte info header.
    QCOMPARE(u32(bmp, 10), 54u);
    QCOMPARE(u32(bmp, 14), 40u);
    QCOMPARE(u32(bmp, 18), 300u);
    // A positive height of 450 means the rows are stored bottom-up.
    QCOMPARE(u32(bmp, 22), 450u);
    QCOMPARE(u16(bmp, 26), quint16(1));
    // One plane, 24 bits per pixel.
    QCOMPARE(u16(bmp, 28), quint16(24));
    // No compression, and the image-size field is left at 0.
    QCOMPARE(u32(bmp, 30), 0u);
    QCOMPARE(u32(bmp, 34), 0u);
    QCOMPARE(bmp.mid(38, 16), QByteArray(16, '\0'));
    // Bottom row first, blue green red.
    QCOMPARE(bmp.mid(54 + 299 * 3, 3), QByteArray("\x03\x02\x01", 3));
    // The top-left pixel is stored in the last row, at 54 + 449 × 900, in blue-green-red order.
    QCOMPARE(bmp.mid(54 + 449 * row, 3), QByteArray("\x32\x64\xC8", 3));

    // An odd width pads every row to four bytes.
    QImage odd(5, 2, QImage::Format_RGB32);
    odd.fill(Qt::white);
    const QByteArray padded = windowPictureBmp(odd);
    // 5 pixels × 3 = 15 bytes, padded to 16. Two rows make 32 bytes after the header.
    QCOMPARE(padded.size(), 54 + 16 * 2);
    QCOMPARE(u32(padded, 2), quint32(54 + 32));
    // Byte 15 of the first row is the zero pad.
    QCOMPARE(padded.mid(54 + 15, 1), QByteArray(1, '\0'));
    // A standard reader takes it.
    QBuffer buffer;
    buffer.setData(bmp);
    QImage read;
    QVERIFY(read.load(&buffer, "BMP"));
    QCOMPARE(read.size(), QSize(300, 450));
    // Qt's BMP reader gives back the size and the top-left colour.
    QCOMPARE(read.pixel(0, 0), qRgb(200, 100, 50));

    QTemporaryDir dir;
    const QString path = dir.filePath(u"_map.bmp"_qs);
    QVERIFY(writeWindowPicture(path, picture));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // writeWindowPicture writes the same bytes as windowPictureBmp.
    QCOMPARE(file.readAll(), bmp);
    // The write fails when the parent folder is missing; no folder is created.
    QVERIFY(!writeWindowPicture(dir.filePath(u"missing/_map.bmp"_qs), picture));
}

void TstReportPage::reportImagesHaveThePageSizes_data()
{
    QTest::addColumn<int>("resource");
    QTest::addColumn<QSize>("size");
    QTest::newRow("spacer") << 212 << QSize(10, 4);
    QTest::newRow("dot") << 213 << QSize(9, 9);
    QTest::newRow("value panel") << 215 << QSize(286, 166);
    QTest::newRow("memo panel") << 216 << QSize(286, 250);
}

void TstReportPage::reportImagesHaveThePageSizes()
{
    QFETCH(int, resource);
    QFETCH(QSize, size);
    // Report images are resources named by number under :/file/.
    QImageReader reader(u":/file/"_qs + QString::number(resource));
    QCOMPARE(reader.format(), QByteArray("gif"));
    const QImage image = reader.read();
    QCOMPARE(image.size(), size);
    // Drawn for black-and-white paper: greys only.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QVERIFY(qIsGray(image.pixel(x, y)));
}

void TstReportPage::captureFileNames()
{
    const QDateTime at(QDate(2026, 1, 2), QTime(3, 4, 5));
    // The name is yyyyMMdd_hhmmss plus _front or _rear and .jpg, appended to the folder:
    // 2026-01-02 03:04:05 gives 20260102_030405.
    QCOMPARE(capture::fileName(u"/pics/capture/"_qs, at, capture::Camera::Front),
             u"/pics/capture/20260102_030405_front.jpg"_qs);
    QCOMPARE(capture::fileName(u"/pics/capture/"_qs, at, capture::Camera::Rear),
             u"/pics/capture/20260102_030405_rear.jpg"_qs);
}

void TstReportPage::captureSavesWhatCanBeWritten()
{
    QTemporaryDir dir;
    // The capture folder does not exist yet, and save writes into it anyway.
    const QString folder = dir.filePath(u"capture/"_qs);
    const QDateTime at(QDate(2026, 12, 16), QTime(23, 59, 58));
    QImage front(160, 120, QImage::Format_RGB32);
    front.fill(Qt::red);
    QImage rear(64, 48, QImage::Format_RGB32);
    rear.fill(Qt::blue);
    capture::Result r = capture::save(folder, at, front, rear);
    // Both files are written, the front one first.
    QCOMPARE(r.written, (QStringList{folder + u"20261216_235958_front.jpg"_qs, folder + u"20261216_235958_rear.jpg"_qs}));
    QVERIFY(r.failed.isEmpty());
    QCOMPARE(QImageReader(r.written.at(0)).size(), QSize(160, 120));
    QCOMPARE(QImageReader(r.written.at(1)).format(), QByteArray("jpeg"));
    QCOMPARE(QImageReader(r.written.at(1)).size(), QSize(64, 48));
    // No rear picture: only the front file.
    r = capture::save(folder, at.addSecs(1), front, QImage());
    QCOMPARE(r.written, QStringList{folder + u"20261216_235959_front.jpg"_qs});
    // A picture the encoder refuses is passed over; the other is still written.
    r = capture::save(folder, at.addSecs(2), QImage(), rear);
    // 23:59:58 plus two seconds rolls over into 20261217_000000. The null front image is listed as
    // failed under the path it would have had.
    QCOMPARE(r.failed, QStringList{folder + u"20261217_000000_front.jpg"_qs});
    QCOMPARE(r.written, QStringList{folder + u"20261217_000000_rear.jpg"_qs});
}

void TstReportPage::captureIntoAnUnwritableFolderWritesNothing()
{
    // A folder under a regular file cannot be made, not even by root.
    QTemporaryDir dir;
    // A regular file named file blocks creating file/capture.
    QFile blocker(dir.filePath(u"file"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QImage front(16, 16, QImage::Format_RGB32);
    front.fill(Qt::green);
    const capture::Result r = capture::save(dir.filePath(u"file/capture/"_qs), QDateTime::currentDateTime(), front, front);
    QVERIFY(r.written.isEmpty());
    // Both cameras are reported as failed, and nothing is written.
    QCOMPARE(r.failed.size(), 2);
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, enough for images, files and page
// text.
QTEST_GUILESS_MAIN(TstReportPage)
#include "tst_reportpage.moc"
