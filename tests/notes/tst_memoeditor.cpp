// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/BoxAnswerer.h"

#include "core/ExtraTexts.h"
#include "notes/window/MemoEditor.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"

#include <QInputMethodEvent>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

namespace {

// Language index passed both to MemoEditor and to vexa::extraText; with it the editor shows the
// English strings checked below, such as Ok, Cancel and the Memo title.
constexpr int kEnglish = 1;
// The over-length warning text, compared verbatim with what BoxAnswerer records, so it must match
// the editor's string character for character.
const QString kOverLength = u"300 charater limited."_qs;

// Tests drive the inner QTextEdit directly; qobject_cast gives null if innerEdit() is some other
// widget type, and callers use the result without a check.
QTextEdit *innerOf(MemoEditor &dlg)
{
    return qobject_cast<QTextEdit *>(dlg.edit()->innerEdit());
}

// Korean arrives from the input method as committed text.
void typeByInputMethod(QWidget *edit, const QString &text)
{
    // A commit-only input method event inserts the finished text in one step with no key events,
    // so the editor's count and warning must also follow this path.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

} // namespace

// The memo editor on its own: counting, warnings, saving and leaving.
class TstMemoBox : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void layoutAndLook();
    void savesOnlyWithinTheLimit_data();
    void savesOnlyWithinTheLimit();
    void warnsOnceAndAgainWhileTyping();
    void titleFollowsPasteAndDelete();
    void escapeDoesNothingAndCloseDiscards();
    void fullBoxGivesTheLineLimitWarning();
    void withoutRecordingSaveOnlyCloses();

private:
    std::unique_ptr<MemoEditor> open(const QString &start);

    // Parent window recreated for every test; an open editor disables it, and several tests check
    // that closing enables it again.
    std::unique_ptr<QWidget> m_owner;
    // Every string the save callback received, in order; cleared in init so each test sees only
    // its own saves.
    QStringList m_saved;
};

void TstMemoBox::init()
{
    m_owner = std::make_unique<QWidget>();
    // Fixed geometry lets layoutAndLook compute the centred position: x = 100 + (1024 - 340) / 2 =
    // 442, y = 50 + (700 - 347) / 2 = 226 with integer division.
    m_owner->setGeometry(100, 50, 1024, 700);
    m_owner->show();
    m_saved.clear();
}

void TstMemoBox::cleanup()
{
    m_owner.reset();
}

std::unique_ptr<MemoEditor> TstMemoBox::open(const QString &start)
{
    // The callback records the text handed to it and returns true, so the editor treats every save
    // here as succeeded.
    auto dlg = std::make_unique<MemoEditor>(m_owner.get(), kEnglish, 2, start, [this](const QString &stored) {
        m_saved << stored;
        return true;
    });
    // QDialog::open returns at once instead of running a local event loop, so the test can keep
    // driving the editor afterwards.
    dlg->open();
    return dlg;
}

void TstMemoBox::layoutAndLook()
{
    auto dlg = open(u"메모 memo"_qs);
    // The owner stays disabled while the editor is open and is enabled again only after closing.
    QVERIFY(!m_owner->isEnabled());
    QCOMPARE(dlg->size(), QSize(340, 347));
    QCOMPARE(dlg->pos(), QPoint(100 + (1024 - 340) / 2, 50 + (700 - 347) / 2));
    // The count is CP949 bytes: two syllables at 2 bytes each, one space and four letters, 4 + 1 +
    // 4 = 9.
    QCOMPARE(dlg->titleText(), u"Memo  (9/300)"_qs);
    QCOMPARE(dlg->edit()->geometry(), QRect(5, 31, 330, 280));
    QCOMPARE(dlg->edit()->editText(), u"메모 memo"_qs);
    QCOMPARE(dlg->edit()->textColor(), QColor(Qt::white));
    QCOMPARE(dlg->edit()->editBackground(), QColor(38, 38, 38));
    QCOMPARE(dlg->saveButton()->geometry(), QRect(50, 314, 80, 30));
    QCOMPARE(dlg->closeButton()->geometry(), QRect(210, 314, 80, 30));
    QCOMPARE(dlg->saveButton()->text(), u"Ok"_qs);
    QCOMPARE(dlg->closeButton()->text(), u"Cancel"_qs);
    QCOMPARE(dlg->focusWidget(), innerOf(*dlg));
    dlg->closeButton()->click();
    QVERIFY(m_owner->isEnabled());

    // VEXA_SCREENSHOT_DIR: the editor in Korean with a Korean memo, for a look.
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    // Without the variable the test ends here; with it, the window must be exposed before grab()
    // can capture a real picture.
    if (dir.isEmpty())
        return;
    // Language 0 and an empty callback; as a stack object it is destroyed when the function
    // returns.
    MemoEditor korean(m_owner.get(), 0, 2, u"2026년 12월 16일 오후 비 오는 날\n교차로에서 신호 대기 중 뒤 차량이 추돌함.\n상대 차량: 12가 3456 (흰색 승용차)\n목격자 있음 - 연락처 받음"_qs, {});
    korean.open();
    QVERIFY(QTest::qWaitForWindowExposed(&korean));
    korean.grab().save(dir + u"/memo-ko.png"_qs);
    korean.closeButton()->click();
}

