// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "maps/MapState.h"

#include <QObject>

namespace vexa {

class NowPlaying;

// What the maps show, from NowPlaying: the car at the current second, the open recording's
// route, the view state the pages report, and the jumps they ask for. The map windows follow
// its signals; where they stand on the screen is the main window's business.
class MapsController : public QObject
{
    Q_OBJECT
public:
    explicit MapsController(NowPlaying &now, QObject *parent = nullptr);

    const MapViewState &viewState() const { return m_state; }
    MapViewState &viewState() { return m_state; }
    // Whether a source has been loaded since the last choice: the pages then show the marker.
    bool hasSource() const { return m_hasSource; }
    // The open recording's route for a page that loads now; empty when nothing is open.
    QString route() const;
    // A state request of a page (zoom, scroll, style, mode); false for other requests.
    bool applyRequest(const MapRequest &request);
    // A page asked to jump to a second of the recording: the second, or -1 when it is not one.
    int jumpTarget(const MapRequest &request) const;
    // For a page that loads late: moveTo the car's last fix at or before the current second of
    // the open recording, if it has one.
    void catchUp();

public slots:
    // A new source was loaded: the maps start over at the default centre.
    void resetForSource();

signals:
    void moveTo(double latitude, double longitude);
    void routeShown(const QString &json);
    void routeCleared();
    void resetTo(const QString &marker, const QString &latitude, const QString &longitude);

private:
    void followSecond(int second);

    NowPlaying &m_now;
    MapViewState m_state;
    bool m_hasSource = false;
};

} // namespace vexa
