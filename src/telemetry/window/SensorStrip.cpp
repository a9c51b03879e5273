// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry/window/SensorStrip.h"

#include "core/ExtraTexts.h"
#include "core/TextTable.h"
#include "notes/NotesStore.h"
#include "skin/SkinToolTip.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinButton.h"
#include "skin/MsgBox.h"
#include "skin/SkinStyle.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

using namespace vexa;

SensorStrip::SensorStrip(QWidget *parent, int lang) : QWidget(parent), m_lang(lang)
{
    // The strip sits at a fixed spot in its parent and has the graph's fixed size; marker buttons
    // and event marks are placed in this widget's own coordinates.
    setGeometry(kLeft, kTop, gsensor::kWidth, gsensor::kHeight);
    // Tells Qt that paintEvent covers every pixel itself, so Qt erases no background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Renders from the default, empty input, so the strip has a picture before the first prepare.
    m_picture = gsensor::renderGraph(m_input);

    // The marker tip shows the time of a hovered marker; the event tip below is set up the same
    // way but is wider.
    m_tip = new SkinToolTip(kTipWidth, kTipHeight, this);
    m_tip->setTextColor(Qt::white);
    m_tip->setBackgroundColor(gsensor::kBackground);
    m_tip->setBorderColor(gsensor::kBackground); // no border of its own
    m_tip->setFont(mainWindowFont(1, m_lang));
    m_tip->setHideDelay(kTipHideDelay);

    // Wide enough for the longest kind name in any language.
    m_eventTip = new SkinToolTip(kEventTipWidth, kTipHeight, this);
    m_eventTip->setTextColor(Qt::white);
    m_eventTip->setBackgroundColor(gsensor::kBackground);
    m_eventTip->setBorderColor(gsensor::kBackground);
    m_eventTip->setFont(mainWindowFont(1, m_lang));
    m_eventTip->setHideDelay(kTipHideDelay);
    // Without mouse tracking Qt sends mouseMoveEvent only while a button is held, so the event tip
    // would not follow plain hovering.
    setMouseTracking(true);
}

SensorStrip::~SensorStrip() = default;

void SensorStrip::prepare(int lang, const SeekBarTable &table, const TelemetryData &telemetry,
                        NotesStore *notes)
{
    // Fonts are rebuilt only when the language changed; the same language keeps the fonts already
    // set.
    if (lang != m_lang) {
        m_lang = lang;
        m_tip->setFont(mainWindowFont(1, m_lang));
        m_eventTip->setFont(mainWindowFont(1, m_lang));
    }
    // Events of the previous recording must not be painted over the new graph; they return only
    // through setDriveEvents.
    m_events.clear();
    m_table = table;
    m_notes = notes;
    // Zero and negative lengths both become 0, e.g. -1 gives 0 while 300 stays 300.
    m_input.length = table.length < 1 ? 0 : table.length;
    m_input.secondPixels = table.entries;
    m_input.speeds = telemetry.speeds;
    m_input.gMagnitude = telemetry.gMagnitude;
    m_picture = gsensor::renderGraph(m_input);

    // QHash::insert would replace a pair without freeing its buttons, so the old buttons are
    // deleted before new ones are made.
    releaseMarkers();
    const bool haveFlags = m_notes && m_notes->bookmarkFlags();
    for (int second : gsensor::markerSeconds(m_input.length, haveFlags)) {
        // Each second gets two buttons with the same rectangle, and showMarker keeps exactly one
        // visible, so toggling a bookmark only flips visibility.
        MarkerPair pair{makeMarker(second, kBookmarkBitmaps), makeMarker(second, kEmptyBitmaps)};
        showMarker(pair, m_notes->isBookmarked(second));
        m_markers.insert(second, pair);
    }
    update();
}

void SensorStrip::releaseMarkers()
{
    // The tip may be showing for one of the buttons deleted below.
    m_tip->hideTip();
    for (const MarkerPair &pair : std::as_const(m_markers)) {
        delete pair.bookmark;
        delete pair.empty;
    }
    m_markers.clear();
}

SkinButton *SensorStrip::makeMarker(int second, const vexa::SkinBitmap (&bitmaps)[5])
{
    const int id = gsensor::markerId(second);
    // The id encodes the second: clicks, hovers and leaves report it, and gsensor::markerSecond
    // maps it back.
    auto *marker = new SkinButton(this, id);
    marker->setGeometry(gsensor::markerRect(m_table, second));
    marker->loadSkinBitmaps(bitmaps[0], bitmaps[1], bitmaps[2], bitmaps[3], bitmaps[4]);
    marker->setFocusPolicy(Qt::NoFocus);
    marker->setCursor(Qt::PointingHandCursor);
    // The lambda captures the id, not the button, so onMarkerCommand looks the marker up again by
    // its second.
    connect(marker, &QAbstractButton::clicked, this, [this, id] { onMarkerCommand(id); });
    connect(marker, &SkinButton::hovered, this, &SensorStrip::onMarkerHovered);
    connect(marker, &SkinButton::left, this, &SensorStrip::onMarkerLeft);
    return marker;
}

void SensorStrip::showMarker(const MarkerPair &pair, bool bookmarked)
{
    pair.bookmark->setVisible(bookmarked);
    pair.empty->setVisible(!bookmarked);
}

