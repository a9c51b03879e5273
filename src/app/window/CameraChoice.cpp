// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/window/CameraChoice.h"

#include "app/PlaybackController.h"
#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "playback/VideoWindowRules.h"
#include "playback/window/SecondVideoWindow.h"
#include "skin/SkinButton.h"

#include <QMenu>

using namespace vexa;

namespace {

// A two-camera recording keeps its two views as they always were.
constexpr int kFirstListedCameras = 3;

} // namespace

CameraChoice::CameraChoice(QObject *parent, int language, const ProgramSettings &settings,
                           PlaybackController &playback, SkinButton *mainTitle, SecondVideoWindow *second,
                           QWidget *mainPicture)
    : QObject(parent), m_language(language), m_settings(settings), m_playback(playback), m_mainTitle(mainTitle),
      m_second(second), m_mainPicture(mainPicture)
{
    // Each of these three signals can change which camera a view shows, its mirroring or the open
    // recording's roles, so all three rewrite both titles. The call just below sets the titles
    // once, before any signal has come.
    connect(&playback, &PlaybackController::cameraChosen, this, &CameraChoice::showTitles);
    connect(&playback, &PlaybackController::mirrorChanged, this, &CameraChoice::showTitles);
    connect(&playback, &PlaybackController::opened, this, &CameraChoice::showTitles);
    showTitles();
}

bool CameraChoice::chooseForMain(int camera)
{
    // View 1 is the main picture. The result is what chooseCamera reports back.
    return m_playback.chooseCamera(1, camera);
}

QString CameraChoice::cameraName(int camera) const
{
    // Roles are counted from camera 1, so camera k takes roles[k-1]. A number outside
    // 1..roles.size() gets the numbered text instead: camera 5 of a recording with four roles
    // gives CameraNumbered filled with 5.
    const std::vector<CameraRole> roles = m_playback.cameraRoles();
    if (camera < 1 || size_t(camera) > roles.size())
        return extraText(ExtraTxt::CameraNumbered, m_language).arg(camera);
    return extraText(cameraRoleText(roles[size_t(camera - 1)]), m_language);
}

QString CameraChoice::title(int view) const
{
    const int camera = m_playback.chosenCamera(view);
    // A view showing its own camera (view 1 with camera 1, view 2 with camera 2) keeps the fixed
    // text. View 2 showing camera 3 is titled with camera 3's role name.
    if (camera == view)
        return text(view == 1 ? Txt::Camera1 : Txt::Camera2, m_language);
    return cameraName(camera);
}

void CameraChoice::showTitles()
{
    // Only the main title goes through cameraTitle with mirrorCam1. The second window takes the
    // plain title and its mirror flag separately.
    m_mainTitle->setText(videowindow::cameraTitle(title(1), m_settings.mirrorCam1));
    m_second->setTitle(title(2));
    m_second->setMirrored(m_settings.mirrorCam2);
}

void CameraChoice::addToMenu(QMenu *menu, QWidget *picture)
{
    const int count = m_playback.cameraCount();
    // With fewer than three cameras, or with nothing open, the menu is left as it was.
    if (count < kFirstListedCameras || !m_playback.isOpen())
        return;
    // Any picture other than the main one counts as the second window's, view 2.
    const int view = picture == m_mainPicture ? 1 : 2;
    // Each camera action is inserted before the menu's first action, so the list comes on top in
    // order 1..count. For an empty menu, value(0) gives null and insertAction then appends.
    QAction *first = menu->actions().value(0);
    for (int k = 1; k <= count; ++k) {
        auto *camera = new QAction(cameraName(k), menu);
        camera->setCheckable(true);
        camera->setChecked(m_playback.chosenCamera(view) == k);
        if (view == 1)
            camera->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + k)));
        // view and k are captured by value, so each action keeps its own camera after the loop
        // moves on.
        connect(camera, &QAction::triggered, this, [this, view, k] { m_playback.chooseCamera(view, k); });
        menu->insertAction(first, camera);
    }
    menu->insertSeparator(first);
}
