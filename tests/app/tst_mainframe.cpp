// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"
#include "app/window/MainWindow.h"
#include "skin/SkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinTestUtil.h"
#include "streamsource/StreamDataSource.h"

#include <QApplication>
#include <QFile>
#include <QFileSystemWatcher>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;

class TstMainFrame : public QObject
{
    Q_OBJECT
private slots:
    void windowFrame();
    void controlsAreTheSizeOfTheirArt();
    void exitAsksAndSavesOnlyOnYes();
    void secondInstanceRefused();

private:
    AppPaths pathsIn(const QTemporaryDir &dir) const;
};

AppPaths TstMainFrame::pathsIn(const QTemporaryDir &dir) const
{
    PathEnvironment env{dir.filePath(u"config"_qs), dir.filePath(u"pics"_qs), dir.path(), dir.path()};
    AppPaths p = AppPaths::derive(dir.filePath(u"vexa-player"_qs), env);
    p.tempFolder = ensurePrivateFolder(p.tempFolder);
    return p;
}

void TstMainFrame::windowFrame()
{
    QTemporaryDir dir;
    MainWindow::StartOptions options;
    options.paths = pathsIn(dir);
    MainWindow dlg(options);
    QCOMPARE(dlg.windowTitle(), u"Vexa PC Player"_qs);
    QCOMPARE(dlg.size(), QSize(1024, 700));
    QCOMPARE(dlg.geometry().topLeft(), QPoint(0, 0));
    QVERIFY(dlg.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(dlg.languageIndex(), 0);
    QCOMPARE(dlg.layoutIndex(), 2);
    // The map files are in place from the start.
    QVERIFY(QFile::exists(options.paths.tempFolder + u"_map.html"_qs));
}

void TstMainFrame::controlsAreTheSizeOfTheirArt()
{
    QTemporaryDir dir;
    MainWindow::StartOptions options;
    options.paths = pathsIn(dir);
    MainWindow dlg(options);
    QCOMPARE(SkinArt::size(MainWindow::kBackgroundBitmap), dlg.size());

    QVERIFY(dlg.findChildren<SkinButton *>().size() > 30);
    QCOMPARE(skintest::buttonsUnlikeTheirArt(&dlg), QStringList());
}

void TstMainFrame::exitAsksAndSavesOnlyOnYes()
{
    QTemporaryDir dir;
    MainWindow::StartOptions options;
    options.paths = pathsIn(dir);
    const QString log = dir.filePath(u"messages.txt"_qs);
    qputenv("VEXA_MESSAGE_LOG", QFile::encodeName(log));

    MainWindow dlg(options);
    dlg.show();
    qputenv("VEXA_MESSAGE_ANSWER", "no");
    dlg.onExit();
    QVERIFY(dlg.isVisible());
    QVERIFY(!QFile::exists(options.paths.settingsFile));

    qputenv("VEXA_MESSAGE_ANSWER", "yes");
    dlg.onExit();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QVERIFY(QFile::exists(options.paths.settingsFile));
    QVERIFY(!QFile::exists(options.paths.tempFolder + u"_map.html"_qs));

    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QString::fromUtf16(u"종료하겠습니까 ?\n종료하겠습니까 ?\n"));
    qunsetenv("VEXA_MESSAGE_LOG");
    qunsetenv("VEXA_MESSAGE_ANSWER");
}

void TstMainFrame::secondInstanceRefused()
{
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"XDG_RUNTIME_DIR"_qs, dir.path());
    env.insert(u"XDG_CONFIG_HOME"_qs, dir.filePath(u"config"_qs));
    env.insert(u"HOME"_qs, dir.path());
    env.insert(u"QT_QPA_PLATFORM"_qs, u"offscreen"_qs);
    const QString player = qEnvironmentVariable("VEXA_PLAYER");
    QVERIFY(QFile::exists(player));

    // The first instance holds the lock once its file appears.
    const QString runtime = dir.filePath(u"vexa-player"_qs);
    QVERIFY(QDir().mkpath(runtime));
    QFileSystemWatcher watcher({runtime});
    QSignalSpy changed(&watcher, &QFileSystemWatcher::directoryChanged);
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(player, {});
    QVERIFY(first.waitForStarted());
    while (!QFile::exists(runtime + u"/KLOR_Vexa.lock"_qs))
        QVERIFY(changed.wait(20000));

    QProcess second;
    const QString log = dir.filePath(u"second.txt"_qs);
    env.insert(u"VEXA_MESSAGE_LOG"_qs, log);
    env.insert(u"VEXA_MESSAGE_ANSWER"_qs, u"ok"_qs);
    second.setProcessEnvironment(env);
    second.start(player, {});
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitCode(), 1);
    QFile f(log);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(f.readAll()), QString::fromUtf16(u"이미 실행중입니다\n"));

    QCOMPARE(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    vexa::registerStreamSource();
    QApplication app(argc, argv);
    TstMainFrame t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_mainframe.moc"
