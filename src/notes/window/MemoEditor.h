// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "notes/MemoRules.h"
#include "skin/SkinWindow.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class SkinEdit;
class SkinLabel;
class SkinButton;

// The memo editor: the current recording's memo in a box, its length in CP949 bytes against the
// limit in the title, the over-length warning, and saving. Escape does nothing; the close button
// leaves without saving; the save button saves (when the memo fits) and closes.
class MemoEditor : public vexa::SkinWindow<QDialog>
{
    Q_OBJECT
public:
    // Saves the memo (in its stored form); its result does not keep the window open.
    using Saver = std::function<bool(const QString &stored)>;

    static constexpr int kWidth = 340;
    static constexpr int kHeight = 347;
    static constexpr int kCloseId = 1;
    static constexpr int kSaveId = 1008;
    static constexpr int kEditId = 26000;
    static constexpr int kEditFontHeight = 20;

    // `owner` is the main window; `saver` is empty when no recording is loaded (nothing is saved).
    MemoEditor(QWidget *owner, int language, int layout, const QString &startText, Saver saver);
    ~MemoEditor() override;

    int exec() override;
    void done(int result) override;

    int languageIndex() const { return m_language; }
    int layoutIndex() const { return m_layout; }
    int byteLength() const { return m_length; }
    QString titleText() const;
    SkinEdit *edit() const { return m_edit; }
    SkinButton *saveButton() const { return m_save; }
    SkinButton *closeButton() const { return m_close; }

    void save();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void recount();
    void onLineLimit();
    void warn(const QString &text);
    void showTitle();

    QPointer<QWidget> m_owner;
    int m_language = 0;
    int m_layout = 0;
    SkinButton *m_close = nullptr;
    SkinButton *m_save = nullptr;
    SkinLabel *m_title = nullptr;
    SkinEdit *m_edit = nullptr;
    Saver m_saver;
    int m_length = 0;
    vexa::memo::WarningState m_warning;
};
