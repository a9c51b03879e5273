// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TrackExport.h"

#include "core/WholeFile.h"

#include <QSaveFile>

namespace vexa {
namespace {

// Second s is startUtc plus s seconds, turned to UTC before formatting so the ISO text carries no
// local offset.
QByteArray utcText(const QDateTime &startUtc, size_t second)
{
    return startUtc.addSecs(qint64(second)).toUTC().toString(Qt::ISODate).toLatin1();
}

QByteArray escaped(const QString &text)
{
    // HTML escaping turns &, <, > and quotes into entities, so a name cannot break the GPX markup.
    return text.toHtmlEscaped().toUtf8();
}

bool hasFix(const TelemetryData &t, size_t second)
{
    // Besides the bound and GeoPosition's own rule, latitude and longitude must not exceed 90 and
    // 180: a Vexa position only has to be above 10 to count as valid.
    return second < t.positions.size() && t.positions[second].isValid() && t.positions[second].latitude <= 90 &&
           t.positions[second].longitude <= 180;
}

QByteArray number(double value, int decimals)
{
    // Fixed notation never gives an exponent; at 7 decimals a latitude step is about a centimetre.
    return QByteArray::number(value, 'f', decimals);
}

} // namespace

QByteArray gpxBytes(const TelemetryData &t, const TrackHeader &header)
{
    QByteArray out;
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"Vexa PC Player\" xmlns=\"http://www.topografix.com/GPX/1/1\"\n"
           "     xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
           "     xmlns:gpxtpx=\"http://www.garmin.com/xmlschemas/TrackPointExtension/v2\"\n"
           "     xsi:schemaLocation=\"http://www.topografix.com/GPX/1/1 "
           "http://www.topografix.com/GPX/1/1/gpx.xsd "
           "http://www.garmin.com/xmlschemas/TrackPointExtension/v2 "
           "http://www8.garmin.com/xmlschemas/TrackPointExtensionv2.xsd\">\n";
    if (header.startUtc.isValid())
        out += "  <metadata><time>" + utcText(header.startUtc, 0) + "</time></metadata>\n";
    out += "  <trk>\n";
    if (!header.name.isEmpty())
        out += "    <name>" + escaped(header.name) + "</name>\n";
    out += "    <trkseg>\n";
    // Seconds without a fix are left out, not written as gaps, so the one segment joins the fixes
    // on either side.
    for (size_t s = 0; s < t.positions.size(); ++s) {
        if (!hasFix(t, s))
            continue;
        const GeoPosition &p = t.positions[s];
        out += "      <trkpt lat=\"" + number(p.latitude, 7) + "\" lon=\"" + number(p.longitude, 7) + "\">";
        if (header.startUtc.isValid())
            out += "<time>" + utcText(header.startUtc, s) + "</time>";
        const int kmh = s < t.speeds.size() ? t.speeds[s] : 0;
        // The extension wants m/s: 90 km/h is written as 25.00.
        out += "<extensions><gpxtpx:TrackPointExtension><gpxtpx:speed>" + number(kmh / 3.6, 2) +
               "</gpxtpx:speed></gpxtpx:TrackPointExtension></extensions></trkpt>\n";
    }
    out += "    </trkseg>\n  </trk>\n</gpx>\n";
    return out;
}

QByteArray csvBytes(const TelemetryData &t, const TrackHeader &header, SpeedUnit unit)
{
    QByteArray out = "second,utc_time,latitude,longitude,speed_" +
                     QByteArray(unit == SpeedUnit::Mph ? "mph" : "kmh") + ",g_x,g_y,g_z,g_magnitude\n";
    // One row per entry of speeds: L + 1 rows, or only the header line when the recording has no
    // arrays.
    const size_t rows = t.speeds.size();
    for (size_t s = 0; s < rows; ++s) {
        out += QByteArray::number(qulonglong(s)) + ',';
        // The time field stays empty when the start is unknown; the comma after it is still
        // written so the columns stay aligned.
        if (header.startUtc.isValid())
            out += utcText(header.startUtc, s);
        out += ',';
        if (hasFix(t, s)) {
            // speeds[s] is read under hasFix's bound on positions, relying on TelemetryData's
            // arrays all having L + 1 entries.
            out += number(t.positions[s].latitude, 7) + ',' + number(t.positions[s].longitude, 7) + ',' +
                   QByteArray::number(speedInUnit(t.speeds[s], unit));
        } else {
            // With the comma already written, these two give three empty fields: latitude,
            // longitude and speed.
            out += ",,";
        }
        // A second beyond the G arrays is written as 0, 0, 0 with magnitude 0.
        const auto &g = s < t.gsensor.size() ? t.gsensor[s] : std::array<int, 3>{0, 0, 0};
        const int magnitude = s < t.gMagnitude.size() ? t.gMagnitude[s] : 0;
        out += ',' + QByteArray::number(g[0]) + ',' + QByteArray::number(g[1]) + ',' + QByteArray::number(g[2]) +
               ',' + QByteArray::number(magnitude) + '\n';
    }
    return out;
}

} // namespace vexa
