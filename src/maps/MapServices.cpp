// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/MapServices.h"

#include "core/IniFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace vexa {

namespace {

const QString kOsm = u"&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors"_qs;
const QString kEsriImagery =
    u"https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"_qs;
const QString kEsriLabels =
    u"https://server.arcgisonline.com/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}"_qs;
const QString kEsriAttribution =
    u"Imagery &copy; Esri, Maxar, Earthstar Geographics, and the GIS User Community"_qs;

} // namespace

MapServices defaultMapServices()
{
    MapServices s;
    s[0].road = u"https://tile.openstreetmap.org/{z}/{x}/{y}.png"_qs;
    s[0].roadAttribution = kOsm;
    s[1].road = u"https://{s}.tile.openstreetmap.fr/hot/{z}/{x}/{y}.png"_qs;
    s[1].roadAttribution = kOsm + u", tiles by Humanitarian OpenStreetMap Team, hosted by OpenStreetMap France"_qs;
    for (MapService &service : s) {
        service.hybrid = kEsriImagery;
        service.labels = kEsriLabels;
        service.hybridAttribution = kEsriAttribution;
    }
    return s;
}

MapServices loadMapServices(const QString &settingsFile)
{
    MapServices services = defaultMapServices();
    const IniFile ini(settingsFile);
    const QString section = u"MAPS"_qs;
    for (int i = 0; i < 2; ++i) {
        MapService &s = services[size_t(i)];
        const QString prefix = u"SERVICE%1_"_qs.arg(i);
        auto read = [&](const char16_t *name, QString &field) {
            if (const auto v = ini.value(section, prefix + QString::fromUtf16(name)))
                field = *v;
        };
        read(u"ROAD", s.road);
        read(u"ROAD_ATTRIBUTION", s.roadAttribution);
        read(u"HYBRID", s.hybrid);
        read(u"LABELS", s.labels);
        read(u"HYBRID_ATTRIBUTION", s.hybridAttribution);
        read(u"KEY", s.key);
    }
    return services;
}

QByteArray mapPage(const QByteArray &pageTemplate, const MapServices &services)
{
    QJsonArray list;
    for (const MapService &s : services)
        list.append(QJsonObject{{u"road"_qs, s.road},
                                {u"roadAttribution"_qs, s.roadAttribution},
                                {u"hybrid"_qs, s.hybrid},
                                {u"labels"_qs, s.labels},
                                {u"hybridAttribution"_qs, s.hybridAttribution},
                                {u"key"_qs, s.key}});
    QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // Inside a script element a "</" would end the script.
    json.replace("</", "<\\/");
    QByteArray page = pageTemplate;
    page.replace("/*@SERVICES@*/null", json);
    return page;
}

QString mapUserAgent()
{
    return u"VexaPCPlayer/%1 (dashcam viewer; Linux)"_qs.arg(QCoreApplication::applicationVersion().isEmpty()
                                                                  ? u"1.1"_qs
                                                                  : QCoreApplication::applicationVersion());
}

} // namespace vexa
