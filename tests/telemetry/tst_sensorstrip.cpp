// SPDX-License-Identifier: GPL-3.0-or-later
#include "notes/NotesTestSupport.h"
#include "skin/SkinToolTip.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinLabel.h"
#include "skin/SkinButton.h"
#include "telemetry/window/SensorStrip.h"

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace vexa;
using notestest::dumpNotes;
using notestest::ScopedFileModesHonoured;

namespace {

// The language passed to the strip and to prepare(); the expected texts below, such as "Add
// Bookmark ?", are the English ones.
constexpr int kEnglish = 1;
// The recording key as a number; kKeyText has the same digits as they appear in the notes rows
// that dumpNotes returns.
constexpr double kKey = 20151023081500.0;
const QString kKeyText = u"20151023081500"_qs;

// For a length of 0 or below, every vector stays empty, as the percent cases need; otherwise each
// gets length + 1 entries, one for every second from 0 to length.
TelemetryData steadyTelemetry(int length, int kmh, int magnitude)
{
    TelemetryData t;
    t.length = length;
    if (length > 0) {
        t.speeds.assign(size_t(length) + 1, kmh);
        t.gMagnitude.assign(size_t(length) + 1, magnitude);
        t.gsensor.assign(size_t(length) + 1, {0, 0, 0});
        t.positions.assign(size_t(length) + 1, GeoPosition{});
    }
    return t;
}

// Answers the question box once it runs, after noting its text and place.
struct BoxAnswer
{
    // No, unless a test sets it; its value is the id of the button the timer clicks.
    int answer = SkinMessageBox::kIdNo;
    QString text;
    QPoint topLeft;
    bool asked = false;

    // singleShot(0) fires on the next turn of the event loop, which comes inside the box's modal
    // loop that the following click starts, so it must be armed before the click.
    void arm()
    {
        QTimer::singleShot(0, [this] {
            // The active modal widget is expected to be the question box; a failed QVERIFY here
            // only leaves the lambda, and the test then finds asked still false.
            auto *box = qobject_cast<SkinMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            asked = true;
            text = box->messageStatic()->text();
            topLeft = box->geometry().topLeft();
            // Clicking the button with the id in answer closes the box with that answer and lets
            // the blocked click return.
            box->button(answer)->click();
        });
    }
};

// What the graph asked of the main window, in order.
struct FakeTransport
{
    // Starts true; the first callback reports it, and the other two change it.
    bool playing = true;
    QStringList calls;

    // Three callbacks: the first reports playing, the second logs "jump N and pause" and clears
    // playing, the third logs "play" and sets it; the lambdas capture this FakeTransport, so it
    // has to stay at one address.
    SensorStrip::Transport transport()
    {
        return {[this] { return playing; },
                [this](int second) {
                    calls << u"jump %1 and pause"_qs.arg(second);
                    playing = false;
                },
                [this] {
                    calls << u"play"_qs;
                    playing = true;
                }};
    }
};

} // namespace

// init() gives each test a fresh frameless main window, a SensorStrip child in it and an empty
// NotesStore over a folder of its own; cleanup() deletes the window, and the strip with it.
class TstGraphDlg : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void markersFollowTheBookmarks();
    void noMarkersWithoutFlagsOrForShortRecordings_data();
    void noMarkersWithoutFlagsOrForShortRecordings();
    void prepareReplacesTheMarkers();
    void paintsTheCurves();
    void hoverShowsTheMarkersTime();
    void clickAsksAndAdds_data();
    void clickAsksAndAdds();
    void clickAsksAndDeletes();
    void failedAddOnAReadOnlyCardLeavesBothMarkers();
    void pressOnFreeSpaceMovesTheMainWindow();
    // Drive events.
    void eventsAreMarkedAndNamed();

private:
    void prepare(int length, int kmh = 100, int magnitude = 5);
    QPoint centreOf(SkinButton *marker) const;

    QTemporaryDir m_dir;
    int m_case = 0;
    QString m_source;
    QWidget *m_main = nullptr;
    SensorStrip *m_graph = nullptr;
    std::unique_ptr<NotesStore> m_notes;
    FakeTransport m_transport;
};

