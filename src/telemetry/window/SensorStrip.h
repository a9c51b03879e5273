// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "telemetry/DriveEvents.h"
#include "telemetry/GSensorGraph.h"
#include "telemetry/Telemetry.h"
#include "skin/SkinBitmap.h"

#include <QHash>
#include <QImage>
#include <QWidget>

#include <functional>

class SkinToolTip;
class SkinButton;

namespace vexa {
class NotesStore;
}

// The G-sensor graph under the main window's position slider: the speed and G curves of the
// whole recording and a bookmark marker every 5 seconds. Clicking a marker moves playback
// there, pauses and offers to add or delete the bookmark of that second.
class SensorStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLeft = 92;
    static constexpr int kTop = 543;
    static constexpr int kTipWidth = 46;
    static constexpr int kTipHeight = 20;
    static constexpr int kTipHideDelay = 10000;
    static constexpr int kTipAboveCursor = 4;
    static constexpr int kEventTipWidth = 150;
    static constexpr int kEventMarkWidth = 3;
    static constexpr int kEventMarkHead = 7;
    // Normal, pressed, hovered, disabled (none) and the mask.
    static constexpr vexa::SkinBitmap kBookmarkBitmaps[] = {
        vexa::SkinBitmap::BookmarkMarker, vexa::SkinBitmap::BookmarkMarkerHovered,
        vexa::SkinBitmap::BookmarkMarkerHovered, vexa::SkinBitmap::None,
        vexa::SkinBitmap::BookmarkMarkerMask};
    static constexpr vexa::SkinBitmap kEmptyBitmaps[] = {
        vexa::SkinBitmap::EmptyMarker, vexa::SkinBitmap::EmptyMarkerHovered,
        vexa::SkinBitmap::EmptyMarkerHovered, vexa::SkinBitmap::None, vexa::SkinBitmap::EmptyMarkerMask};

    // What a marker click asks of the main window.
    struct Transport
    {
        std::function<bool()> isPlaying;
        std::function<void(int second)> jumpAndPause;
        std::function<void()> play;
    };

    // `parent` is the main window; the question box is its modal child.
    SensorStrip(QWidget *parent, int lang);
    ~SensorStrip() override;

    void setTransport(Transport transport) { m_transport = std::move(transport); }

    // Takes the curves and the bookmarks of a newly opened recording and makes its markers.
    // `notes` holds the bookmark flags; markers exist only while it has them.
    void prepare(int lang, const vexa::SeekBarTable &table, const vexa::TelemetryData &telemetry,
                 vexa::NotesStore *notes);

    int length() const { return m_input.length; }
    // Marked seconds, in order.
    QList<int> markedSeconds() const;
    SkinButton *bookmarkMarker(int second) const;
    SkinButton *emptyMarker(int second) const;
    SkinToolTip *markerTip() const { return m_tip; }
    const QImage &picture() const { return m_picture; }

public slots:
    // Command 25000 + k of marker k.
    void onMarkerCommand(int id);

    // Drive events: a mark in each kind's colour at the event's second; hovering names the kind.
    void setDriveEvents(std::vector<vexa::DriveEvent> events);
    const std::vector<vexa::DriveEvent> &driveEvents() const { return m_events; }
    // The event whose mark is under x, or null.
    const vexa::DriveEvent *eventAt(int x) const;
    SkinToolTip *eventTip() const { return m_eventTip; }

signals:
    // A bookmark was added or deleted through the store.
    void bookmarksChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct MarkerPair
    {
        SkinButton *bookmark = nullptr;
        SkinButton *empty = nullptr;
    };

    void releaseMarkers();
    SkinButton *makeMarker(int second, const vexa::SkinBitmap (&bitmaps)[5]);
    void showMarker(const MarkerPair &pair, bool bookmarked);
    void onMarkerHovered(int id);
    void onMarkerLeft(int id);

    int m_lang = 0;
    vexa::gsensor::GraphInput m_input;
    vexa::SeekBarTable m_table;
    vexa::NotesStore *m_notes = nullptr;
    QImage m_picture;
    QHash<int, MarkerPair> m_markers; // by second
    SkinToolTip *m_tip = nullptr;
    Transport m_transport;
    // Drive events.
    std::vector<vexa::DriveEvent> m_events;
    SkinToolTip *m_eventTip = nullptr;
};
