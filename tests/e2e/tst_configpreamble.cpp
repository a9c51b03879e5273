// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration command's modal preamble on a playing recording: playback pauses while the
// editor is open and plays again afterwards; a paused recording stays paused.
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "devconfig/ConfigRules.h"
#include "devconfig/window/RecorderSettingsDialog.h"
#include "e2e/MainWindowStart.h"
#include "skin/SkinButton.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/MediaFixture.h"
#include "support/ModalSteps.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>
#include <memory>

using namespace vexa;

class TstConfigPreamble : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void editorPausesAndResumes_data();
    void editorPausesAndResumes();

private:
    // One answerer serves both data rows; its boxes are answered for the whole run.
    BoxAnswerer m_boxes;
    QTemporaryDir m_media;
    // Both rows share this home folder, so settings the first row stores, such as the chosen
    // config folder, are still there for the second.
    QTemporaryDir m_home;
    QString m_source;
    QString m_configFolder;
};

void TstConfigPreamble::initTestCase()
{
    m_source = m_media.filePath(u"card"_qs);
    QVERIFY(QDir().mkpath(m_source));
    const QString image = m_source + u"/sd.img"_qs;
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, image, u"--size"_qs, u"64"_qs}), 0);
    const QString file = m_media.filePath(u"20151023_081500_NF.vexa"_qs);
    QVERIFY(testsupport::synth(file, 20, 2));
    // The recording is added to the card image's INFINITE folder, and the card folder is used as
    // the source.
    QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, file}), 0);
    m_configFolder = m_media.filePath(u"config"_qs);
    QVERIFY(QDir().mkpath(m_configFolder));
}

void TstConfigPreamble::editorPausesAndResumes_data()
{
    QTest::addColumn<bool>("pausedBefore");
    QTest::newRow("playing") << false;
    QTest::newRow("paused") << true;
}

void TstConfigPreamble::editorPausesAndResumes()
{
    QFETCH(bool, pausedBefore);
    MainWindow dlg(e2eStartOptions(m_home, m_source));
    QSignalSpy loaded(&dlg, &MainWindow::catalogueLoaded);
    dlg.show();
    QVERIFY(loaded.wait(30000));
    QSignalSpy opened(&dlg, &MainWindow::recordingOpened);
    dlg.openListLine(0);
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    // Playback has to be running before the pause case can pause it, and before the editor is
    // opened.
    QTRY_COMPARE_WITH_TIMEOUT(dlg.playback().playerState(), PlayerState::Playing, 10000);
    if (pausedBefore) {
        dlg.onCommand(mainid::Pause);
        QTRY_COMPARE(dlg.playback().playerState(), PlayerState::Paused);
    }

    PlayerState inEditor = PlayerState::Playing;
    bool ownerDisabled = false;
    // Each step returns false for a modal it does not handle; the folder picker step covers the
    // first opening, and the editor step cancels.
    testsupport::ModalSteps steps({[&](QWidget *modal) {
                                       // The first opening in a run asks for the folder.
                                       auto *picker = qobject_cast<QFileDialog *>(modal);
                                       if (!picker)
                                           return false;
                                       picker->setDirectory(m_configFolder);
                                       QMetaObject::invokeMethod(picker, "accept");
                                       return true;
                                   },
                                   [&](QWidget *modal) {
                                       auto *editor = qobject_cast<RecorderSettingsDialog *>(modal);
                                       if (!editor)
                                           return false;
                                       // The state is read while the editor is modal, so it shows
                                       // the effect of the preamble.
                                       inEditor = dlg.playback().playerState();
                                       ownerDisabled = !dlg.isEnabled();
                                       // Cancel closes the editor without applying settings, so
                                       // only the pause and resume are under test.
                                       editor->button(config::id::Cancel)->click();
                                       return true;
                                   }});
    dlg.onCommand(mainid::Configuration);
    QVERIFY(steps.finished());
    QCOMPARE(inEditor, PlayerState::Paused);
    QVERIFY(ownerDisabled);
    QVERIFY(dlg.isEnabled());
    // After the editor closes, the player returns to its earlier state: a paused recording is not
    // resumed.
    QTRY_COMPARE(dlg.playback().playerState(), pausedBefore ? PlayerState::Paused : PlayerState::Playing);
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QApplication app(argc, argv);
    if (!vexa::registerStreamSource())
        return 1;
    TstConfigPreamble test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_configpreamble.moc"
