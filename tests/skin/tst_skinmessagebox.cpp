// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinTestUtil.h"

#include "core/TextTable.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "skin/MsgBox.h"
#include "skin/SkinArt.h"
#include "support/BoxAnswerer.h"

#include <QApplication>
#include <QTimer>
#include <QtTest>
#include <functional>

using vexa::SkinArt;
using vexa::SkinBitmap;
using vexa::Txt;

namespace {

// Language number passed to the box and to vexa::text; the "korean" row uses 0 instead.
constexpr int kEnglish = 1;

SkinMessageBox *openBox()
{
    // Null when no modal widget is active or the active one is not a SkinMessageBox, which lets a
    // test check after a call that no box is left open.
    return qobject_cast<SkinMessageBox *>(QApplication::activeModalWidget());
}

// Runs `act` on the open box once the modal loop runs; `act` must end the box.
void whenOpen(const std::function<void(SkinMessageBox *)> &act)
{
    // A zero-delay single shot fires only once an event loop spins, so arming it before exec()
    // makes the lambda run inside the box's own modal loop, after the box is shown.
    QTimer::singleShot(0, [act] {
        SkinMessageBox *box = openBox();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        // Should a check fail before the box is ended, end it so the test does not hang.
        QTimer::singleShot(5000, box, [box] { box->closeFromOutside(); });
        // The act runs only after the guard is armed. The guard uses the box as its context, so Qt
        // drops it if the box is destroyed first.
        act(box);
    });
}

// Builds "id:caption" entries for the visible buttons only, always in the order ok, yes, no, so
// the expected lists in the rows must follow that order.
QStringList shownButtons(SkinMessageBox *box)
{
    QStringList shown;
    for (int id : {SkinMessageBox::kIdOk, SkinMessageBox::kIdYes, SkinMessageBox::kIdNo}) {
        if (box->button(id)->isVisible())
            shown << QStringLiteral("%1:%2").arg(id).arg(box->button(id)->text());
    }
    return shown;
}

} // namespace

// Each test gets a fresh frameless owner window, shown and exposed before any box opens over it.
class TestMsgBox : public QObject
{
    Q_OBJECT

