// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TextTable.h"
#include "catalogue/window/LoadingWindow.h"
#include "skin/SkinButton.h"
#include "skin/SkinTestUtil.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

using vexa::Txt;

namespace {

// The language index passed to the dialog and to vexa::text, so the expected strings match what
// the dialog shows.
constexpr int kEnglish = 1;

// Returns the shape of the application's override cursor, or the arrow shape when none is set, so
// a check can tell a wait cursor from no override.
Qt::CursorShape overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

} // namespace

// Each test builds a LoadingWindow over a fresh owner. Its loader callback runs during exec and
// returns the number of recordings listed.
class TestLoadRecDlg : public QObject
{
    Q_OBJECT

    QWidget *m_owner = nullptr;

private slots:
    // A frameless owner at (100, 50), 1024 x 700, is shown and exposed before each test, so the
    // dialog has a real window to centre on.
    void init()
    {
        m_owner = new QWidget(nullptr, Qt::FramelessWindowHint);
        m_owner->setGeometry(100, 50, 1024, 700);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner));
    }
    // The dialog must restore the cursor it overrides while loading, so no override may outlive a
    // test.
    void cleanup()
    {
        delete m_owner;
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // With recordings listed, the dialog closes itself as accepted after one call of the loader.
    void closesByItselfWhenRecordingsWereListed()
    {
        LoadingWindow *seen = nullptr;
        int calls = 0;
        bool loadingLook = false;
        QRect placed;
        QStringList misfits;
        // The callback runs while the dialog is up, so it records the mid-load look: visible,
        // loading, OK hidden, loading message and icon, and a wait cursor.
        LoadingWindow dialog(m_owner, kEnglish, [&](const LoadingWindow::Progress &) {
            ++calls;
            loadingLook = seen->isVisible() && seen->isLoading() && !seen->okButton()->isVisible() &&
                          seen->messageText() == vexa::text(Txt::RecFileLoading, kEnglish) &&
                          seen->iconBitmap() == LoadingWindow::kIconLoading &&
                          overrideShape() == Qt::WaitCursor;
            // Centring works out as x = 100 + (1024 - 364) / 2 = 430 and y = 50 + (700 - 168) / 2
            // = 316.
            placed = seen->geometry();
            misfits = skintest::buttonsUnlikeTheirArt(seen);
            return 7;
        });
        // The callback first runs inside exec, after seen has been set.
        seen = &dialog;
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(calls, 1);
        QVERIFY(loadingLook);
        // Centred on the owner at (100, 50), 1024 x 700.
        QCOMPARE(placed, QRect(430, 316, 364, 168));
        QCOMPARE(misfits, QStringList());
        QCOMPARE(dialog.listed(), 7);
        QVERIFY(!dialog.isShowingNoRecord());
    }

    void progressIsShownWhileLoading()
    {
        LoadingWindow *seen = nullptr;
        QString shown;
        // Calling progress with a count shows that count as the progress text at once, while the
        // loader is still running.
        LoadingWindow dialog(m_owner, kEnglish, [&](const LoadingWindow::Progress &progress) {
            progress(1234, 0);
            shown = seen->progressText();
            return 1234;
        });
        seen = &dialog;
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QCOMPARE(shown, QStringLiteral("1234"));
        QCOMPARE(dialog.messageText(), vexa::text(Txt::RecFileLoading, kEnglish));
    }

    // Three ways to close the No Record state; Enter is expected to act like Escape.
    void noRecordStateUntilTheUserClosesIt_data()
    {
        QTest::addColumn<QString>("close");
        QTest::newRow("ok button") << "ok";
        QTest::newRow("enter acts as escape") << "enter";
        QTest::newRow("escape") << "escape";
    }
    void noRecordStateUntilTheUserClosesIt()
    {
        QFETCH(QString, close);
        // A loader that lists nothing leaves the dialog open in its No Record state.
        LoadingWindow dialog(m_owner, kEnglish, [](const LoadingWindow::Progress &) { return 0; });
        bool finishedLook = false;
        bool stillOpen = false;
        // loadFinished carries the count once loading is over. The checks and the closing input
        // run inside it while exec is still running.
        connect(&dialog, &LoadingWindow::loadFinished, this, [&](int listed) {
            finishedLook = listed == 0 && dialog.isShowingNoRecord() && !dialog.isLoading() &&
                           dialog.okButton()->isVisible() &&
                           dialog.okButton()->text() == vexa::text(Txt::Ok, kEnglish) &&
                           dialog.messageText() == vexa::text(Txt::NoRecord, kEnglish) &&
                           dialog.iconBitmap() == LoadingWindow::kIconNoRecord &&
                           QGuiApplication::overrideCursor() == nullptr;
            // An unrelated key does not close it.
            QTest::keyClick(&dialog, Qt::Key_A);
            stillOpen = dialog.isVisible();
            if (close == u"ok")
                QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            else
                QTest::keyClick(&dialog, close == u"enter" ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Each of the three ways of closing ends exec as Accepted.
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(finishedLook);
        QVERIFY(stillOpen);
        QVERIFY(!dialog.isVisible());
    }

    void keysAreSwallowedWhileLoading_data()
    {
        QTest::addColumn<int>("listed");
        QTest::newRow("then closes") << 3;
        QTest::newRow("then shows No Record") << 0;
    }
    // Keys and close() sent during the load leave the dialog open and loading. Keys posted to
    // arrive after the load are ignored as well, for both outcomes.
    void keysAreSwallowedWhileLoading()
    {
        QFETCH(int, listed);
        LoadingWindow *seen = nullptr;
        bool stayed = false;
        LoadingWindow dialog(m_owner, kEnglish, [&](const LoadingWindow::Progress &progress) {
            for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space})
                QTest::keyClick(seen, key);
            seen->close();
            stayed = seen->isVisible() && seen->isLoading();
            // Input that waits until the load is over is swallowed too.
            QCoreApplication::postEvent(seen,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            QCoreApplication::postEvent(seen,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            // Two keys are posted before this progress call and one after it, so input on both
            // sides of it is covered.
            progress(1, 0);
            QCoreApplication::postEvent(seen,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
            return listed;
        });
        seen = &dialog;
        bool noRecordStayed = false;
        // If a queued Return or Escape had reached the No Record state, the dialog would already
        // be closed and noRecordStayed would be false.
        connect(&dialog, &LoadingWindow::loadFinished, this, [&] {
            // Runs after whatever was still queued for the window.
            QTimer::singleShot(0, &dialog, [&] {
                noRecordStayed = dialog.isVisible() && dialog.isShowingNoRecord();
                if (dialog.isShowingNoRecord())
                    QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
            });
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(stayed);
        // The dialog keeps the count the loader returned, 3 or 0.
        QCOMPARE(dialog.listed(), listed);
        if (listed == 0)
            QVERIFY(noRecordStayed);
    }
};

QTEST_MAIN(TestLoadRecDlg)
#include "tst_loadingwindow.moc"
