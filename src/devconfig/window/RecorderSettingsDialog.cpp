// SPDX-License-Identifier: GPL-3.0-or-later
#include "devconfig/window/RecorderSettingsDialog.h"

#include "core/ExtraTexts.h"
#include "core/ProgramSettings.h"
#include "core/TextTable.h"
#include "devconfig/ConfigRules.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinSlider.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/CaptionFit.h"
#include "skin/SkinButton.h"
#include "skin/SkinStyle.h"
#include "skin/SkinTextButton.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

using namespace vexa;
namespace cid = vexa::config::id;

namespace {

// Two columns of eleven rows; each row a label and its controls to the right of it. The label
// width takes the longest label of the four languages in the main window's font.
constexpr int kColumnLeft = 10;
// The right column's labels start 368 px right of the left column's.
constexpr int kColumnStep = 368;
constexpr int kFirstRowTop = 44;
constexpr int kLabelWidth = 124;
constexpr int kLabelHeight = 20;
// Rows are 42 px apart: a 20 px row plus a 22 px gap.
constexpr int kRowStep = kLabelHeight + 22;
constexpr int kControlGap = 4;  // between a label and the first control of its row
constexpr int kOptionStep = 80; // from one option button to the next
constexpr QSize kOptionSize(76, 20);
constexpr int kOptionMarkEnd = 18; // the option art's round mark ends here
constexpr int kSliderHeight = 14;  // the thumb's height
constexpr int kThumbWidth = 8;
constexpr int kBoxGap = 6; // between a slider and its value box
constexpr int kValueBoxWidth = 40;
constexpr int kSensorBoxWidth = 28;
constexpr int kPathEditWidth = 186;
constexpr QSize kFolderButtonSize(26, 20);
constexpr int kClockToggleWidth = 15;
constexpr int kYearWidth = 36;
constexpr int kTimeFieldWidth = 20;
constexpr int kTimeFieldGap = 4;
constexpr QSize kVersionSize(60, 20);
constexpr QSize kDefaultSize(60, 20);
constexpr QSize kDialogButtonSize(80, 30);
// The dialog buttons sit 24 px below the bottom of the eleventh row (row index 10): 44 + 420 + 20
// + 24 = 508.
constexpr int kDialogButtonTop = kFirstRowTop + 10 * kRowStep + kLabelHeight + 24;
constexpr int kCentreGap = 4; // "Ok" ends this far left of the centre line, "Cancel" starts as far right
const QRect kTitleRect(30, 5, 320, 20);

const QColor kLabelBack = fromColorRef(0x262626);
const QColor kTitleBack(71, 71, 71);
const QColor kValueText = fromColorRef(0xD1B112);

// For example, columnLeft(1) = 378, controlsLeft(1) = 378 + 124 + 4 = 506, and rowTop(10) = 44 +
// 420 = 464.
int columnLeft(int column)
{
    return kColumnLeft + column * kColumnStep;
}

int controlsLeft(int column)
{
    return columnLeft(column) + kLabelWidth + kControlGap;
}

int rowTop(int row)
{
    return kFirstRowTop + row * kRowStep;
}

// The fields in year-to-second order, matching clockFieldTexts and the order save() passes to
// saveConfiguration.
constexpr int kTimeFieldIds[] = {cid::YearField, cid::MonthField,  cid::DayField,
                                 cid::HourField, cid::MinuteField, cid::SecondField};

} // namespace

