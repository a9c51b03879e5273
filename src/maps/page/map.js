// SPDX-License-Identifier: GPL-3.0-or-later
// The map windows' page. Which page this is (one service or two) the page element says; the tile
// services are data the program writes into the page, read here as JSON and never run.
var DUAL = document.documentElement.getAttribute('data-dual') === 'true';
var SERVICES = pageData('services');

var START = [37.349696, 126.953716];
var map_marker = 1;
var map_mode = 0;
var map_style = 0;
var map_scroll = 1;

var maps = [];     // [0] service 0, [1] service 1 (dual page only)
var markers = [];
var layers = [];   // per map: { road: [...], hybrid: [...] }
var tilesFailing = [false, false];
var routes = [];   // per map: the route's layer group

// Service 1 counts in levels: level 1 is the closest view and each level up halves the scale.
// Level 5 shows what zoom 15 shows.
function levelToZoom(level) { return 20 - level; }
function zoomToLevel(zoom) { return 20 - zoom; }

// The program reads state changes from navigations it cancels. One at a time: a navigation
// started before the last one was seen would replace it.
var reports = [];
var reporting = false;
function report(text) {
    reports.push(text);
    if (!reporting)
        nextReport();
}
function nextReport() {
    if (reports.length === 0) {
        reporting = false;
        return;
    }
    reporting = true;
    window.location.href = 'https://page.invalid/' + reports.shift();
    setTimeout(nextReport, 40);
}

function el(id) { return document.getElementById(id); }
function pageData(id) {
    try {
        return JSON.parse(el(id).textContent);
    } catch (e) {
        return null;
    }
}
function showEl(id, shown) { var e = el(id); if (e) e.style.display = shown ? 'block' : 'none'; }

function tileLayers(service, index) {
    function one(url, attribution) {
        var layer = L.tileLayer(url, { attribution: attribution, key: service.key || '', maxZoom: 19,
                                       crossOrigin: false });
        layer.on('tileerror', function () { tilesFailing[index] = true; showNotice(); });
        layer.on('tileload', function () { tilesFailing[index] = false; showNotice(); });
        return layer;
    }
    var road = [one(service.road, service.roadAttribution)];
    var hybrid = [one(service.hybrid, service.hybridAttribution)];
    if (service.labels)
        hybrid.push(one(service.labels, ''));
    return { road: road, hybrid: hybrid };
}

function showNotice() {
    var shown = DUAL ? map_mode : 0;
    el('noMap').style.display = tilesFailing[shown] ? 'block' : 'none';
}

function applyStyle(i) {
    var wanted = map_style == 0 ? layers[i].road : layers[i].hybrid;
    var other = map_style == 0 ? layers[i].hybrid : layers[i].road;
    other.forEach(function (l) { if (maps[i].hasLayer(l)) maps[i].removeLayer(l); });
    wanted.forEach(function (l) { if (!maps[i].hasLayer(l)) maps[i].addLayer(l); });
}

function makeMap(divId, index, zoom) {
    var m = L.map(divId, { zoomControl: false, keyboard: false, attributionControl: true,
                           center: START, zoom: zoom });
    m.attributionControl.setPrefix(false);
    maps[index] = m;
    layers[index] = tileLayers(SERVICES[index], index);
    markers[index] = L.circleMarker(START, { radius: 7, color: '#ffffff', weight: 2, fillColor: '#e8202a',
                                            fillOpacity: 1, interactive: false });
    routes[index] = L.layerGroup().addTo(m);
    applyStyle(index);
    if (DUAL)
        m.on('zoomend', reportZoom);
}

function Init() {
    if (typeof L === 'undefined' || !SERVICES) {
        document.body.textContent = 'No Map';
        return;
    }
    map_marker = 1;
    map_mode = 0;
    map_style = 0;
    map_scroll = 1;
    makeMap('googleMap', 0, 15);
    if (DUAL)
        makeMap('daumMap', 1, levelToZoom(5));
}

function reportZoom() {
    report('changeZoom:' + maps[0].getZoom() + '&' + zoomToLevel(maps[1].getZoom()));
}

function eachMap(f) { for (var i = 0; i < maps.length; ++i) f(maps[i], i); }
function num(text) { return parseFloat(text); }

function setPrintMapOptions() {
    ['btnZoomIn', 'btnZoomOut', 'btnChangeMapGoogle', 'btnChangeMapDaum', 'btnChangeNormal', 'btnChangeSatellite',
     'btnScrollOn', 'btnScrollOff', 'btnSmallMap', 'btnLargeMap'].forEach(function (id) { showEl(id, false); });
}

function setLargeMapOptions() {
    L.control.zoom({ position: 'topleft' }).addTo(maps[0]);
    maps[0].setView(START, 15);
    if (DUAL)
        L.control.zoom({ position: 'topleft' }).addTo(maps[1]);
    showEl('btnZoomIn', false);
    showEl('btnZoomOut', false);
    showEl('btnLargeMap', false);
}

