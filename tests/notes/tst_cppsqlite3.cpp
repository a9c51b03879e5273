// SPDX-License-Identifier: GPL-3.0-or-later
#include "NotesTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

using namespace vexa;
using namespace notestest;

// Tests for the SQLite wrapper: exception texts, cursors that own and finalize one statement each,
// bound parameters, schema changes made by other connections, busy waits and failed opens.
class TstCppSQLite3 : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function. Each function gets its own database file named after it,
    // and any leftover file is removed, so every test starts from an empty database.
    void init();
    void exceptionText_data();
    void exceptionText();
    void closedConnectionAndEmptyCursor();
    void statementsGiveFinishedCursors_data();
    void statementsGiveFinishedCursors();
    void fieldTextAndIndexChecks();
    void transferKeepsOneOwner();
    void failedAdvanceDropsStatement();
    void closeWithLiveCursorThrowsAndKeepsConnection();
    void boundTextIsStoredAsTyped();
    void otherConnectionsSchemaChangeIsPickedUp();
    void lockedFileWaitsThenFailsBusy();
    void openFailureLeavesClosed();

private:
    // One directory serves all test functions and is removed with the test object.
    QTemporaryDir m_dir;
    QString m_file;
};

void TstCppSQLite3::init()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) + u".db"_qs);
    QFile::remove(m_file);
}

// Text is "NAME[code]: message". Codes with no name, such as 29 and -3, give UNKNOWN_ERROR, and
// 1000 is the wrapper's own CPPSQLITE_ERROR.
void TstCppSQLite3::exceptionText_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");

    QTest::newRow("sqlite error") << 1 << u"no such table: rovena_tbl_rec_memo"_qs
                                  << u"SQLITE_ERROR[1]: no such table: rovena_tbl_rec_memo"_qs;
    QTest::newRow("not a database") << 26 << u"file is not a database"_qs
                                    << u"SQLITE_NOTADB[26]: file is not a database"_qs;
    QTest::newRow("warning") << 28 << u"x"_qs << u"SQLITE_WARNING[28]: x"_qs;
    QTest::newRow("past the last") << 29 << u"x"_qs << u"UNKNOWN_ERROR[29]: x"_qs;
    // A null message still gives the name and code, with nothing after ": ".
    QTest::newRow("no message") << 5 << QString() << u"SQLITE_BUSY[5]: "_qs;
    QTest::newRow("layer") << 1000 << u"Database not open"_qs << u"CPPSQLITE_ERROR[1000]: Database not open"_qs;
    QTest::newRow("done") << 101 << u"x"_qs << u"SQLITE_DONE[101]: x"_qs;
    QTest::newRow("range") << 25 << u"x"_qs << u"SQLITE_RANGE[25]: x"_qs;
    QTest::newRow("negative") << -3 << u"x"_qs << u"UNKNOWN_ERROR[-3]: x"_qs;
    // An extended code is named after its primary code in the low byte: 266 has low byte 10, so it
    // is named SQLITE_IOERR.
    QTest::newRow("extended code") << 266 << u"disk I/O error"_qs << u"SQLITE_IOERR[266]: disk I/O error"_qs;
}

void TstCppSQLite3::exceptionText()
{
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QString, text);

    // A null message goes in through the char16_t pointer constructor so that a null pointer is
    // exercised. The copy must keep both the code and the text.
    const CppSQLite3Exception e = message.isNull() ? CppSQLite3Exception(code, static_cast<const char16_t *>(nullptr))
                                                   : CppSQLite3Exception(code, message);
    QCOMPARE(e.code(), code);
    QCOMPARE(e.text(), text);
    const CppSQLite3Exception copy(e);
    QCOMPARE(copy.code(), code);
    QCOMPARE(copy.text(), text);
}

// A closed connection reports a default busy timeout of 60000, and execute on it throws code 1000.
void TstCppSQLite3::closedConnectionAndEmptyCursor()
{
    CppSQLite3DB db;
    QVERIFY(!db.isOpen());
    QCOMPARE(db.busyTimeout(), 60000);
    try {
        db.execute(u"SELECT 1"_qs);
        QFAIL("execute on a closed connection must throw");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.code(), 1000);
        QCOMPARE(e.text(), u"CPPSQLITE_ERROR[1000]: Database not open"_qs);
    }
    db.close(); // closing twice or while closed is harmless

    // A default cursor has no statement, so both atEnd and fieldText throw "Null Virtual Machine
    // pointer".
    const CppSQLite3Query empty;
    for (const std::function<void()> &call : std::initializer_list<std::function<void()>>{
             [&] { (void)empty.atEnd(); }, [&] { (void)empty.fieldText(0); }}) {
        try {
            call();
            QFAIL("a cursor without statement must throw");
        } catch (const CppSQLite3Exception &e) {
            QCOMPARE(e.text(), u"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer"_qs);
        }
    }
}

