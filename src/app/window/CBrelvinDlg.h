#pragma once

#include "app/AppPaths.h"
#include "app/ProgramSettings.h"

#include <QDialog>
#include <QPixmap>
#include <QString>

// The main window: a frameless 1024 x 700 window at the screen's top-left, dragged by its
// background, owning everything else of the program for the whole run.
class CBrelvinDlg : public QDialog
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

    explicit CBrelvinDlg(const StartOptions &options, QWidget *parent = nullptr);
    ~CBrelvinDlg() override;

    int languageIndex() const { return m_language; }
    int layoutIndex() const { return m_layout; }
    const vexa::AppPaths &paths() const { return m_paths; }
    const vexa::ProgramSettings &programSettings() const { return m_settings; }
    bool isBusy() const { return m_busy; }

public slots:
    // Command 1002: asks, then saves the settings and cleans up.
    void onExit();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initialise();
    void buildStaticTexts();
    void shutDown();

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
    QPixmap m_background;
};
