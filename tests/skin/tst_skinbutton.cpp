// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinTestUtil.h"

#include "skin/SkinToolTip.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"

#include <QSignalSpy>
#include <QtTest>

using namespace skintest;

namespace {
// A distinct colour for each state's pixmap lets one pixel tell which of them was painted.
const QColor kNormal(200, 0, 0);
const QColor kPressed(0, 200, 0);
const QColor kHover(0, 0, 200);
const QColor kDisabled(90, 90, 90);

// The solid test pixmaps fill the whole face, so the pixel at (1, 1) names the state bitmap that
// was drawn.
QColor faceColour(SkinButton &button)
{
    // Away from the centre, where the caption is drawn.
    return button.grab().toImage().pixelColor(1, 1);
}
} // namespace

class TestSkinButton : public QObject
{
    Q_OBJECT

    QWidget *m_window = nullptr;

    // Each button is a child of m_window, so cleanup deletes it; the default id 1016 is what the
    // hovered signal should carry, and withDisabled false passes a null disabled pixmap.
    SkinButton *makeButton(int id = 1016, bool withDisabled = true)
    {
        auto *button = new SkinButton(m_window, id);
        button->setGeometry(10, 10, 36, 39);
        button->setSkinPixmaps(solid({36, 39}, kNormal), solid({36, 39}, kPressed), solid({36, 39}, kHover),
                               withDisabled ? solid({36, 39}, kDisabled) : QPixmap());
        button->show();
        return button;
    }

private slots:
    // A new window for each test, waited on until exposed so that grabs and synthetic mouse events
    // reach its buttons.
    void init()
    {
        m_window = new QWidget;
        m_window->resize(300, 200);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }
    void cleanup() { delete m_window; }

    // With no skin pixmaps the corner shows the palette's Button colour, and some pixel in the
    // middle box differs from it, which shows the caption was drawn.
    void withoutBitmapsTheFaceColourAndCaptionShow()
    {
        SkinButton button(m_window, 7);
        button.setGeometry(0, 0, 80, 30);
        button.setText(QStringLiteral("Ok"));
        button.setTextColor(Qt::black);
        const QImage face = button.grab().toImage();
        QCOMPARE(face.pixelColor(1, 1), button.palette().color(QPalette::Button));
        bool captionDrawn = false;
        for (int x = 20; x < 60 && !captionDrawn; ++x)
            for (int y = 8; y < 22 && !captionDrawn; ++y)
                captionDrawn = face.pixelColor(x, y) != button.palette().color(QPalette::Button);
        QVERIFY(captionDrawn);
    }

