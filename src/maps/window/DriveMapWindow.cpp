// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/window/DriveMapWindow.h"

#include "core/ExtraTexts.h"
#include "core/TempFiles.h"
#include "core/WholeFile.h"
#include "maps/MapState.h"
#include "maps/window/MapBrowser.h"

#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSizeGrip>
#include <QTextDocument>
#include <QWebEnginePage>

using namespace vexa;

namespace {

// Painted over the whole window in paintEvent, behind every child.
const QColor kBackground(51, 51, 51);
// Indexed by int(DriveEventKind), so its order must follow that enum; the kinds combo stores these
// indexes as item data.
constexpr ExtraTxt kKindTexts[] = {ExtraTxt::EventImpact, ExtraTxt::EventBraking, ExtraTxt::EventAcceleration};
// Each list item keeps its record index and its event second under these roles; activation reads
// them back.
constexpr int kRecordRole = Qt::UserRole;
constexpr int kSecondRole = Qt::UserRole + 1;

// JSON handed to the page as one script string, quoted by the JSON writer itself: names from
// the card cannot end the string.
QString scriptString(const QByteArray &json)
{
    // Wraps the JSON text as a one-element string array, then cuts the first and last byte,
    // leaving one escaped string literal: {"a":1} becomes "{\"a\":1}".
    const QByteArray quoted = QJsonDocument(QJsonArray{QString::fromUtf8(json)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
}

// Uses the kind's value as an index into kKindTexts for its text in the given language.
QString kindText(DriveEventKind kind, int lang)
{
    return extraText(kKindTexts[int(kind)], lang);
}

// The skin's colours for the plain controls of a resizable window.
const char *kStyle = "QWidget { color: white; font-size: 12px; }"
                     "QComboBox, QPushButton { background: #444444; border: 1px solid #777777; padding: 2px 8px; }"
                     "QPushButton:checked { background: #6b5a2a; }"
                     "QComboBox QAbstractItemView { background: #333333; selection-background-color: #6b5a2a; }"
                     "QListWidget { background: #2b2b2b; border: none; }"
                     "QListWidget::item:selected { background: #6b5a2a; }";

} // namespace

namespace vexa {

// The record's date and time are taken as UTC and the second is added: a start of 12:00:00 with
// second 75 gives 12:01:15.
QDateTime recordingTimeAt(const RecordingRecord &record, int second)
{
    const QDateTime start(QDate(record.year(), record.month(), record.day()),
                          QTime(record.hour(), record.minute(), record.second()), Qt::UTC);
    return start.addSecs(second);
}

// Playback starts kEventLeadSeconds before the event, clamped at 0, so an event close to the start
// plays from the beginning.
int eventPlaySecond(int eventSecond)
{
    return std::max(0, eventSecond - kEventLeadSeconds);
}

// A kind of -1 or an invalid date turns that filter off; r.record indexes records. The newest
// events come first, and stable_sort keeps index order among equal times.
std::vector<DriveMapEvent> driveMapEvents(const std::vector<RecordingRecord> &records,
                                          const std::vector<IndexedRecording> &index, int kind, const QDate &date)
{
    std::vector<DriveMapEvent> events;
    for (const IndexedRecording &r : index) {
        for (const DriveEvent &e : r.events) {
            if (kind >= 0 && int(e.kind) != kind)
                continue;
            const QDateTime when = recordingTimeAt(records[size_t(r.record)], e.second);
            if (date.isValid() && when.date() != date)
                continue;
            events.push_back({r.record, e, when});
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const DriveMapEvent &a, const DriveMapEvent &b) { return a.when > b.when; });
    return events;
}

// One object per recording that has a route, with coordinates rounded to six decimals. Keys: r
// record index, n file name, d ISO date, t0 start second of the day, k kind class, p pieces of
// [lat, lon, second, speed].
QByteArray driveMapJson(const std::vector<RecordingRecord> &records, const std::vector<IndexedRecording> &index)
{
    QJsonArray routes;
    for (const IndexedRecording &r : index) {
        if (r.route.empty())
            continue;
        const RecordingRecord &record = records[size_t(r.record)];
        QJsonArray pieces;
        for (const RoutePiece &piece : r.route) {
            QJsonArray points;
            for (const RoutePoint &p : piece)
                points.append(QJsonArray{std::round(p.latitude * 1e6) / 1e6, std::round(p.longitude * 1e6) / 1e6,
                                         p.second, p.speed});
            pieces.append(points);
        }
        const QDateTime start = recordingTimeAt(record, 0);
        routes.append(QJsonObject{{u"r"_qs, r.record},
                                  {u"n"_qs, record.fileName()},
                                  {u"d"_qs, start.date().toString(Qt::ISODate)},
                                  {u"t0"_qs, start.time().msecsSinceStartOfDay() / 1000},
                                  {u"k"_qs, int(record.kindClass)},
                                  {u"p"_qs, pieces}});
    }
    // A single object under "routes", which holds an empty array when no recording has a route.
    return QJsonDocument(QJsonObject{{u"routes"_qs, routes}}).toJson(QJsonDocument::Compact);
}

} // namespace vexa

// Builds the bar controls, the browser and the event list, writes the page from the template with
// the services filled in, navigates to it and lays out. Drive data reaches the page only after
// documentComplete has marked it ready.
DriveMapWindow::DriveMapWindow(QWidget *owner, int lang, const QString &tempFolder, const MapServices &services,
                               double passRadiusMetres)
    : SkinWindow(owner, Qt::Window | Qt::FramelessWindowHint), m_lang(lang), m_passRadius(passRadiusMetres)
{
    setWindowTitle(extraText(ExtraTxt::DriveMapTitle, lang));
    setStyleSheet(QString::fromLatin1(kStyle));
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    resize(kWidth, kHeight);

    m_title = new QLabel(extraText(ExtraTxt::DriveMapTitle, lang), this);
    m_title->setAttribute(Qt::WA_TransparentForMouseEvents); // the bar drags the window
    m_title->setStyleSheet(u"font-weight: bold; font-size: 13px;"_qs);
    m_colour = new QPushButton(extraText(ExtraTxt::ColourBySpeed, lang), this);
    m_colour->setCheckable(true);
    m_colour->setFocusPolicy(Qt::NoFocus);
    connect(m_colour, &QPushButton::toggled, this, &DriveMapWindow::setColourBySpeed);
    m_kinds = new QComboBox(this);
    // Item data -1 stands for all kinds; any other value is the kKindTexts index that
    // driveMapEvents compares with int(kind).
    m_kinds->addItem(extraText(ExtraTxt::EventAllKinds, lang), -1);
    for (int k = 0; k < int(std::size(kKindTexts)); ++k)
        m_kinds->addItem(extraText(kKindTexts[k], lang), k);
    m_dates = new QComboBox(this);
    // A change to either filter rebuilds the list and the pins.
    connect(m_kinds, &QComboBox::currentIndexChanged, this, &DriveMapWindow::showEvents);
    connect(m_dates, &QComboBox::currentIndexChanged, this, &DriveMapWindow::showEvents);
    m_close = new QPushButton(u"\u2715"_qs, this);
    m_close->setFocusPolicy(Qt::NoFocus);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);

    m_browser = new MapBrowser(this);
    m_browser->setObjectName(u"drive map browser"_qs);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"drive map events"_qs);
    // Activating an item plays from the lead-in before its event; a single click only centres the
    // map on the event's place.
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        emit playRequested(item->data(kRecordRole).toInt(), eventPlaySecond(item->data(kSecondRole).toInt()));
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The rows were added in m_shown order, so the item's row indexes m_shown directly.
        const DriveMapEvent &e = m_shown[size_t(m_list->row(item))];
        if (m_pageReady && e.event.place.isValid())
            run(QStringLiteral("focusPlace(%1, %2)").arg(mapCoordinate(e.event.place.latitude),
                                                          mapCoordinate(e.event.place.longitude)));
    });
    m_grip = new QSizeGrip(this);

    // Only the page file may load. Every other navigation is cancelled, and those aimed at the
    // request host are passed on as page requests with the path's leading '/' removed.
    connect(m_browser, &MapBrowser::beforeNavigate, this, [this](const QUrl &url, bool *cancel) {
        if (isPageFile(url.toString()))
            return;
        *cancel = true;
        if (url.host() == QString::fromUtf16(kPageRequestHost))
            pageRequest(url.path().mid(1));
    });
    // The ready flag is set first because sendDrive does nothing until then.
    connect(m_browser, &MapBrowser::documentComplete, this, [this] {
        m_pageReady = true;
        sendDrive();
    });

    // The page lives in a folder of its own beside the map windows' page, which its name shares.
    const QString folder = tempFolder + u"drivemap/"_qs;
    // The scripts are extracted next to the page. If the template or the output cannot be opened,
    // nothing is written, yet the browser still navigates to the path.
    QDir().mkpath(folder);
    m_pageFile = folder + u"_map.html"_qs;
    extractDriveMapScripts(folder);
    QFile in(u":/page/drivemap.html"_qs);
    QSaveFile out(m_pageFile);
    if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly)) {
        out.write(mapPage(in.readAll(), services));
        commitWhole(out);
    }
    m_browser->navigate(QUrl::fromLocalFile(m_pageFile));
    layOut();
}