RecorderSettingsDialog::RecorderSettingsDialog(QWidget *owner, int lang, const QString &configFolder,
                                               const QString &settingsFile)
    : SkinWindow(nullptr, Qt::Dialog | Qt::FramelessWindowHint, SkinBitmap::ConfigEditorBackground),
      m_owner(owner), m_lang(lang), m_folder(configFolder), m_settingsFile(settingsFile)
{
    setWindowTitle(text(Txt::Config, lang));
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(kWidth, kHeight);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Every prompt goes through ask() and every folder choice through m_chooseFolder. Both are
    // function members that can be replaced.
    m_ask = [this](int kind, const QString &message) {
        SkinMessageBox box(m_owner, m_lang);
        box.setKind(kind);
        // A text of two lines shows its second line in the box's second text.
        const qsizetype lineEnd = message.indexOf(u'\n');
        // With no line break, left(-1) keeps the whole message.
        box.setText(message.left(lineEnd).trimmed());
        if (lineEnd >= 0)
            box.setSecondText(message.mid(lineEnd + 1).trimmed());
        // The version's leading blanks belong to its look: left-aligned, as a plain box.
        if (kind == SkinMessageBox::kKindInformation) {
            // An information box drops the split and trimming above and shows the whole message as
            // given.
            box.setText(message);
            box.setCentredText(false);
        }
        // The main window stays disabled until this window closes.
        box.setEnableOwnerAtEnd(false);
        return box.exec();
    };
    m_chooseFolder = [this](const QString &title, const QString &start) {
        return QFileDialog::getExistingDirectory(this, title, start, QFileDialog::ShowDirsOnly);
    };
    buildControls();
    // The clock starts disarmed: only the ClockNotSet toggle shows, and saving writes no Time.cfg.
    armClock(false);
}

RecorderSettingsDialog::~RecorderSettingsDialog()
{
    // The owner is re-enabled here as well as in done(), covering a dialog destroyed without
    // closing through done().
    if (m_owner)
        m_owner->setEnabled(true);
}

