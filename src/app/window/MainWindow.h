// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/MapsController.h"
#include "app/NowPlaying.h"
#include "app/OutputController.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "capture/ReportMap.h"
#include "core/AppPaths.h"
#include "core/ProgramSettings.h"
#include "catalogue/window/CopyCommand.h"
#include "playback/PlayerState.h"
#include "playback/TransportRules.h"
#include "skin/SkinBitmap.h"
#include "skin/SkinWindow.h"

#include <QDialog>
#include <QHash>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>

class DriveMapCommands;
class CaptureMapWindow;
class FullScreenWindow;
class LargeMapWindow;
class MapWindows;
class MemoPanel;
class OutputCommands;
class PrintPreview;
class QMenu;
class RecordingBrowser;
class RecordingListWindow;
class SecondVideoWindow;
class SensorStrip;
class SkinButton;
class SkinLabel;
class SkinSlider;
class SmallMapWindow;
class SpeedReadout;
class TransportSliders;
class VideoView;
class VideoWindows;
class CameraChoice;
class WindowKeys;

// The main window: a frameless 1024 x 700 window at the screen's top-left, dragged by its
// background, for the whole run. It lays out the controls and connects them to the controllers
// that do the work (playback, source, maps, output) over NowPlaying, which holds what is open
// and the current second. Its controls are built in MainWindowControls.cpp, its commands, keys
// and sliders handled in MainWindowCommands.cpp.
class MainWindow : public vexa::SkinWindow<QDialog>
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
    static constexpr vexa::SkinBitmap kBackgroundBitmap = vexa::SkinBitmap::MainWindowBackground;

    explicit MainWindow(const StartOptions &options, QWidget *parent = nullptr);
    ~MainWindow() override;

    // The model and the controllers, for the windows around this one and for tests.
    vexa::NowPlaying &nowPlaying() { return m_now; }
    vexa::PlaybackController &playback() const { return *m_playback; }
    vexa::SourceController &sources() const { return *m_sources; }
    vexa::MapsController &maps() const { return *m_maps; }
    vexa::OutputController &output() const { return *m_output; }

    int languageIndex() const { return m_language; }
    int layoutIndex() const { return m_layout; }
    const vexa::AppPaths &paths() const { return m_paths; }
    const vexa::ProgramSettings &programSettings() const { return m_settings; }
    bool isBusy() const;
    // The recorder's configuration folder chosen in this run ('/'-terminated), empty before.
    QString configFolder() const { return m_configFolder; }

    // What tests and the other windows read.
    VideoView *videoView() const { return m_videoView; }
    CameraChoice *cameraChoice() const { return m_cameras; }
    SecondVideoWindow *secondVideoWindow() const;
    FullScreenWindow *fullScreenWindow() const;
    bool fullScreenShown() const;
    RecordingListWindow *recordingList() const { return m_recList; }
    SensorStrip *graphWindow() const { return m_graph; }
    SmallMapWindow *smallMap() const;
    LargeMapWindow *largeMap() const;
    CaptureMapWindow *captureMap() const;
    int startupPhase() const;
    SkinButton *button(int id) const { return m_buttons.value(id); }
    SkinSlider *slider(int id) const;
    QString timeText() const;
    QString fileNameText() const;
    QString statisticsSpeedText() const;
    QString statisticsDistanceText() const;
    QString memoText() const;
    std::array<int, 3> speedReadout() const;
    // Where a copy goes; the save dialog unless replaced (tests answer it themselves).
    void setCopyTargetChooser(vexa::SaveFileChooser chooser);
    // The map windows as the memo editor and printing use them; none until the maps are set.
    void setReportMap(vexa::ReportMap *map);
    void setMapWindowHooks(vexa::MapWindowHooks hooks) { m_mapHooks = std::move(hooks); }
    PrintPreview *printWindow() const;
    // Where exports (GPX, CSV, PDF, trip) go; the save dialog unless replaced, as for the copy.
    void setExportTargetChooser(vexa::SaveFileChooser chooser);
    // Evidence clips: the clip dialog answered in place of a user (tests); true exports.
    void setClipDialogAnswer(std::function<bool(QWidget *dialog)> answer);

public slots:
    void onCommand(int id);
    void onExit();
    void chooseSource(const QString &folder); // a chosen folder, as from the chooser
    void openListLine(int position);

signals:
    void stateEntered(vexa::TransportState state);
    void recordingOpened(bool ok);
    void catalogueLoaded(int count);
    void fullScreenEntered();
    void fullScreenLeft();
    void reportWritten(const QString &page);
    void contextMenuShown(QMenu *menu); // just before it opens
    void exportFinished(bool ok);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    // The commands that go to the playback controller as they are; false for any other.
    bool onTransportCommand(int id);
    // The folder chooser, then the chosen folder as the source.
    void askForSource();
    // MainWindow.cpp: construction, the controllers' signals, sources and recordings.
    void initialise();
    void connectControllers();
    void shutDown();
    void showState(vexa::TransportState state);
    void showPosition(int second);
    void showDetails();
    void copyRecordingCommand();
    void showConfiguration();
    // The preamble of every modal command: nothing while busy; what plays pauses while `window`
    // runs and plays again afterwards unless it asks to stay paused. False when nothing ran.
    enum class AfterModal { Resume, StayPaused };
    bool runModal(const std::function<AfterModal()> &window);

    // MainWindowControls.cpp
    void buildControls();
    SkinButton *makeButton(int id, const QRect &rect, std::array<vexa::SkinBitmap, 4> bitmaps, int tooltipRow);
    SkinLabel *makeStatic(const QRect &rect, const QString &text, int font, const QColor &textColour,
                          const QColor &background, Qt::Alignment align);
    void showPair(int shownId, int hiddenId);
    void showKinds();
    void showSpeed(int step, const vexa::transport::SpeedEnabling &enabling);

    // MainWindowCommands.cpp
    void kindFilter(int id);
    void listOrder(int id);

    vexa::AppPaths m_paths;
    vexa::ProgramSettings m_settings;
    QString m_startSource;
    int m_language = 0;
    int m_layout = 0;
    bool m_shutDown = false;
    QString m_configFolder;

    vexa::NowPlaying m_now;
    std::unique_ptr<vexa::PlaybackController> m_playback;
    std::unique_ptr<vexa::SourceController> m_sources;
    std::unique_ptr<vexa::MapsController> m_maps;
    std::unique_ptr<vexa::OutputController> m_output;

    // Controls.
    QHash<int, SkinButton *> m_buttons;
    TransportSliders *m_sliders = nullptr;
    SkinLabel *m_fileNameText = nullptr;
    SkinLabel *m_timeText = nullptr;
    SkinLabel *m_speedStatText = nullptr;
    SkinLabel *m_distanceText = nullptr;
    MemoPanel *m_memo = nullptr;
    SpeedReadout *m_speedReadout = nullptr;
    VideoView *m_videoView = nullptr;
    RecordingListWindow *m_recList = nullptr;
    RecordingBrowser *m_browser = nullptr;
    SensorStrip *m_graph = nullptr;
    VideoWindows *m_videoWindows = nullptr;
    CameraChoice *m_cameras = nullptr;
    MapWindows *m_mapWindows = nullptr;
    OutputCommands *m_outputs = nullptr;
    WindowKeys *m_keys = nullptr;
    vexa::MapWindowHooks m_mapHooks;
    // Drive map.
    DriveMapCommands *m_driveMap = nullptr;

public:
    DriveMapCommands *driveMapCommands() const { return m_driveMap; }
};