// Whether a statement returns rows or not, the cursor it gives must already be at its end when
// there are none, both inside a rolled-back transaction and inside a committed one.
void TstCppSQLite3::statementsGiveFinishedCursors_data()
{
    QTest::addColumn<QString>("statement");
    QTest::newRow("select nothing") << u"SELECT * FROM t WHERE a = 'none'"_qs;
    QTest::newRow("insert") << u"INSERT INTO t VALUES ( 'x' )"_qs;
    QTest::newRow("update") << u"UPDATE t SET a = 'y'"_qs;
    QTest::newRow("delete") << u"DELETE FROM t"_qs;
    QTest::newRow("create") << u"CREATE TABLE u ( b )"_qs;
}

void TstCppSQLite3::statementsGiveFinishedCursors()
{
    QFETCH(QString, statement);
    CppSQLite3DB db;
    db.open(m_file);
    db.execute(u"CREATE TABLE t ( a )"_qs);
    CppSQLite3Query q;
    q = db.execute(u"begin"_qs);
    QVERIFY(q.atEnd());
    q = db.execute(statement);
    QVERIFY(q.atEnd());
    q = db.execute(u"rollback"_qs);
    QVERIFY(q.atEnd());
    q = db.execute(u"begin"_qs);
    q = db.execute(statement);
    q = db.execute(u"commit"_qs);
    QVERIFY(q.atEnd());
    // Each assignment finalized the statement before: nothing keeps the connection busy.
    q = CppSQLite3Query();
    // close succeeds only because no statement is live. With a live one it throws code 5, as
    // closeWithLiveCursorThrowsAndKeepsConnection shows.
    db.close();
    QVERIFY(!db.isOpen());
}

void TstCppSQLite3::fieldTextAndIndexChecks()
{
    CppSQLite3DB db;
    db.open(m_file);
    // The doubled quote is read back as one quote, NULL as a null QString, '' as an empty but
    // non-null QString, and the Korean text round-trips through UTF-16.
    CppSQLite3Query q = db.execute(u"SELECT 'it''s', NULL, '', '한글'"_qs);
    QVERIFY(!q.atEnd());
    QCOMPARE(q.columnCount(), 4);
    QCOMPARE(q.fieldText(0), u"it's"_qs);
    QVERIFY(q.fieldText(1).isNull());
    QVERIFY(!q.fieldText(2).isNull());
    QVERIFY(q.fieldText(2).isEmpty());
    QCOMPARE(q.fieldText(3), QString::fromUtf16(u"한글"));
    // Valid indexes run from 0 to columnCount()-1, so -1 and 4 both throw code 1000.
    for (int bad : {-1, 4}) {
        try {
            (void)q.fieldText(bad);
            QFAIL("an index outside the columns must throw");
        } catch (const CppSQLite3Exception &e) {
            QCOMPARE(e.code(), 1000);
            QCOMPARE(e.text(), u"CPPSQLITE_ERROR[1000]: Invalid field index requested"_qs);
        }
    }
    // Stepping past the only row leaves the cursor at its end.
    q.advance();
    QVERIFY(q.atEnd());
    q.advance(); // a finished statement is not run again
    QVERIFY(q.atEnd());
}

void TstCppSQLite3::transferKeepsOneOwner()
{
    CppSQLite3DB db;
    db.open(m_file);
    db.execute(u"CREATE TABLE t ( a )"_qs);
    db.execute(u"INSERT INTO t VALUES ( '1' )"_qs);
    db.execute(u"INSERT INTO t VALUES ( '2' )"_qs);

    // After a move the source holds no statement and throws, while the target goes on from the
    // same row.
    CppSQLite3Query first = db.execute(u"SELECT a FROM t ORDER BY a"_qs);
    CppSQLite3Query second;
    second = std::move(first);
    QVERIFY_THROWS_EXCEPTION(CppSQLite3Exception, (void)first.atEnd());
    QCOMPARE(second.fieldText(0), u"1"_qs);
    second.advance();
    QCOMPARE(second.fieldText(0), u"2"_qs);

    // Move construction hands over the statement just as move assignment does.
    CppSQLite3Query third(std::move(second));
    QVERIFY_THROWS_EXCEPTION(CppSQLite3Exception, second.advance());
    QVERIFY(!third.atEnd());
    third = db.execute(u"SELECT count(*) FROM t"_qs); // the old statement is finalized here
    QCOMPARE(third.fieldText(0), u"2"_qs);
    // Assigning an empty cursor finalizes the count statement before close.
    third = CppSQLite3Query();
    db.close(); // would throw SQLITE_BUSY if any statement had been left behind
}

// A step that fails throws the SQLite error, and the cursor then drops its statement. Later calls
// throw code 1000, and close still succeeds.
void TstCppSQLite3::failedAdvanceDropsStatement()
{
    CppSQLite3DB db;
    db.open(m_file);
    db.execute(u"CREATE TABLE t ( v INTEGER )"_qs);
    db.execute(u"INSERT INTO t VALUES ( 1 )"_qs);
    db.execute(u"INSERT INTO t VALUES ( -9223372036854775808 )"_qs);
    // Rows come in rowid order, so the row holding 1 is read first and succeeds before the second
    // row is reached.
    CppSQLite3Query q = db.execute(u"SELECT abs(v) FROM t ORDER BY rowid"_qs);
    QCOMPARE(q.fieldText(0), u"1"_qs);
    try {
        q.advance(); // abs() of the smallest integer overflows on the second row
        QFAIL("advance must throw");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.code(), 1);
        QVERIFY2(e.text().startsWith(u"SQLITE_ERROR[1]: integer overflow"_qs), qPrintable(e.text()));
    }
    try {
        q.advance();
        QFAIL("a cursor whose step failed holds no statement");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.text(), u"CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer"_qs);
    }
    db.close();
}