void TstGraphDlg::init()
{
    // ++m_case gives each test function and data row its own card folder, so notes files from
    // earlier rows never show up; the third run uses a folder named 3 in the temporary directory.
    m_source = m_dir.filePath(QString::number(++m_case)) + u'/';
    QVERIFY(QDir().mkpath(m_source));
    m_main = new QWidget(nullptr, Qt::FramelessWindowHint);
    // A fixed geometry lets the strip's own place be checked exactly, as markersFollowTheBookmarks
    // does with (92, 543).
    m_main->setGeometry(100, 80, 1024, 700);
    m_graph = new SensorStrip(m_main, kEnglish);
    // Resets the playing flag and the call log in place; the lambdas hold the address of
    // m_transport, so the transport built next sees the fresh state.
    m_transport = FakeTransport{};
    m_graph->setTransport(m_transport.transport());
    m_notes = std::make_unique<NotesStore>();
    m_main->show();
    // Waits until the window is exposed, so later grabs and mouse events reach a window that is
    // shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
}

void TstGraphDlg::cleanup()
{
    // The window goes first, taking the strip with it, so the strip never outlives the notes store
    // it was given.
    delete m_main;
    m_notes.reset();
}

void TstGraphDlg::prepare(int length, int kmh, int magnitude)
{
    // Notes are loaded before prepare so the strip can read the store's bookmarks and flags; a
    // load that reports something is not checked here.
    m_notes->loadNotes(m_source, kKey, length);
    m_graph->prepare(kEnglish, buildSeekBarTable(length), steadyTelemetry(length, kmh, magnitude),
                     m_notes.get());
}

QPoint TstGraphDlg::centreOf(SkinButton *marker) const
{
    // The staff of the marker: inside its mask whatever its shape.
    return QPoint(gsensor::kMarkerCentre, marker->height() - 4);
}

void TstGraphDlg::markersFollowTheBookmarks()
{
    QVERIFY(m_notes->loadNotes(m_source, kKey, 60).isEmpty());
    QVERIFY(m_notes->addBookmark(10) && m_notes->addBookmark(40) && m_notes->addBookmark(42));
    m_graph->prepare(kEnglish, buildSeekBarTable(60), steadyTelemetry(60, 100, 5), m_notes.get());
    // 715 x 45, the size renderGraph produces, placed at (92, 543) inside the 1024 x 700 main
    // window.
    QCOMPARE(m_graph->geometry(), QRect(92, 543, 715, 45));
    // Markers stand every 5 seconds, not on the bookmarks: bookmark 42 gets no marker, and only 10
    // and 40 show as bookmarked.
    QCOMPARE(m_graph->markedSeconds(), (QList<int>{5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 55}));
    const SeekBarTable table = buildSeekBarTable(60);
    for (int second : m_graph->markedSeconds()) {
        SkinButton *bookmark = m_graph->bookmarkMarker(second);
        SkinButton *empty = m_graph->emptyMarker(second);
        // Every marked second has two buttons, and only one of them is visible: the bookmark
        // button when the second is bookmarked, the empty one otherwise.
        const bool marked = second == 10 || second == 40;
        QCOMPARE(bookmark->isVisible(), marked);
        QCOMPARE(empty->isVisible(), !marked);
        for (SkinButton *m : {bookmark, empty}) {
            // Both buttons of a second share one id: second 40 gives 25000 + 8 = 25008.
            QCOMPARE(m->id(), 25000 + second / 5);
            QCOMPARE(m->geometry(), QRect(table.entry(second) - 6, 0, 13, 44));
            QCOMPARE(m->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!m->mask().isEmpty()); // shaped by its mask, the curve shows beside it
            QVERIFY(!m->mask().contains(QPoint(0, 43)));
        }
    }
}

