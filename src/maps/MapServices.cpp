// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/MapServices.h"

#include "core/IniFile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace vexa {

namespace {

// The credit shared by both road layers; service 1 appends its own tile credit to it.
const QString kOsm = u"&copy; <a href=\"https://www.openstreetmap.org/copyright\">OpenStreetMap</a> contributors"_qs;
// The imagery and labels templates and their credit are given to both services by
// defaultMapServices.
const QString kEsriImagery =
    u"https://server.arcgisonline.com/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"_qs;
const QString kEsriLabels =
    u"https://server.arcgisonline.com/ArcGIS/rest/services/Reference/World_Boundaries_and_Places/MapServer/tile/{z}/{y}/{x}"_qs;
const QString kEsriAttribution =
    u"Imagery &copy; Esri, Maxar, Earthstar Geographics, and the GIS User Community"_qs;

// One tile URL template as a source of the page's policy; empty for one that names no place.
QString tileSource(const QString &urlTemplate)
{
    static const QRegularExpression pattern(u"^([A-Za-z][A-Za-z0-9+.-]*):(//([^/?#]*))?"_qs);
    const QRegularExpressionMatch m = pattern.match(urlTemplate.trimmed());
    if (!m.hasMatch())
        return {};
    const QString scheme = m.captured(1).toLower();
    QString authority = m.captured(3);
    // A scheme other than http or https, or a web URL without a host, is allowed as the bare
    // scheme, such as "data:".
    if (authority.isEmpty() || (scheme != u"http" && scheme != u"https"))
        return scheme + u':';
    // User info before the last '@' is cut off, so it never appears in the policy.
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);
    QString host = authority;
    QString port;
    const qsizetype colon = authority.lastIndexOf(u':');
    // A colon counts as the port separator only after any ']' that closes a bracketed address, so
    // "[::1]" keeps its colons in the host. With no ']', lastIndexOf gives -1 and any colon
    // qualifies. A templated port becomes "*".
    if (colon > authority.lastIndexOf(u']')) {
        host = authority.left(colon);
        port = authority.mid(colon + 1);
        if (port.contains(u'{'))
            port = u"*"_qs;
    }
    // A policy's wildcard stands only for the leftmost labels: {s} and the like widen from there.
    QStringList labels = host.split(u'.');
    // last ends as the index of the rightmost label that holds a brace, or -1 when no label does.
    qsizetype last = -1;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        if (labels[i].contains(u'{') || labels[i].contains(u'}'))
            last = i;
    }
    // When the last label itself is templated, no fixed part of the host remains, so only the
    // scheme is allowed.
    if (last == labels.size() - 1)
        return scheme + u':';
    // Every label up to the rightmost templated one collapses into a single "*": the example
    // becomes "*.tile.openstreetmap.fr".
    if (last >= 0)
        labels = QStringList{u"*"_qs} + labels.mid(last + 1);
    // A space, quote or semicolon would split or end the policy's source list, so a source
    // containing such a character is dropped instead of being written.
    static const QRegularExpression allowed(u"^[A-Za-z0-9*._\\[\\]:-]+$"_qs);
    const QString source = labels.join(u'.') + (port.isEmpty() ? QString() : u':' + port);
    if (!allowed.match(source).hasMatch())
        return {};
    return scheme + u"://"_qs + source;
}

} // namespace

// The two services differ only in their road layer; both get the same imagery, labels and credit,
// and neither sets a key.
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
    // Starts from the defaults so that an absent key keeps its value; only a value that is
    // present, even an empty one, overwrites the field.
    MapServices services = defaultMapServices();
    const IniFile ini(settingsFile);
    const QString section = u"MAPS"_qs;
    // Two services, matching the array size of MapServices; the keys look like SERVICE1_HYBRID in
    // section MAPS.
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

// Walks the road, hybrid and labels templates of both services in that order and adds each source
// once; empty templates and those that tileSource rejects add nothing.
QStringList tileSources(const MapServices &services)
{
    QStringList sources;
    for (const MapService &s : services) {
        for (const QString *url : {&s.road, &s.hybrid, &s.labels}) {
            const QString source = url->isEmpty() ? QString() : tileSource(*url);
            if (!source.isEmpty() && !sources.contains(source))
                sources << source;
        }
    }
    return sources;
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
    // A compact JSON array with one object per service, in array order.
    QByteArray json = QJsonDocument(list).toJson(QJsonDocument::Compact);
    // Inside a script element a "</" would end it and a "<!--" change how it is read.
    json.replace("<", "\\u003c");
    QByteArray page = pageTemplate;
    // The placeholder comment and the literal null after it are replaced by the array; a template
    // that lacks the placeholder keeps its own text.
    page.replace("/*@SERVICES@*/null", json);
    QByteArray sources;
    // Each source is prefixed with a space, so the sources join whatever list the template already
    // has at "@TILE_SOURCES@".
    for (const QString &source : tileSources(services))
        sources += ' ' + source.toUtf8();
    page.replace("@TILE_SOURCES@", sources);
    return page;
}

// Uses the application version when it is set, and the fixed fallback otherwise.
QString mapUserAgent()
{
    return u"VexaPCPlayer/%1 (dashcam viewer; Linux)"_qs.arg(QCoreApplication::applicationVersion().isEmpty()
                                                                  ? u"1.1"_qs
                                                                  : QCoreApplication::applicationVersion());
}

} // namespace vexa
