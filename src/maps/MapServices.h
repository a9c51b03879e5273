// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>

namespace vexa {

// One tile service of the map page: a road layer and a hybrid layer (imagery, with an optional
// labels layer over it). URL templates use Leaflet's {z} {x} {y} {s}, and {key} for the key.
struct MapService
{
    QString road;
    QString roadAttribution;
    QString hybrid;
    QString labels;
    QString hybridAttribution;
    QString key;
};

using MapServices = std::array<MapService, 2>;

// Defaults that work without a key or sign-up.
MapServices defaultMapServices();

// The services of section "MAPS" of the settings file (keys SERVICE0_ROAD, SERVICE0_ROAD_ATTRIBUTION,
// SERVICE0_HYBRID, SERVICE0_LABELS, SERVICE0_HYBRID_ATTRIBUTION, SERVICE0_KEY and the same for
// SERVICE1); a key that is absent keeps its default, an empty one clears it.
MapServices loadMapServices(const QString &settingsFile);

// Where the services' tiles come from, as the page's Content-Security-Policy names them
// (scheme://host[:port]; a placeholder in the host widens it to "*." from there).
QStringList tileSources(const MapServices &services);

// The page as written to the temp folder: the template with the services filled in, as data,
// and their tile sources added to the pictures its policy lets in.
QByteArray mapPage(const QByteArray &pageTemplate, const MapServices &services);

// What the map views send as their user agent, as tile usage policies ask.
QString mapUserAgent();

} // namespace vexa
