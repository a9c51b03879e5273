// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/MainWindow.h"

#include "core/Registry.h"
#include "core/TempFiles.h"
#include "core/TextTable.h"
#include "app/window/MainIds.h"
#include "app/window/PlainMessage.h"
#include "playback/Player.h"
#include "playback/window/SecondVideoWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinMessageBox.h"
#include "skin/MsgBox.h"
#include "skin/SkinArt.h"
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWindow>

using namespace vexa;

MainWindow::MainWindow(const StartOptions &options, QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint), m_paths(options.paths),
      m_startSource(options.source)
{
    m_settings = ProgramSettings::load(m_paths.settingsFile);
    m_language = options.language >= 0 ? options.language : m_settings.language;
    initialise();
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
    shutDown();
    // The device closes before the library stops (member order).
    m_device.close();
}

void MainWindow::initialise()
{
    Registry registry(m_paths.registryFile);
    updateDecoderWhitelists(registry);

    setWindowTitle(u"Vexa PC Player"_qs);
    setWindowIcon(QIcon(u":/icon/128"_qs));

    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen) {
        m_screenWidth = screen->geometry().width();
        m_screenHeight = screen->geometry().height();
    }
    m_layout = 2;
    setGeometry(QRect(screen ? screen->geometry().topLeft() : QPoint(0, 0), QSize(kWidth, kHeight)));
    setFixedSize(kWidth, kHeight);
    m_background = SkinArt::bitmap(kBackgroundBitmap);

    extractMapFiles(m_paths.tempFolder, m_language,
                    [this](const QByteArray &pageTemplate) { return finishMapPage(pageTemplate); });
    // The maps first: the web engine starts its processes while the rest is built.
    buildMaps();
    buildControls();
    buildVideoWindows();
    connectReportMaps();
    setUpContextMenus();
    startupCheck();
    qApp->installEventFilter(this);
    enterState(transport::NoSource);

    if (!m_startSource.isEmpty()) {
        const QString source = m_startSource;
        QTimer::singleShot(0, this, [this, source] { chooseSource(source); });
    }
}

void MainWindow::startupCheck()
{
    Registry registry(m_paths.registryFile);
    m_mainPlayer = std::make_unique<Player>();
    markStreamSourceInUse(registry);
    m_mainPlayer->setUp(4, m_videoView, m_video2->view());
    m_mainPlayer->setInstanceFlag(0);
    connect(m_mainPlayer.get(), &Player::errorOccurred, this, &MainWindow::onPlaybackError);
    setUpFullScreenPlayer();

    const QStringList missing = Player::missingElements();
    if (!missing.isEmpty()) {
        qWarning("vexa-player: GStreamer elements missing: %s", qPrintable(missing.join(u", "_qs)));
        plainMessage(this, text(Txt::SourceFilterNotRegistered, m_language), QMessageBox::Critical);
    }
}

PlayerState MainWindow::playerState() const
{
    return m_mainPlayer ? m_mainPlayer->playerState() : PlayerState::NoGraph;
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    // No title bar: a press on free space moves the window as a caption would.
    if (event->button() == Qt::LeftButton)
        startWindowDrag(this, event->globalPosition().toPoint());
    QDialog::mousePressEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    // Escape and Enter never end the main window's dialog loop.
    event->accept();
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            setFocus();
        // The maps take input while the program is active, but not under a modal window.
        enableMaps(QApplication::activeWindow() != nullptr && !QApplication::activeModalWidget());
    }
    QDialog::changeEvent(event);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    // Satellite windows (second video, maps) follow.
    if (m_video2)
        m_video2->ownerMoved(geometry().topLeft());
    followMainWindow();
    QDialog::moveEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing by other means (window manager, task bar) cleans up but keeps the old settings.
    shutDown();
    event->accept();
}

void MainWindow::onExit()
{
    bool confirmed = false;
    runModal([&] {
        confirmed = messageBox(this, m_language, SkinMessageBox::kKindYesNo, text(Txt::ExitToWindows, m_language)) ==
                    SkinMessageBox::kIdYes;
        return confirmed ? AfterModal::StayPaused : AfterModal::Resume;
    });
    if (!confirmed)
        return;
    m_settings.save(m_paths.settingsFile);
    m_exitConfirmed = true;
    shutDown();
    accept();
}

void MainWindow::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    hideVideoWindows();
    stopPlayback();
    for (QTimer *t : {&m_sliderRedrawTimer, &m_positionTimer, &m_mapTimer, &m_startupPhaseTimer, &m_smallMapTimer,
                      &m_busyTimer, &m_reportPicturesTimer, &m_reportPageTimer})
        t->stop();
    forEachPlayer([](Player &p) { p.tearDown(); });
    m_catalogue.clear();
    m_telemetry = TelemetryData();
    m_notes.closeNotes();
    deleteMapFiles(m_paths.tempFolder);
    deleteReportFiles(m_paths.tempFolder);
    deleteCaptureFiles(m_paths.tempFolder);
}