void RecorderSettingsDialog::buildControls()
{
    m_title = new SkinLabel(this);
    m_title->setGeometry(kTitleRect);
    m_title->setFont(mainWindowFont(2, m_lang));
    m_title->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setTextColor(QColor(skin::kText));
    m_title->setBackgroundColor(kTitleBack);
    m_title->setText(text(Txt::Config, m_lang));
    dragByLabel(m_title);

    auto dialogButton = [&](int id, const QRect &rect, const QString &caption, TextButtonFace face) {
        return addButton(makeTextButton(this, id, caption, m_lang, face), rect);
    };
    // Ok ends kCentreGap left of the window's centre line, and Cancel starts the same distance to
    // its right.
    const int centre = kWidth / 2;
    dialogButton(
        cid::Ok,
        QRect(QPoint(centre - kCentreGap - kDialogButtonSize.width(), kDialogButtonTop), kDialogButtonSize),
        text(Txt::Ok, m_lang), TextButtonFace::Dialog);
    dialogButton(cid::Cancel, QRect(QPoint(centre + kCentreGap, kDialogButtonTop), kDialogButtonSize),
                 text(Txt::Cancel, m_lang), TextButtonFace::Dialog);
    // The Default button sits 10 px from the right edge in the title strip.
    dialogButton(cid::Default, QRect(QPoint(kWidth - kDefaultSize.width() - 10, 5), kDefaultSize),
                 text(Txt::Default, m_lang), TextButtonFace::SmallDialog);

    // Left column.
    makeLabel(0, 0, int(Txt::SettingFile));
    // Id 0 marks the path edit, which makeEdit leaves left-aligned and scrolling.
    m_pathEdit = makeEdit(0, QRect(controlsLeft(0), rowTop(0), kPathEditWidth, kLabelHeight), true);
    makeButton(cid::ChooseFolder,
               QRect(QPoint(controlsLeft(0) + kPathEditWidth + kControlGap, rowTop(0)), kFolderButtonSize),
               SkinBitmap::ChooseFolder, SkinBitmap::ChooseFolderPressed, SkinBitmap::ChooseFolderHovered,
               SkinBitmap::ChooseFolder);
    makeLabel(1, 0, int(Txt::DriveGSensor));
    placeSlider(1, cid::DriveGSensor, controlsLeft(0), kValueBoxWidth);
    makeLabel(2, 0, int(Txt::ParkingGSensor));
    placeSlider(2, cid::ParkingGSensor, controlsLeft(0), kValueBoxWidth);
    makeLabel(3, 0, int(Txt::FrontRearSensor));
    placeSlider(3, cid::FrontSensor, controlsLeft(0), kSensorBoxWidth);
    // The rear slider follows the front slider's width, the gap, the front's value box and 16 more
    // pixels.
    const int rearLeft =
        controlsLeft(0) + config::sliderRow(cid::FrontSensor)->width + kBoxGap + kSensorBoxWidth + 16;
    placeSlider(3, cid::RearSensor, rearLeft, kSensorBoxWidth);
    makeLabel(4, 0, int(Txt::VoiceRecord));
    placeOptions(4, 0, {cid::VoiceOff, cid::VoiceOn});
    makeLabel(5, 0, int(Txt::SpeakerVol));
    placeSlider(5, cid::SpeakerVolume, controlsLeft(0), kValueBoxWidth);
    makeLabel(6, 0, int(Txt::AutoParkingMode));
    placeOptions(6, 0, {cid::AutoParkingOff, cid::AutoParkingOn});
    makeLabel(7, 0, int(Txt::ReqParkingMode));
    placeSlider(7, cid::ParkingEnterTime, controlsLeft(0), kValueBoxWidth);
    makeLabel(8, 0, int(Txt::TempSafe));
    placeOptions(8, 0, {cid::TempSafeOff, cid::TempSafeOn});
    makeLabel(9, 0, int(Txt::MaxTemp));
    placeSlider(9, cid::MaxTemperature, controlsLeft(0), kValueBoxWidth);
    makeLabel(10, 0, int(Txt::MinTemp));
    placeSlider(10, cid::MinTemperature, controlsLeft(0), kValueBoxWidth);

    // Right column.
    makeLabel(0, 1, int(Txt::VideoQuality));
    placeOptions(0, 1, {cid::QualityHigh, cid::QualityMiddle, cid::QualityLow});
    makeLabel(1, 1, int(Txt::CarBatType));
    placeOptions(1, 1, {cid::Battery12V, cid::Battery24V});
    makeLabel(2, 1, int(Txt::CarBatCalib));
    placeSlider(2, cid::BatteryCalibration, controlsLeft(1), kValueBoxWidth);
    makeLabel(3, 1, int(Txt::CarBatSafeMode));
    placeOptions(3, 1, {cid::BatterySafeOff, cid::BatterySafeOn});
    makeLabel(4, 1, int(Txt::CarBatSafeVolt));
    placeSlider(4, cid::BatterySafeVoltage, controlsLeft(1), kValueBoxWidth);
    makeLabel(5, 1, int(Txt::SecurityLed));
    placeOptions(5, 1, {cid::SecurityLedOff, cid::SecurityLedOn});
    makeLabel(6, 1, int(Txt::LedBlinkingInter));
    placeSlider(6, cid::LedPeriod, controlsLeft(1), kValueBoxWidth);
    makeLabel(7, 1, int(Txt::MotionLedDisplay));
    placeOptions(7, 1, {cid::MotionLedOff, cid::MotionLedOn});
    makeLabel(8, 1, int(Txt::Gmt));
    placeSlider(8, cid::Gmt, controlsLeft(1), kValueBoxWidth);
    makeLabel(9, 1, int(Txt::SystemTime));
    placeClock(9, 1);
    makeLabel(10, 1, int(Txt::DefaultSetting));
    placeOptions(10, 1, {cid::FactoryResetOff, cid::FactoryResetOn});
    // Korean has its own caption; every other language uses "Version".
    const QString version =
        m_lang == int(Lang::Korean) ? QString::fromUtf16(u"\uBC84\uC804\uD655\uC778") : u"Version"_qs;
    // Placed in the third option slot after the factory-reset pair.
    dialogButton(cid::Version,
                 QRect(QPoint(controlsLeft(1) + 2 * kOptionStep + kControlGap, rowTop(10)), kVersionSize),
                 version, TextButtonFace::SmallDialog);
}