// 16 s gives markers at 5 and 10; with no length there are 19 percent markers, from 5 to 95.
void TstGraphDlg::noMarkersWithoutFlagsOrForShortRecordings_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("loadNotes");
    QTest::addColumn<int>("markers");
    QTest::newRow("15 s") << 15 << true << 0;
    QTest::newRow("16 s") << 16 << true << 2;
    QTest::newRow("60 s without bookmark flags") << 60 << false << 0;
    QTest::newRow("no length: percent") << 0 << true << 19;
}

void TstGraphDlg::noMarkersWithoutFlagsOrForShortRecordings()
{
    QFETCH(int, length);
    QFETCH(bool, loadNotes);
    QFETCH(int, markers);
    if (loadNotes)
        m_notes->loadNotes(m_source, kKey, length);
    m_graph->prepare(kEnglish, buildSeekBarTable(length), steadyTelemetry(length, 100, 5), m_notes.get());
    QCOMPARE(m_graph->markedSeconds().size(), markers);
    // Each marker is a pair of buttons, one bookmark and one empty, so the strip has twice as many
    // button children as markers.
    QCOMPARE(m_graph->findChildren<SkinButton *>().size(), 2 * markers);
}

void TstGraphDlg::prepareReplacesTheMarkers()
{
    prepare(60);
    // 22 buttons = 2 x 11 markers for 60 s.
    QCOMPARE(m_graph->findChildren<SkinButton *>().size(), 22);
    QPointer<SkinButton> old = m_graph->emptyMarker(5);
    prepare(16);
    // QPointer goes null once its object is destroyed, so the old buttons are gone as soon as
    // prepare returns, not later.
    QVERIFY(old.isNull());
    QCOMPARE(m_graph->findChildren<SkinButton *>().size(), 4);
    QCOMPARE(m_graph->markedSeconds(), (QList<int>{5, 10}));
}

void TstGraphDlg::paintsTheCurves()
{
    prepare(60, 100, 5);
    m_graph->show();
    const QImage shown = m_graph->grab().toImage();
    // A column between markers: background, speed at y 23, G at y 38.
    const int x = (buildSeekBarTable(60).entry(7) + buildSeekBarTable(60).entry(8)) / 2;
    // 100 km/h is level 20, row 43 - 20 = 23; G 5 is row 43 - 5 = 38.
    QCOMPARE(shown.pixelColor(x, 23), gsensor::kSpeedPen);
    QCOMPARE(shown.pixelColor(x, 38), gsensor::kGPen);
    QCOMPARE(shown.pixelColor(x, 30), gsensor::kBackground);
    QCOMPARE(shown.pixelColor(x, 0), gsensor::kBackground);
}

void TstGraphDlg::hoverShowsTheMarkersTime()
{
    prepare(60);
    m_graph->show();
    SkinButton *marker = m_graph->emptyMarker(40);
    QTest::mouseMove(marker, centreOf(marker));
    QTRY_VERIFY(m_graph->markerTip()->isVisible());
    QCOMPARE(m_graph->markerTip()->text(), u"00:40"_qs);
    // The anchor is the real cursor position moved 4 pixels up, so the tip stands just above the
    // pointer.
    QCOMPARE(m_graph->markerTip()->anchor(), QCursor::pos() - QPoint(0, 4));
    QCOMPARE(m_graph->markerTip()->size(), QSize(46, 20));
    QCOMPARE(m_graph->markerTip()->hideDelay(), 10000);
    // Leaving hides it.
    QTest::mouseMove(m_graph, QPoint(3, 3));
    QTRY_VERIFY(!m_graph->markerTip()->isVisible());
}

// Whatever the answer, the click jumps to the marker's second and pauses; play comes back only
// when the video was playing before.
void TstGraphDlg::clickAsksAndAdds_data()
{
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("calls");
    QTest::newRow("playing, Yes") << true << SkinMessageBox::kIdYes
                                  << QStringList{u"jump 40 and pause"_qs, u"play"_qs};
    QTest::newRow("playing, No") << true << SkinMessageBox::kIdNo
                                 << QStringList{u"jump 40 and pause"_qs, u"play"_qs};
    QTest::newRow("paused, Yes") << false << SkinMessageBox::kIdYes << QStringList{u"jump 40 and pause"_qs};
}