// Closing while a statement is live throws code 5 and leaves the connection open. release()
// finalizes the statement, and then close works.
void TstCppSQLite3::closeWithLiveCursorThrowsAndKeepsConnection()
{
    CppSQLite3DB db;
    db.open(m_file);
    CppSQLite3Query q = db.execute(u"SELECT 1 UNION ALL SELECT 2"_qs);
    try {
        db.close();
        QFAIL("close with a live statement must throw");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.code(), 5);
    }
    QVERIFY(db.isOpen());
    q.release();
    db.close();
    QVERIFY(!db.isOpen());
}

// The text holds quotes, a semicolon, a comment marker, CR LF and "?1". When bound it is stored
// verbatim as text and equals the value the quoted literal form gives.
void TstCppSQLite3::boundTextIsStoredAsTyped()
{
    const QString memo = QString::fromUtf16(u"it's \"quoted\"; DROP TABLE t; --\r\n사고 당시 메모 ?1");
    CppSQLite3DB db;
    db.open(m_file);
    db.execute(u"CREATE TABLE t ( a )"_qs);
    db.execute(u"INSERT INTO t VALUES ( ? )"_qs, {memo});
    CppSQLite3Query q = db.execute(u"SELECT a, a = %1, typeof(a) FROM t"_qs.arg(literal(memo)));
    QCOMPARE(q.fieldText(0), memo);
    QCOMPARE(q.fieldText(1), u"1"_qs); // the same value the quoted form stores
    QCOMPARE(q.fieldText(2), u"text"_qs);
    q.release();
    try {
        // Two values for one placeholder throw code 25, the SQLITE_RANGE code.
        db.execute(u"SELECT ?"_qs, {u"a"_qs, u"b"_qs});
        QFAIL("a parameter without place must throw");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.code(), 25);
    }
}

// Connection a has already run a statement on t when b changes the schema. a's later statements
// must see the new table u and t's two columns without reopening.
void TstCppSQLite3::otherConnectionsSchemaChangeIsPickedUp()
{
    CppSQLite3DB a, b;
    a.open(m_file);
    b.open(m_file);
    a.execute(u"CREATE TABLE t ( x )"_qs);
    a.execute(u"SELECT * FROM t"_qs);
    b.execute(u"CREATE TABLE u ( y )"_qs);
    b.execute(u"INSERT INTO u VALUES ( 'seen' )"_qs);
    b.execute(u"DROP TABLE t"_qs);
    b.execute(u"CREATE TABLE t ( x, z )"_qs);
    CppSQLite3Query q = a.execute(u"SELECT y FROM u"_qs);
    QCOMPARE(q.fieldText(0), u"seen"_qs);
    q = a.execute(u"SELECT * FROM t"_qs);
    QCOMPARE(q.columnCount(), 2);
}

// holder takes an exclusive lock. waiter, with its 50 ms timeout set before open, must wait and
// then throw code 5. After the commit, waiter's same query runs and returns no rows.
void TstCppSQLite3::lockedFileWaitsThenFailsBusy()
{
    CppSQLite3DB holder, waiter;
    holder.open(m_file);
    holder.execute(u"CREATE TABLE t ( a )"_qs);
    holder.execute(u"BEGIN EXCLUSIVE"_qs);
    waiter.setBusyTimeout(50);
    waiter.open(m_file);
    try {
        waiter.execute(u"SELECT * FROM t"_qs);
        QFAIL("a locked file must give SQLITE_BUSY after the timeout");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.code(), 5);
        QVERIFY2(e.text().startsWith(u"SQLITE_BUSY[5]: "_qs), qPrintable(e.text()));
    }
    holder.execute(u"commit"_qs);
    QVERIFY(waiter.execute(u"SELECT * FROM t"_qs).atEnd());
}

// Opening in a folder that does not exist throws code 14 (SQLITE_CANTOPEN) and leaves the
// connection closed, so a later execute still throws.
void TstCppSQLite3::openFailureLeavesClosed()
{
    CppSQLite3DB db;
    try {
        db.open(m_dir.filePath(u"missing/folder/info"_qs));
        QFAIL("open in a missing folder must throw");
    } catch (const CppSQLite3Exception &e) {
        QCOMPARE(e.code(), 14);
        QVERIFY2(e.text().startsWith(u"SQLITE_CANTOPEN[14]: "_qs), qPrintable(e.text()));
    }
    QVERIFY(!db.isOpen());
    QVERIFY_THROWS_EXCEPTION(CppSQLite3Exception, db.execute(u"SELECT 1"_qs));
}

QTEST_GUILESS_MAIN(TstCppSQLite3)
#include "tst_cppsqlite3.moc"
