// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/Telemetry.h"

#include <QString>

namespace vexa {

// The map view state the main window keeps for all map windows: the page's own values, passed
// through as the texts the page reported.
struct MapViewState
{
    QString size = u"0"_qs; // "0" small map in use, "1" large map
    QString googleZoom = u"15"_qs;
    QString daumLevel = u"3"_qs;
    QString style = u"0"_qs;   // 0 road, 1 hybrid
    QString follow = u"1"_qs;  // 1: the map follows the marker
    QString service = u"0"_qs; // tile service 0 or 1
    QString marker = u"1"_qs;

    bool largeInUse() const { return size != u"0"; }
};

// Where the maps are centred after start-up and after every new source.
inline constexpr char16_t kDefaultCentreLatitude[] = u"37.555107";
inline constexpr char16_t kDefaultCentreLongitude[] = u"126.970691";

// The page asks the program for things by navigating to https://page.invalid/<request>; every
// navigation but the page itself is cancelled.
inline constexpr char16_t kPageRequestHost[] = u"page.invalid";

struct MapRequest
{
    enum Kind { Ignored, SwitchToSmall, SwitchToLarge, Zoom, Scroll, Style, Mode, JumpTo };
    Kind kind = Ignored;
    QString first;  // the value, or the Google zoom of a zoom request
    QString second; // the Daum level of a zoom request
};

// The text after the last '/' (or '\'), lower-cased: what the page's requests are read from.
QString pageRequestText(const QString &url);
// Only the page file itself ("_map.html" in any case) may load.
bool isPageFile(const QString &url);
MapRequest parseMapRequest(const QString &url);
// Stores a state request's value; false for requests that are not state.
bool applyMapRequest(MapViewState &state, const MapRequest &request);

// Positions go to the page as "%f" texts, latitude first.
QString mapCoordinate(double degrees);

// The route of a recording for the page's showRoute: per second [latitude, longitude, km/h], or
// null for a second without a fix.
QString routeJson(const TelemetryData &telemetry);

} // namespace vexa