void TstMemoBox::savesOnlyWithinTheLimit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("saves");
    const QString syllable = u"가"_qs;
    // Each ASCII letter is one byte and each syllable two, so 300 letters or 150 syllables sit
    // exactly at the limit and one more goes past it.
    QTest::newRow("300 bytes") << QString(300, u'a') << true;
    QTest::newRow("301 bytes") << QString(301, u'a') << false;
    QTest::newRow("150 syllables") << syllable.repeated(150) << true;
    QTest::newRow("151 syllables") << syllable.repeated(151) << false;
    // The line break counts as the two bytes the card keeps for it.
    QTest::newRow("298 + break") << QString(149, u'a') + u'\n' + QString(149, u'b') << true;
    // Here 150 + 2 + 149 = 301 bytes, one past the limit, while the row above sums to 300.
    QTest::newRow("299 + break") << QString(150, u'a') + u'\n' + QString(149, u'b') << false;
}

void TstMemoBox::savesOnlyWithinTheLimit()
{
    QFETCH(QString, text);
    QFETCH(bool, saves);
    auto dlg = open(QString());
    // Created before the text goes in, so the warning raised by the insertion itself is among the
    // texts it records.
    BoxAnswerer boxes;
    innerOf(*dlg)->insertPlainText(text);
    QCOMPARE(dlg->edit()->editText(), text);
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    dlg->saveButton()->click();
    if (saves) {
        QCOMPARE(finished.count(), 1);
        // The callback receives the stored form, in which every line feed has become CR LF.
        QCOMPARE(m_saved, QStringList{QString(text).replace(u"\n"_qs, u"\r\n"_qs)});
        QVERIFY(!dlg->isVisible());
        QVERIFY(m_owner->isEnabled());
    } else {
        // The insertion warned once; saving warns again and the editor stays open.
        QCOMPARE(boxes.texts(), (QStringList{kOverLength, kOverLength}));
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_saved.isEmpty());
        QVERIFY(dlg->isVisible());
        QVERIFY(dlg->isEnabled());
        QVERIFY(!m_owner->isEnabled());
        QCOMPARE(dlg->focusWidget(), innerOf(*dlg));
    }
}

void TstMemoBox::warnsOnceAndAgainWhileTyping()
{
    // Starts at 299 bytes so one letter reaches the limit exactly and the next one passes it.
    auto dlg = open(QString(299, u'a'));
    BoxAnswerer boxes;
    QTextEdit *edit = innerOf(*dlg);
    edit->moveCursor(QTextCursor::End);
    QTest::keyClicks(edit, u"b"_qs);
    QCOMPARE(dlg->titleText(), u"Memo  (300/300)"_qs);
    // Reaching exactly 300 does not warn; only going beyond the limit does.
    QVERIFY(boxes.texts().isEmpty());
    QTest::keyClicks(edit, u"c"_qs);
    QCOMPARE(boxes.texts(), QStringList{kOverLength});
    QTest::keyClicks(edit, u"de"_qs);
    QCOMPARE(dlg->titleText(), u"Memo  (303/300)"_qs);
    // Typing on while already over the limit gives no second warning, even at 303 bytes.
    QCOMPARE(boxes.texts().size(), 1);
    // Three backspaces bring the count back to 300, within the limit, which arms the warning for
    // the next overflow.
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(dlg->byteLength(), 300);
    typeByInputMethod(edit, u"한"_qs);
    // One syllable adds two bytes, 300 + 2 = 302, which passes the limit again and so warns a
    // second time.
    QCOMPARE(dlg->byteLength(), 302);
    QCOMPARE(boxes.texts(), (QStringList{kOverLength, kOverLength}));
    dlg->closeButton()->click();
}