SkinButton *RecorderSettingsDialog::makeButton(int id, const QRect &rect, SkinBitmap normal,
                                               SkinBitmap pressed, SkinBitmap hover, SkinBitmap disabled)
{
    auto *b = new SkinButton(this, id);
    b->loadSkinBitmaps(normal, pressed, hover, disabled);
    return addButton(b, rect);
}

// Every button routes its click to onCommand with its id. NoFocus keeps keyboard focus off the
// buttons, so keys reach the edits and the dialog.
SkinButton *RecorderSettingsDialog::addButton(SkinButton *b, const QRect &rect)
{
    const int id = b->id();
    b->setGeometry(rect);
    b->setFocusPolicy(Qt::NoFocus);
    connect(b, &QAbstractButton::clicked, this, [this, id] { onCommand(id); });
    m_buttons.insert(id, b);
    return b;
}

SkinEdit *RecorderSettingsDialog::makeEdit(int id, const QRect &rect, bool readOnly)
{
    auto *edit = new SkinEdit(this, id);
    // Every edit scrolls horizontally; only the value boxes and time fields, with ids other than
    // 0, are centred.
    SkinEdit::EditStyles styles = SkinEdit::AutoHScroll;
    if (readOnly)
        styles |= SkinEdit::ReadOnly;
    // The path scrolls and reads from its start; values are centred.
    if (id != 0)
        styles |= SkinEdit::Centre;
    edit->recreateInnerEdit(styles);
    edit->setGeometry(rect);
    edit->setEditFont(false, 15);
    edit->setTextColor(kValueText);
    edit->setEditBackground(kLabelBack);
    // Every edit reports gaining focus to onEditFocus, which decides whether it keeps it.
    connect(edit, &SkinEdit::focusIn, this, &RecorderSettingsDialog::onEditFocus);
    return edit;
}

SkinLabel *RecorderSettingsDialog::makeLabel(int row, int column, int textRow)
{
    auto *label = new SkinLabel(this);
    label->setGeometry(columnLeft(column), rowTop(row), kLabelWidth, kLabelHeight);
    label->setFont(mainWindowFont(1, m_lang));
    label->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
    label->setTextColor(QColor(skin::kText));
    label->setBackgroundColor(kLabelBack);
    label->setText(text(textRow, m_lang));
    dragByLabel(label);
    m_labels.append(label);
    return label;
}

void RecorderSettingsDialog::placeOptions(int row, int column, std::initializer_list<int> ids)
{
    int left = controlsLeft(column);
    for (int id : ids) {
        SkinButton *b =
            makeButton(id, QRect(QPoint(left, rowTop(row)), kOptionSize), SkinBitmap::Option,
                       SkinBitmap::OptionPressed, SkinBitmap::OptionHovered, SkinBitmap::OptionDisabled);
        b->setFont(mainWindowFont(1, m_lang));
        b->setTextFormat(Qt::AlignLeft | Qt::AlignVCenter);
        b->setTextColor(QColor(skin::kText));
        b->setHotTextColor(Qt::white);
        b->setText(QString::fromUtf16(config::optionButton(id)->caption));
        // The caption's leading ideographic space keeps the word off the art's round mark; a font
        // whose ideographic space is narrower than the mark (the Chinese one) is moved further in.
        const int prefix = captionWidth(QString::fromUtf16(u"\u3000 "), b->font()) + 2;
        b->setFocusInset(std::max(0, kOptionMarkEnd - prefix));
        left += kOptionStep;
    }
}

