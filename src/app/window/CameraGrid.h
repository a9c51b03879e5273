// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CameraArrangement.h"

#include <QObject>

#include <vector>

class FullScreenWindow;
class SkinLabel;

namespace vexa {
class PlaybackController;
class VideoFrame;
} // namespace vexa

// Full screen for a recording of three or more cameras: the grid of all of them, each in its
// cell under a caption with its role. Enter or a double-click on a cell shows that camera alone,
// Enter again (or a double-click) the grid; the arrow keys and a click choose the cell Enter
// takes; Ctrl+1..6 show that camera alone. Only the cameras on the screen are decoded.
class CameraGrid : public QObject
{
    Q_OBJECT
public:
    CameraGrid(FullScreenWindow *window, int language, vexa::PlaybackController &playback);

    // Whether the open recording has cameras enough for the grid.
    bool applies() const;
    // Full screen has just covered the screen: the grid when it applies (with the pictures the
    // user was looking at in their cells meanwhile); false when it does not.
    bool enter(const vexa::VideoFrame &mainPicture, const vexa::VideoFrame &secondPicture);
    void leave();
    // Enter: one camera or the grid. False when the grid does not apply.
    bool toggle();
    void showGrid();
    void showAlone(int camera);

    bool gridShown() const { return m_gridShown; }
    int aloneCamera() const { return m_gridShown ? 0 : m_alone; }
    int selectedCell() const { return m_selected; }
    const vexa::CameraArrangement &arrangement() const { return m_arrangement; }
    // The view (1..6) that shows the camera in this arrangement; 0 when none does.
    int viewOf(int camera) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int cellAt(QPoint windowPos) const;
    void select(int cell);
    QString cameraName(int camera) const;

    FullScreenWindow *m_window;
    int m_language;
    vexa::PlaybackController &m_playback;
    vexa::CameraArrangement m_arrangement;
    std::vector<vexa::CameraRole> m_roles;
    std::vector<SkinLabel *> m_captions; // one per view
    bool m_active = false;                // full screen shown as the grid or one of its cameras
    bool m_gridShown = false;
    int m_alone = 0;
    int m_selected = 0;
};