DriveMapWindow::~DriveMapWindow() = default;

// Replaces the data and clears m_drawn until the page reports drawing again, then rebuilds the
// date filter and the list, and the routes too when the page is ready.
void DriveMapWindow::setDrive(std::vector<RecordingRecord> records, std::vector<IndexedRecording> index)
{
    m_records = std::move(records);
    m_index = std::move(index);
    m_drawn = false;
    fillFilters();
    showEvents();
    sendDrive();
}

void DriveMapWindow::setColourBySpeed(bool bySpeed)
{
    // Called both from the button's toggled signal and directly. Syncing the button re-enters
    // through toggled, and that inner call applies the change; back in the outer call the
    // m_bySpeed check then returns. The button names the mode it would switch to.
    if (m_colour->isChecked() != bySpeed)
        m_colour->setChecked(bySpeed);
    if (m_bySpeed == bySpeed)
        return;
    m_bySpeed = bySpeed;
    m_colour->setText(extraText(bySpeed ? ExtraTxt::ColourByKind : ExtraTxt::ColourBySpeed, m_lang));
    if (m_pageReady)
        run(QStringLiteral("setColourMode(%1)").arg(bySpeed ? 1 : 0));
}

void DriveMapWindow::fillFilters()
{
    // Signals are blocked so that clearing and refilling the dates does not run showEvents on
    // every change; the selection falls back to all dates, and setDrive runs showEvents
    // afterwards. Dates come newest first, each once.
    const QSignalBlocker block(m_dates);
    m_dates->clear();
    m_dates->addItem(extraText(ExtraTxt::EventAllDates, m_lang), QDate());
    QList<QDate> dates;
    for (const DriveMapEvent &e : driveMapEvents(m_records, m_index, -1, QDate())) {
        if (!dates.contains(e.when.date()))
            dates << e.when.date();
    }
    for (const QDate &d : dates)
        m_dates->addItem(d.toString(Qt::ISODate), d);
}

