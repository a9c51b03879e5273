// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/window/FullScreenWindow.h"

#include "core/TextTable.h"
#include "playback/Player.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/VideoView.h"
#include "skin/SkinLabel.h"
#include "skin/SkinStyle.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

using namespace vexa;
using namespace vexa::videowindow;

// The window is a frameless top-level child of `owner` that stays on top, and it is created
// hidden. Nothing is laid out until showOverOwner runs.
FullScreenWindow::FullScreenWindow(QWidget *owner, int language)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_owner(owner),
      m_language(language)
{
    setObjectName(u"full-screen window"_qs);
    setWindowTitle(u"Vexa PC Player"_qs);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Both strip labels share the language's size-2 main-window font, the deep panel background
    // and vertical centring. Only the text colour and the horizontal alignment passed in differ.
    auto label = [this](Qt::Alignment align, const QColor &colour) {
        auto *s = new SkinLabel(this, 0);
        s->setFont(mainWindowFont(2, m_language));
        s->setTextColor(colour);
        s->setBackgroundColor(QColor(skin::kPanelDeep));
        s->setTextFormat(align | Qt::AlignVCenter);
        return s;
    };
    m_cameraLabel = label(Qt::AlignHCenter, QColor(skin::kAccent));
    m_keyHelp = label(Qt::AlignHCenter, QColor(skin::kText));
    m_keyHelp->setText(text(Txt::FullScreenKeyHelp, m_language));
    // View k lives at index k - 1. All six start hidden, and showCamera (or the grid's owner)
    // decides which ones appear.
    for (int k = 1; k <= kViews; ++k) {
        m_views[size_t(k - 1)] = new VideoView(QStringLiteral("Video window %1").arg(k), this);
        m_views[size_t(k - 1)]->hide();
    }
    // This uses the owner's screen, or the primary screen when the owner has none. Without either,
    // the geometry is left alone until showOverOwner sets it.
    const QScreen *screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen)
        setGeometry(screen->geometry());
    hide();
}

void FullScreenWindow::setPlayer(vexa::Player *player)
{
    // Only the camera not shown is switched off here: with camera 1 shown, camera 2 stops being
    // decoded, and the reverse. The shown camera's decoding is left as it was.
    m_player = player;
    // From the first open on, the hidden camera is not decoded.
    if (m_player)
        m_player->setCameraDecoded(m_shownCamera == 1 ? 2 : 1, false);
}

QString FullScreenWindow::cameraLabelText() const
{
    return m_cameraLabel->text();
}

QString FullScreenWindow::keyHelpText() const
{
    return m_keyHelp->text();
}

QRect FullScreenWindow::viewArea() const
{
    // This is the same layout that showOverOwner and paintEvent use, so a grid laid out over this
    // rectangle matches the black area painted behind it.
    return fullScreenLayout(size()).views;
}

void FullScreenWindow::setStripTexts(const QString &cameraLabel, const QString &keyHelp)
{
    m_cameraLabel->setText(cameraLabel);
    m_keyHelp->setText(keyHelp);
}

void FullScreenWindow::showOverOwner()
{
    // The screen that holds the main window now, which need not be the first one.
    const QScreen *screen = m_owner && m_owner->screen() ? m_owner->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the window falls back to a 1024 x 768 area at the origin.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setGeometry(area);
    const FullScreenLayout layout = fullScreenLayout(area.size());
    m_cameraLabel->setGeometry(layout.cameraLabel);
    m_keyHelp->setGeometry(layout.keyHelp);
    // All six views get the same rectangle, and showCamera leaves exactly one of them visible.
    for (VideoView *v : m_views)
        v->setGeometry(layout.views);
    // The key help is written again because setStripTexts may have replaced it while the grid was
    // shown.
    m_keyHelp->setText(text(Txt::FullScreenKeyHelp, m_language));
    // On the first open this runs while the window is still hidden, so no view is emptied and
    // cameraSwitched is not emitted.
    showCamera(kFirstCamera);
    show();
    raise();
    activateWindow();
    // The player is asked to reposition only after the views have their final geometry and the
    // window is on screen.
    if (m_player)
        m_player->reposition();
}

void FullScreenWindow::switchCamera()
{
    // Only PlayerState::Playing counts as running, so Enter while paused keeps the camera. With no
    // player the channel count is 0, which cameraAfterEnter sees as a single-camera graph.
    const bool running = m_player && m_player->playerState() == PlayerState::Playing;
    const int channels = m_player ? m_player->channelCount() : 0;
    showCamera(cameraAfterEnter(m_shownCamera, channels, running));
}

void FullScreenWindow::showCamera(int camera)
{
    // This is compared before m_shownCamera is overwritten. Calling showCamera with the camera
    // already shown empties nothing and emits nothing.
    const bool switching = camera != m_shownCamera;
    m_shownCamera = camera;
    // Only the camera shown is decoded; the other one's last picture is old by now.
    if (m_player) {
        // On first: the graph's place is read from the camera shown so far.
        m_player->setCameraDecoded(camera, true);
        // The new camera is switched on before the old one is switched off, so the player always
        // has a decoded camera to read its place from. Any camera other than 1 makes camera 1 the
        // one switched off.
        m_player->setCameraDecoded(camera == 1 ? 2 : 1, false);
    }
    // The view is emptied only for a real switch on a visible window, so it shows black rather
    // than a stale picture until its own frames arrive.
    const bool emptied = switching && isVisible();
    if (emptied)
        view(camera)->clearFrame();
    // Views 3 to 6 are never visible after this, since `camera` is 1 or 2 here.
    for (int k = 1; k <= kViews; ++k)
        view(k)->setVisible(k == camera);
    // Every camera other than 1 is labelled as camera 2.
    m_cameraLabel->setText(text(camera == 1 ? Txt::Camera1 : Txt::Camera2, m_language));
    if (emptied)
        emit cameraSwitched(camera);
}

void FullScreenWindow::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        emit leaveRequested();
        break;
    case Qt::Key_Space:
        emit playPauseRequested();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        switchCamera();
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        // "." steps one frame forward and "," one frame back.
        emit frameStepRequested(event->key() == Qt::Key_Period ? 1 : -1);
        break;
    default:
        break;
    }
    event->accept(); // every key-down stops here
}

void FullScreenWindow::paintEvent(QPaintEvent *)
{
    // The strip goes on past the key help to the right edge.
    QPainter p(this);
    // The top strip is painted across the full width down to the top of the view area. The view
    // area itself is painted black for the moments when no view covers it.
    const FullScreenLayout layout = fullScreenLayout(size());
    p.fillRect(QRect(0, 0, width(), layout.views.top()), QColor(skin::kPanelDeep));
    p.fillRect(layout.views, Qt::black);
}
