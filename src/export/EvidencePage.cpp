// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/EvidencePage.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace vexa {

namespace {

// The page's fixed words, one set per language; kKorean and kEnglish fill the fields in
// declaration order, so a new field needs a value in both.
struct Labels
{
    const char16_t *title, *range, *recorderClock, *pcClock, *program, *route, *noRoute, *speedG, *events, *noEvents,
        *first, *last, *blurred, *none, *hashes;
};

constexpr Labels kKorean{u"증거 자료", u"구간", u"녹화기 시계", u"내보낸 PC 시계", u"프로그램", u"경로",
                         u"GPS 위치 없음", u"속도와 G", u"이벤트", u"없음", u"첫 화면", u"마지막 화면",
                         u"가린 영역", u"없음", u"SHA-256"};
constexpr Labels kEnglish{u"Evidence", u"Range", u"Recorder clock", u"PC clock of the export", u"Program",
                          u"Route", u"no GPS position", u"Speed and G", u"Events", u"none", u"First picture",
                          u"Last picture", u"Blurred", u"none", u"SHA-256"};

// The labels are null-terminated UTF-16 literals.
QString text(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// Positions on a flat projection around the route's middle: metres east and north.
std::vector<QPointF> projected(const std::vector<GeoPosition> &route, std::vector<bool> *fix)
{
    // Only fixes count toward the mean latitude that sets the east-west scale.
    double latSum = 0;
    int count = 0;
    for (const GeoPosition &p : route) {
        if (p.isValid()) {
            latSum += p.latitude;
            ++count;
        }
    }
    std::vector<QPointF> points;
    // fix gets one flag per route entry; with no fix at all the points list is empty and every
    // flag false.
    fix->assign(route.size(), false);
    if (count == 0)
        return points;
    // Metres per degree of longitude shrink with the cosine of latitude: at 60° a degree east is
    // 111320 × 0.5 = 55660 m, while a degree north is taken as 110540 m.
    const double scale = std::cos(latSum / count * M_PI / 180.0) * 111320.0;
    for (size_t i = 0; i < route.size(); ++i) {
        (*fix)[i] = route[i].isValid();
        // Entries without a fix are projected too, so points stays index-aligned with route and
        // fix; only the flags say which to draw.
        points.emplace_back(route[i].longitude * scale, route[i].latitude * 110540.0);
    }
    return points;
}

void paintRoute(QPainter &p, const QRectF &box, const std::vector<GeoPosition> &route, const Labels &l)
{
    p.save();
    p.setPen(QPen(Qt::gray, 1));
    p.setBrush(QColor(245, 245, 240));
    p.drawRect(box);
    std::vector<bool> fix;
    const std::vector<QPointF> points = projected(route, &fix);
    // Each fix is a 0.001-sized rectangle because a zero-sized QRectF is null and united would
    // ignore it, leaving a one-point route with no extent.
    QRectF extent;
    for (size_t i = 0; i < points.size(); ++i) {
        if (fix[i])
            extent = extent.isNull() ? QRectF(points[i], QSizeF(0.001, 0.001)) : extent.united(QRectF(points[i], QSizeF(0.001, 0.001)));
    }
    // With no fix the extent stays null and the box shows the no-position text instead of a map.
    if (extent.isNull()) {
        p.setPen(Qt::darkGray);
        p.drawText(box, Qt::AlignCenter, text(l.noRoute));
        p.restore();
        return;
    }
    // A tenth of the box is kept free on each side.
    const QRectF inner = box.adjusted(box.width() / 10, box.height() / 10, -box.width() / 10, -box.height() / 10);
    // The larger side of the extent fits the inner box's shorter side, but never less than 50 m
    // across, so a parked car or a single fix is not blown up: a 20 m by 10 m route maps 50 m onto
    // that side.
    const double metres = std::max({extent.width(), extent.height(), 50.0});
    const double k = std::min(inner.width(), inner.height()) / metres;
    const QPointF centre = extent.center();
    const auto place = [&](const QPointF &m) {
        // y is inverted because north is up on the page while painter y grows downwards.
        return QPointF(inner.center().x() + (m.x() - centre.x()) * k, inner.center().y() - (m.y() - centre.y()) * k);
    };
    QPainterPath path;
    bool open = false;
    // A second without a fix ends the current line, and the next fix starts a new one with moveTo.
    for (size_t i = 0; i < points.size(); ++i) {
        if (!fix[i]) {
            open = false;
            continue;
        }
        if (open)
            path.lineTo(place(points[i]));
        else
            path.moveTo(place(points[i]));
        open = true;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(30, 90, 200), 3));
    p.drawPath(path);
    // A fix exists because the extent is not null, so both searches find one; the start is drawn
    // green and the end red.
    const auto firstFix = std::find(fix.begin(), fix.end(), true) - fix.begin();
    const auto lastFix = fix.rend() - std::find(fix.rbegin(), fix.rend(), true) - 1;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 160, 60));
    p.drawEllipse(place(points[size_t(firstFix)]), 6, 6);
    p.setBrush(QColor(200, 40, 40));
    p.drawEllipse(place(points[size_t(lastFix)]), 6, 6);
    // A scale bar: a round number of metres near a fifth of the box.
    const double span = box.width() / 5 / k;
    // A 500-pixel box at 2 pixels per metre gives a 50 m span, step 10 and a 50 m bar; a 180 m
    // span gives step 100 and, being under 200, a 100 m bar.
    const double step = std::pow(10.0, std::floor(std::log10(span)));
    const double bar = span >= 5 * step ? 5 * step : span >= 2 * step ? 2 * step : step;
    const QPointF at(box.left() + 10, box.bottom() - 12);
    p.setPen(QPen(Qt::black, 2));
    p.drawLine(at, at + QPointF(bar * k, 0));
    // Bars of 1000 m or more are labelled in kilometres.
    p.drawText(at + QPointF(0, -6), bar >= 1000 ? QStringLiteral("%1 km").arg(bar / 1000) : QStringLiteral("%1 m").arg(bar));
    p.restore();
}

