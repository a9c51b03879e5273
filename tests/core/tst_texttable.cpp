// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TextTable.h"

#include <QTest>

using namespace vexa;

// Tests the text table's lookups: single rows per language column, coverage of the whole table,
// and the playback speed labels.
class TstTextTable : public QObject
{
    Q_OBJECT
private slots:
    void telling_rows_data();
    void telling_rows();
    void everyRowFilled();
    void noFallbackBetweenColumns();
    void speedLabels();
};

// Each data row pairs a table row and a language column with the exact text expected. The row
// names record the quirk each one pins, such as row 43 in column 1 repeating row 42 while column 0
// differs, or row 63 in column 3 being empty.
void TstTextTable::telling_rows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("lang");
    QTest::addColumn<QString>("expected");

    // The leading ideographic space (U+3000) belongs to the stored text, so a lookup that trimmed
    // it would fail here.
    QTest::newRow("5 ko keeps ideographic space") << 5 << 0 << QString::fromUtf16(u"\u3000 상시");
    QTest::newRow("6 en") << 6 << 1 << QString::fromUtf16(u"\u3000 Event");
    QTest::newRow("7 ko") << 7 << 0 << QString::fromUtf16(u"\u3000 모션");
    QTest::newRow("7 zh only spaces") << 7 << 3 << QString::fromUtf16(u"\u3000 ");
    QTest::newRow("23 ko") << 23 << 0 << QString::fromUtf16(u"맵을 표시할 수 없습니다.");
    QTest::newRow("30 en spelling") << 30 << 1 << u" charater limited."_qs;
    QTest::newRow("30 ko") << 30 << 0 << QString::fromUtf16(u"자 까지만 입력이 가능합니다.");
    QTest::newRow("42 en") << 42 << 1 << u"Input Valid Date"_qs;
    QTest::newRow("43 en shares 42") << 43 << 1 << u"Input Valid Date"_qs;
    QTest::newRow("43 ko differs") << 43 << 0 << QString::fromUtf16(u"설정 시간을 현재 이후로 입력해 주십시오.");
    QTest::newRow("45 en") << 45 << 1
                           << u"[ ESC ] Exit          [ SPACE ] Pause / Play          [ ENTER ] Camera 1 / Camera 2"_qs;
    QTest::newRow("45 ko") << 45 << 0
                           << QString::fromUtf16(u"[ ESC ] 전체화면 종료          [ 스페이스바 ] 일시정지 / 재생          "
                                                 u"[ 엔터 ] 카메라 전환");
    QTest::newRow("46 ja") << 46 << 2
                           << QString::fromUtf16(u"ソースフィルタが登録されていませんでした。\nインストールが正常に行われない"
                                                 u"可能性があります。");
    QTest::newRow("46 zh") << 46 << 3 << QString::fromUtf16(u"源过滤未注册。\n可能没有正确安装。");
    QTest::newRow("47 ja") << 47 << 2
                           << QString::fromUtf16(u"ビデオフィルタが登録されていませんでした。\nインストールが正常に行われない"
                                                 u"可能性があります。");
    QTest::newRow("47 en line break") << 47 << 1
                                      << u"Video filter is not registered.\nMay not be properly installed."_qs;
    QTest::newRow("48 ja is English") << 48 << 2 << u"Exit"_qs;
    // An empty QString is expected, not text taken from another column.
    QTest::newRow("63 zh empty") << 63 << 3 << QString();
    QTest::newRow("71 en") << 71 << 1 << u"Sort"_qs;
    QTest::newRow("72 en") << 72 << 1 << u"Sort"_qs;
    QTest::newRow("71 ko oldest") << 71 << 0 << QString::fromUtf16(u"오래된 날짜순 정렬");
    QTest::newRow("72 ko newest") << 72 << 0 << QString::fromUtf16(u"최신 날짜순 정렬");
    QTest::newRow("27 zh") << 27 << 3 << QString::fromUtf16(u"是否退出程序");
    QTest::newRow("106 ko") << 106 << 0 << QString::fromUtf16(u"취소");
}

void TstTextTable::telling_rows()
{
    QFETCH(int, row);
    QFETCH(int, lang);
    QFETCH(QString, expected);
    // The comparison is exact, so spacing, embedded line breaks and spelling all count.
    QCOMPARE(text(row, lang), expected);
}

void TstTextTable::everyRowFilled()
{
    // Pinning the count makes an added or removed row fail here instead of silently changing the
    // range the loop covers.
    QCOMPARE(kTextRowCount, 106);
    for (int row = 1; row <= kTextRowCount; ++row) {
        QVERIFY2(!text(row, 0).isEmpty(), qPrintable(QString::number(row)));
        QVERIFY2(!text(row, 1).isEmpty(), qPrintable(QString::number(row)));
        // Column 2 repeats column 1 for every row except 46 and 47, the two rows the data above
        // checks in Japanese.
        if (row != 46 && row != 47)
            QCOMPARE(text(row, 2), text(row, 1));
        // Column 4 lies past the used columns and yields empty text for every row.
        QVERIFY(text(row, 4).isEmpty());
    }
    // Rows are numbered from 1, so row 0 and row 107 (one past the count) are out of range and
    // give empty text.
    QVERIFY(text(0, 0).isEmpty());
    QVERIFY(text(107, 0).isEmpty());
}

void TstTextTable::noFallbackBetweenColumns()
{
    // Column 3 may be empty where column 1 has text; the lookup does not fill the gap from another
    // column.
    QVERIFY(text(Txt::NextBookmark, 3).isEmpty());
    QCOMPARE(text(Txt::ExitToWindows, 0), QString::fromUtf16(u"종료하겠습니까 ?"));
}

void TstTextTable::speedLabels()
{
    // Seven labels from one eighth to eight times speed, doubling at each step.
    const QStringList expected = {u"1/8x"_qs, u"1/4x"_qs, u"1/2x"_qs, u"1x"_qs, u"2x"_qs, u"4x"_qs, u"8x"_qs};
    for (int i = 0; i < kSpeedStepCount; ++i)
        QCOMPARE(speedLabel(i), expected[i]);
    // Index 7 is one past the seven labels and gives an empty label.
    QVERIFY(speedLabel(7).isEmpty());
}

QTEST_GUILESS_MAIN(TstTextTable)
#include "tst_texttable.moc"
