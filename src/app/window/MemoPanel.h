// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;
class SkinEdit;

namespace vexa {
class NowPlaying;
struct MapWindowHooks;
} // namespace vexa

// The memo of the open recording under the list: shown read-only in the main window, edited in
// the memo editor (the visible maps take no input meanwhile) and saved into the source's notes.
class MemoPanel : public QObject
{
    Q_OBJECT
public:
    MemoPanel(QWidget *owner, int language, int layout, vexa::NowPlaying &now, const vexa::MapWindowHooks &mapHooks);

    QString text() const;
    // Runs the editor over the owner; a memo can be saved only while a recording is open.
    void edit();

private:
    QWidget *m_owner;
    int m_language;
    int m_layout;
    vexa::NowPlaying &m_now;
    const vexa::MapWindowHooks &m_mapHooks;
    SkinEdit *m_display;
};
