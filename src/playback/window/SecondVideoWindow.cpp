// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/window/SecondVideoWindow.h"

#include "core/TextTable.h"
#include "playback/window/VideoView.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace vexa;
using namespace vexa::videowindow;

// The window starts with the background of the default state: video shown, unzoomed and locked. As
// a frameless tool window it has no caption of its own.
SecondVideoWindow::SecondVideoWindow(QWidget *owner, int language)
    : SkinWindow(owner, Qt::Tool | Qt::FramelessWindowHint, videowindow::background(Video2State{})),
      m_owner(owner), m_language(language)
{
    setObjectName(u"second video window"_qs);
    // Showing the window does not take focus from the main window.
    setAttribute(Qt::WA_ShowWithoutActivating);
    m_view = new VideoView(u"Video window 2"_qs, this);
    // Presses on an unzoomed picture pass to the window, which is dragged by them while unlocked.

    for (int id : {Fold, Unfold, Zoom, Lock, Unlock, Title}) {
        auto *b = new SkinButton(this, id);
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QAbstractButton::clicked, this, [this, id] { onCommand(id); });
        m_buttons.insert(id, b);
    }
    m_buttons.value(Zoom)->setToolTip(text(Txt::ToggleZoom, m_language));
    SkinButton *title = m_buttons.value(Title);
    title->setFont(mainWindowFont(1, m_language));
    title->setTextColor(QColor(skin::kText));
    title->setHotTextColor(QColor(skin::kText));
    title->installEventFilter(this);
    // A zero main-window corner is enough here, since only the title's place inside the window is
    // used.
    title->setGeometry(placement(m_state, {}).title);
    m_title = text(Txt::Camera2, m_language);
    // This writes the first title text, "Camera 2" without the mirror mark.
    setMirrored(false);
    applyButtons();
    hide();
}

void SecondVideoWindow::setMirrored(bool mirrored)
{
    m_mirrored = mirrored;
    // The text is rebuilt from the bare m_title every time, so toggling the mirror never stacks
    // marks.
    m_buttons.value(Title)->setText(cameraTitle(m_title, mirrored));
}

void SecondVideoWindow::setTitle(const QString &title)
{
    m_title = title;
    // The new title keeps the current mirror state.
    setMirrored(m_mirrored);
}

void SecondVideoWindow::ownerMoved(QPoint mainTopLeft)
{
    // A hidden window is not moved here; showEvent places it against the main window when it
    // appears.
    if (isVisible() && followsMainWindow(m_state))
        placeAt(mainTopLeft);
}

void SecondVideoWindow::applyPlacement()
{
    // Without an owner, the window is placed as if the main window stood at the screen origin.
    placeAt(m_owner ? m_owner->geometry().topLeft() : QPoint());
}

void SecondVideoWindow::placeAt(QPoint mainTopLeft)
{
    const Video2Placement p = placement(m_state, mainTopLeft);
    // The fixed size goes first. Otherwise the previous fixed size would hold setGeometry to the
    // old size when zooming or folding.
    setFixedSize(p.window.size());
    setGeometry(p.window);
    // A folded window has an empty view rectangle, so the picture widget is hidden rather than
    // given an empty geometry.
    m_view->setVisible(!p.view.isEmpty());
    if (!p.view.isEmpty())
        m_view->setGeometry(p.view);
    m_buttons.value(Title)->setGeometry(p.title);
    setBackground(videowindow::background(m_state));
    applyButtons();
    update();
    emit placed();
}

