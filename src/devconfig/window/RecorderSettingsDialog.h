// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "devconfig/SetupFile.h"
#include "skin/SkinWindow.h"

#include <QDialog>
#include <QDir>
#include <QHash>
#include <QPointer>
#include <QString>

#include <functional>

class SkinSlider;
class SkinEdit;
class SkinLabel;
class SkinButton;

// The modal editor of the recorder's "setup.xml" and its clock file "Time.cfg": 21 items in two
// columns of skinned controls over one setup record, written back when the user confirms. The
// rules (slider steps, value texts, option values, clock check, order of saving) are in
// devconfig/ConfigRules.h; this window shows the record and passes the user's actions on.
//
// Like the message box it has no parent object, so that the disabled main window does not
// disable it; it is centred on its owner and stays above it.
class RecorderSettingsDialog : public vexa::SkinWindow<QDialog>
{
    Q_OBJECT
public:
    static constexpr int kWidth = 752;
    static constexpr int kHeight = 548;

    // Questions and notices (kind 4 yes/no, 48 notice, 64 the version), returning the box's
    // result; and the folder picker, returning an empty path on cancel. Both default to the
    // skinned message box over the owner and the desktop's folder dialog.
    using Ask = std::function<int(int kind, const QString &text)>;
    using ChooseFolder = std::function<QString(const QString &title, const QString &start)>;

    // `configFolder` is the owner's configuration folder ('/'-terminated, or empty);
    // `settingsFile` the program settings file that takes the folder chosen here.
    RecorderSettingsDialog(QWidget *owner, int lang, const QString &configFolder, const QString &settingsFile);
    ~RecorderSettingsDialog() override;

    void setAsk(Ask ask) { m_ask = std::move(ask); }
    void setChooseFolder(ChooseFolder choose) { m_chooseFolder = std::move(choose); }
    // Where the folder picker first opens: the source's folder, else the home folder.
    void setPickerStart(const QString &folder) { m_pickerStart = folder; }

    // Loads the setup (asking for a folder when there is none). False when the user cancelled
    // the folder picker: the window then closes without showing.
    bool start();
    int exec() override;

    // The folder the window works on; the owner keeps it for its next opening.
    QString configFolder() const { return m_folder; }
    const vexa::SetupRecord &record() const { return m_record; }
    bool isClockArmed() const;

    // Controls by id, for the owner's tests.
    SkinButton *button(int id) const { return m_buttons.value(id); }
    SkinSlider *slider(int id) const { return m_sliders.value(id); }
    SkinEdit *valueBox(int sliderId) const { return m_valueBoxes.value(sliderId); }
    SkinEdit *timeField(int id) const { return m_timeFields.value(id); }
    SkinEdit *pathEdit() const { return m_pathEdit; }
    SkinLabel *titleStatic() const { return m_title; }
    QList<SkinLabel *> labels() const { return m_labels; }

public slots:
    void onCommand(int id);
    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    SkinButton *makeButton(int id, const QRect &rect, vexa::SkinBitmap normal, vexa::SkinBitmap pressed,
                           vexa::SkinBitmap hover, vexa::SkinBitmap disabled);
    SkinButton *addButton(SkinButton *button, const QRect &rect);
    SkinEdit *makeEdit(int id, const QRect &rect, bool readOnly);
    SkinLabel *makeLabel(int row, int column, int textRow);
    void placeOptions(int row, int column, std::initializer_list<int> ids);
    void placeSlider(int row, int sliderId, int left, int boxWidth);
    void placeClock(int row, int column);

    bool loadSetup();
    bool chooseFolder();
    void showRecord();
    void markRow(int buttonId);
    void onSlider(int sliderId);
    void onEditFocus(int id);
    void armClock(bool armed);
    void save();
    void restoreDefaults();
    void showVersion();
    int ask(int kind, const QString &text);

    QPointer<QWidget> m_owner;
    int m_lang = 0;
    QString m_folder;
    QString m_pickerStart = QDir::homePath();
    QString m_settingsFile;
    vexa::SetupRecord m_record;
    Ask m_ask;
    ChooseFolder m_chooseFolder;
    bool m_started = false;

    SkinLabel *m_title = nullptr;
    SkinEdit *m_pathEdit = nullptr;
    QList<SkinLabel *> m_labels;
    QHash<int, SkinButton *> m_buttons;
    QHash<int, SkinSlider *> m_sliders;
    QHash<int, SkinEdit *> m_valueBoxes;
    QHash<int, SkinEdit *> m_timeFields;
};