void TstMemoBox::titleFollowsPasteAndDelete()
{
    auto dlg = open(u"abc"_qs);
    QTextEdit *edit = innerOf(*dlg);
    edit->moveCursor(QTextCursor::End);
    edit->insertPlainText(u"\n한글"_qs); // as a paste arrives
    // 3 letters, plus 2 for the line feed, plus 2 × 2 for the two syllables gives 9.
    QCOMPARE(dlg->titleText(), u"Memo  (9/300)"_qs);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QCOMPARE(dlg->titleText(), u"Memo  (0/300)"_qs);
    dlg->closeButton()->click();
}

void TstMemoBox::escapeDoesNothingAndCloseDiscards()
{
    auto dlg = open(u"old"_qs);
    QSignalSpy finished(dlg.get(), &QDialog::finished);
    QTextEdit *edit = innerOf(*dlg);
    QTest::keyClicks(edit, u" new"_qs);
    QTest::keyClick(edit, Qt::Key_Escape);
    // Escape goes to both the inner edit and the dialog; a plain QDialog would reject on Escape,
    // and this editor must stay open.
    QTest::keyClick(dlg.get(), Qt::Key_Escape);
    QVERIFY(dlg->isVisible());
    QCOMPARE(finished.count(), 0);
    dlg->closeButton()->click();
    QCOMPARE(finished.count(), 1);
    // Close finishes with Rejected and never calls the save callback, so the typed " new" is
    // discarded.
    QCOMPARE(finished.first().first().toInt(), int(QDialog::Rejected));
    QVERIFY(m_saved.isEmpty());
    QVERIFY(m_owner->isEnabled());
}

void TstMemoBox::fullBoxGivesTheLineLimitWarning()
{
    auto dlg = open(QString());
    BoxAnswerer boxes;
    QTextEdit *edit = innerOf(*dlg);
    // Presses Return at most 20 times and stops as soon as the first box appears, so only one
    // warning can be raised.
    for (int i = 0; i < 20 && boxes.texts().isEmpty(); ++i)
        QTest::keyClick(edit, Qt::Key_Return);
    // The warning is the line count followed by the localized text; the next check pins the
    // English wording.
    QCOMPARE(boxes.texts(), QStringList{u"14"_qs + vexa::extraText(vexa::ExtraTxt::MemoLineLimit, kEnglish)});
    QCOMPARE(boxes.texts().first(), u"14 lines at most in a memo."_qs);
    // The break that did not fit was refused; the box shows what fits.
    const int lines = int(dlg->edit()->editText().count(u'\n')) + 1;
    // Lines are counted as line feeds plus one; 13 or 14 are both accepted, and the actual count
    // is printed if the check fails.
    QVERIFY2(lines >= 13 && lines <= 14, qPrintable(QString::number(lines)));
    dlg->closeButton()->click();
}

void TstMemoBox::withoutRecordingSaveOnlyCloses()
{
    // An empty callback: saving has nowhere to store the memo, but it must still finish the dialog
    // and enable the owner again.
    MemoEditor dlg(m_owner.get(), kEnglish, 2, u"memo"_qs, {});
    dlg.open();
    QSignalSpy finished(&dlg, &QDialog::finished);
    dlg.saveButton()->click();
    QCOMPARE(finished.count(), 1);
    QVERIFY(m_owner->isEnabled());
}

QTEST_MAIN(TstMemoBox)
#include "tst_memoeditor.moc"
