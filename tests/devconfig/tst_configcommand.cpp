// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's configuration command: the editor opens modally over the disabled main
// window, asks for a folder the first time, and keeps the chosen folder for the next opening.
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "devconfig/ConfigRules.h"
#include "devconfig/window/RecorderSettingsDialog.h"
#include "skin/SkinSlider.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/ModalSteps.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

using namespace vexa;
namespace cid = vexa::config::id;

// Drives the Configuration command of a real MainWindow against a tree of folders inside a
// temporary directory.
class TstConfigCommand : public QObject
{
    Q_OBJECT
private slots:
    void opensOverTheDisabledMainWindow();
};

void TstConfigCommand::opensOverTheDisabledMainWindow()
{
    QTemporaryDir dir;
    // The card folder gets a setup.xml with GSensorSensi 8, so the editor's drive g-sensor slider
    // can be expected at position 8.
    const QString card = dir.filePath(u"card"_qs);
    QVERIFY(QDir().mkpath(card));
    QFile setup(card + u"/setup.xml"_qs);
    QVERIFY(setup.open(QIODevice::WriteOnly));
    setup.write("<setup><item id=\"GSensorSensi\" value=\"8\" /></setup>");
    setup.close();
    // The notice "Select Configuration Path" is answered at once.
    BoxAnswerer boxes;

    // Every path the window derives points inside the temporary directory, including the settings
    // file read back further down.
    PathEnvironment env{dir.filePath(u"config"_qs), dir.filePath(u"pics"_qs), dir.path(), dir.path()};
    MainWindow::StartOptions options;
    options.paths = AppPaths::derive(dir.filePath(u"vexa-player"_qs), env);
    options.paths.tempFolder = ensurePrivateFolder(options.paths.tempFolder);
    options.language = 1;
    MainWindow mainWindow(options);
    mainWindow.show();
    // A fresh settings file names no configuration folder, which is why the first opening is
    // expected to show a folder picker before the editor.
    QVERIFY(mainWindow.configFolder().isEmpty());

    bool mainWasDisabled = false;
    bool centred = false;
    int shownPosition = -1;
    // Editor step: it returns false for any other modal, records the main window's state and the
    // slider position while the editor is up, then closes the editor with its Cancel button.
    auto inEditor = [&](QWidget *modal) {
        auto *editor = qobject_cast<RecorderSettingsDialog *>(modal);
        if (!editor)
            return false;
        // Read while the editor is modal; once it has closed, the window is expected to be enabled
        // again.
        mainWasDisabled = !mainWindow.isEnabled();
        centred = editor->geometry().center() == mainWindow.geometry().center();
        shownPosition = editor->slider(cid::DriveGSensor)->thumbPosition();
        editor->button(cid::Cancel)->click();
        return true;
    };
    {
        // Steps are listed in the order the modals are expected: first the folder picker, answered
        // with the card folder, then the editor.
        testsupport::ModalSteps steps({[&](QWidget *modal) {
                                           auto *picker = qobject_cast<QFileDialog *>(modal);
                                           if (!picker)
                                               return false;
                                           picker->setDirectory(card);
                                           QMetaObject::invokeMethod(picker, "accept");
                                           return true;
                                       },
                                       inEditor});
        mainWindow.onCommand(mainid::Configuration);
        QVERIFY(steps.finished());
    }
    QVERIFY(mainWasDisabled);
    QVERIFY(centred);
    QCOMPARE(shownPosition, 8);
    QVERIFY(mainWindow.isEnabled());
    // The chosen folder is kept with a trailing slash, both in the window and under SYSTEM/CONFIG
    // in the settings file.
    QCOMPARE(mainWindow.configFolder(), card + u'/');
    QCOMPARE(IniFile(options.paths.settingsFile).value(u"SYSTEM"_qs, u"CONFIG"_qs).value_or(QString()),
             card + u'/');

    // The next opening goes straight to the same folder.
    mainWasDisabled = false;
    shownPosition = -1;
    {
        // Only the editor step is listed, because with the folder stored no picker is expected
        // this time.
        testsupport::ModalSteps steps({inEditor});
        mainWindow.onCommand(mainid::Configuration);
        QVERIFY(steps.finished());
    }
    QVERIFY(mainWasDisabled);
    QCOMPARE(shownPosition, 8);
    QVERIFY(mainWindow.isEnabled());
}

int main(int argc, char **argv)
{
    // GStreamer is initialised from the command line and the stream source is registered before
    // the QApplication and the window exist. A full QApplication is built here because the test
    // shows widgets.
    gst_init(&argc, &argv);
    vexa::registerStreamSource();
    QApplication app(argc, argv);
    TstConfigCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configcommand.moc"