void TstGraphDlg::clickAsksAndAdds()
{
    QFETCH(bool, playing);
    QFETCH(int, answer);
    QFETCH(QStringList, calls);
    prepare(60);
    m_graph->show();
    m_transport.playing = playing;
    // Counts bookmarksChanged, which is expected once when a bookmark is added and never when the
    // answer is No.
    QSignalSpy changed(m_graph, &SensorStrip::bookmarksChanged);
    SkinButton *empty = m_graph->emptyMarker(40);
    // The pointer comes to the marker and clicks it; the question stands above the pointer.
    QTest::mouseMove(empty, centreOf(empty));
    BoxAnswer box;
    box.answer = answer;
    box.arm();
    QTest::mouseClick(empty, Qt::LeftButton, {}, centreOf(empty));
    QVERIFY(box.asked);
    QCOMPARE(box.text, u"[ 00:40 ] Add Bookmark ?"_qs);
    const QPoint cursor = empty->mapToGlobal(centreOf(empty));
    // 182 = 364 / 2 and 168 + 35 place the 364 x 168 box centred on the cursor with its bottom 35
    // pixels above it, the same numbers questionTopLeft gives.
    QCOMPARE(box.topLeft, cursor - QPoint(182, 168 + 35));
    QCOMPARE(m_transport.calls, calls);

    const bool added = answer == SkinMessageBox::kIdYes;
    QCOMPARE(m_graph->bookmarkMarker(40)->isVisible(), added);
    QCOMPARE(m_graph->emptyMarker(40)->isVisible(), !added);
    QCOMPARE(m_notes->isBookmarked(40), added);
    QCOMPARE(changed.size(), added ? 1 : 0);
    // The second is padded to three digits, so 40 is written as 040 after the key.
    const QString row = u"bookmark|%1|040|"_qs.arg(kKeyText);
    QCOMPARE(dumpNotes(NotesStore::notesFilePath(m_source)).contains(row), added);
}

void TstGraphDlg::clickAsksAndDeletes()
{
    m_notes->loadNotes(m_source, kKey, 60);
    // The bookmark is added before prepare, so the strip shows second 10 with its bookmark button
    // from the start.
    QVERIFY(m_notes->addBookmark(10));
    m_graph->prepare(kEnglish, buildSeekBarTable(60), steadyTelemetry(60, 100, 5), m_notes.get());
    m_graph->show();
    BoxAnswer box;
    box.answer = SkinMessageBox::kIdYes;
    box.arm();
    SkinButton *bookmark = m_graph->bookmarkMarker(10);
    QTest::mouseClick(bookmark, Qt::LeftButton, {}, centreOf(bookmark));
    QCOMPARE(box.text, u"[ 00:10 ] Delete Bookmark ?"_qs);
    QVERIFY(!m_graph->bookmarkMarker(10)->isVisible());
    QVERIFY(m_graph->emptyMarker(10)->isVisible());
    QVERIFY(!m_notes->isBookmarked(10));
    // Filtering on the prefix checks that no bookmark row is left for any second.
    QCOMPARE(dumpNotes(NotesStore::notesFilePath(m_source)).filter(u"bookmark|"_qs), QStringList{});
}

