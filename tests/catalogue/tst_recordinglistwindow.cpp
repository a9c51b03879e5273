// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/window/RecordingListWindow.h"
#include "skin/RecordingListBox.h"
#include "skin/SkinScrollBar.h"
#include "skin/SkinScrollArea.h"

#include <QDialog>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

using namespace vexa;

namespace {

// Passed both to the window's constructor and to every Catalogue::refresh call, so the lines are
// built for the same language the window was made with.
constexpr int kEnglish = 1;

// A catalogue of `count` recordings one minute apart; kinds cycle through `kinds`.
Catalogue makeCatalogue(int count, const QString &kinds = QStringLiteral("N"))
{
    // Worked example with the default kinds: i = 61 gives "20150703_090101_NF.vexa", where the
    // first pair after "09" is i / 60 and the second is i % 60, each padded to two digits.
    Catalogue catalogue;
    for (int i = 0; i < count; ++i) {
        // kinds must not be empty, since its size is the divisor; with "NNNNNE" the record at
        // index 5 gets E and the others N.
        const QChar kind = kinds.at(i % kinds.size());
        const QString name = QStringLiteral("20150703_09%1%2_%3F.vexa")
                                 .arg(i / 60, 2, 10, QLatin1Char('0'))
                                 .arg(i % 60, 2, 10, QLatin1Char('0'))
                                 .arg(kind);
        // Every generated name is expected to parse; the assert stops a debug build at once if one
        // does not.
        std::optional<RecordingEntry> d = parseRecordingName(name);
        Q_ASSERT(d);
        // Ids start at 1, so the record made at index i carries id i + 1 whatever place sorting
        // gives it.
        d->fileId = i + 1;
        catalogue.append(*d);
    }
    // Sorting after all appends means the order the window shows comes from Catalogue::sort, not
    // from the loop.
    catalogue.sort();
    return catalogue;
}

// Each of the letters N, E and M switches on its kind; other letters are ignored, so "NEM" shows
// every kind and "M" only motion recordings.
KindFilter filterOf(const QString &on)
{
    KindFilter f;
    f.normal = on.contains(u'N');
    f.event = on.contains(u'E');
    f.motion = on.contains(u'M');
    return f;
}

// The main dialog stand-in: notes every key that gets through to it.
class Host : public QDialog
{
public:
    // Every key the host receives, in arrival order, noted before QDialog sees it;
    // keysStopAtTheListWindow expects it to stay empty until a key the window leaves alone
    // arrives.
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        keys << event->key();
        // Handing the key on keeps QDialog's own handling, under which Escape rejects the dialog
        // and emits finished; this is what lets the tests tell a swallowed key from one that got
        // through.
        QDialog::keyPressEvent(event);
    }
};

} // namespace

class TestRecListDlg : public QObject
{
    Q_OBJECT

    Host *m_host = nullptr;
    // Made afresh in init for each test function, with m_host given to its constructor.
    RecordingListWindow *m_list = nullptr;
    // Every signal the window emits, as "name" or "name:argument" in emission order, compared
    // whole against a test row's expected list.
    QStringList m_log;

    void show(Catalogue &catalogue, const KindFilter &filter = KindFilter())
    {
        // Replaces whatever the window showed before; a default KindFilter is passed unless a test
        // chooses one.
        m_list->setList(catalogue.refresh(filter, true, kEnglish));
    }

    QPoint centreOf(int row) const
    {
        // Mouse positions always target whichever of the two lists the window currently shows.
        RecordingListBox *list = m_list->visibleList();
        // visualItemRect is in viewport coordinates, which is why act sends mouse events to the
        // list's viewport.
        return list->visualItemRect(list->item(row)).center();
    }

    // Actions are "verb:argument" strings; the argument is everything after the first colon, and
    // an unknown verb does nothing.
    void act(const QString &action)
    {
        RecordingListBox *list = m_list->visibleList();
        const QString verb = action.section(u':', 0, 0);
        const QString what = action.section(u':', 1);
        if (verb == u"click") {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centreOf(what.toInt()));
        } else if (verb == u"dclick") {
            // As a real double click comes: press, release, double-click press, release.
            const QPoint at = centreOf(what.toInt());
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
        } else if (verb == u"select") {
            // This goes through the window's API rather than the mouse; the expected lists in
            // userActions show it emits no selected signal of its own.
            m_list->selectPosition(what.toInt());
        } else if (verb == u"key") {
            static const QHash<QString, Qt::Key> keys{
                {"enter", Qt::Key_Return}, {"keypad-enter", Qt::Key_Enter},
                {"space", Qt::Key_Space},  {"escape", Qt::Key_Escape},
                {"1", Qt::Key_1},          {"2", Qt::Key_2}};
            // A key name missing from the table becomes Qt::Key(0) through QHash::value's default.
            QTest::keyClick(list, keys.value(what), {});
        }
    }

