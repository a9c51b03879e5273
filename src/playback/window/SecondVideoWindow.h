// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/VideoWindowRules.h"
#include "skin/SkinWindow.h"

#include <QHash>
#include <QWidget>

class VideoView;
class SkinButton;

// Camera 2 (or the one chosen for it) of the main graph in a small captionless window over the lower right corner of the
// main picture: it folds to its title strip, zooms to three times its size beside the main
// window, and, zoomed and unlocked, is dragged anywhere by its surface or its title.
class SecondVideoWindow : public vexa::SkinWindow<QWidget>
{
    Q_OBJECT
public:
    // `owner` is the main window, which it follows and stays above.
    SecondVideoWindow(QWidget *owner, int language);

    VideoView *view() const { return m_view; }
    SkinButton *button(int id) const { return m_buttons.value(id); }
    const vexa::videowindow::Video2State &state() const { return m_state; }

    // The title, with the mirror mark while the camera shown is mirrored.
    void setMirrored(bool mirrored);
    // The camera shown ("Camera 2" until told otherwise).
    void setTitle(const QString &title);
    // The main window moved to `mainTopLeft`: follow it as the rules say.
    void ownerMoved(QPoint mainTopLeft);
    // Places the window for its state against the main window's place now.
    void applyPlacement();
    void onCommand(int id);

signals:
    void playPauseRequested();
    void fullScreenRequested();      // Enter
    void fullScreenLeaveRequested(); // Esc; acted on only while full screen is shown
    void mirrorRequested(int camera);
    void frameStepRequested(int direction); // "." forward, "," back
    void placed(); // the cameras' pictures are drawn again at their new size

protected:
    void showEvent(QShowEvent *event) override;
    bool freeSpaceDrags() const override { return m_state.videoShown && !m_state.locked; }
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeAt(QPoint mainTopLeft);
    void applyButtons();
    void handleKey(int key);

    QWidget *m_owner;
    int m_language;
    vexa::videowindow::Video2State m_state;
    VideoView *m_view = nullptr;
    QHash<int, SkinButton *> m_buttons;
    bool m_mirrored = false;
    QString m_title;
    bool m_titleDragPossible = false;
    QPoint m_titlePressAt;
};