void SecondVideoWindow::applyButtons()
{
    // Zoomed faces and places apply only while the video is shown. A zoomed but folded window uses
    // the unzoomed ones.
    const bool zoomed = m_state.zoomed && m_state.videoShown;
    for (int id : {Fold, Unfold, Zoom, Lock, Unlock, Title}) {
        SkinButton *b = m_buttons.value(id);
        const std::array<SkinBitmap, 4> faces = buttonBitmaps(id, zoomed);
        b->loadSkinBitmaps(faces[0], faces[1], faces[2], faces[3]);
        // The title's place comes from the placement instead (see placeAt).
        if (id != Title)
            b->setGeometry(buttonRect(id, zoomed));
    }
    const Video2Buttons shown = buttons(m_state);
    m_buttons.value(Fold)->setVisible(shown.foldShown);
    m_buttons.value(Unfold)->setVisible(shown.unfoldShown);
    m_buttons.value(Zoom)->setEnabled(shown.zoomEnabled);
    m_buttons.value(Lock)->setVisible(shown.lockShown);
    m_buttons.value(Unlock)->setVisible(shown.unlockShown);
}

void SecondVideoWindow::onCommand(int id)
{
    switch (id) {
    case Fold:
        m_state.videoShown = false;
        break;
    case Unfold:
        m_state.videoShown = true;
        break;
    case Zoom:
        m_state.zoomed = !m_state.zoomed;
        // Zooming in or out always locks again, so the window jumps to its rule-given place beside
        // the main window.
        m_state.locked = true;
        break;
    case Lock: // the "locked" face: unlock
        m_state.locked = false;
        // Unlocking leaves the window where it is: only the buttons change, and no placement is
        // applied.
        applyButtons();
        return;
    case Unlock: // back in place beside the main window
        m_state.locked = true;
        break;
    case Title:
        // A click on the title always asks to mirror camera 2, whatever title is shown.
        emit mirrorRequested(2);
        return;
    default:
        return;
    }
    // The placement of the new state, where showing the window again would put it.
    if (isVisible())
        applyPlacement();
    else
        applyButtons();
}

void SecondVideoWindow::showEvent(QShowEvent *event)
{
    // On every show the window is kept above its owner and placed against the main window's
    // current position.
    keepAboveOwner(this, m_owner);
    applyPlacement();
    QWidget::showEvent(event);
}

bool SecondVideoWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_buttons.value(Title)) {
        // The title mirrors camera 2 when clicked and moves the unlocked window when dragged.
        auto *title = m_buttons.value(Title);
        if (event->type() == QEvent::MouseButtonPress) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // A drag can start only with the left button and only while freeSpaceDrags allows it,
            // that is, while shown and unlocked.
            m_titleDragPossible = mouse->button() == Qt::LeftButton && freeSpaceDrags();
            m_titlePressAt = mouse->globalPosition().toPoint();
        } else if (event->type() == QEvent::MouseMove && m_titleDragPossible) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            // This uses the Manhattan distance from the press. For example, a press at (100,100)
            // and a move to (103,104) gives 7, which starts no drag if the drag distance is 10.
            if ((mouse->globalPosition().toPoint() - m_titlePressAt).manhattanLength() >=
                QApplication::startDragDistance()) {
                m_titleDragPossible = false;
                // Releasing the down state means the later mouse release does not count as a
                // click, so a drag never mirrors.
                title->setDown(false);
                startWindowDrag(this, m_titlePressAt);
                // The move that starts the drag is consumed. Every other event goes on to the
                // title, so a plain click still reaches clicked.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_titleDragPossible = false;
        }
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void SecondVideoWindow::keyPressEvent(QKeyEvent *event)
{
    // Every key goes through handleKey, whether it is handled or not.
    handleKey(event->key());
    event->accept(); // every key-down stops here
}

void SecondVideoWindow::handleKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        emit playPauseRequested();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit fullScreenRequested();
        break;
    case Qt::Key_Escape:
        // Esc is emitted whether or not full screen is shown.
        emit fullScreenLeaveRequested();
        break;
    case Qt::Key_1:
        // Keys 1 and 2 mirror camera 1 and camera 2 respectively.
        emit mirrorRequested(1);
        break;
    case Qt::Key_2:
        emit mirrorRequested(2);
        break;
    case Qt::Key_Period:
    case Qt::Key_Comma:
        emit frameStepRequested(key == Qt::Key_Period ? 1 : -1);
        break;
    default:
        break;
    }
}