void DriveMapWindow::showEvents()
{
    // Filters by the kind index and the date that the combos currently hold.
    m_shown = driveMapEvents(m_records, m_index, m_kinds->currentData().toInt(), m_dates->currentData().toDate());
    m_list->clear();
    QJsonArray pins;
    for (const DriveMapEvent &e : m_shown) {
        // Each line holds the time, the kind's text and the strength with no decimals; the same
        // text serves as the pin's title.
        const QString line = e.when.toString(u"yyyy-MM-dd HH:mm:ss"_qs) + u"  "_qs + kindText(e.event.kind, m_lang) +
                             u"  "_qs + QString::number(e.event.strength, 'f', 0);
        auto *item = new QListWidgetItem(line, m_list);
        item->setData(kRecordRole, e.record);
        item->setData(kSecondRole, e.event.second);
        item->setForeground(QColor(QLatin1String(driveEventColour(e.event.kind))));
        // A name from the card is shown as it is, never read as markup.
        item->setToolTip(Qt::convertFromPlainText(m_records[size_t(e.record)].fileName()));
        // Only events with a valid place get a pin; keys r, s, c, t, lat and lon.
        if (e.event.place.isValid())
            pins.append(QJsonObject{{u"r"_qs, e.record},
                                    {u"s"_qs, e.event.second},
                                    {u"c"_qs, QString::fromLatin1(driveEventColour(e.event.kind))},
                                    {u"t"_qs, line},
                                    {u"lat"_qs, e.event.place.latitude},
                                    {u"lon"_qs, e.event.place.longitude}});
    }
    // The pins go as one quoted string, and the page parses the JSON itself.
    if (m_pageReady)
        run(u"showEvents("_qs + scriptString(QJsonDocument(pins).toJson(QJsonDocument::Compact)) + u")"_qs);
}

