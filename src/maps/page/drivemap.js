// SPDX-License-Identifier: GPL-3.0-or-later
// The whole card on one map: every recording's route and every drive event. The program gives
// the data with showDrive and showEvents and hears clicks as cancelled navigations, as on the
// other map page. Names and times from the card are shown as text, never as markup.
var SERVICES = pageData('services');
var START = [37.555107, 126.970691];
var KIND_COLOURS = ['#2b7bd6', '#e8202a', '#f08c00'];   // normal, event, motion recordings
var map = null;
var canvas = null;
var routeLayer = null;
var pinLayer = null;
var drive = { routes: [] };
var colourMode = 0; // 0 by kind, 1 by speed
var tilesFailing = false;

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

function speedColour(kmh) {
    var hue = Math.max(0, 120 - Math.min(kmh, 120));
    return 'hsl(' + hue + ', 85%, 42%)';
}

function two(n) { return (n < 10 ? '0' : '') + n; }
function clock(secondOfDay) {
    secondOfDay = ((secondOfDay % 86400) + 86400) % 86400;
    return two(Math.floor(secondOfDay / 3600)) + ':' + two(Math.floor(secondOfDay / 60) % 60) + ':' + two(secondOfDay % 60);
}

// The second of the route nearest to a place, read between the route's points.
function secondNear(route, latlng) {
    var best = 0, bestDistance = Infinity;
    route.p.forEach(function (piece) {
        for (var i = 0; i < piece.length; ++i) {
            var a = piece[i];
            var d = latlng.distanceTo(L.latLng(a[0], a[1]));
            if (d < bestDistance) {
                bestDistance = d;
                best = a[2];
            }
            if (i + 1 < piece.length) {
                var b = piece[i + 1];
                var ab = L.latLng(a[0], a[1]).distanceTo(L.latLng(b[0], b[1]));
                if (ab > 0) {
                    var da = latlng.distanceTo(L.latLng(a[0], a[1]));
                    var t = Math.max(0, Math.min(1, da / (da + latlng.distanceTo(L.latLng(b[0], b[1])))));
                    var lat = a[0] + t * (b[0] - a[0]), lon = a[1] + t * (b[1] - a[1]);
                    var dm = latlng.distanceTo(L.latLng(lat, lon));
                    if (dm < bestDistance) {
                        bestDistance = dm;
                        best = Math.round(a[2] + t * (b[2] - a[2]));
                    }
                }
            }
        }
    });
    return best;
}

function drawRoutes() {
    routeLayer.clearLayers();
    drive.routes.forEach(function (route) {
        route.p.forEach(function (piece) {
            if (piece.length < 2)
                return;
            var lines = [];
            if (colourMode === 0) {
                lines.push({ pts: piece.map(function (q) { return [q[0], q[1]]; }), colour: KIND_COLOURS[route.k] || KIND_COLOURS[0] });
            } else {
                for (var i = 0; i + 1 < piece.length; ++i)
                    lines.push({ pts: [[piece[i][0], piece[i][1]], [piece[i + 1][0], piece[i + 1][1]]],
                                 colour: speedColour(piece[i][3]) });
            }
            lines.forEach(function (l) {
                var line = L.polyline(l.pts, { color: l.colour, weight: 4, opacity: 0.8, renderer: canvas });
                line.bindTooltip(textNode(''), { sticky: true });
                line.on('mousemove', function (e) {
                    line.setTooltipContent(textNode(route.n + ' ' + route.d + ' ' +
                                                    clock(route.t0 + secondNear(route, e.latlng))));
                });
                line.on('click', function (e) {
                    report('play:' + route.r + '&' + secondNear(route, e.latlng));
                });
                routeLayer.addLayer(line);
            });
        });
    });
}

// data: { routes: [{ r: record, n: name, d: date, t0: start second of day, k: kind,
//                    p: [[[lat, lon, second, km/h], ...], ...] }] }
function showDrive(json) {
    drive = JSON.parse(json);
    drawRoutes();
    var bounds = null;
    drive.routes.forEach(function (route) {
        route.p.forEach(function (piece) {
            piece.forEach(function (q) {
                if (!bounds)
                    bounds = L.latLngBounds([q[0], q[1]], [q[0], q[1]]);
                else
                    bounds.extend([q[0], q[1]]);
            });
        });
    });
    if (bounds)
        map.fitBounds(bounds, { padding: [20, 20], maxZoom: 16, animate: false });
    report('drawn:' + drive.routes.length);
}

function setColourMode(mode) {
    if (mode === colourMode)
        return;
    colourMode = mode;
    drawRoutes();
}

// events: [{ r: record, s: second, c: colour, t: tooltip text, lat, lon }]
function showEvents(json) {
    pinLayer.clearLayers();
    JSON.parse(json).forEach(function (e) {
        var pin = L.circleMarker([e.lat, e.lon], { radius: 7, color: '#202020', weight: 2, fillColor: e.c,
                                                   fillOpacity: 1, renderer: canvas });
        pin.bindTooltip(textNode(e.t));
        pin.on('click', function () { report('event:' + e.r + '&' + e.s); });
        pinLayer.addLayer(pin);
    });
}

function focusPlace(lat, lon) {
    map.setView([lat, lon], Math.max(map.getZoom(), 16));
}

function Init() {
    if (typeof L === 'undefined' || !SERVICES) {
        document.body.textContent = 'No Map';
        return;
    }
    canvas = L.canvas({ padding: 0.5, tolerance: 4 });
    map = L.map('driveMap', { zoomControl: true, keyboard: false, center: START, zoom: 12, preferCanvas: true });
    map.attributionControl.setPrefix(false);
    var road = L.tileLayer(SERVICES[0].road, { attribution: SERVICES[0].roadAttribution, key: SERVICES[0].key || '',
                                               maxZoom: 19, crossOrigin: false });
    road.on('tileerror', function () { tilesFailing = true; el('noMap').style.display = 'block'; });
    road.on('tileload', function () { tilesFailing = false; el('noMap').style.display = 'none'; });
    road.addTo(map);
    routeLayer = L.layerGroup().addTo(map);
    pinLayer = L.layerGroup().addTo(map);
    map.on('contextmenu', function (e) {
        report('passes:' + e.latlng.lat.toFixed(6) + '&' + e.latlng.lng.toFixed(6));
    });
}
function el(id) { return document.getElementById(id); }
function pageData(id) {
    try {
        return JSON.parse(el(id).textContent);
    } catch (e) {
        return null;
    }
}

// Leaflet puts a string into its tooltips as markup; an element it only appends.
function textNode(text) {
    var span = document.createElement('span');
    span.textContent = text;
    return span;
}

window.addEventListener('load', Init);