void paintCurves(QPainter &p, const QRectF &box, const EvidencePageFacts &f)
{
    p.save();
    // The x axis has one slot per second of the longer list.
    const size_t n = std::max(f.speedsKmh.size(), f.gMagnitude.size());
    int highest = 0;
    for (int s : f.speedsKmh)
        highest = std::max(highest, speedInUnit(s, f.unit));
    // The axis is sized to the highest speed after conversion into the page's unit.
    const SpeedAxis axis = speedAxis(highest);
    // Speeds on the left, seconds below, the unit and G above the plot.
    QFont small = p.font();
    // Axis text is four fifths of the current font, at least 6 pixels.
    small.setPixelSize(std::max(6, small.pixelSize() * 4 / 5));
    p.setFont(small);
    const QFontMetricsF metrics(small);
    const double gap = metrics.height() / 3;
    // The plot leaves room on the left for the top speed's label plus two gaps, above for the unit
    // and G line, and below for the seconds.
    const QRectF plot = box.adjusted(metrics.horizontalAdvance(QString::number(axis.top)) + 2 * gap,
                                     metrics.height() + gap, -gap, -metrics.height() - gap);
    const QColor speedColour(30, 90, 200), gColour(220, 120, 20);
    // Fractions are clamped to 0–1, so a value above the axis top is drawn on the frame rather
    // than outside it.
    const auto yOf = [&](double fraction) { return plot.bottom() - std::clamp(fraction, 0.0, 1.0) * plot.height(); };
    p.setPen(speedColour);
    p.drawText(QRectF(box.left(), box.top(), box.width(), metrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
               speedUnitLabel(f.unit));
    p.setPen(gColour);
    p.drawText(QRectF(box.left(), box.top(), box.width(), metrics.height()), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("G"));
    // Every step gets a label; only inner steps get a grid line, as the frame already marks 0 and
    // the top.
    for (int v = 0; v <= axis.top; v += axis.step) {
        const double y = yOf(double(v) / axis.top);
        if (v > 0 && v < axis.top) {
            p.setPen(QPen(QColor(220, 220, 220), 1));
            p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
        p.setPen(Qt::black);
        p.drawText(QRectF(box.left(), y - metrics.height() / 2, plot.left() - box.left() - gap, metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, QString::number(v));
    }
    p.setPen(QPen(Qt::gray, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(plot);
    // With fewer than two samples the spacing below would divide by zero, so only the axes and
    // frame are drawn.
    if (n < 2) {
        p.restore();
        return;
    }
    const double dx = plot.width() / double(n - 1);
    // Seconds: round steps, no more than eight of them.
    const int seconds = int(n - 1);
    int secondStep = 1;
    // The first step giving at most eight intervals wins: 100 seconds skips 1, 2, 5 and 10 (100,
    // 50, 20, 10 intervals) and takes 15, ticking 0, 15, … 90.
    for (int s : {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 1800, 3600}) {
        secondStep = s;
        if (seconds / s <= 8)
            break;
    }
    p.setPen(Qt::black);
    for (int s = 0; s <= seconds; s += secondStep) {
        const double x = plot.left() + dx * s;
        p.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + gap));
        const double width = metrics.horizontalAdvance(QStringLiteral("%1 s").arg(s)) + gap;
        // The 0 s label is left-aligned at the plot's edge instead of centred, so it does not
        // stick out to the left.
        const Qt::Alignment side = s == 0 ? Qt::AlignLeft : Qt::AlignHCenter;
        p.drawText(QRectF(s == 0 ? x : x - width / 2, plot.bottom() + gap, width, metrics.height()),
                   side | Qt::AlignTop, QStringLiteral("%1 s").arg(s));
    }
    p.setRenderHint(QPainter::Antialiasing);
    // Negative values break the line, which is how seconds without a fix (speed -1) show as gaps;
    // speeds are converted per value, while G is scaled against kMaxMagnitude.
    const auto curve = [&](const std::vector<int> &values, double high, const QColor &colour, bool speed) {
        QPainterPath path;
        bool open = false;
        for (size_t i = 0; i < values.size(); ++i) {
            if (values[i] < 0) {
                open = false;
                continue;
            }
            const double v = speed ? speedInUnit(values[i], f.unit) : values[i];
            const QPointF at(plot.left() + dx * double(i), yOf(v / high));
            if (open)
                path.lineTo(at);
            else
                path.moveTo(at);
            open = true;
        }
        p.setPen(QPen(colour, 2));
        p.drawPath(path);
    };
    curve(f.speedsKmh, axis.top, speedColour, true);
    curve(f.gMagnitude, TelemetryData::kMaxMagnitude, gColour, false);
    // Events are dashed vertical lines at their second from the range's start, in their kind's
    // colour.
    for (const DriveEvent &e : f.events) {
        const double x = plot.left() + dx * e.second;
        p.setPen(QPen(QColor(QLatin1String(driveEventColour(e.kind))), 1, Qt::DashLine));
        p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    }
    p.restore();
}

// The bottom of the box is kept for the caption; the picture is scaled to fit with its aspect
// kept, against the frame's top left, or a grey empty frame is drawn when there is no picture.
void paintPicture(QPainter &p, const QRectF &box, const QImage &image, const QString &caption)
{
    const QRectF frame = box.adjusted(0, 0, 0, -p.fontMetrics().height() - 4);
    if (!image.isNull()) {
        const QSizeF size = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        p.drawImage(QRectF(frame.topLeft(), size), image);
    } else {
        p.setPen(Qt::gray);
        p.drawRect(frame);
    }
    p.setPen(Qt::black);
    p.drawText(QRectF(box.left(), frame.bottom() + 2, box.width(), p.fontMetrics().height() + 2),
               Qt::AlignLeft | Qt::AlignTop, caption);
}

} // namespace

SpeedAxis speedAxis(int highest)
{
    // Round steps, at most five of them, and the top at least a tenth above the highest speed:
    // a constant speed then runs below the frame, not along it.
    const int wanted = std::max(1, highest + std::max(2, highest / 10));
    // Steps from 5 to 200 are tried until at most five cover the wanted top. Highest 100 wants
    // 110, which 25 covers in five steps: top 125, step 25. Highest 0 wants 2: top max(2, 1) × 5 =
    // 10, so the axis has at least two steps.
    for (int step : {5, 10, 20, 25, 50, 100, 200}) {
        const int steps = (wanted + step - 1) / step;
        if (steps <= 5)
            return {std::max(2, steps) * step, step};
    }
    // Past five steps of 200 the top rounds up to hundreds and the step is a fifth of it: wanted
    // 1320 gives 1400 and 280.
    return {(wanted + 99) / 100 * 100, (wanted + 99) / 100 * 20};
}

void paintEvidencePage(QPainter &p, const QRectF &page, const EvidencePageFacts &f)
{
    // Language 0 selects Korean, any other value English.
    const Labels &l = f.language == 0 ? kKorean : kEnglish;
    // Every size is a fraction of the page width: on the A4 page of writeEvidencePdf, about 1063
    // pixels wide, unit is about 10.6 and the body font 17 pixels.
    const double unit = page.width() / 100.0; // page-relative sizes
    // Latin text in a TrueType font whose glyphs a PDF reader maps back to text; Hangul falls
    // back to the system's CJK font.
    QFont body(QStringLiteral("DejaVu Sans"));
    body.setPixelSize(int(unit * 1.6));
    QFont heading = body;
    heading.setPixelSize(int(unit * 2.6));
    heading.setBold(true);
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(int(unit * 1.35));

    // y is the running top of the next block; each block adds its height, so the order of the
    // blocks below is their order on the page.
    double y = page.top();
    p.setPen(Qt::black);
    p.setFont(heading);
    const double headingHeight = p.fontMetrics().height();
    p.drawText(QRectF(page.left(), y, page.width(), headingHeight), Qt::AlignLeft | Qt::AlignVCenter,
               text(l.title) + u"  "_qs + f.recording);
    y += headingHeight + unit;

    p.setFont(body);
    const double line = p.fontMetrics().height() * 1.15;
    // Labels take the left 28 % of the width and values the rest; each row moves y one line down.
    const auto row = [&](const char16_t *label, const QString &value) {
        p.drawText(QRectF(page.left(), y, page.width() * 0.28, line), Qt::AlignLeft | Qt::AlignVCenter, text(label));
        p.drawText(QRectF(page.left() + page.width() * 0.28, y, page.width() * 0.72, line),
                   Qt::AlignLeft | Qt::AlignVCenter, value);
        y += line;
    };
    row(l.range, f.range);
    row(l.recorderClock, f.recorderClock);
    row(l.pcClock, f.pcClock);
    row(l.program, f.program);
    y += unit;

    // The route on the left; the first and last picture above each other on the right.
    const double half = (page.width() - 2 * unit) / 2;
    // The route box is three quarters as tall as it is wide; the two pictures split that height
    // with a unit between them.
    const double tall = half * 0.75;
    p.drawText(QRectF(page.left(), y, half, line), Qt::AlignLeft | Qt::AlignVCenter, text(l.route));
    y += line;
    paintRoute(p, QRectF(page.left(), y, half, tall), f.route, l);
    const double pictureHeight = tall / 2 - unit / 2;
    paintPicture(p, QRectF(page.left() + half + 2 * unit, y, half, pictureHeight), f.first, text(l.first));
    paintPicture(p, QRectF(page.left() + half + 2 * unit, y + pictureHeight + unit, half, pictureHeight), f.last,
                 text(l.last));
    y += tall + unit;

    p.setPen(Qt::black);
    p.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignLeft | Qt::AlignVCenter, text(l.speedG));
    y += line;
    paintCurves(p, QRectF(page.left(), y, page.width(), page.width() * 0.18), f);
    y += page.width() * 0.18 + unit;

    p.setPen(Qt::black);
    QStringList events;
    for (const DriveEvent &e : f.events)
        events << QStringLiteral("%1 s %2").arg(e.second).arg(driveEventKindName(e.kind));
    // At most twelve events and six blur lines are shown; the rest do not appear on the page.
    row(l.events, events.isEmpty() ? text(l.noEvents) : events.mid(0, 12).join(u", "_qs));
    // With blur lines the label row has no value and the lines follow it, indented.
    row(l.blurred, f.blurred.isEmpty() ? text(l.none) : QString());
    for (const QString &b : f.blurred.mid(0, 6)) {
        p.drawText(QRectF(page.left() + unit * 2, y, page.width() - unit * 2, line), Qt::AlignLeft | Qt::AlignVCenter, b);
        y += line;
    }
    y += unit / 2;
    row(l.hashes, QString());
    p.setFont(mono);
    const double monoLine = p.fontMetrics().height() * 1.1;
    // Hash lines stop once the next would pass the page's bottom, since everything is drawn on one
    // page; entries that do not fit are not printed.
    for (const ManifestEntry &e : f.files) {
        if (y + monoLine > page.bottom())
            break;
        p.drawText(QRectF(page.left(), y, page.width(), monoLine), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromLatin1(e.sha256) + u"  "_qs + e.name);
        y += monoLine;
    }
}

bool writeEvidencePdf(const QString &path, const EvidencePageFacts &facts, QString *error)
{
    QPdfWriter writer(path);
    // A4 portrait with 15 mm margins at 150 dots per inch.
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(15, 15, 15, 15),
                                     QPageLayout::Millimeter));
    writer.setResolution(150);
    writer.setCreator(facts.program);
    writer.setTitle(facts.recording);
    QPainter painter;
    if (!painter.begin(&writer)) {
        *error = QStringLiteral("the PDF cannot be written");
        return false;
    }
    // The painter's origin is the paintable area's top left, inside the margins, so the paint
    // rectangle is moved to start at 0,0 before the page is laid out in it.
    paintEvidencePage(painter, QRectF(writer.pageLayout().paintRectPixels(writer.resolution()).translated(
                                   -writer.pageLayout().paintRectPixels(writer.resolution()).topLeft())),
                      facts);
    painter.end();
    // The file is checked after end, and an empty or missing one counts as a failure.
    if (QFileInfo(path).size() <= 0) {
        *error = QStringLiteral("the PDF cannot be written");
        return false;
    }
    return true;
}

} // namespace vexa