void DriveMapWindow::sendDrive()
{
    // Draws the routes, reapplies speed colouring because a freshly loaded page starts without it,
    // then sends the events again.
    if (!m_pageReady)
        return;
    run(u"showDrive("_qs + scriptString(driveMapJson(m_records, m_index)) + u")"_qs);
    if (m_bySpeed)
        run(u"setColourMode(1)"_qs);
    showEvents();
}

void DriveMapWindow::run(const QString &script)
{
    m_browser->page()->runJavaScript(script);
}

// Requests have the form verb:value&value. "drawn:N" sets m_drawn and passes N on (0 when it is
// not a number). play and event need two integers with the record in range; "event:3&40" plays
// record 3 from eventPlaySecond(40). passes needs two numbers.
void DriveMapWindow::pageRequest(const QString &request)
{
    const qsizetype colon = request.indexOf(u':');
    if (colon < 0)
        return;
    const QString verb = request.left(colon);
    const QStringList values = request.mid(colon + 1).split(u'&');
    if (verb == u"drawn") {
        m_drawn = true;
        emit routesDrawn(values.value(0).toInt());
        return;
    }
    if (values.size() != 2)
        return;
    bool ok1 = false, ok2 = false;
    if (verb == u"play" || verb == u"event") {
        const int record = values[0].toInt(&ok1);
        const int second = values[1].toInt(&ok2);
        // The page only names recordings it was given.
        if (!ok1 || !ok2 || record < 0 || size_t(record) >= m_records.size() || second < 0)
            return;
        emit playRequested(record, verb == u"event" ? eventPlaySecond(second) : second);
    } else if (verb == u"passes") {
        const double latitude = values[0].toDouble(&ok1);
        const double longitude = values[1].toDouble(&ok2);
        if (ok1 && ok2)
            showPasses(latitude, longitude);
    }
}

// The radius is the one fixed at construction.
std::vector<PassHit> DriveMapWindow::passesAt(double latitude, double longitude) const
{
    return findPasses(m_index, m_records, latitude, longitude, m_passRadius);
}

// A popup menu at the cursor lists each pass within the radius: its time, file name and distance
// in whole metres, and choosing one plays from that second. With no hits it shows one disabled
// entry.
void DriveMapWindow::showPasses(double latitude, double longitude)
{
    QMenu menu(this);
    menu.setObjectName(u"passed here"_qs);
    menu.addSection(extraText(ExtraTxt::PassedHere, m_lang));
    const std::vector<PassHit> hits = passesAt(latitude, longitude);
    if (hits.empty())
        menu.addAction(extraText(ExtraTxt::NoPassesHere, m_lang))->setEnabled(false);
    for (const PassHit &hit : hits) {
        const RecordingRecord &record = m_records[size_t(hit.record)];
        const QString line = recordingTimeAt(record, hit.second).toString(u"yyyy-MM-dd HH:mm:ss"_qs) + u"  "_qs +
                             record.fileName() + QStringLiteral("  %1 m").arg(qRound(hit.distanceMetres));
        menu.addAction(line, this, [this, hit] { emit playRequested(hit.record, hit.second); });
    }
    menu.exec(QCursor::pos());
}

// The bar controls are anchored right to left from the close button with 8 px gaps: close 26,
// colour 150, dates 130 and kinds 150 pixels wide. The browser takes the left part below the bar;
// the list has a fixed width on the right and stops 16 px short of the bottom for the size grip.
void DriveMapWindow::layOut()
{
    const int w = width();
    const int h = height();
    const int bar = kBarHeight;
    m_title->setGeometry(10, 0, 200, bar);
    m_close->setGeometry(w - 32, 5, 26, 24);
    m_colour->setGeometry(w - 32 - 8 - 150, 5, 150, 24);
    m_dates->setGeometry(w - 32 - 8 - 150 - 8 - 130, 5, 130, 24);
    m_kinds->setGeometry(w - 32 - 8 - 150 - 8 - 130 - 8 - 150, 5, 150, 24);
    m_browser->setGeometry(0, bar, w - kListWidth, h - bar);
    m_list->setGeometry(w - kListWidth, bar, kListWidth, h - bar - 16);
    m_grip->setGeometry(w - 16, h - 16, 16, 16);
}

// The children are laid out again after every change of size.
void DriveMapWindow::resizeEvent(QResizeEvent *event)
{
    SkinWindow::resizeEvent(event);
    layOut();
}

void DriveMapWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
}

// Escape closes the window; every other key goes to the base class.
void DriveMapWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    SkinWindow::keyPressEvent(event);
}