private slots:
    // A new host and window per test function keep selection, focus and connections from carrying
    // over between rows.
    void init()
    {
        m_host = new Host;
        m_host->setGeometry(100, 50, 1024, 700);
        m_list = new RecordingListWindow(m_host, kEnglish);
        m_list->move(817, 73);
        m_log.clear();
        // Each signal is logged with its argument so a row can check both which signals fired and
        // in what order.
        connect(m_list, &RecordingListWindow::lineSelected, this,
                [this](int p) { m_log << QStringLiteral("selected:%1").arg(p); });
        connect(m_list, &RecordingListWindow::lineActivated, this,
                [this](int p) { m_log << QStringLiteral("activated:%1").arg(p); });
        connect(m_list, &RecordingListWindow::enterOnCurrentLine, this,
                [this] { m_log << QStringLiteral("enterOnCurrent"); });
        connect(m_list, &RecordingListWindow::playPauseRequested, this,
                [this] { m_log << QStringLiteral("playPause"); });
        connect(m_list, &RecordingListWindow::escapePressed, this, [this] { m_log << QStringLiteral("escape"); });
        connect(m_list, &RecordingListWindow::mirrorRequested, this,
                [this](int c) { m_log << QStringLiteral("mirror:%1").arg(c); });
        // Clicks need laid-out item rectangles and the visibility checks need a shown window, so
        // the test waits until the host is exposed.
        m_host->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_host));
    }
    // Only the host is deleted here; nothing else is freed explicitly.
    void cleanup() { delete m_host; }

    // The rows show that the list is chosen by how many recordings the catalogue holds, not by how
    // many lines survive the filter: 14 gives the short list 1051, 15 the long list 1052.
    void listChoiceAndLines_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<QString>("kinds"); // cycled over the records
        QTest::addColumn<QString>("shown"); // kinds switched on
        QTest::addColumn<int>("listId");    // 0: neither list shown
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("scrollBar");
        QTest::newRow("14: short list") << 14 << "N"
                                        << "NEM" << 1051 << 14 << false;
        QTest::newRow("15: long list, scrolling") << 15 << "N"
                                                  << "NEM" << 1052 << 15 << true;
        // Cycling "NNNNE" over 15 records puts E at indices 4, 9 and 14, so the E filter leaves 3
        // lines while the long list stays in use.
        QTest::newRow("15, filter leaves 3: still the long list") << 15 << "NNNNE"
                                                                  << "E" << 1052 << 3 << false;
        // When the filter removes every recording, one placeholder line appears in the short list.
        QTest::newRow("all filtered out: a placeholder") << 6 << "N"
                                                         << "E" << 1051 << 1 << false;
        // With no recordings at all, neither list is visible and lineCount is 0.
        QTest::newRow("empty catalogue: nothing shown") << 0 << "N"
                                                        << "NEM" << 0 << 0 << false;
    }
    void listChoiceAndLines()
    {
        QFETCH(int, records);
        QFETCH(QString, kinds);
        QFETCH(QString, shown);
        QFETCH(int, listId);
        QFETCH(int, lines);
        QFETCH(bool, scrollBar);

        // A long list shown before must not linger behind a short one, and the reverse.
        Catalogue other = makeCatalogue(records >= 15 ? 3 : 20);
        // A 15-or-more row first shows 3 records and every other row first shows 20, so each row
        // switches away from the other list.
        show(other);

        Catalogue catalogue = makeCatalogue(records, kinds);
        const RecordingList refreshed = catalogue.refresh(filterOf(shown), true, kEnglish);
        m_list->setList(refreshed);

        // Exactly one of the two lists may be visible, and the long list's frame goes with the
        // long list.
        QCOMPARE(m_list->shortList()->isVisible(), listId == 1051);
        QCOMPARE(m_list->longList()->isVisible(), listId == 1052);
        QCOMPARE(m_list->longListFrame()->isVisible(), listId == 1052);
        if (listId != 0)
            QCOMPARE(m_list->visibleList()->id(), listId);
        QCOMPARE(m_list->lineCount(), lines);
        // Window lines must match the refreshed list one for one, both text and data.
        for (int i = 0; i < lines; ++i) {
            QCOMPARE(m_list->lineText(i), refreshed.lines[i]);
            QCOMPARE(m_list->lineData(i), refreshed.itemData[i]);
        }
        // Only an overflowing long list shows its scroll bar: 15 lines do, 3 filtered lines do
        // not.
        QCOMPARE(m_list->longListFrame()->verticalBar()->isVisible(), scrollBar);
        // Both lists keep the fixed height, including the one that is hidden.
        for (RecordingListBox *list : {m_list->shortList(), m_list->longList()})
            QCOMPARE(list->geometry().size().height(), RecordingListWindow::kHeight);
    }

    void userActions_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("emitted");
        // Five normal recordings and an event one (line 5); line 2 is the current recording.
        QTest::newRow("click") << QStringList{"click:1"} << QStringList{"selected:1"};
        // A double click yields the single click's selection first, then the activation.
        QTest::newRow("double click") << QStringList{"dclick:3"} << QStringList{"selected:3", "activated:3"};
        // Unlike Enter, a double click on the current line still gives a plain activation.
        QTest::newRow("double click on the current line")
            << QStringList{"dclick:2"} << QStringList{"selected:2", "activated:2"};
        // A window-set selection followed by Enter activates that line without any selected
        // signal.
        QTest::newRow("enter on another line")
            << QStringList{"select:4", "key:enter"} << QStringList{"activated:4"};
        QTest::newRow("keypad enter")
            << QStringList{"select:0", "key:keypad-enter"} << QStringList{"activated:0"};
        QTest::newRow("enter on the current line")
            << QStringList{"select:2", "key:enter"} << QStringList{"enterOnCurrent"};
        // Enter with no selected line emits nothing.
        QTest::newRow("enter with nothing selected") << QStringList{"key:enter"} << QStringList{};
        QTest::newRow("space") << QStringList{"key:space", "key:space"}
                               << QStringList{"playPause", "playPause"};
        QTest::newRow("escape") << QStringList{"key:escape"} << QStringList{"escape"};
        // The key still reaches the list, which jumps to the first line starting with it.
        QTest::newRow("1 mirrors and jumps to the first event line")
            << QStringList{"key:1"} << QStringList{"mirror:1", "selected:5"};
        // Here the number key emits only its mirror signal, with no selected signal after it.
        QTest::newRow("2") << QStringList{"select:1", "key:2"} << QStringList{"mirror:2"};
    }
    void userActions()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, emitted);
        Catalogue catalogue = makeCatalogue(6, QStringLiteral("NNNNNE"));
        catalogue.currentRecording = 2;
        show(catalogue);
        // The current recording's line carries data 1; currentLineFollowsItsMark shows the window
        // goes by this mark.
        QCOMPARE(m_list->lineData(2), 1);
        m_list->visibleList()->setFocus();
        for (const QString &action : actions)
            act(action);
        QCOMPARE(m_log, emitted);
        // No action, Escape included, hides the window; Escape only emits escapePressed.
        QVERIFY(m_list->isVisible());
    }

    // A filter that matches nothing leaves one placeholder line with data -1.
    void placeholderLineIsInert()
    {
        Catalogue catalogue = makeCatalogue(4);
        show(catalogue, filterOf(QStringLiteral("M")));
        QCOMPARE(m_list->lineCount(), 1);
        QCOMPARE(m_list->lineData(0), -1);
        // Clicks, double clicks, a window-set selection and Enter on it must all be refused.
        for (const char *action : {"click:0", "dclick:0", "select:0", "key:enter"})
            act(QString::fromLatin1(action));
        QCOMPARE(m_log, QStringList());
        // Even selectPosition(0) leaves nothing selected on the placeholder.
        QCOMPARE(m_list->selectedPosition(), -1);
    }

    void currentLineFollowsItsMark()
    {
        Catalogue catalogue = makeCatalogue(5);
        catalogue.currentRecording = 1;
        show(catalogue);
        m_list->setLineData(1, 0);
        m_list->setLineData(3, 1);
        QCOMPARE(m_list->lineData(3), 1);
        for (const char *action : {"select:1", "key:enter", "select:3", "key:enter"})
            act(QString::fromLatin1(action));
        QCOMPARE(m_log, (QStringList{"activated:1", "enterOnCurrent"}));
    }

    void keysStopAtTheListWindow()
    {
        Catalogue catalogue = makeCatalogue(3);
        show(catalogue);
        // A selected line gives Enter something to act on, so the keys below meet the list's real
        // handling.
        m_list->selectPosition(0);
        QSignalSpy finished(m_host, &QDialog::finished);
        for (Qt::Key key :
             {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space, Qt::Key_1, Qt::Key_2})
            QTest::keyClick(m_list->visibleList(), key);
        // With no list to take it, the window itself answers.
        m_list->clear();
        m_list->setFocus();
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape})
            QTest::keyClick(m_list, key);
        // No finished signal shows Escape never reached QDialog's handler, which would have
        // rejected the host.
        QCOMPARE(finished.count(), 0);
        QVERIFY(m_host->isVisible());
        QCOMPARE(m_host->keys, QList<int>());
        // Keys that are not the list window's go their usual way.
        QTest::keyClick(m_list, Qt::Key_F5);
        QCOMPARE(m_host->keys, QList<int>{Qt::Key_F5});
    }
};

// QTEST_MAIN starts a full application because these tests need real widgets, mouse and keyboard
// events.
QTEST_MAIN(TestRecListDlg)
#include "tst_recordinglistwindow.moc"
