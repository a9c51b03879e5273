// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>
#include <QTranslator>

// The application object: parses the command line, guards against a second instance and runs
// the main window until it closes.
class PlayerApp : public QApplication
{
    Q_OBJECT
public:
    PlayerApp(int &argc, char **argv);

    // Before GStreamer, the web engine and the application object start: a terminal sees only
    // real failures, one line each, unless VEXA_DEBUG=1 asks for every diagnostic; as root the
    // web engine runs without its sandbox, which it cannot use there, and that is said once.
    // False (after one line) when the program cannot start at all.
    static bool prepareProcess(int argc, char **argv);

    // First thing, before any thread: glibc gives each new thread its own heap arena, up to eight
    // per core, and each keeps what its threads freed. The streaming threads of every recording
    // opened land in fresh arenas, so an hour of clicking through recordings grew the process by
    // tens of MB that no one used. Two arenas hold it flat. MALLOC_ARENA_MAX, when set, wins.
    static void boundHeapArenas();

    // Returns the process exit code. GStreamer is initialised by then.
    int start();

    // Qt's own texts (the standard dialogs' buttons and labels) in the language of the index
    // (0 Korean, 1 English, 2 Japanese, 3 Chinese), from the system's Qt translations. False
    // when none are installed for it; Qt then speaks English.
    bool installQtTranslations(int lang);
    const QTranslator &qtTranslator() const { return m_qtTranslator; }

private:
    QTranslator m_qtTranslator;
};
