// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class SkinLabel;
class VideoView;

namespace vexa {
class Player;
}

// One camera of the full-screen graph over the whole screen that holds the main window, under a
// strip with the camera's name and the key help. Enter switches the camera. Its six views also
// serve the grid of all cameras, which its owner lays out over viewArea().
class FullScreenWindow : public QWidget
{
    Q_OBJECT
public:
    FullScreenWindow(QWidget *owner, int language);

    static constexpr int kViews = 6;
    // "Video window 1" .. "Video window 6", views 1..6 of the full-screen player; view k shows
    // camera k of two.
    VideoView *view(int k) const { return m_views[size_t(std::clamp(k, 1, kViews) - 1)]; }
    QRect viewArea() const;
    // The strip's texts, for the grid.
    void setStripTexts(const QString &cameraLabel, const QString &keyHelp);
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
    std::array<VideoView *, kViews> m_views{};
    int m_shownCamera = 1;
};
