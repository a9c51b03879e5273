// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QWidget;
class SecondVideoWindow;
class SkinButton;

namespace vexa {
class PlaybackController;
struct ProgramSettings;
} // namespace vexa

// Which camera the main window's picture and the second window show: the pictures' context menus
// list the cameras of a recording of three or more by role, Ctrl+1..6 choose for the main
// picture, and both titles name the camera shown (with the mirror mark while it is mirrored).
class CameraChoice : public QObject
{
    Q_OBJECT
public:
    CameraChoice(QObject *parent, int language, const vexa::ProgramSettings &settings,
                 vexa::PlaybackController &playback, SkinButton *mainTitle, SecondVideoWindow *second,
                 QWidget *mainPicture);

    // Ctrl+1..6: the main picture shows that camera; false when the recording has none such.
    bool chooseForMain(int camera);
    // The context menu of a picture (the main one or the second window's) is about to open.
    void addToMenu(QMenu *menu, QWidget *picture);
    // "Camera 1" / "Camera 2" while a view shows its own camera, else the camera's role.
    QString title(int view) const;
    QString cameraName(int camera) const;
    void showTitles();

private:
    int m_language;
    const vexa::ProgramSettings &m_settings;
    vexa::PlaybackController &m_playback;
    SkinButton *m_mainTitle;
    SecondVideoWindow *m_second;
    QWidget *m_mainPicture;
};
