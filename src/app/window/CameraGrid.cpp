// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/CameraGrid.h"

#include "app/PlaybackController.h"
#include "core/ExtraTexts.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/FullScreenWindow.h"
#include "playback/window/VideoView.h"
#include "skin/SkinLabel.h"
#include "skin/SkinStyle.h"

#include <QKeyEvent>
#include <QMouseEvent>

using namespace vexa;

namespace {

// The grid takes over full screen only from three cameras on, the same threshold CameraChoice uses
// for its menu.
constexpr int kFirstGridCameras = 3;
constexpr QSize kCaption{120, 22};

} // namespace

CameraGrid::CameraGrid(FullScreenWindow *window, int language, PlaybackController &playback)
    : QObject(window), m_window(window), m_language(language), m_playback(playback)
{
    // There is one hidden caption per view, all parented to the window. The filter goes on every
    // view and on the window, so clicks and keys on any of them reach eventFilter.
    for (int k = 1; k <= FullScreenWindow::kViews; ++k) {
        auto *caption = new SkinLabel(window, 0);
        caption->setFont(mainWindowFont(1, language));
        caption->setBackgroundColor(QColor(skin::kPanelDeep));
        caption->setTextFormat(Qt::AlignHCenter | Qt::AlignVCenter);
        // Presses pass through the caption to the view beneath it, so a click on a caption still
        // selects that cell.
        caption->setAttribute(Qt::WA_TransparentForMouseEvents);
        caption->hide();
        m_captions.push_back(caption);
        window->view(k)->installEventFilter(this);
    }
    window->installEventFilter(this);
}

bool CameraGrid::applies() const
{
    return m_playback.cameraCount() >= kFirstGridCameras;
}

int CameraGrid::viewOf(int camera) const
{
    // Cells are counted from 0 and views from 1, so the camera in cells[2] is shown by view 3. A
    // camera of 0 or less never matches, so empty cells are never reported.
    for (size_t cell = 0; cell < m_arrangement.cells.size(); ++cell) {
        if (camera > 0 && m_arrangement.cells[cell] == camera)
            return int(cell) + 1;
    }
    return 0;
}

QString CameraGrid::cameraName(int camera) const
{
    // Unlike CameraChoice, an unknown camera gets no caption text at all.
    if (camera < 1 || size_t(camera) > m_roles.size())
        return QString();
    return extraText(cameraRoleText(m_roles[size_t(camera - 1)]), m_language);
}

bool CameraGrid::enter(const VideoFrame &mainPicture, const VideoFrame &secondPicture)
{
    // Whether the grid applies is decided again on every entry. When it does not, the captions are
    // hidden and the caller gets false.
    m_active = applies();
    if (!m_active) {
        leave();
        return false;
    }
    m_arrangement = m_playback.arrangement();
    m_roles = m_playback.cameraRoles();
    // The selection starts on the cell of the camera the main picture was showing. If that camera
    // is not in the arrangement, viewOf gives 0 and max turns -1 into cell 0.
    m_selected = std::max(viewOf(m_playback.chosenCamera(1)) - 1, 0);
    // Old frames are cleared before the views are laid out, so no view keeps a picture of a camera
    // it no longer shows.
    for (int k = 1; k <= FullScreenWindow::kViews; ++k)
        m_window->view(k)->clearFrame();
    showGrid();
    // The pictures the user was just looking at stand in until the grid's own come.
    const std::pair<const VideoFrame *, int> seen[] = {{&mainPicture, m_playback.chosenCamera(1)},
                                                       {&secondPicture, m_playback.chosenCamera(2)}};
    // Each earlier picture goes to whichever view now shows the same camera. Null frames, and
    // cameras missing from the arrangement, are skipped.
    for (const auto &[picture, camera] : seen) {
        if (!picture->isNull() && viewOf(camera) > 0)
            m_window->view(viewOf(camera))->offerFrame(*picture);
    }
    return true;
}

void CameraGrid::leave()
{
    m_active = false;
    for (SkinLabel *caption : m_captions)
        caption->hide();
}

bool CameraGrid::toggle()
{
    // False while the grid is inactive or the window is hidden, which leaves Enter to whoever
    // receives it next.
    if (!m_active || !m_window->isVisible())
        return false;
    if (m_gridShown) {
        // A selected cell beyond the arrangement, or an empty one, gives camera 0, and nothing
        // changes.
        const int camera = size_t(m_selected) < m_arrangement.cells.size() ? m_arrangement.cells[size_t(m_selected)] : 0;
        if (camera > 0)
            showAlone(camera);
    } else {
        showGrid();
    }
    return true;
}

void CameraGrid::showGrid()
{
    m_gridShown = true;
    m_alone = 0;
    const std::vector<QRect> cells =
        videowindow::gridCells(m_window->viewArea(), m_arrangement.columns, m_arrangement.rows);
    // Index k-1 gives the camera that view k should decode, with 0 for none. Hidden views
    // therefore stop decoding.
    std::vector<int> viewCameras(FullScreenWindow::kViews, 0);
    for (int k = 1; k <= FullScreenWindow::kViews; ++k) {
        const size_t cell = size_t(k - 1);
        const int camera = cell < m_arrangement.cells.size() ? m_arrangement.cells[cell] : 0;
        VideoView *view = m_window->view(k);
        SkinLabel *caption = m_captions[cell];
        viewCameras[cell] = camera;
        view->setVisible(camera > 0);
        caption->setVisible(camera > 0);
        if (camera == 0)
            continue;
        // Only occupied cells get a geometry. Each caption sits at its cell's top-left and is
        // raised above the view it overlaps.
        view->setGeometry(cells[cell]);
        caption->setText(cameraName(camera));
        caption->setGeometry(QRect(cells[cell].topLeft(), kCaption));
        caption->raise();
    }
    m_playback.showFullScreenCameras(viewCameras);
    // Applies the caption colours again for the kept selection.
    select(m_selected);
    m_window->setStripTexts(extraText(ExtraTxt::AllCameras, m_language),
                            extraText(ExtraTxt::GridKeyHelp, m_language));
    m_playback.fullScreenPlayer()->reposition();
}