// The window may have resized the page a moment ago; the map measures itself before it centres.
function centreOn(m, p) {
    m.invalidateSize({ pan: false });
    m.setView(p, m.getZoom(), { animate: false });
}

function centerMap(lat, lng) {
    eachMap(function (m) { centreOn(m, [num(lat), num(lng)]); });
}

function moveMap(lat, lng) {
    var p = [num(lat), num(lng)];
    eachMap(function (m, i) {
        markers[i].setLatLng(p);
        if (map_marker == 1 && map_scroll == 1)
            centreOn(m, p);
    });
}

function setMarker(marker) {
    map_marker = parseInt(marker, 10);
    eachMap(function (m, i) {
        if (map_marker == 0)
            m.removeLayer(markers[i]);
        else
            m.addLayer(markers[i]);
    });
}

function setZoomIn() {
    if (DUAL && map_mode == 1)
        maps[1].zoomIn();
    else
        maps[0].zoomIn();
}

function setZoomOut() {
    if (DUAL && map_mode == 1)
        maps[1].zoomOut();
    else
        maps[0].zoomOut();
}

if (DUAL) {
    window.changeZoom = function (google_level, daum_level) {
        maps[0].setZoom(parseInt(google_level, 10));
        maps[1].setZoom(levelToZoom(parseInt(daum_level, 10)));
    };
    window.changeMapMode = function (map) {
        map_mode = parseInt(map, 10);
        showEl('googleMap', map_mode == 0);
        showEl('btnChangeMapDaum', map_mode == 0);
        maps[0].invalidateSize();
        maps[1].invalidateSize();
        showNotice();
        report('changeMode:' + map);
    };
}

function changeMapStyle(style) {
    map_style = parseInt(style, 10);
    eachMap(function (m, i) { applyStyle(i); });
    showEl('btnChangeSatellite', map_style == 0);
    report('changeStyle:' + style);
}

function changeMapScroll(scroll) {
    map_scroll = parseInt(scroll, 10);
    showEl('btnScrollOff', map_scroll != 0);
    report('changeScroll:' + scroll);
}

function changeMapSize(size) {
    report(parseInt(size, 10) == 0 ? 'changeSmallMap' : 'changeLargeMap');
}

function printMap() { window.print(); }

// The whole drive of a recording as a line coloured by speed; a click on it asks the program to
// jump to the nearest second. Points are [latitude, longitude, km/h] per second, null without a fix.
function speedColour(kmh) {
    var hue = Math.max(0, 120 - Math.min(kmh, 120));
    return 'hsl(' + hue + ', 85%, 42%)';
}

function nearestSecond(points, latlng) {
    var best = -1, bestDistance = Infinity;
    for (var s = 0; s < points.length; ++s) {
        if (!points[s])
            continue;
        var d = latlng.distanceTo(L.latLng(points[s][0], points[s][1]));
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

function showRoute(json) {
    clearRoute();
    var points = JSON.parse(json);
    eachMap(function (m, i) {
        var run = [];
        var colour = null;
        function flush() {
            if (run.length > 1) {
                var line = L.polyline(run, { color: colour, weight: 4, opacity: 0.85 });
                line.on('click', function (e) {
                    var s = nearestSecond(points, e.latlng);
                    if (s >= 0)
                        report('jumpTo:' + s);
                });
                routes[i].addLayer(line);
            }
        }
        for (var s = 0; s < points.length; ++s) {
            var p = points[s];
            if (!p) {
                flush();
                run = [];
                colour = null;
                continue;
            }
            var c = speedColour(p[2]);
            if (c !== colour && run.length > 0) {
                run.push([p[0], p[1]]);
                flush();
                run = [run[run.length - 1]];
            }
            colour = c;
            run.push([p[0], p[1]]);
        }
        flush();
    });
}

function clearRoute() {
    eachMap(function (m, i) { routes[i].clearLayers(); });
}

// The buttons' clicks, given here: the page's policy runs no script written into its markup.
var BUTTONS = {
    btnZoomIn: function () { setZoomIn(); },
    btnZoomOut: function () { setZoomOut(); },
    btnChangeMapGoogle: function () { changeMapMode(0); },
    btnChangeMapDaum: function () { changeMapMode(1); },
    btnChangeNormal: function () { changeMapStyle(0); },
    btnChangeSatellite: function () { changeMapStyle(1); },
    btnScrollOn: function () { changeMapScroll(1); },
    btnScrollOff: function () { changeMapScroll(0); },
    btnSmallMap: function () { changeMapSize(0); },
    btnLargeMap: function () { changeMapSize(1); }
};

window.addEventListener('load', function () {
    Object.keys(BUTTONS).forEach(function (id) {
        var button = el(id);
        if (button)
            button.addEventListener('click', BUTTONS[id]);
    });
    Init();
});