QList<int> SensorStrip::markedSeconds() const
{
    // The keys are every second that has a marker pair, bookmarked or not; QHash keeps no order,
    // hence the sort.
    QList<int> seconds = m_markers.keys();
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

SkinButton *SensorStrip::bookmarkMarker(int second) const
{
    // For a second without markers, value() returns a default MarkerPair, so the result is null.
    return m_markers.value(second).bookmark;
}

SkinButton *SensorStrip::emptyMarker(int second) const
{
    return m_markers.value(second).empty;
}

void SensorStrip::onMarkerHovered(int id)
{
    // Markers that gsensor::isHoverMarker rejects for this length show no tip.
    if (!gsensor::isHoverMarker(id, m_input.length))
        return;
    // Global cursor position; the tip goes kTipAboveCursor pixels above it.
    const QPoint cursor = QCursor::pos();
    m_tip->showTip(gsensor::markerTipText(gsensor::markerSecond(id), m_input.length),
                   cursor.y() - kTipAboveCursor, cursor.x());
}

void SensorStrip::onMarkerLeft(int)
{
    m_tip->hideTip();
}

void SensorStrip::onMarkerCommand(int id)
{
    const int second = gsensor::markerSecond(id);
    const auto found = m_markers.constFind(second);
    if (found == m_markers.constEnd() || !m_notes)
        return;
    // The current state is read from which button of the pair is showing.
    const bool bookmarked = !found->bookmark->isHidden();
    const QPoint cursor = QCursor::pos();

    // Transport callbacks may be unset. The playing state is read before the jump pauses playback,
    // so it can be restored once the question is answered.
    const bool wasPlaying = m_transport.isPlaying && m_transport.isPlaying();
    if (m_transport.jumpAndPause)
        m_transport.jumpAndPause(second);

    const QString question = gsensor::bookmarkQuestion(
        second, m_input.length, text(bookmarked ? Txt::DeleteBookmark : Txt::AddBookmark, m_lang));
    // The box is placed from the cursor by gsensor::questionTopLeft, using the fixed size of the
    // message box.
    const QPoint at = gsensor::questionTopLeft(cursor, QSize(SkinMessageBox::kWidth, SkinMessageBox::kHeight));
    if (messageBoxAt(window(), m_lang, question, at.y(), at.x()) == SkinMessageBox::kIdYes) {
        // A failed statement leaves the markers as they were.
        const bool done = bookmarked ? m_notes->removeBookmark(second) : m_notes->addBookmark(second);
        if (done) {
            // Looked up again: only markers of the graph as it is now are touched.
            if (const auto now = m_markers.constFind(second); now != m_markers.constEnd())
                showMarker(*now, !bookmarked);
            emit bookmarksChanged();
        }
    }

    // Playback resumes whatever the answer, but only if it was running before the click.
    if (wasPlaying && m_transport.play)
        m_transport.play();
}

void SensorStrip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_picture);
    for (const DriveEvent &e : m_events) {
        const int x = m_table.entry(e.second);
        const QColor colour(QLatin1String(driveEventColour(e.kind)));
        // A translucent band (alpha 90 of 255), three pixels wide and centred on x: for x = 100 it
        // fills 99 to 101. Then a solid square head, which kEventMarkHead / 2 = 3 places from 97
        // to 103.
        painter.fillRect(x - 1, 0, kEventMarkWidth, height(), QColor(colour.red(), colour.green(), colour.blue(), 90));
        painter.fillRect(QRect(x - kEventMarkHead / 2, 0, kEventMarkHead, kEventMarkHead), colour);
    }
}

void SensorStrip::setDriveEvents(std::vector<DriveEvent> events)
{
    m_events = std::move(events);
    // The tip could still name an event that has just been replaced.
    m_eventTip->hideTip();
    update();
}

const DriveEvent *SensorStrip::eventAt(int x) const
{
    const DriveEvent *nearest = nullptr;
    // The hit radius is a full kEventMarkHead pixels on each side. Because the test is <=, a later
    // event at the same distance wins: x = 50 with marks at 45 and 55 picks 55.
    int best = kEventMarkHead;
    for (const DriveEvent &e : m_events) {
        const int d = std::abs(m_table.entry(e.second) - x);
        if (d <= best) {
            best = d;
            nearest = &e;
        }
    }
    return nearest;
}

void SensorStrip::mouseMoveEvent(QMouseEvent *event)
{
    static constexpr ExtraTxt kKindTexts[] = {ExtraTxt::EventImpact, ExtraTxt::EventBraking,
                                              ExtraTxt::EventAcceleration};
    if (const DriveEvent *e = eventAt(int(event->position().x()))) {
        const QPoint cursor = event->globalPosition().toPoint();
        // The kind name followed by minutes and seconds, e.g. second 125 gives " 02:05".
        const QString tip = extraText(kKindTexts[int(e->kind)], m_lang) +
                            QString::asprintf(" %02d:%02d", e->second / 60, e->second % 60);
        // The tip is shown again only when its text changes or it is hidden, so moving along one
        // mark does not re-place it on every pixel.
        if (m_eventTip->text() != tip || m_eventTip->isHidden())
            m_eventTip->showTip(tip, cursor.y() - kTipAboveCursor, cursor.x());
    } else {
        m_eventTip->hideTip();
    }
    QWidget::mouseMoveEvent(event);
}

void SensorStrip::leaveEvent(QEvent *event)
{
    m_eventTip->hideTip();
    QWidget::leaveEvent(event);
}

void SensorStrip::mousePressEvent(QMouseEvent *event)
{
    // Free space of the strip moves the main window, as its caption would.
    if (event->button() == Qt::LeftButton)
        startWindowDrag(this, event->globalPosition().toPoint());
    QWidget::mousePressEvent(event);
}
