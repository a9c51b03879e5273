// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/MemoRules.h"

#include <QtTest>

using namespace vexa;

// The memo's length in the card users' code page and the warning rule, as plain functions.
class TstMemoRules : public QObject
{
    Q_OBJECT
private slots:
    void byteLength_data();
    void byteLength();
    void storedForm_data();
    void storedForm();
    void warnsOnceAndAgainAfterComingBack();
};

void TstMemoRules::byteLength_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("bytes");
    const QString syllable = u"가"_qs;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("300 ASCII") << QString(300, u'a') << 300;
    QTest::newRow("150 syllables") << syllable.repeated(150) << 300;
    QTest::newRow("151 syllables") << syllable.repeated(151) << 302;
    QTest::newRow("mixed") << u"메모 memo"_qs << 9;
    // Rare syllables outside the old KS X 1001 set are still two bytes in CP949.
    QTest::newRow("extended Hangul") << u"똠똡"_qs << 4;
    QTest::newRow("line feed counts as CR LF") << u"a\nb"_qs << 4;
    QTest::newRow("CR LF stays two") << u"a\r\nb"_qs << 4;
    // Not in the code page: one replacement byte each, the text after it still counted.
    QTest::newRow("emoji") << u"a\U0001F600b"_qs << 3;
    QTest::newRow("Thai") << u"ก가"_qs << 3;
}

void TstMemoRules::byteLength()
{
    QFETCH(QString, text);
    QFETCH(int, bytes);
    QCOMPARE(memo::byteLength(text), bytes);
}

void TstMemoRules::storedForm_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stored");
    QTest::newRow("one line") << u"it's"_qs << u"it's"_qs;
    QTest::newRow("two lines") << u"a\nb"_qs << u"a\r\nb"_qs;
    QTest::newRow("already stored") << u"a\r\nb\r\n"_qs << u"a\r\nb\r\n"_qs;
    QTest::newRow("leading break") << u"\n\nx"_qs << u"\r\n\r\nx"_qs;
}

void TstMemoRules::storedForm()
{
    QFETCH(QString, text);
    QFETCH(QString, stored);
    QCOMPARE(memo::storedForm(text), stored);
}

void TstMemoRules::warnsOnceAndAgainAfterComingBack()
{
    memo::WarningState state;
    QVERIFY(!memo::warnAfterChange(300, state));
    QVERIFY(memo::warnAfterChange(301, state));
    QVERIFY(state.open && state.warned);
    // While the box is open nothing warns; after it, typing on does not warn again.
    QVERIFY(!memo::warnAfterChange(302, state));
    state.open = false;
    QVERIFY(!memo::warnAfterChange(303, state));
    QVERIFY(!memo::warnAfterChange(320, state));
    // Back within the limit, then past it once more: warned again.
    QVERIFY(!memo::warnAfterChange(300, state));
    QVERIFY(!state.warned);
    QVERIFY(memo::warnAfterChange(301, state));
    state.open = false;
    // The line limit is answered only within the byte limit and with no box open.
    QVERIFY(!memo::warnAtLineLimit(301, state));
    QVERIFY(memo::warnAtLineLimit(300, state));
    state.open = true;
    QVERIFY(!memo::warnAtLineLimit(10, state));
}

QTEST_GUILESS_MAIN(TstMemoRules)
#include "tst_memorules.moc"