    // The counts are the hovered and left signals expected over two paints: each paint reports its
    // look again, so normal gives two left signals, hover, pushed and checked give two hovered
    // signals, and disabled gives neither.
    void eachLookReportsOnEveryPaint_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QColor>("face");
        QTest::addColumn<int>("hovered");
        QTest::addColumn<int>("left");
        QTest::newRow("normal") << "normal" << kNormal << 0 << 2;
        QTest::newRow("pointer over") << "hover" << kHover << 2 << 0;
        QTest::newRow("pushed") << "pushed" << kPressed << 2 << 0;
        QTest::newRow("checked") << "checked" << kPressed << 2 << 0;
        QTest::newRow("disabled") << "disabled" << kDisabled << 0 << 0;
    }
    void eachLookReportsOnEveryPaint()
    {
        QFETCH(QString, state);
        QFETCH(QColor, face);
        QFETCH(int, hovered);
        QFETCH(int, left);
        SkinButton *button = makeButton();
        if (state == u"hover")
            hoverAt(button, {5, 5});
        if (state == u"pushed")
            QTest::mousePress(button, Qt::LeftButton);
        if (state == u"checked") {
            button->setKind(SkinButton::Kind::CheckBox);
            button->setChecked(true);
        }
        if (state == u"disabled")
            button->setEnabled(false);
        // The spies start after the state is set up, so they count only the signals from the two
        // grabs below.
        QSignalSpy hoveredSpy(button, &SkinButton::hovered);
        QSignalSpy leftSpy(button, &SkinButton::left);
        QCOMPARE(faceColour(*button), face);
        faceColour(*button); // the same look again reports again
        QCOMPARE(hoveredSpy.size(), hovered);
        QCOMPARE(leftSpy.size(), left);
        // The hovered signal's argument is the button id, here the 1016 chosen by makeButton.
        if (!hoveredSpy.isEmpty())
            QCOMPARE(hoveredSpy.first().first().toInt(), 1016);
    }

    // With a null disabled pixmap, a disabled button paints its normal bitmap.
    void disabledWithoutDisabledBitmapShowsTheNormalOne()
    {
        SkinButton *button = makeButton(1, false);
        button->setEnabled(false);
        QCOMPARE(faceColour(*button), kNormal);
    }

    void leavingReportsAndEndsTheHoverLook()
    {
        // An id other than the default makes the left signal's argument checkable.
        SkinButton *button = makeButton(1031);
        hoverAt(button, {5, 5});
        QVERIFY(button->isHover());
        QSignalSpy leftSpy(button, &SkinButton::left);
        leave(button);
        QCOMPARE(leftSpy.size(), 1);
        QCOMPARE(leftSpy.first().first().toInt(), 1031);
        QVERIFY(!button->isHover());
        QCOMPARE(faceColour(*button), kNormal);
    }

    // Moving the pointer off a pressed button clears its down state and shows the normal face,
    // moving back in presses it again, and a release outside the button emits no click.
    void pressMoveOffAndReleaseGivesNoClick()
    {
        SkinButton *button = makeButton();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::mousePress(button, Qt::LeftButton, {}, {10, 10});
        QVERIFY(button->isDown());
        QTest::mouseMove(button, {100, 100});
        QVERIFY(!button->isDown());
        QCOMPARE(faceColour(*button), kNormal);
        QTest::mouseMove(button, {12, 12});
        QVERIFY(button->isDown());
        QTest::mouseMove(button, {100, 100});
        QTest::mouseRelease(button, Qt::LeftButton, {}, {100, 100});
        QCOMPARE(clicked.size(), 0);
        QVERIFY(!button->isDown());
        QCOMPARE(faceColour(*button), kNormal);
    }

    void doubleClickCountsAsTwoClicks()
    {
        // mouseClick is one press and release, giving one click; the double-click event is then
        // taken as a second press, and its release gives the second click.
        SkinButton *button = makeButton();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        // Down, up, double click, up: the second press arrives as a double click.
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseDClick(button, Qt::LeftButton);
        QTest::mouseRelease(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 2);
    }

    void checkStateByKind()
    {
        // A push button ignores setChecked, while a checkbox toggles on each click and on Space
        // once it has focus.
        SkinButton *push = makeButton();
        push->setChecked(true);
        QVERIFY(!push->isChecked());

        SkinButton *box = makeButton();
        box->setKind(SkinButton::Kind::CheckBox);
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(!box->isChecked());
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
        QVERIFY(box->isChecked());
    }

    // a, b and c stay in the default group while other is moved to group 1, so checking any of the
    // first three never unchecks other; setChecked unchecks the rest of a group just as a click
    // does.
    void checkingARadioUnchecksTheOthersOfItsGroup()
    {
        SkinButton *a = makeButton(1);
        SkinButton *b = makeButton(2);
        SkinButton *c = makeButton(3);
        SkinButton *other = makeButton(4);
        for (SkinButton *radio : {a, b, c, other})
            radio->setKind(SkinButton::Kind::Radio);
        other->setGroup(1);
        other->setChecked(true);
        a->setChecked(true);
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(b->isChecked());
        QVERIFY(!a->isChecked());
        // A click on a checked radio button leaves it checked.
        QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(b->isChecked());
        c->setChecked(true);
        QVERIFY(!b->isChecked());
        QVERIFY(c->isChecked());
        QVERIFY(other->isChecked());
    }

    void regionFromMaskTakesEveryRunThatIsNotWhite()
    {
        // Every pixel that is not pure white joins the region, even the near-white (250, 250, 250)
        // and the red one; neighbouring pixels in a row merge, so (1, 0) and (2, 0) form one
        // rectangle two pixels wide.
        QImage mask(6, 2, QImage::Format_RGB32);
        mask.fill(Qt::white);
        mask.setPixelColor(1, 0, Qt::black);
        mask.setPixelColor(2, 0, QColor(250, 250, 250));
        mask.setPixelColor(4, 0, Qt::black);
        mask.setPixelColor(0, 1, Qt::red);
        const QRegion region = SkinButton::regionFromMask(mask);
        QCOMPARE(region, QRegion(QRect(1, 0, 2, 1)) + QRect(4, 0, 1, 1) + QRect(0, 1, 1, 1));
    }

    // The mask is white except for a black column three pixels wide, x 5 to 7, over the full
    // height.
    void aMaskShapesAndSizesTheButton()
    {
        QImage mask(13, 44, QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter(&mask).fillRect(QRect(5, 0, 3, 44), Qt::black);
        SkinButton button(m_window, 25001);
        button.setGeometry(40, 0, 100, 100);
        button.setSkinPixmaps(solid({13, 44}, kNormal), solid({13, 44}, kPressed), solid({13, 44}, kHover),
                              QPixmap(), mask);
        button.show();
        // Giving a mask resizes the button to the mask's 13 by 44 and keeps its top-left corner at
        // (40, 0).
        QCOMPARE(button.geometry(), QRect(40, 0, 13, 44));
        QSignalSpy clicked(&button, &QAbstractButton::clicked);
        // x = 1 lies outside the black column, so this click is ignored; x = 6 inside it gives one
        // click.
        QTest::mouseClick(&button, Qt::LeftButton, {}, {1, 20});
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(&button, Qt::LeftButton, {}, {6, 20});
        QCOMPARE(clicked.size(), 1);
    }

    void staticDrawsWithTheFallbackFontAndAsksForADrag()
    {
        SkinLabel label(m_window);
        label.setGeometry(0, 0, 120, 20);
        label.setText(QStringLiteral("Memo"));
        // Without a font of its own, the label draws with a fallback caption font; once setFont is
        // called, captionFont follows the given pixel size.
        QVERIFY(!label.testAttribute(Qt::WA_SetFont));
        QCOMPARE(label.captionFont().pixelSize(), 10); // a 12-pixel cell
        const QImage image = label.grab().toImage();
        // The label fills its background with (236, 233, 213), and some pixel in the middle box
        // differs from it, which shows the text was drawn.
        QCOMPARE(image.pixelColor(1, 1), QColor(236, 233, 213));
        bool textDrawn = false;
        for (int x = 30; x < 90 && !textDrawn; ++x)
            for (int y = 3; y < 17 && !textDrawn; ++y)
                textDrawn = image.pixelColor(x, y) != QColor(236, 233, 213);
        QVERIFY(textDrawn);
        QFont font(QStringLiteral("Liberation Sans"));
        font.setPixelSize(15);
        label.setFont(font);
        QCOMPARE(label.captionFont().pixelSize(), 15);

        label.show();
        // A left press asks for a drag, with the press point mapped to global coordinates.
        QSignalSpy drag(&label, &SkinLabel::dragStartRequested);
        QTest::mousePress(&label, Qt::LeftButton, {}, {4, 4});
        QCOMPARE(drag.size(), 1);
        QCOMPARE(drag.first().first().toPoint(), label.mapToGlobal(QPoint(4, 4)));
    }

    // The tip is centred on the anchor's x and its bottom edge stands 2 pixels above the anchor's
    // y: 400 - 46 / 2 = 377 and 300 - 20 - 2 = 278; near the left edge 5 - 23 gives -18, with no
    // clamping.
    void toolTipStandsCentredAboveThePoint_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<QRect>("geometry");
        QTest::newRow("position 46 x 20") << QSize(46, 20) << QPoint(400, 300) << QRect(377, 278, 46, 20);
        QTest::newRow("volume 20 x 20") << QSize(20, 20) << QPoint(775, 601) << QRect(765, 579, 20, 20);
        QTest::newRow("near the left edge: no correction") << QSize(46, 20) << QPoint(5, 30) << QRect(-18, 8, 46, 20);
    }
    void toolTipStandsCentredAboveThePoint()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, anchor);
        QFETCH(QRect, geometry);
        SkinToolTip tip(size.width(), size.height(), m_window);
        // showTip takes the anchor's y before its x.
        tip.showTip(QStringLiteral("01:05"), anchor.y(), anchor.x());
        QVERIFY(tip.isVisible());
        QCOMPARE(tip.geometry(), geometry);
        QCOMPARE(tip.text(), QStringLiteral("01:05"));
    }

    void toolTipHidesAfterItsDelay()
    {
        SkinToolTip tip(30, 20, m_window);
        // After 40 milliseconds the tip hides itself; QTRY_VERIFY keeps polling until it does.
        tip.setHideDelay(40);
        tip.showTip(QStringLiteral("12"), 100, 100);
        QVERIFY(tip.isVisible());
        QTRY_VERIFY(!tip.isVisible());
        tip.showTip(QStringLiteral("13"), 100, 120);
        QVERIFY(tip.isVisible());
        // Shown again at x = 120, the 30-pixel tip starts at 120 - 15 = 105.
        QCOMPARE(tip.x(), 105);
    }

    // A first character of 0 or 1 picks that icon set, and any other first character, or an empty
    // text, gives set 2; the shown text runs from the second character up to the first caret, so
    // "1^abc" shows nothing.
    void itemTextChoosesTheIconSetAndTheShownText_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("set");
        QTest::addColumn<QString>("shown");
        QTest::newRow("1abc^def") << "1abc^def" << 1 << "abc";
        QTest::newRow("normal") << "015.7.3-9h5m7s" << 0 << "15.7.3-9h5m7s";
        QTest::newRow("motion") << "215.7.3-9h5m7s^4" << 2 << "15.7.3-9h5m7s";
        QTest::newRow("any other first character") << "xabc" << 2 << "abc";
        QTest::newRow("caret first") << "1^abc" << 1 << "";
        QTest::newRow("empty") << "" << 2 << "";
    }
    void itemTextChoosesTheIconSetAndTheShownText()
    {
        QFETCH(QString, item);
        QFETCH(int, set);
        QFETCH(QString, shown);
        const RecordingListBox::ItemText parsed = RecordingListBox::parseItemText(item);
        QCOMPARE(parsed.set, set);
        QCOMPARE(parsed.shown, shown);
    }

    // Row parity and selection pick the fill (black for even, 51 grey for odd, 112 grey when
    // selected), and row, data and selection pick one of the six icons; an empty item with data -1
    // paints neither point.
    void listRowsPaintIconsAndColours_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("data");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("icon");     // index into the six icons, -1 for none
        QTest::addColumn<QColor>("back");  // row fill right of the text
        QTest::newRow("even row") << "1abc^def" << 0 << 0 << false << 0 << QColor(0, 0, 0);
        QTest::newRow("odd row") << "1abc" << 1 << 0 << false << 1 << QColor(51, 51, 51);
        QTest::newRow("current even row") << "1abc" << 0 << 1 << false << 2 << QColor(0, 0, 0);
        QTest::newRow("selected odd row") << "1abc" << 1 << 0 << true << 5 << QColor(112, 112, 112);
        QTest::newRow("selected current row keeps an icon") << "1abc" << 0 << 1 << true << 4
                                                            << QColor(112, 112, 112);
        QTest::newRow("blank placeholder") << "" << 0 << -1 << false << -1 << QColor(0, 0, 0, 0);
    }
    void listRowsPaintIconsAndColours()
    {
        QFETCH(QString, item);
        QFETCH(int, row);
        QFETCH(int, data);
        QFETCH(bool, selected);
        QFETCH(int, icon);
        QFETCH(QColor, back);
        // Six distinct reds let the pixel at (6, 10) name which cell of the strip was painted.
        const QList<QColor> icons = {QColor(10, 0, 0), QColor(20, 0, 0), QColor(30, 0, 0),
                                     QColor(40, 0, 0), QColor(50, 0, 0), QColor(60, 0, 0)};
        RecordingListBox list(m_window, 1052);
        list.setIconSet(0, strip({16, 20}, icons));
        list.setIconSet(1, strip({16, 20}, icons));
        list.setIconOffset(2, 0);
        // Two items give both an even and an odd row; the row under test gets the item text and
        // the other gets "1x".
        for (int i = 0; i < 2; ++i)
            list.addItem(i == row ? item : QStringLiteral("1x"));
        list.setItemData(row, data);
        QCOMPARE(list.itemData(row), data);

        // A transparent fill keeps unpainted pixels at alpha 0, which the placeholder row expects
        // at both sample points.
        QImage image(202, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            list.paintItem(painter, QRect(0, 0, 202, 20), row, selected);
        }
        QCOMPARE(image.pixelColor(6, 10), icon < 0 ? QColor(0, 0, 0, 0) : icons[icon]);
        QCOMPARE(image.pixelColor(190, 10), back);

        // Painting again with the caret suffix removed must give an identical image.
        if (item == u"1abc^def") {
            // The text after "^" is never shown.
            list.item(row)->setText(QStringLiteral("1abc"));
            QImage plain(202, 20, QImage::Format_ARGB32);
            plain.fill(Qt::transparent);
            {
                QPainter painter(&plain);
                list.paintItem(painter, QRect(0, 0, 202, 20), row, selected);
            }
            QCOMPARE(plain, image);
        }
    }

    void withoutIconSetZeroTheTextStartsAtTheLeftEdge()
    {
        // Only set 1 gets icons, and the item picks set 0, so no icon is drawn and the text starts
        // at the left edge; the green check proves no set 1 icon took its place.
        RecordingListBox list(m_window);
        list.setIconSet(1, strip({16, 20}, {Qt::green, Qt::green, Qt::green, Qt::green, Qt::green, Qt::green}));
        list.addItem(QStringLiteral("0WWW"));
        QImage image(202, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            list.paintItem(painter, QRect(0, 0, 202, 20), 0, false);
        }
        // No icon: the text's first pixels lie in the first 16 pixels.
        bool textNearLeft = false;
        for (int x = 0; x < 12 && !textNearLeft; ++x)
            for (int y = 0; y < 20 && !textNearLeft; ++y)
                textNearLeft = image.pixelColor(x, y) != QColor(0, 0, 0);
        QVERIFY(textNearLeft);
        for (int x = 0; x < 16; ++x)
            QVERIFY(image.pixelColor(x, 1) != QColor(Qt::green));
    }
};

QTEST_MAIN(TestSkinButton)
#include "tst_skinbutton.moc"
