// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/CatalogueLoader.h"
#include "core/AppPaths.h"
#include "core/ProgramSettings.h"
#include "playback/TransportRules.h"

#include <QObject>

namespace vexa {

class NowPlaying;

// The source of the recordings: the user's choice and its probe, the catalogue load, the list
// as the kind filter and the order show it, and which line is open.
class SourceController : public QObject
{
    Q_OBJECT
public:
    SourceController(NowPlaying &now, ProgramSettings &settings, const AppPaths &paths, int language,
                     QObject *parent = nullptr);

    // Probes a chosen folder and makes it the source (remembered as the last folder). Returns
    // why the card stays unread when it was refused to this user, empty otherwise.
    QString choose(const QString &folder);
    // Lists the source into the catalogue; how many recordings it listed.
    int load(const LoadProgress &progress = {});

    // The lines of the list as the filter and order show them.
    RecordingList refreshList();
    const transport::KindsOn &kinds() const { return m_kinds; }
    bool ascending() const { return m_ascending; }
    // A kind button pressed: false when the press is refused and nothing changes.
    bool pressKind(transport::KindButton button);
    void setAscending(bool ascending);
    // Back to all kinds, oldest first (no source).
    void resetList();

    // The recording a list line opens; -1 when the line holds none or it is open already.
    int recordingOfLine(int position) const;
    // Marks the line as the open one: the line it replaces, or -1.
    int markOpenLine(int position, int index);
    // The line before or after the open one; -1 when there is none that way.
    int neighbourLine(bool next) const;
    void clearOpenLine();
    // Whether a recording can be read now (a PC file, or the card still open).
    bool isReadable(int index) const;

    // After a failed open: whether the source is still there (the recording alone is bad).
    bool isSourcePresent() const;

private:
    NowPlaying &m_now;
    ProgramSettings &m_settings;
    AppPaths m_paths;
    int m_language;
    transport::KindsOn m_kinds;
    bool m_ascending = true;
};

} // namespace vexa