void TstGraphDlg::failedAddOnAReadOnlyCardLeavesBothMarkers()
{
    // A notes file with just the key row and no bookmarks; its bytes are kept to show that the
    // failed add writes nothing.
    notestest::writeNotesFile(NotesStore::notesFilePath(m_source), {{kKeyText, QString(), QString()}}, {});
    const QByteArray before = notestest::fileBytes(NotesStore::notesFilePath(m_source));
    const auto readOnly = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QVERIFY(QFile::setPermissions(NotesStore::notesFilePath(m_source), readOnly));
    // The folder loses write permission as well; owner execute stays, so the read-only notes file
    // can still be reached and read.
    QVERIFY(QFile::setPermissions(m_source, readOnly | QFileDevice::ExeOwner));
    {
        ScopedFileModesHonoured modes;
        // Skipped before any notes are loaded when the file modes cannot be made to hold for this
        // process.
        if (!modes.ok())
            QSKIP("cannot give up the right to ignore file modes");
        prepare(60);
        // Loading works from the read-only card, so the flags are on and markers are shown; only
        // the write fails.
        QVERIFY(m_notes->bookmarkFlags());
        m_graph->show();
        BoxAnswer box;
        box.answer = SkinMessageBox::kIdYes;
        box.arm();
        SkinButton *empty = m_graph->emptyMarker(40);
        QTest::mouseClick(empty, Qt::LeftButton, {}, centreOf(empty));
        QVERIFY(box.asked);
        QVERIFY(!m_graph->bookmarkMarker(40)->isVisible());
        QVERIFY(m_graph->emptyMarker(40)->isVisible());
        QVERIFY(!m_notes->isBookmarked(40));
        // Playing again all the same.
        QCOMPARE(m_transport.calls, (QStringList{u"jump 40 and pause"_qs, u"play"_qs}));
        // Closed while the modes still hold, before the folder's permissions are changed back
        // below.
        m_notes->closeNotes();
    }
    // Write permission comes back to the folder so the temporary directory can be removed at the
    // end.
    QFile::setPermissions(m_source, readOnly | QFileDevice::ExeOwner | QFileDevice::WriteOwner);
    QCOMPARE(notestest::fileBytes(NotesStore::notesFilePath(m_source)), before);
}

void TstGraphDlg::pressOnFreeSpaceMovesTheMainWindow()
{
    prepare(60);
    m_graph->show();
    const QPoint start = m_main->pos();
    // Between two markers: no marker takes the press.
    const QPoint free((buildSeekBarTable(60).entry(7) + buildSeekBarTable(60).entry(8)) / 2, 30);
    // The press lands on the strip, not on a marker, since this column lies between the markers at
    // 5 and 10.
    QTest::mousePress(m_graph, Qt::LeftButton, {}, free);
    QTest::mouseMove(m_graph, free + QPoint(40, 25));
    QTest::mouseRelease(m_graph, Qt::LeftButton, {}, free + QPoint(40, 25));
    // Dragging by (40, 25) moves the main window by the same offset; QTRY_COMPARE waits while the
    // move goes through the event loop.
    QTRY_COMPARE(m_main->pos(), start + QPoint(40, 25));
}

void TstGraphDlg::eventsAreMarkedAndNamed()
{
    prepare(60);
    // Two events, at seconds 12 and 33, with an empty place; the columns they are checked at come
    // from the same seek bar table.
    m_graph->setDriveEvents({{12, DriveEventKind::Braking, 15, {}}, {33, DriveEventKind::Impact, 80, {}}});
    m_graph->show();
    const SeekBarTable table = buildSeekBarTable(60);
    const QImage shown = m_graph->grab().toImage();
    // Each mark's head in its kind's colour, on its second.
    QCOMPARE(shown.pixelColor(table.entry(12), 2), QColor(QLatin1String(driveEventColour(DriveEventKind::Braking))));
    QCOMPARE(shown.pixelColor(table.entry(33), 2), QColor(QLatin1String(driveEventColour(DriveEventKind::Impact))));
    // Second 22 has no event, so row 2 in its column stays background.
    QCOMPARE(shown.pixelColor(table.entry(22), 2), gsensor::kBackground);

    QTest::mouseMove(m_graph, QPoint(table.entry(33), 20));
    QTRY_VERIFY(m_graph->eventTip()->isVisible());
    // The tip is the kind's name followed by the second as minutes and seconds: 33 shows as 00:33.
    QCOMPARE(m_graph->eventTip()->text(), u"Impact 00:33"_qs);
    QTest::mouseMove(m_graph, QPoint(table.entry(22), 20));
    QTRY_VERIFY(!m_graph->eventTip()->isVisible());
    // A new recording starts without marks.
    prepare(60);
    // prepare() drops the events set for the last recording, even for the same length.
    QVERIFY(m_graph->driveEvents().empty());
}

// A full QApplication is made here, since the tests show widgets, grab them and send mouse events.
QTEST_MAIN(TstGraphDlg)
#include "tst_sensorstrip.moc"
