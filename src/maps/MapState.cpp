// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/MapState.h"

namespace vexa {

// Cuts at whichever of '/' and '\' comes last; with neither, the index is -1 and the whole text is
// kept. Example: "dir/ChangeZoom:16&4" gives "changezoom:16&4".
QString pageRequestText(const QString &url)
{
    const qsizetype cut = std::max(url.lastIndexOf(u'/'), url.lastIndexOf(u'\\'));
    return url.mid(cut + 1).toLower();
}

bool isPageFile(const QString &url)
{
    return pageRequestText(url) == u"_map.html";
}

// Exact names are tested first, then the contains() tests in this fixed order, so a text holding
// two request words takes the first one listed. Anything else stays Ignored with empty values, all
// of them lower-cased.
MapRequest parseMapRequest(const QString &url)
{
    const QString text = pageRequestText(url);
    auto afterColon = [&text] { return text.mid(text.indexOf(u':') + 1); };
    MapRequest r;
    if (text == u"changesmallmap") {
        r.kind = MapRequest::SwitchToSmall;
    } else if (text == u"changelargemap") {
        r.kind = MapRequest::SwitchToLarge;
    } else if (text.contains(u"changezoom:")) {
        r.kind = MapRequest::Zoom;
        const qsizetype colon = text.indexOf(u':');
        const qsizetype amp = text.indexOf(u'&');
        // Splits at the first '&': "changezoom:16&4" gives first "16" and second "4"; without '&'
        // the whole rest is first and second stays empty.
        r.first = amp < 0 ? text.mid(colon + 1) : text.mid(colon + 1, amp - colon - 1);
        r.second = amp < 0 ? QString() : text.mid(amp + 1);
    } else if (text.contains(u"changescroll:")) {
        r.kind = MapRequest::Scroll;
        r.first = afterColon();
    } else if (text.contains(u"changestyle:")) {
        r.kind = MapRequest::Style;
        r.first = afterColon();
    } else if (text.contains(u"changemode:")) {
        r.kind = MapRequest::Mode;
        r.first = afterColon();
    } else if (text.contains(u"jumpto:")) {
        r.kind = MapRequest::JumpTo;
        r.first = afterColon();
    }
    return r;
}

// Only Zoom, Scroll, Style and Mode are stored, as unchecked text; map switches, JumpTo and
// Ignored return false for the caller to handle.
bool applyMapRequest(MapViewState &state, const MapRequest &request)
{
    switch (request.kind) {
    case MapRequest::Zoom:
        state.googleZoom = request.first;
        state.daumLevel = request.second;
        return true;
    case MapRequest::Scroll:
        state.follow = request.first;
        return true;
    case MapRequest::Style:
        state.style = request.first;
        return true;
    case MapRequest::Mode:
        state.service = request.first;
        return true;
    default:
        return false;
    }
}

// "%f" gives six decimals, so 37.5 becomes "37.500000".
QString mapCoordinate(double degrees)
{
    return QString::asprintf("%f", degrees);
}

// Gives one entry per position index. A missing speed counts as 0, and an invalid position becomes
// null but keeps its slot, so the array index stays the second.
QString routeJson(const TelemetryData &telemetry)
{
    QString json = u"["_qs;
    for (size_t s = 0; s < telemetry.positions.size(); ++s) {
        if (s > 0)
            json += u',';
        const GeoPosition &p = telemetry.positions[s];
        const int speed = s < telemetry.speeds.size() ? telemetry.speeds[s] : 0;
        if (p.isValid())
            json += QString::asprintf("[%.6f,%.6f,%d]", p.latitude, p.longitude, speed);
        else
            json += u"null"_qs;
    }
    return json + u']';
}

} // namespace vexa