void RecorderSettingsDialog::placeSlider(int row, int sliderId, int left, int boxWidth)
{
    const config::SliderRow *spec = config::sliderRow(sliderId);
    auto *slider = new SkinSlider(this, sliderId);
    // Centred vertically in the row: (20 - 14) / 2 = 3 px down.
    slider->setGeometry(left, rowTop(row) + (kLabelHeight - kSliderHeight) / 2, spec->width, kSliderHeight);
    slider->loadSliderBitmaps(SkinBitmap::SettingsSliderChannel, spec->width, kSliderHeight, kThumbWidth,
                              kSliderHeight);
    slider->setSliderRange(spec->maximum);
    slider->setSliderSelection(spec->maximum);
    // Pressing and dragging both go to onSlider, which reads the thumb position itself.
    connect(slider, &SkinSlider::pressed, this, &RecorderSettingsDialog::onSlider);
    connect(slider, &SkinSlider::dragged, this, &RecorderSettingsDialog::onSlider);
    m_sliders.insert(sliderId, slider);
    SkinEdit *box =
        makeEdit(sliderId, QRect(left + spec->width + kBoxGap, rowTop(row), boxWidth, kLabelHeight), true);
    // Value boxes only show values; they take no focus.
    box->setFocusPolicy(Qt::NoFocus);
    m_valueBoxes.insert(sliderId, box);
}

void RecorderSettingsDialog::placeClock(int row, int column)
{
    const int left = controlsLeft(column);
    // Both toggles share one rectangle; armClock shows exactly one of them.
    const QRect toggle(left, rowTop(row), kClockToggleWidth, kLabelHeight);
    makeButton(cid::ClockSet, toggle, SkinBitmap::ClockSet, SkinBitmap::ClockSetPressed,
               SkinBitmap::ClockSetHovered, SkinBitmap::None);
    makeButton(cid::ClockNotSet, toggle, SkinBitmap::ClockNotSet, SkinBitmap::ClockNotSetPressed,
               SkinBitmap::ClockNotSetHovered, SkinBitmap::None);
    int x = left + kClockToggleWidth + kControlGap;
    for (int id : kTimeFieldIds) {
        const int width = id == cid::YearField ? kYearWidth : kTimeFieldWidth;
        m_timeFields.insert(id, makeEdit(id, QRect(x, rowTop(row), width, kLabelHeight), false));
        x += width + kTimeFieldGap;
    }
    // Filled once with the local time when built; the fields are not refreshed afterwards.
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList texts = config::clockFieldTexts(now.date(), now.time());
    for (int i = 0; i < 6; ++i)
        m_timeFields.value(kTimeFieldIds[i])->setEditText(texts[i]);
}

bool RecorderSettingsDialog::start()
{
    // The owner is disabled before loading, so prompts raised by loadSetup already find it
    // disabled.
    m_started = true;
    if (m_owner)
        m_owner->setEnabled(false);
    return loadSetup();
}

