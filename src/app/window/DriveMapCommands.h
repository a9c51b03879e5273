// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/ProgramSettings.h"
#include "maps/MapServices.h"

#include <QObject>
#include <QPointer>

class DriveMapWindow;
class QMenu;
class QWidget;
class RecordingBrowser;

namespace vexa {
class NowPlaying;
}

// The drive map of the source: brings the card index up to date behind a progress window that
// can be cancelled, then shows every route and event; its clicks open recordings through the
// recording browser, which plays them from the second asked for.
class DriveMapCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr int kProgressDelayMs = 400;

    DriveMapCommands(QWidget *owner, int language, vexa::NowPlaying &now, const vexa::ProgramSettings &settings,
                     const QString &tempFolder, const vexa::MapServices &services, RecordingBrowser *browser);
    ~DriveMapCommands() override;

    // Ctrl+M and the list's "Drive map...".
    void open();
    // Adds "Drive map..." to a context menu of the list.
    void addToMenu(QMenu *menu);
    DriveMapWindow *window() const;
    // What the last indexing skipped.
    int lastDamaged() const { return m_lastDamaged; }

signals:
    void indexed(int recordings, int damaged);

private:
    // A click on the map: the map's recording, found again in the catalogue.
    void play(int record, int second);

    QWidget *m_owner;
    int m_language;
    vexa::NowPlaying &m_now;
    const vexa::ProgramSettings &m_settings;
    QString m_tempFolder;
    vexa::MapServices m_services;
    RecordingBrowser *m_browser;
    QPointer<DriveMapWindow> m_window;
    int m_lastDamaged = 0;
    int m_sourceGeneration = 0;
};