    QWidget *m_owner = nullptr;

private slots:
    void init()
    {
        m_owner = new QWidget(nullptr, Qt::FramelessWindowHint);
        // The expected box places are traced from this 1024 x 700 owner at (100, 50).
        m_owner->setGeometry(100, 50, 1024, 700);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner));
    }
    void cleanup() { delete m_owner; }

    // Each row gives the box kind, one user action and the result messageBox must return; every
    // row that ends through Escape expects 2.
    void resultsByButtonAndKey_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action"); // button:<id> or key:<name>, then Escape if still open
        QTest::addColumn<int>("result");
        QTest::newRow("yes") << 4 << "button:6" << 6;
        QTest::newRow("no") << 4 << "button:7" << 7;
        QTest::newRow("escape on a question") << 4 << "key:escape" << 2;
        // Enter does nothing on a question or an information box, so the trailing Escape ends it
        // with 2; on a warning, Enter picks ok and gives 1.
        QTest::newRow("enter on a question is swallowed") << 4 << "key:enter" << 2;
        // Space reaches the focused widget, and the row expects 6, so yes must hold focus when a
        // question opens.
        QTest::newRow("space on the focused yes") << 4 << "key:space" << 6;
        QTest::newRow("ok of a warning") << 48 << "button:1" << 1;
        QTest::newRow("enter on a warning") << 48 << "key:enter" << 1;
        QTest::newRow("enter on information is swallowed") << 64 << "key:enter" << 2;
        // The ok/cancel kind reuses the yes and no buttons, so clicking id 6 returns 6 rather than
        // 1.
        QTest::newRow("ok/cancel: its ok is the yes button") << 1 << "button:6" << 6;
        QTest::newRow("ok/cancel: cancel") << 1 << "button:7" << 7;
    }
    void resultsByButtonAndKey()
    {
        QFETCH(int, kind);
        QFETCH(QString, action);
        QFETCH(int, result);
        whenOpen([action](SkinMessageBox *box) {
            // The part after the colon is either a button id such as "6" or a key name.
            const QString what = action.section(QLatin1Char(':'), 1);
            if (action.startsWith(u"button")) {
                QTest::mouseClick(box->button(what.toInt()), Qt::LeftButton);
            } else {
                // Any name other than escape or enter maps to Space.
                const Qt::Key key = what == u"escape" ? Qt::Key_Escape
                                    : what == u"enter" ? Qt::Key_Return
                                                       : Qt::Key_Space;
                // Keys go to the focused child when there is one, so a focused button can react to
                // Space; otherwise they go to the box.
                QWidget *target = box->focusWidget() ? box->focusWidget() : box;
                QTest::keyClick(target, key);
            }
            // A box that swallowed the action is ended here, so it returns 2 instead of waiting
            // for the 5-second guard.
            if (box->isVisible())
                QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(messageBox(m_owner, kEnglish, kind, QStringLiteral("Exit to Windows ?")), result);
        // The owner must be usable again once the box has ended.
        QVERIFY(m_owner->isEnabled());
    }

    // Rows give the language, the kind, optional captions for yes and no, and the visible buttons
    // expected as "id:caption".
    void buttonsAndTheirTexts_data()
    {
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("yesText");
        QTest::addColumn<QString>("noText");
        QTest::addColumn<QStringList>("shown");
        // Expected captions come from the same text table the box reads, so the rows follow any
        // change of wording.
        const QString ok = vexa::text(Txt::Ok, kEnglish), cancel = vexa::text(Txt::Cancel, kEnglish);
        const QString yes = vexa::text(Txt::Yes, kEnglish), no = vexa::text(Txt::No, kEnglish);
        QTest::newRow("yes/no") << kEnglish << 4 << "" << "" << QStringList{"6:" + yes, "7:" + no};
        QTest::newRow("ok/cancel") << kEnglish << 1 << "" << "" << QStringList{"6:" + ok, "7:" + cancel};
        QTest::newRow("warning") << kEnglish << 48 << "" << "" << QStringList{"1:" + ok};
        QTest::newRow("information") << kEnglish << 64 << "" << "" << QStringList{"1:" + ok};
        // Non-empty own texts replace the yes and no captions.
        QTest::newRow("capture: own texts") << kEnglish << 4 << "Open" << "Close" << QStringList{"6:Open", "7:Close"};
        QTest::newRow("korean") << 0 << 4 << "" << ""
                                << QStringList{"6:" + vexa::text(Txt::Yes, 0), "7:" + vexa::text(Txt::No, 0)};
    }
    void buttonsAndTheirTexts()
    {
        QFETCH(int, lang);
        QFETCH(int, kind);
        QFETCH(QString, yesText);
        QFETCH(QString, noText);
        QFETCH(QStringList, shown);
        QStringList seen, misfits;
        // The lambda captures by reference; it runs within exec() below, while seen and misfits
        // are still alive.
        whenOpen([&](SkinMessageBox *box) {
            seen = shownButtons(box);
            // An empty list means every button's look matches the art it should use.
            misfits = skintest::buttonsUnlikeTheirArt(box);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        SkinMessageBox box(m_owner, lang);
        box.setKind(kind);
        box.setText(QStringLiteral("text"));
        box.setYesText(yesText);
        box.setNoText(noText);
        // The box is built by hand rather than through messageBox, so that each setter can be
        // tried; the Escape in the lambda ends it with 2.
        QCOMPARE(box.exec(), 2);
        QCOMPARE(seen, shown);
        QCOMPARE(misfits, QStringList());
    }

    void choiceWithoutTextsShowsYesAndNoAndTheInformationIcon()
    {
        QStringList seen;
        // Starts at None, so a lambda that never ran cannot pass the icon check.
        SkinBitmap icon = SkinBitmap::None;
        whenOpen([&](SkinMessageBox *box) {
            seen = shownButtons(box);
            icon = box->iconBitmap();
            QTest::mouseClick(box->button(SkinMessageBox::kIdYes), Qt::LeftButton);
        });
        // With both texts empty, the choice box falls back to the yes and no captions and shows
        // the information icon; clicking yes returns 6.
        QCOMPARE(messageBoxChoice(m_owner, kEnglish, QStringLiteral("Capture Complete."), QString(), QString()), 6);
        QCOMPARE(seen, (QStringList{"6:" + vexa::text(Txt::Yes, kEnglish), "7:" + vexa::text(Txt::No, kEnglish)}));
        QCOMPARE(icon, SkinBitmap::InformationIcon);
    }

    // An iconKind of -1 leaves the icon to the kind; any other value picks the icon itself.
    void iconByKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("iconKind");
        QTest::addColumn<SkinBitmap>("bitmap");
        QTest::newRow("question") << 4 << -1 << SkinBitmap::QuestionIcon;
        QTest::newRow("warning") << 48 << -1 << SkinBitmap::WarningIcon;
        QTest::newRow("information") << 64 << -1 << SkinBitmap::InformationIcon;
        QTest::newRow("ok/cancel") << 1 << -1 << SkinBitmap::InformationIcon;
        // A warning icon kind on a question box shows the warning icon.
        QTest::newRow("icon kind wins") << 4 << 48 << SkinBitmap::WarningIcon;
    }
    void iconByKind()
    {
        QFETCH(int, kind);
        QFETCH(int, iconKind);
        QFETCH(SkinBitmap, bitmap);
        // No exec here: the icon is read straight after the setters.
        SkinMessageBox box(m_owner);
        box.setKind(kind);
        box.setIconKind(iconKind);
        QCOMPARE(box.iconBitmap(), bitmap);
    }

    void placementAndTextLines_data()
    {
        QTest::addColumn<bool>("withoutButtons");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QRect>("message");
        // Centred on the owner at (100, 50) by its 1024 x 700 layout, whatever its real size.
        QTest::newRow("one line") << false << "" << QRect(430, 316, 364, 168) << QRect(83, 50, 268, 50);
        // With a second line, the first label keeps its place and width but takes 25 pixels
        // instead of 50.
        QTest::newRow("two lines") << false << "second" << QRect(430, 316, 364, 168) << QRect(83, 50, 268, 25);
        // The buttonless notice is 29 pixels shorter, yet it keeps the same top-left corner.
        QTest::newRow("notice") << true << "" << QRect(430, 316, 364, 139) << QRect(83, 50, 268, 50);
    }
    void placementAndTextLines()
    {
        QFETCH(bool, withoutButtons);
        QFETCH(QString, second);
        QFETCH(QRect, geometry);
        QFETCH(QRect, message);
        // Moving the owner away from 1024 x 700 shows that the expected places do not follow its
        // real size.
        m_owner->resize(800, 600);
        QRect seenGeometry, seenMessage;
        bool secondShown = false;
        whenOpen([&](SkinMessageBox *box) {
            seenGeometry = box->geometry();
            seenMessage = box->messageStatic()->geometry();
            secondShown = box->secondMessageStatic()->isVisible();
            // closeMessageBox ends whichever box is open, and exec() then returns 2.
            closeMessageBox();
        });
        SkinMessageBox box(m_owner, kEnglish);
        box.setKind(64);
        box.setText(QStringLiteral("Prepare printing..."));
        box.setSecondText(second);
        box.setWithoutButtons(withoutButtons);
        QCOMPARE(box.exec(), 2);
        QCOMPARE(seenGeometry, geometry);
        QCOMPARE(box.background(),
                 withoutButtons ? SkinBitmap::NoticeBoxBackground : SkinBitmap::MessageBoxBackground);
        // The box takes the size of its background art: 364 x 168, or 364 x 139 for the notice.
        QCOMPARE(SkinArt::size(box.background()), geometry.size());
        QCOMPARE(seenMessage, message);
        // The second label shows only when a second text was set.
        QCOMPARE(secondShown, !second.isEmpty());
    }

    void boxAtAPointMayStandAboveTheScreen()
    {
        QRect seen;
        whenOpen([&](SkinMessageBox *box) {
            seen = box->geometry();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        // The two numbers land as y then x: -120, 300 gives a box at (300, -120), so a top edge
        // above the screen is kept as given.
        QCOMPARE(messageBoxAt(m_owner, kEnglish, QStringLiteral("[ 00:40 ] Add Bookmark ?"), -120, 300), 2);
        QCOMPARE(seen, QRect(300, -120, 364, 168));
    }

    // Each row says whether the owner should be enabled again once the notice ends.
    void aNoticeIgnoresKeysAndIsClosedFromOutside_data()
    {
        QTest::addColumn<bool>("enableOwner");
        QTest::newRow("owner left disabled (printing)") << false;
        QTest::newRow("owner enabled at the end") << true;
    }
    void aNoticeIgnoresKeysAndIsClosedFromOutside()
    {
        QFETCH(bool, enableOwner);
        bool ownerDisabledWhileOpen = false;
        bool stillOpenAfterKeys = false;
        whenOpen([&](SkinMessageBox *box) {
            // While the notice is up, the owner is disabled but the notice itself stays enabled.
            ownerDisabledWhileOpen = !m_owner->isEnabled() && box->isEnabled();
            QTest::keyClick(box, Qt::Key_Escape);
            QTest::keyClick(box, Qt::Key_Return);
            stillOpenAfterKeys = box->isVisible();
            // The owner's timer takes the notice away.
            QTimer::singleShot(0, m_owner, [] { closeMessageBox(); });
        });
        // enableOwner decides whether the owner is enabled once the call returns, as the checks
        // below show.
        const int result = messageBox(m_owner, kEnglish, SkinMessageBox::kKindInformation,
                                      QStringLiteral("Prepare printing..."), true, enableOwner);
        QCOMPARE(result, 2);
        QVERIFY(ownerDisabledWhileOpen);
        QVERIFY(stillOpenAfterKeys);
        QCOMPARE(m_owner->isEnabled(), enableOwner);
        // No message box may still be the active modal widget after the call.
        QVERIFY(!openBox());
    }

    void withoutAKindTheBoxClosesAtOnce()
    {
        SkinMessageBox box(m_owner);
        // A box whose kind was never set returns 2 at once, without being shown.
        QCOMPARE(box.exec(), 2);
        QVERIFY(!box.isVisible());
        closeMessageBox(); // nothing open: nothing happens
    }

    void plainBoxIsLeftAligned()
    {
        Qt::Alignment alignment;
        whenOpen([&](SkinMessageBox *box) {
            alignment = box->messageStatic()->textFormat();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QCOMPARE(messageBoxPlain(m_owner, kEnglish, QStringLiteral("Select Configuration Path")), 2);
        // The plain variant aligns its message to the left and centres it vertically.
        QCOMPARE(alignment, Qt::AlignLeft | Qt::AlignVCenter);
    }

    // The tests' helper answers through the box's own buttons and notes both lines.
    void theTestHelperAnswersAndNotes()
    {
        // The answerer is set to press yes, so the question returns 6 with no user input.
        BoxAnswerer boxes(SkinMessageBox::kIdYes);
        QCOMPARE(messageBox(m_owner, kEnglish, 4, QStringLiteral("Exit to Windows ?")), 6);
        QVERIFY(m_owner->isEnabled());
        SkinMessageBox box(m_owner, kEnglish);
        box.setKind(48);
        box.setText(QStringLiteral("first"));
        box.setSecondText(QStringLiteral("second"));
        // The warning has no yes button, yet it still ends with 1, its ok.
        QCOMPARE(box.exec(), 1);
        // texts() keeps only the first line of each box, while log() lists every line of both
        // boxes, each followed by a newline.
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("Exit to Windows ?"), QStringLiteral("first")}));
        QCOMPARE(boxes.log(), QStringLiteral("Exit to Windows ?\nfirst\nsecond\n"));
    }
};

// QTEST_MAIN builds the QApplication that the activeModalWidget lookup in openBox needs.
QTEST_MAIN(TestMsgBox)
#include "tst_skinmessagebox.moc"