int RecorderSettingsDialog::exec()
{
    // start() runs on the first exec() unless called earlier. If loading fails, done() closes the
    // dialog and re-enables the owner.
    if (!m_started && !start()) {
        done(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

bool RecorderSettingsDialog::loadSetup()
{
    // With no folder, the user is warned and then shown the picker.
    if (m_folder.isEmpty()) {
        ask(SkinMessageBox::kKindWarning, text(Txt::SelectConfigurationPath, m_lang));
        // chooseFolder() loads the chosen folder itself.
        return chooseFolder();
    }
    // The record is replaced entirely: defaults first, then the folder's setup.xml when present.
    m_record = config::loadSetup(m_folder);
    const QString path = QDir::toNativeSeparators(config::setupFilePath(m_folder));
    m_pathEdit->setEditText(path);
    // A long path reads from its start, as the edit shows any text; the whole one is the tip.
    if (auto *line = qobject_cast<QLineEdit *>(m_pathEdit->innerEdit()))
        line->setCursorPosition(0);
    m_pathEdit->setToolTip(path);
    showRecord();
    return true;
}

// Returns false when the picker is cancelled, which ends the loadSetup/chooseFolder cycle. A
// chosen folder always ends with '/', so it is never empty.
bool RecorderSettingsDialog::chooseFolder()
{
    // The picker opens where it was last left in this run, at first on the card.
    static QString lastChosen;
    const QString start = lastChosen.isEmpty() ? m_pickerStart : lastChosen;
    const QString chosen = m_chooseFolder(text(Txt::SelectDrive, m_lang), start);
    if (chosen.isEmpty())
        return false;
    m_folder = config::configFolderFromChoice(chosen);
    lastChosen = m_folder;
    // The choice is remembered in the program settings only when a settings file was given.
    if (!m_settingsFile.isEmpty())
        ProgramSettings::writeConfigFolder(m_settingsFile, m_folder);
    return loadSetup();
}

void RecorderSettingsDialog::showRecord()
{
    // Each slider and its value box are set from the record's values.
    for (const config::SliderRow &row : config::sliderRows()) {
        SkinSlider *slider = m_sliders.value(row.id);
        const int position = config::positionOfValue(m_record, row.id);
        slider->setFillPosition(position);
        slider->setThumbPosition(position, true);
        slider->update();
        m_valueBoxes.value(row.id)->setEditText(config::valueBoxText(m_record, row.id));
    }
    // The first button of each option row stands for its whole row, since markRow marks every
    // button of that row.
    for (int first : {cid::VoiceOff, cid::AutoParkingOff, cid::TempSafeOff, cid::QualityHigh, cid::Battery12V,
                      cid::BatterySafeOff, cid::SecurityLedOff, cid::MotionLedOff, cid::FactoryResetOff})
        markRow(first);
}

void RecorderSettingsDialog::markRow(int buttonId)
{
    for (const config::OptionButton &option : config::optionRow(buttonId)) {
        SkinButton *b = m_buttons.value(option.id);
        const bool marked = config::isMarked(m_record, option);
        // The button matching the record is disabled, so clicking it again sends nothing, and it
        // is drawn in the value colour.
        b->setEnabled(!marked);
        b->setTextColor(marked ? kValueText : QColor(skin::kText));
        b->setHotTextColor(Qt::white);
        b->update();
    }
}

void RecorderSettingsDialog::onCommand(int id)
{
    switch (id) {
    case cid::Ok:
        save();
        break;
    case cid::Cancel:
        reject();
        break;
    case cid::ChooseFolder:
        chooseFolder();
        break;
    case cid::Default:
        restoreDefaults();
        break;
    case cid::Version:
        showVersion();
        break;
    case cid::ClockNotSet:
        armClock(true);
        break;
    case cid::ClockSet:
        armClock(false);
        break;
    default:
        if (config::optionButton(id)) {
            // The safe-voltage slider's thumb position is passed so a battery-type change can
            // re-base the safe voltage.
            config::chooseOption(m_record, id, m_sliders.value(cid::BatterySafeVoltage)->thumbPosition());
            // After a battery-type change the safe voltage's value changes but its slider does not
            // move, so only the box text is refreshed.
            if (id == cid::Battery12V || id == cid::Battery24V)
                m_valueBoxes.value(cid::BatterySafeVoltage)
                    ->setEditText(config::valueBoxText(m_record, cid::BatterySafeVoltage));
            markRow(id);
        }
        break;
    }
}

void RecorderSettingsDialog::onSlider(int sliderId)
{
    SkinSlider *slider = m_sliders.value(sliderId);
    // The record follows the thumb at once. Its value comes from the position, so the box and fill
    // always match the thumb.
    const int position = slider->thumbPosition();
    config::takeSliderPosition(m_record, sliderId, position);
    slider->setFillPosition(position);
    slider->update();
    m_valueBoxes.value(sliderId)->setEditText(config::valueBoxText(m_record, sliderId));
}

void RecorderSettingsDialog::onEditFocus(int id)
{
    // Focus in a time field arms the clock. Any other edit, such as the path, gives focus back to
    // the dialog, so it never keeps the cursor.
    if (m_timeFields.contains(id))
        armClock(true);
    else
        setFocus();
}

void RecorderSettingsDialog::armClock(bool armed)
{
    m_buttons.value(cid::ClockSet)->setVisible(armed);
    m_buttons.value(cid::ClockNotSet)->setVisible(!armed);
}

bool RecorderSettingsDialog::isClockArmed() const
{
    // Uses isHidden rather than isVisible, so the answer also holds while the dialog itself is not
    // shown.
    return !m_buttons.value(cid::ClockSet)->isHidden();
}

void RecorderSettingsDialog::save()
{
    std::optional<QStringList> clock;
    // The time fields are collected only when the clock is armed; otherwise Time.cfg is not
    // written.
    if (isClockArmed()) {
        QStringList fields;
        for (int id : kTimeFieldIds)
            fields << m_timeFields.value(id)->editText();
        clock = fields;
    }
    // The yes/no question is asked only when setup.xml is missing and about to be created.
    const config::SaveOutcome outcome = config::saveConfiguration(m_record, m_folder, clock, [this] {
        return ask(SkinMessageBox::kKindYesNo, text(Txt::CreateNewConfigurationFile, m_lang)) ==
               SkinMessageBox::kIdYes;
    });
    switch (outcome) {
    case config::SaveOutcome::NoFolder:
        ask(SkinMessageBox::kKindWarning, text(Txt::SelectConfigurationPath, m_lang));
        break;
    case config::SaveOutcome::InvalidClock:
        ask(SkinMessageBox::kKindWarning, text(Txt::InputValidDate, m_lang));
        m_timeFields.value(cid::YearField)->innerEdit()->setFocus();
        break;
    // The user declined to create the file, so the dialog stays open without another message.
    case config::SaveOutcome::NotCreated:
        break;
    case config::SaveOutcome::WriteFailed:
        ask(SkinMessageBox::kKindWarning, extraText(ExtraTxt::SetupWriteFailed, m_lang));
        break;
    case config::SaveOutcome::Saved:
        // accept() closes through done(), which re-enables the owner.
        accept();
        break;
    }
}

void RecorderSettingsDialog::restoreDefaults()
{
    if (ask(SkinMessageBox::kKindYesNo, text(Txt::SetToDefault, m_lang)) != SkinMessageBox::kIdYes)
        return;
    // Only the record is reset: the path, folder and clock fields stay as they are, and so do the
    // presence flags.
    applySetupDefaults(m_record);
    showRecord();
}

void RecorderSettingsDialog::showVersion()
{
    ask(SkinMessageBox::kKindInformation, config::versionText(m_record.FWVersion, m_lang));
}

int RecorderSettingsDialog::ask(int kind, const QString &message)
{
    // Without m_ask the answer is Cancel, which every yes/no prompt here treats as no.
    return m_ask ? m_ask(kind, message) : SkinMessageBox::kIdCancel;
}

void RecorderSettingsDialog::done(int result)
{
    if (m_owner)
        m_owner->setEnabled(true);
    QDialog::done(result);
}

void RecorderSettingsDialog::showEvent(QShowEvent *event)
{
    centreOverOwner(this, m_owner);
    keepAboveOwner(this, m_owner);
    // The filter is installed application-wide only while the dialog is shown, and removed on
    // hide.
    qApp->installEventFilter(this);
    QDialog::showEvent(event);
}

void RecorderSettingsDialog::hideEvent(QHideEvent *event)
{
    qApp->removeEventFilter(this);
    QDialog::hideEvent(event);
}

bool RecorderSettingsDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // Only key presses aimed at this window's widgets are filtered. A key that is not taken is
        // swallowed, so Tab, Enter and keypad digits never move focus, trigger a button or reach
        // an edit.
        if (widget && widget->window() == this) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (!config::isKeyTaken(key->key(), key->modifiers().testFlag(Qt::KeypadModifier)))
                return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
