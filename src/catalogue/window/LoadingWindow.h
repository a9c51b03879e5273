// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/SkinWindow.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <functional>

class SkinLabel;
class SkinButton;

// The modal loading window: it runs the catalogue load 100 ms after it opens, with the wait
// cursor, and closes by itself when the load listed recordings. A load that listed nothing
// leaves it open in its finished state ("No Record", the warning icon and an OK button) until
// the user closes it. While the load runs every key is swallowed and the window cannot be
// closed.
//
// The load runs on the user-interface thread; it reports progress through the callback it is
// given, which shows the count and repaints the window (other events run then too, user input
// excepted), so a long load does not look frozen.
//
// Like the message box it has no parent object, so that a disabled owner does not disable it;
// it is centred on its owner and stays above it.
class LoadingWindow : public vexa::SkinWindow<QDialog>
{
    Q_OBJECT
public:
    // done: recordings (or steps) so far; total: how many there will be, 0 when not known.
    using Progress = std::function<void(int done, int total)>;
    // Runs the load and returns how many recordings it listed.
    using Load = std::function<int(const Progress &progress)>;

    static constexpr int kWidth = 364;
    static constexpr int kHeight = 168;
    static constexpr int kIconId = 1000;
    static constexpr int kOkId = 1;
    static constexpr vexa::SkinBitmap kIconLoading = vexa::SkinBitmap::LoadingIcon;
    static constexpr vexa::SkinBitmap kIconNoRecord = vexa::SkinBitmap::WarningIcon;
    static constexpr int kStartDelayMs = 100;
    // Repaints for progress at most this often; a load calls back far more often.
    static constexpr int kProgressIntervalMs = 50;

    LoadingWindow(QWidget *owner, int lang, Load load);
    ~LoadingWindow() override;

    // Runs the window. Accepted once the load has run (whatever it listed); see listed().
    int exec() override;

    bool isLoading() const { return m_loading; }
    // The finished state after a load that listed nothing.
    bool isShowingNoRecord() const { return m_noRecord; }
    int listed() const { return m_listed; }

    SkinButton *okButton() const { return m_ok; }
    SkinButton *iconButton() const { return m_icon; }
    vexa::SkinBitmap iconBitmap() const { return m_iconBitmap; }
    QString messageText() const;
    QString progressText() const;

    // What the progress callback does; public for the caller that reports by other means.
    void reportProgress(int done, int total);

public slots:
    void reject() override;

signals:
    // The load has returned: the window is closing (listed > 0) or shows "No Record".
    void loadFinished(int listed);

protected:
    void showEvent(QShowEvent *event) override;
    bool freeSpaceDrags() const override { return false; }
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void runLoad();
    void showNoRecord();
    void setIcon(vexa::SkinBitmap bitmap);
    void restoreCursor();

    QPointer<QWidget> m_owner;
    int m_lang = 0;
    Load m_load;
    QTimer m_timer;
    QElapsedTimer m_sinceRepaint;
    bool m_loading = false;
    bool m_started = false;
    bool m_noRecord = false;
    bool m_waitCursor = false;
    int m_listed = 0;
    vexa::SkinBitmap m_iconBitmap = kIconLoading;
    SkinButton *m_icon = nullptr;
    SkinButton *m_ok = nullptr;
    SkinLabel *m_message = nullptr;
    SkinLabel *m_progress = nullptr;
};
