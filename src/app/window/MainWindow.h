// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/AppPaths.h"
#include "core/ProgramSettings.h"
#include "app/window/EndWatcher.h"
#include "capture/ReportMap.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SourceProbe.h"
#include "catalogue/VexaDevice.h"
#include "catalogue/window/CopyCommand.h"
#include "maps/MapState.h"
#include "maps/window/MapWindow.h"
#include "notes/NotesStore.h"
#include "playback/PlayerState.h"
#include "playback/TransportRules.h"
#include "telemetry/Telemetry.h"

#include <QDialog>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class SkinToolTip;
class FullScreenWindow;
class CaptureMapWindow;
class SensorStrip;
class LargeMapWindow;
class SkinSlider;
class PrintPreview;
class RecordingListWindow;
class SmallMapWindow;
class SkinEdit;
class SkinLabel;
class SecondVideoWindow;
class VideoView;
class SkinButton;
class QListWidget;
class QMenu;

namespace vexa {
class GraphContext;
class Player;
}

// The main window: a frameless 1024 x 700 window at the screen's top-left, dragged by its
// background, owning everything else of the program for the whole run. Its concerns live in
// separate files: controls and layout (MainControls.cpp), commands, keys and timers
// (MainCommands.cpp), transport (MainTransport.cpp), sources, loading and opening
// (MainSource.cpp), the G-sensor graph (MainGraph.cpp), the maps (MainMaps.cpp).
class MainWindow : public QDialog, public MapHost
{
    Q_OBJECT
public:
    struct StartOptions
    {
        vexa::AppPaths paths;
        int language = -1; // -1: the settings file decides (LANG, default Korean)
        QString source;    // loaded at start as if chosen
    };

    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 700;
    static constexpr int kBackgroundBitmap = 2028;
    static constexpr int kPositionSliderLeft = 92;
    static constexpr int kPositionSliderWidth = 715;

