// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CardIndex.h"
#include "maps/MapServices.h"
#include "skin/SkinWindow.h"

#include <QDateTime>
#include <QWidget>

class MapBrowser;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSizeGrip;

namespace vexa {

// One line of the drive map's event list.
struct DriveMapEvent
{
    int record = -1;
    DriveEvent event;
    QDateTime when; // the recorder's clock
};

// The events of an index in the list's order (newest first), kept when they pass the filter:
// kind -1 for all kinds, an invalid date for all dates.
std::vector<DriveMapEvent> driveMapEvents(const std::vector<RecordingRecord> &records,
                                          const std::vector<IndexedRecording> &index, int kind, const QDate &date);
// Where an event is played from: a few seconds before it, so that the moment is seen coming.
inline constexpr int kEventLeadSeconds = 5;
int eventPlaySecond(int eventSecond);
// The recorder's clock at a second of a recording.
QDateTime recordingTimeAt(const RecordingRecord &record, int second);
// The routes for the page's showDrive.
QByteArray driveMapJson(const std::vector<RecordingRecord> &records, const std::vector<IndexedRecording> &index);

} // namespace vexa

// Every route and drive event of the card on one map, with a list of the events beside it.
// A click on a route or an event asks for that recording to play from there; a right click
// lists every time the car passed that place.
class DriveMapWindow : public vexa::SkinWindow<QWidget>
{
    Q_OBJECT
public:
    static constexpr int kWidth = 1000;
    static constexpr int kHeight = 640;
    static constexpr int kMinimumWidth = 640;
    static constexpr int kMinimumHeight = 400;
    static constexpr int kBarHeight = 34;
    static constexpr int kListWidth = 300;

    DriveMapWindow(QWidget *owner, int lang, const QString &tempFolder, const vexa::MapServices &services,
                   double passRadiusMetres);
    ~DriveMapWindow() override;

    // The card's recordings and what the index knows of them.
    void setDrive(std::vector<vexa::RecordingRecord> records, std::vector<vexa::IndexedRecording> index);
    void setColourBySpeed(bool bySpeed);

    // The recordings the map was made of; playRequested names one of them by its position here.
    const std::vector<vexa::RecordingRecord> &records() const { return m_records; }
    MapBrowser *browser() const { return m_browser; }
    QListWidget *eventList() const { return m_list; }
    QComboBox *kindFilter() const { return m_kinds; }
    QComboBox *dateFilter() const { return m_dates; }
    QPushButton *colourSwitch() const { return m_colour; }
    // The events in the list (and pinned), in its order.
    const std::vector<vexa::DriveMapEvent> &shownEvents() const { return m_shown; }
    // The page has drawn the routes of the last setDrive.
    bool isDrawn() const { return m_drawn; }
    // What a right click at this place offers, newest first.
    std::vector<vexa::PassHit> passesAt(double latitude, double longitude) const;
    // Handles one of the page's requests (the text after the host), as a click on it does.
    void pageRequest(const QString &request);

signals:
    // Play this recording of records() from this second.
    void playRequested(int record, int second);
    void routesDrawn(int routes);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void layOut();
    void fillFilters();
    void showEvents();
    void sendDrive();
    void showPasses(double latitude, double longitude);
    void run(const QString &script);

    int m_lang = 0;
    QString m_pageFile;
    double m_passRadius = 50;
    std::vector<vexa::RecordingRecord> m_records;
    std::vector<vexa::IndexedRecording> m_index;
    std::vector<vexa::DriveMapEvent> m_shown;
    bool m_pageReady = false;
    bool m_drawn = false;
    bool m_bySpeed = false;

    QLabel *m_title = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_colour = nullptr;
    QComboBox *m_kinds = nullptr;
    QComboBox *m_dates = nullptr;
    MapBrowser *m_browser = nullptr;
    QListWidget *m_list = nullptr;
    QSizeGrip *m_grip = nullptr;
};
