// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/MapsController.h"

#include "app/NowPlaying.h"

namespace vexa {

// Turns NowPlaying's signals into map signals. Each change of second becomes moveTo when that
// second has a valid fix. Loaded details send the route, and closing a recording clears it. A new
// source clears m_hasSource until resetForSource sets it again. Page requests either go through
// applyMapRequest into m_state or, for jumps, are checked against the open recording's length.
MapsController::MapsController(NowPlaying &now, QObject *parent) : QObject(parent), m_now(now)
{
    connect(&m_now, &NowPlaying::positionChanged, this, &MapsController::followSecond);
    connect(&m_now, &NowPlaying::detailsLoaded, this, [this] { emit routeShown(route()); });
    connect(&m_now, &NowPlaying::recordingClosed, this, &MapsController::routeCleared);
    connect(&m_now, &NowPlaying::sourceChanged, this, [this] { m_hasSource = false; });
}

QString MapsController::route() const
{
    return m_now.isOpen() ? routeJson(m_now.telemetry()) : QString();
}

bool MapsController::applyRequest(const MapRequest &request)
{
    return applyMapRequest(m_state, request);
}

int MapsController::jumpTarget(const MapRequest &request) const
{
    if (request.kind != MapRequest::JumpTo)
        return -1;
    bool ok = false;
    const int second = request.first.toInt(&ok);
    // A non-number, a negative second or one past the length gives -1; with nothing open the
    // length is -1, so every jump is refused.
    return ok && second >= 0 && second <= m_now.length() ? second : -1;
}

void MapsController::catchUp()
{
    if (!m_now.isOpen())
        return;
    // Walks back from the current second towards 0, so a page loading where there is no fix still
    // shows the last place seen; nothing is emitted if no earlier second has a valid fix.
    for (int second = m_now.second(); second >= 0; --second) {
        const GeoPosition *p = m_now.positionAt(second);
        if (p && p->isValid()) {
            emit moveTo(p->latitude, p->longitude);
            return;
        }
    }
}

void MapsController::resetForSource()
{
    m_hasSource = true;
    emit resetTo(m_state.marker, QString::fromUtf16(kDefaultCentreLatitude),
                 QString::fromUtf16(kDefaultCentreLongitude));
}

void MapsController::followSecond(int second)
{
    // Only a valid fix moves the maps; the car stays where it was seen last.
    const GeoPosition *p = m_now.positionAt(second);
    if (p && p->isValid())
        emit moveTo(p->latitude, p->longitude);
}

} // namespace vexa