    explicit MainWindow(const StartOptions &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    int languageIndex() const { return m_language; }
    int layoutIndex() const { return m_layout; }
    const vexa::AppPaths &paths() const { return m_paths; }
    const vexa::ProgramSettings &programSettings() const { return m_settings; }
    bool isBusy() const { return m_busy; }
    // The recorder's configuration folder chosen in this run ('/'-terminated), empty before.
    QString configFolder() const { return m_configFolder; }

    // What tests and the other windows read.
    int transportState() const { return m_transportState; }
    vexa::PlayerState playerState() const;
    int recordingLength() const { return m_length; }
    int currentSecond() const { return m_currentSecond; }
    int speedStep() const { return m_speedStep; }
    const vexa::Catalogue &catalogue() const { return m_catalogue; }
    const vexa::SourceChoice &source() const { return m_source; }
    const vexa::TelemetryData &telemetry() const { return m_telemetry; }
    vexa::NotesStore &notes() { return m_notes; }
    vexa::Player *mainPlayer() const { return m_mainPlayer.get(); }
    vexa::Player *fullScreenPlayer() const { return m_fullPlayer.get(); }
    VideoView *videoView() const { return m_videoView; }
    SecondVideoWindow *secondVideoWindow() const { return m_video2; }
    FullScreenWindow *fullScreenWindow() const { return m_fullScreen; }
    bool fullScreenShown() const;
    RecordingListWindow *recordingList() const { return m_recList; }
    SensorStrip *graphWindow() const { return m_graph; }
    SmallMapWindow *smallMap() const { return m_smallMap; }
    LargeMapWindow *largeMap() const { return m_largeMap; }
    CaptureMapWindow *captureMap() const { return m_captureMap; }
    int startupPhase() const { return m_startupPhase; }

    // The maps' side of the main window.
    const vexa::MapViewState &mapViewState() const override { return m_mapState; }
    void mapPageLoaded(MapWindow *map) override;
    void mapRequested(MapWindow *from, const vexa::MapRequest &request) override;
    void mapKey(int key) override;
    QPoint hostTopLeft() const override;
    SkinButton *button(int id) const { return m_buttons.value(id); }
    SkinSlider *slider(int id) const;
    QString timeText() const;
    QString fileNameText() const;
    QString statisticsSpeedText() const;
    QString statisticsDistanceText() const;
    QString memoText() const;
    std::array<int, 3> speedReadout() const { return m_speedDigitsShown; }
    // Where a copy goes; the save dialog unless replaced (tests answer it themselves).
    void setCopyTargetChooser(vexa::SaveFileChooser chooser) { m_copyChooser = std::move(chooser); }
    // The map windows as the memo editor and printing use them; none until the maps are set.
    void setReportMap(vexa::ReportMap *map) { m_reportMap = map; }
    void setMapWindowHooks(vexa::MapWindowHooks hooks) { m_mapHooks = std::move(hooks); }
    PrintPreview *printWindow() const { return m_printWindow; }
    // Where exports (GPX, CSV, PDF, trip) go; the save dialog unless replaced, as for the copy.
    void setExportTargetChooser(vexa::SaveFileChooser chooser) { m_exportChooser = std::move(chooser); }

public slots:
    void onCommand(int id);
    void onExit();
    void chooseSource(const QString &folder); // a chosen folder, as from the chooser
    void openListLine(int position);

signals:
    void stateEntered(int state);
    void recordingOpened(bool ok);
    void catalogueLoaded(int count);
    void fullScreenEntered();
    void fullScreenLeft();
    void reportWritten(const QString &page);
    void contextMenuShown(QMenu *menu); // just before it opens
    void exportFinished(bool ok);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // MainWindow.cpp
    void initialise();
    void shutDown();
    void startupCheck();

    // MainControls.cpp
    void buildControls();
    SkinButton *makeButton(int id, const QRect &rect, std::array<int, 4> bitmaps, int tooltipRow);
    SkinLabel *makeStatic(const QRect &rect, const QString &text, int font, const QColor &textColour,
                            const QColor &background, Qt::Alignment align);
    void setUpTimers();
    void setCamera1Title();
    void showPair(int shownId, int hiddenId);
    void showSpeedDigits(int kmh);

    // MainCommands.cpp
    bool handleKey(QKeyEvent *event);
    void handleWheel(int delta);
    void kindFilter(int id);
    void showKinds();
    void listOrder(int id);
    void refreshList();
    // The preamble of every modal command: nothing while busy; what plays pauses while `window`
    // runs and plays again afterwards unless it asks to stay paused. False when nothing ran.
    enum class AfterModal { Resume, StayPaused };
    bool runModal(const std::function<AfterModal()> &window);
    void showAbout();
    void showConfiguration(); // MainConfig.cpp
    void redrawSlidersSoon();
    void redrawSliders();

    // MainTransport.cpp
    // Every transport command acts on both graphs of the recording (main and full screen).
    void forEachPlayer(const std::function<void(vexa::Player &)> &act);
    void forEachGraph(const std::function<void(vexa::GraphContext &)> &act);
    int mainPosition() const; // seconds; 0 without a graph
    void enterState(int state);
    void play();
    void pause();
    void jumpTo(int second);
    void stepBack();
    void stepForward();
    void stepFrame(int direction);
    void showSecond(int second);
    void previousBookmark();
    void nextBookmark();
    void previousOrNextRecording(bool next);
    void normalSpeed();
    void slower();
    void faster();
    void applySpeed(vexa::transport::SpeedCommand command);
    void muteSound();
    void soundOn();
    void applyVolume();
    void applyBrightness();
    void toggleMirror(int camera);
    void onSliderPressed(int id);
    void onSliderDragged(int id);
    void onSliderReleased(int id);
    void positionTimer();
    void stopPlayback();
    void onPlaybackError(const QString &message);

    // MainVideoWindows.cpp: the second video window, full screen and its end watcher.
    void buildVideoWindows();
    void setUpFullScreenPlayer();
    void openFullScreenGraph(const QString &path, void *device, int fileId);
    void startSecondWindowSoon();
    void showSecondWindow();
    void fullScreenCommand();
    void enterFullScreen();
    void leaveFullScreen();
    // Hides both video windows without playing (a recording change, no recording, exit).
    void hideVideoWindows();
    void onEndWatcherReachedEnd();

    // MainSource.cpp
    void chooseSourceCommand();
    void runLoad();
    bool openRecording(int index);
    void loadTelemetryAndNotes();
    void showStatistics();
    void reportOpenFailure();
    void copyRecordingCommand();

    // MainMaps.cpp
    QByteArray finishMapPage(const QByteArray &pageTemplate) const;
    void buildMaps();
    void moveMapsToSecond(int second);
    void mapsAfterNewSource();
    void showRouteOnMaps();
    void clearRouteOnMaps();
    void showMapInUse();
    void mapOnOffCommand();
    void switchToLargeMap();
    void switchToSmallMap();
    void followMainWindow();
    void enableMaps(bool enabled);

    // MainMemo.cpp, MainCapture.cpp, MainPrint.cpp
    void memoCommand();
    void captureCommand();
    void printCommand();
    void setUpPrintTimers();
    void takeReportPictures();
    void writeReport();
    void connectReportMaps(); // MainReportMaps.cpp

    // MainExport.cpp: context menus of the list, the picture and the speed readout; exports.
    void setUpContextMenus();
    void showRecordingMenu(int index, const QPoint &globalPos);
    void exportTrackCommand(int index, bool gpx);
    void exportTripCommand(int index);
    void savePdfCommand();
    void writeReportPdf(const QString &page);
    void setSpeedUnit(vexa::SpeedUnit unit);
    QString chooseExportTarget(const QString &name, const QString &title, const QString &filter);
    void tellExportFailed(const QString &target, const QString &error);

    // MainGraph.cpp
    void buildGraph();
    void showGraph();
    void graphJumpAndPause(int second);

    vexa::AppPaths m_paths;
    vexa::ProgramSettings m_settings;
    QString m_startSource;
    int m_language = 0;
    int m_layout = 0;
    int m_screenWidth = 0;
    int m_screenHeight = 0;
    bool m_busy = false;
    int m_startupPhase = 0;
    bool m_exitConfirmed = false;
    bool m_shutDown = false;
    QPixmap m_background;
    QString m_configFolder;

    // Source and catalogue.
    vexa::VexaLibrary m_vexaLibrary;
    vexa::VexaDevice m_device;
    vexa::SourceChoice m_source;
    vexa::Catalogue m_catalogue;
    bool m_ascending = true;
    vexa::transport::KindsOn m_kinds;

    // Playback.
    std::unique_ptr<vexa::Player> m_mainPlayer;
    std::unique_ptr<vexa::Player> m_fullPlayer;
    int m_transportState = vexa::transport::NoSource;
    int m_length = -1;
    int m_currentSecond = 0;
    int m_pendingSecond = 0;
    int m_thumbPixel = 0;
    bool m_dragging = false;
    int m_speedStep = vexa::transport::kNormalSpeedStep;
    bool m_volumeHasFocus = false;
    bool m_brightnessHasFocus = false;
    vexa::TelemetryData m_telemetry;
    vexa::SeekBarTable m_seekBar;
    vexa::NotesStore m_notes;
    std::array<int, 3> m_speedDigitsShown{0, 0, 0};

    // Controls.
    QHash<int, SkinButton *> m_buttons;
    std::array<SkinButton *, 3> m_speedDigits{};
    SkinSlider *m_positionSlider = nullptr;
    SkinSlider *m_volumeSlider = nullptr;
    SkinSlider *m_brightnessSlider = nullptr;
    SkinToolTip *m_positionTip = nullptr;
    SkinToolTip *m_volumeTip = nullptr;
    SkinToolTip *m_brightnessTip = nullptr;
    SkinLabel *m_fileNameText = nullptr;
    SkinLabel *m_timeText = nullptr;
    SkinLabel *m_speedStatText = nullptr;
    SkinLabel *m_distanceText = nullptr;
    SkinEdit *m_memoDisplay = nullptr;
    QListWidget *m_indexList = nullptr;
    VideoView *m_videoView = nullptr;
    RecordingListWindow *m_recList = nullptr;
    SecondVideoWindow *m_video2 = nullptr;
    FullScreenWindow *m_fullScreen = nullptr;
    EndWatcher m_endWatcher;
    SensorStrip *m_graph = nullptr;
    SmallMapWindow *m_smallMap = nullptr;
    LargeMapWindow *m_largeMap = nullptr;
    CaptureMapWindow *m_captureMap = nullptr;
    vexa::MapViewState m_mapState;

    vexa::SaveFileChooser m_copyChooser = vexa::chooseCopyTarget;
    vexa::ReportMap *m_reportMap = nullptr;
    vexa::MapWindowHooks m_mapHooks;
    PrintPreview *m_printWindow = nullptr;
    int m_reportSeconds = 0;
    vexa::SaveFileChooser m_exportChooser;
    QString m_exportFolder; // the last folder an export went to (EXPORT_DIR)
    QString m_pdfTarget;    // set while a report is being saved as PDF

    // Timers by role.
    QTimer m_sliderRedrawTimer;
    QTimer m_positionTimer;
    QTimer m_mapTimer;
    QTimer m_startupPhaseTimer;
    QTimer m_smallMapTimer;
    QTimer m_busyTimer;
    QTimer m_secondWindowTimer;
    QTimer m_reportPicturesTimer; // first step of a print
    QTimer m_reportPageTimer;     // second step of a print
};
