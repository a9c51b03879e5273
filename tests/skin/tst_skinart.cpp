// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinArtRenderer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using vexa::SkinArt;
using vexa::SkinBitmap;

// Every bitmap number the windows ask for, in ranges: a designer's files are named by them.
static QList<int> numbersTheWindowsUse()
{
    // The ranges are inclusive at both ends, ascending and gapped, so the flattened list comes out
    // sorted; {2001, 2011}, for example, adds eleven numbers, while 2057 falls in a gap and so has
    // no bitmap.
    const QList<std::pair<int, int>> ranges = {
        {1007, 1008}, {2001, 2011}, {2014, 2014}, {2017, 2019}, {2025, 2056}, {2058, 2092}, {2094, 2109},
        {2287, 2296}, {2298, 2300}, {2302, 2304}, {2306, 2308}, {2310, 2312}, {2314, 2316}, {2318, 2335},
        {2337, 2339}, {2341, 2343}, {2345, 2355}, {2357, 2359}, {2361, 2377}, {2383, 2383}, {2385, 2387},
        {2389, 2391}, {2393, 2403}};
    QList<int> numbers;
    for (const auto &[first, last] : ranges)
        for (int n = first; n <= last; ++n)
            numbers << n;
    return numbers;
}

class TestSkinArt : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so a folder set by one test cannot change the art another
    // test sees; an empty string clears the override.
    void init() { SkinArt::setOverrideFolder(QString()); }

    void theTableHoldsEveryNumberOnce()
    {
        QList<int> numbers;
        // Comparing whole lists checks order as well as membership: a duplicate entry, a missing
        // number or a table entry out of ascending order each makes the two lists differ.
        for (SkinBitmap bitmap : vexa::kSkinBitmaps)
            numbers << vexa::skinBitmapNumber(bitmap);
        QCOMPARE(numbers, numbersTheWindowsUse());
    }

    void namesKeepTheirNumbers_data()
    {
        QTest::addColumn<SkinBitmap>("bitmap");
        QTest::addColumn<int>("number");
        QTest::newRow("message box") << SkinBitmap::MessageBoxBackground << 1007;
        QTest::newRow("exit") << SkinBitmap::Exit << 2001;
        QTest::newRow("main window") << SkinBitmap::MainWindowBackground << 2028;
        QTest::newRow("play, disabled") << SkinBitmap::PlayDisabled << 2073;
        QTest::newRow("play, pressed") << SkinBitmap::PlayPressed << 2076;
        QTest::newRow("digit 0") << SkinBitmap::SpeedDigit0 << 2287;
        // Going through speedDigitBitmap(9) checks that the helper lands on the last of the ten
        // consecutive digit numbers, 2287 to 2296.
        QTest::newRow("digit 9") << vexa::speedDigitBitmap(9) << 2296;
        QTest::newRow("settings channel") << SkinBitmap::SettingsSliderChannel << 2403;
    }
    void namesKeepTheirNumbers()
    {
        QFETCH(SkinBitmap, bitmap);
        QFETCH(int, number);
        QCOMPARE(vexa::skinBitmapNumber(bitmap), number);
    }

    void everyBitmapIsPaintedAtItsSizeAndSharpAtRatioTwo()
    {
        // For each table entry: a role and a size must exist, ratio 1 renders exactly the table
        // size, and ratio 2 renders twice the pixels while keeping the same device-independent
        // size; the bitmap number is the failure message.
        for (SkinBitmap bitmap : vexa::kSkinBitmaps) {
            const int number = vexa::skinBitmapNumber(bitmap);
            QVERIFY2(!vexa::skinBitmapRole(bitmap).isEmpty(), qPrintable(QString::number(number)));
            const QSize size = vexa::skinBitmapSize(bitmap);
            QVERIFY2(!size.isEmpty(), qPrintable(QString::number(number)));
            const QImage one = vexa::renderSkinBitmap(bitmap, 1.0);
            const QImage two = vexa::renderSkinBitmap(bitmap, 2.0);
            QCOMPARE(one.size(), size);
            QCOMPARE(two.size(), size * 2);
            QCOMPARE(two.deviceIndependentSize().toSize(), size);
            // Not blank: some pixel is painted.
            bool painted = false;
            // The scan stops at the first pixel whose alpha is not zero.
            for (int y = 0; y < one.height() && !painted; ++y)
                for (int x = 0; x < one.width() && !painted; ++x)
                    painted = qAlpha(one.pixel(x, y)) != 0;
            QVERIFY2(painted, qPrintable(QString::number(number)));
        }
        // 2057 lies in a gap of the ranges, so it makes a SkinBitmap absent from the table; the
        // renderer and SkinArt must both give a null result for it and for None.
        QVERIFY(vexa::renderSkinBitmap(SkinBitmap(2057), 1.0).isNull());
        QVERIFY(SkinArt::bitmap(SkinBitmap(2057)).isNull());
        QVERIFY(SkinArt::bitmap(SkinBitmap::None).isNull());
    }

    void masksShapeTheMarkersWithinTheirPictures()
    {
        for (SkinBitmap mask : {SkinBitmap::BookmarkMarkerMask, SkinBitmap::EmptyMarkerMask}) {
            // Each marker mask must give a region that fits the 13 by 44 picture, spans all 44
            // rows and leaves the lower-left point (0, 40) out.
            const QRegion region = SkinButton::regionFromMask(SkinArt::image(mask));
            QVERIFY(!region.isEmpty());
            QVERIFY(QRect(0, 0, 13, 44).contains(region.boundingRect()));
            // Clickable over the whole height, thin below the head.
            QCOMPARE(region.boundingRect().height(), 44);
            QVERIFY(!region.contains(QPoint(0, 40)));
        }
    }

    void designerFilesReplaceTheArt()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The folder holds a valid plain file for 2030, a 120 by 120 high-density file for 2031
        // and a 2032 file that is not an image; the checks below expect these to serve
        // ChooseSource, ChooseSourceHovered and ChooseSourcePressed.
        QImage red(30, 30, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(dir.filePath(QStringLiteral("2030.png"))));
        QImage big(120, 120, QImage::Format_RGB32);
        big.fill(Qt::green);
        QVERIFY(big.save(dir.filePath(QStringLiteral("2031@2x.png"))));
        QFile junk(dir.filePath(QStringLiteral("2032.png")));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write("not a picture");
        junk.close();

        // Captured before the override is set, so the last check can prove that clearing the
        // folder brings back the built-in art.
        const QImage before = SkinArt::bitmap(SkinBitmap::ChooseSource, 1.0).toImage();
        SkinArt::setOverrideFolder(dir.path());
        QCOMPARE(SkinArt::bitmap(SkinBitmap::ChooseSource, 1.0).toImage().pixelColor(5, 5), QColor(Qt::red));
        // The reported size follows the replacing file, not the table size.
        QCOMPARE(SkinArt::size(SkinBitmap::ChooseSource), QSize(30, 30));
        // The high-density file serves ratio 2 and keeps its logical size.
        const QPixmap dense = SkinArt::bitmap(SkinBitmap::ChooseSourceHovered, 2.0);
        QCOMPARE(dense.devicePixelRatio(), 2.0);
        // 120 device pixels at ratio 2 give a logical size of 60 by 60.
        QCOMPARE(dense.deviceIndependentSize().toSize(), QSize(60, 60));
        // An unreadable file leaves the program's own art in place.
        QCOMPARE(SkinArt::bitmap(SkinBitmap::ChooseSourcePressed, 1.0).toImage(),
                 vexa::renderSkinBitmap(SkinBitmap::ChooseSourcePressed, 1.0));

        SkinArt::setOverrideFolder(QString());
        QCOMPARE(SkinArt::bitmap(SkinBitmap::ChooseSource, 1.0).toImage(), before);
    }
};

QTEST_MAIN(TestSkinArt)
#include "tst_skinart.moc"
