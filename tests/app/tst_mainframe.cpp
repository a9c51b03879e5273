// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include "maps/window/SmallMapWindow.h"
#include "skin/SkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinTestUtil.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;

// Checks the main window against a private set of folders: how it is framed, whether its skinned
// controls match their art, and the exit question.
class TstMainFrame : public QObject
{
    Q_OBJECT
private slots:
    void windowFrame();
    void controlsAreTheSizeOfTheirArt();
    void exitAsksAndSavesOnlyOnYes();

private:
    AppPaths pathsIn(const QTemporaryDir &dir) const;
};

// Puts every path inside the temporary directory, so a test run never reads or writes the user's
// own configuration or picture folders.
AppPaths TstMainFrame::pathsIn(const QTemporaryDir &dir) const
{
    PathEnvironment env{dir.filePath(u"config"_qs), dir.filePath(u"pics"_qs), dir.path(), dir.path()};
    AppPaths p = AppPaths::derive(dir.filePath(u"vexa-player"_qs), env);
    // The folder that ensurePrivateFolder returns replaces the derived one, and the tests below
    // look for _map.html and settings under these paths.
    p.tempFolder = ensurePrivateFolder(p.tempFolder);
    return p;
}

void TstMainFrame::windowFrame()
{
    QTemporaryDir dir;
    MainWindow::StartOptions options;
    options.paths = pathsIn(dir);
    // The window is only constructed here, not shown, so its title, size, flags and the two
    // indices are checked as the constructor leaves them.
    MainWindow dlg(options);
    QCOMPARE(dlg.windowTitle(), u"Vexa PC Player"_qs);
    QCOMPARE(dlg.size(), QSize(1024, 700));
    QCOMPARE(dlg.geometry().topLeft(), QPoint(0, 0));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dlg.languageIndex(), 0);
    QCOMPARE(dlg.layoutIndex(), 2);
    // The map files are in place once the window is on the screen, before the map pages load.
    QVERIFY(!dlg.smallMap()->explorer());
    dlg.show();
    // QTRY_VERIFY keeps polling while the event loop runs, because _map.html is written after
    // show() and not inside the call itself.
    QTRY_VERIFY(QFile::exists(options.paths.tempFolder + u"_map.html"_qs));
}

void TstMainFrame::controlsAreTheSizeOfTheirArt()
{
    QTemporaryDir dir;
    MainWindow::StartOptions options;
    options.paths = pathsIn(dir);
    MainWindow dlg(options);
    QCOMPARE(SkinArt::size(MainWindow::kBackgroundBitmap), dlg.size());

    // Requiring more than 30 buttons keeps the art comparison below from passing on a window that
    // has no skin buttons.
    QVERIFY(dlg.findChildren<SkinButton *>().size() > 30);
    QCOMPARE(skintest::buttonsUnlikeTheirArt(&dlg), QStringList());
}

void TstMainFrame::exitAsksAndSavesOnlyOnYes()
{
    QTemporaryDir dir;
    MainWindow::StartOptions options;
    options.paths = pathsIn(dir);
    // Every message box gets No until the answer is changed, and each question asked is appended
    // to the log.
    BoxAnswerer boxes(SkinMessageBox::kIdNo);

    MainWindow dlg(options);
    dlg.show();
    dlg.onExit();
    // After No the window stays open and no settings file is written.
    QVERIFY(dlg.isVisible());
    QVERIFY(!QFile::exists(options.paths.settingsFile));

    boxes.setAnswer(SkinMessageBox::kIdYes);
    dlg.onExit();
    // With Yes the dialog ends Accepted, the settings file exists and the map file in the temp
    // folder is gone.
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(options.paths.settingsFile));
    QVERIFY(!QFile::exists(options.paths.tempFolder + u"_map.html"_qs));

    // The same exit question appears twice, one line for each onExit call, so both exits asked.
    QCOMPARE(boxes.log(), QString::fromUtf16(u"종료하겠습니까 ?\n종료하겠습니까 ?\n"));
}

int main(int argc, char **argv)
{
    // gst_init removes its own options from argc and argv before QApplication and QTest see them,
    // and the stream source is registered before any window exists.
    gst_init(&argc, &argv);
    vexa::registerStreamSource();
    QApplication app(argc, argv);
    TstMainFrame t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainframe.moc"
