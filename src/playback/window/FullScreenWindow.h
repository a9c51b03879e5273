// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

class SkinLabel;
class VideoView;

namespace vexa {
class Player;
}

// One camera of the full-screen graph over the whole screen that holds the main window, under a
// strip with the camera's name and the key help. Enter switches the camera.
class FullScreenWindow : public QWidget
{
    Q_OBJECT
public:
    FullScreenWindow(QWidget *owner, int language);

    // "Video window 1" and "Video window 2", windows 1 and 2 of the full-screen player.
    VideoView *view(int camera) const { return camera == 2 ? m_view2 : m_view1; }
    // The player that draws into the views: asked how many cameras it has and whether it runs.
    void setPlayer(vexa::Player *player);
    int shownCamera() const { return m_shownCamera; }
    QString cameraLabelText() const;
    QString keyHelpText() const;

    // Covers the screen of the main window, camera 1 shown.
    void showOverOwner();
    // Enter: the other camera, only while the graph has two and runs.
    void switchCamera();

signals:
    void leaveRequested();
    void playPauseRequested();
    void frameStepRequested(int direction); // "." forward, "," back
    // Camera's view was emptied by a switch: its own pictures come once the graph has decoded
    // up to its place, and the owner may lend it the picture the user would see meanwhile.
    void cameraSwitched(int camera);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void showCamera(int camera);

    QWidget *m_owner;
    int m_language;
    QPointer<vexa::Player> m_player;
    SkinLabel *m_cameraLabel = nullptr;
    SkinLabel *m_keyHelp = nullptr;
    VideoView *m_view1 = nullptr;
    VideoView *m_view2 = nullptr;
    int m_shownCamera = 1;
};