void CameraGrid::showAlone(int camera)
{
    const int shownBy = viewOf(camera);
    // A camera absent from the arrangement, for instance Ctrl+6 when no cell holds camera 6,
    // changes nothing.
    if (shownBy == 0)
        return;
    m_gridShown = false;
    m_alone = camera;
    // The selection follows the camera shown alone, so the next Enter back to the grid has its
    // cell highlighted.
    m_selected = shownBy - 1;
    // The camera keeps its view, which now fills the area: its picture stays while the others stop.
    std::vector<int> viewCameras(FullScreenWindow::kViews, 0);
    viewCameras[size_t(shownBy - 1)] = camera;
    for (int k = 1; k <= FullScreenWindow::kViews; ++k) {
        m_window->view(k)->setVisible(k == shownBy);
        m_captions[size_t(k - 1)]->hide();
    }
    m_window->view(shownBy)->setGeometry(m_window->viewArea());
    m_playback.showFullScreenCameras(viewCameras);
    m_window->setStripTexts(cameraName(camera), extraText(ExtraTxt::GridKeyHelp, m_language));
    m_playback.fullScreenPlayer()->reposition();
}

void CameraGrid::select(int cell)
{
    // -1 from cellAt, a cell beyond the arrangement and an empty cell all leave the selection as
    // it was.
    if (cell < 0 || size_t(cell) >= m_arrangement.cells.size() || m_arrangement.cells[size_t(cell)] == 0)
        return;
    m_selected = cell;
    // The cell Enter takes stands out from a distance: its caption in the accent colour.
    for (size_t k = 0; k < m_captions.size(); ++k) {
        const bool selected = int(k) == cell;
        m_captions[k]->setTextColor(QColor(selected ? skin::kPanelDeep : skin::kText));
        m_captions[k]->setBackgroundColor(QColor(selected ? skin::kAccent : skin::kPanelDeep));
    }
}

int CameraGrid::cellAt(QPoint windowPos) const
{
    // The same rectangles showGrid lays the views in, so a hit here matches what is on screen. -1
    // means no cell.
    const std::vector<QRect> cells =
        videowindow::gridCells(m_window->viewArea(), m_arrangement.columns, m_arrangement.rows);
    for (size_t cell = 0; cell < cells.size(); ++cell) {
        if (cells[cell].contains(windowPos))
            return int(cell);
    }
    return -1;
}

bool CameraGrid::eventFilter(QObject *watched, QEvent *event)
{
    // While the grid is inactive every event passes through untouched.
    if (!m_active)
        return false;
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && watched == m_window) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter)
            return toggle();
        if ((key->modifiers() & Qt::ControlModifier) && k >= Qt::Key_1 && k <= Qt::Key_6) {
            // Ctrl+1..6 becomes camera 1..6 as Qt::Key_1 - Qt::Key_0 = 1 and so on. The key is
            // consumed even when showAlone ignores the camera.
            showAlone(k - Qt::Key_0);
            return true;
        }
        // Arrows move the selection only in the grid. With one camera alone they pass on.
        if (m_gridShown && (k == Qt::Key_Left || k == Qt::Key_Right || k == Qt::Key_Up || k == Qt::Key_Down)) {
            int cell = m_selected;
            // Empty cells are passed over.
            for (int tries = 0; tries < FullScreenWindow::kViews; ++tries) {
                const int next = videowindow::cellAfterArrow(cell, k, m_arrangement.columns, m_arrangement.rows);
                if (next == cell)
                    break;
                cell = next;
                if (m_arrangement.cells[size_t(cell)] > 0) {
                    select(cell);
                    break;
                }
            }
            return true;
        }
        return false;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    if (mouse->button() != Qt::LeftButton || !widget)
        return false;
    // A zoomed picture keeps its own use of the mouse.
    if (auto *view = qobject_cast<VideoView *>(widget); view && view->zoom() != 1.0)
        return false;
    // Presses on a view are mapped into window coordinates, the ones cellAt's rectangles use.
    const QPoint at = widget == m_window ? mouse->position().toPoint()
                                         : widget->mapTo(m_window, mouse->position().toPoint());
    // A single press only selects and returns false, so the view still gets the press. The
    // double-click after it does the switching.
    if (type == QEvent::MouseButtonPress) {
        if (m_gridShown)
            select(cellAt(at));
        return false;
    }
    // With one camera alone, a double-click anywhere brings the grid back.
    if (!m_gridShown) {
        showGrid();
        return true;
    }
    const int cell = cellAt(at);
    if (cell >= 0 && m_arrangement.cells[size_t(cell)] > 0) {
        select(cell);
        showAlone(m_arrangement.cells[size_t(cell)]);
    }
    return true;
}
