// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/TelemetryReaders.h"
#include "telemetry/TelemetryUnits.h"

#include <QDateTime>
#include <QXmlStreamReader>

namespace vexa {
namespace {

double numberOr(const QString &text, double fallback)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is not a number, or is infinite or NaN, gives the fallback. " 12.5 " is trimmed
    // and gives 12.5.
    return ok && std::isfinite(v) ? v : fallback;
}

// One trkpt or rtept, its children read up to its end; extensions are skipped whole.
void readPoint(QXmlStreamReader &xml, TelemetryTrack &track)
{
    TelemetryFix fix;
    bool latOk = false, lonOk = false;
    // The lat and lon ok flags are checked only after the children are read, so a rejected point
    // still consumes its whole element.
    fix.latitude = xml.attributes().value(QLatin1String("lat")).toDouble(&latOk);
    fix.longitude = xml.attributes().value(QLatin1String("lon")).toDouble(&lonOk);
    // Returns false at the point's end tag, which leaves the reader there for the outer loop.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (name == u"time") {
            const QDateTime t = QDateTime::fromString(xml.readElementText().trimmed(), Qt::ISODateWithMs);
            // A time that fails to parse sets -1. A point without a time element keeps the fix's
            // default.
            fix.utcMs = t.isValid() ? t.toMSecsSinceEpoch() : -1;
        } else if (name == u"ele") {
            fix.altitude = numberOr(xml.readElementText(), qQNaN());
        } else if (name == u"speed") { // GPX 1.0: m/s
            const double v = numberOr(xml.readElementText(), -1);
            // A speed of 10 m/s becomes 36 km/h; a negative or unreadable speed gives -1.
            fix.speedKmh = v >= 0 ? v * kKmhPerMps : -1;
        } else if (name == u"course") { // GPX 1.0
            const double v = numberOr(xml.readElementText(), -1);
            fix.course = v >= 0 && v <= 360 ? v : -1;
        } else {
            // Unknown children, extensions among them, are skipped with everything nested in them,
            // so their inner elements are never taken as time, ele, speed or course.
            xml.skipCurrentElement();
        }
    }
    // A point such as lat 91, or one with a missing or non-numeric coordinate, is counted as
    // skipped and not stored.
    if (!latOk || !lonOk || !std::isfinite(fix.latitude) || !std::isfinite(fix.longitude) ||
        std::abs(fix.latitude) > 90 || std::abs(fix.longitude) > 180) {
        ++track.skipped;
        return;
    }
    track.fixes.push_back(fix);
}

} // namespace

TelemetryTrack GpxReader::read(mp4::ByteReader &file)
{
    TelemetryTrack track;
    track.form = form();
    track.clock = TrackClock::Utc;
    QXmlStreamReader xml(file.read(0, file.size()));
    while (!xml.atEnd()) {
        xml.readNext();
        // Only trkpt and rtept become fixes; other elements, such as wpt, are passed over.
        if (xml.isStartElement() && (xml.name() == u"trkpt" || xml.name() == u"rtept"))
            readPoint(xml, track);
    }
    // A truncated file gets its own message; any other XML error reports its line.
    if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
        track.problem = u"GPX line %1: %2"_qs.arg(xml.lineNumber()).arg(xml.errorString());
    else if (xml.hasError())
        track.problem = u"the GPX file ends early"_qs;
    // Some programs store the newest point first.
    track.sortFixesByTime();
    return track;
}

} // namespace vexa
