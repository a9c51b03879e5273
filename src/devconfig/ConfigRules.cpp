// SPDX-License-Identifier: GPL-3.0-or-later
#include "devconfig/ConfigRules.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>

namespace vexa::config {
namespace {

using R = SetupRecord;

// A slider's value is scale × position + offset: the entry-time row (scale 5, offset 5) gives 10
// at position 1, and the GMT row (scale 1, offset -12) gives 0 at position 12. The safe-voltage
// row's offset of 0 is replaced at run time by offsetOf.
constexpr SliderRow kSliders[] = {
    {id::DriveGSensor, &R::GSensorSensi, 10, 170, 1, 0, ValueFormat::Decimal},
    {id::ParkingGSensor, &R::PmImpactSensi, 2, 170, 1, 1, ValueFormat::Decimal},
    {id::FrontSensor, &R::PmMotionSensi, 2, 60, 1, 1, ValueFormat::Decimal},
    {id::RearSensor, &R::PmMotionSensi2, 2, 60, 1, 1, ValueFormat::Decimal},
    {id::SpeakerVolume, &R::SpeakerVol, 5, 170, 1, 0, ValueFormat::Decimal},
    {id::ParkingEnterTime, &R::AutoPmEnterTime, 3, 170, 5, 5, ValueFormat::Decimal},
    {id::BatteryCalibration, &R::CarBatVoltCalib, 100, 165, 1, -50, ValueFormat::SignedVolts},
    {id::BatterySafeVoltage, &R::CarBatSafeVoltage, 7, 165, 1, 0, ValueFormat::Volts},
    {id::MaxTemperature, &R::TempSafeValue, 30, 165, 1, 70, ValueFormat::Decimal},
    {id::MinTemperature, &R::TempStableValue, 40, 165, 1, 20, ValueFormat::Decimal},
    {id::LedPeriod, &R::SecurityLEDPeriod, 190, 150, 10, 100, ValueFormat::Decimal},
    {id::Gmt, &R::GMT, 25, 165, 1, -12, ValueFormat::PlusSigned},
};

// The option captions: an ideographic space (where the button's art has its mark), a space and
// the word; the same in every language.
constexpr OptionButton kOptions[] = {
    {id::VoiceOff, &R::AudioRecEnable, 0, u"\u3000 OFF"},
    {id::VoiceOn, &R::AudioRecEnable, 1, u"\u3000 ON"},
    {id::AutoParkingOff, &R::AutoPmEnable, 0, u"\u3000 OFF"},
    {id::AutoParkingOn, &R::AutoPmEnable, 1, u"\u3000 ON"},
    {id::TempSafeOff, &R::TempSafeEnable, 0, u"\u3000 OFF"},
    {id::TempSafeOn, &R::TempSafeEnable, 1, u"\u3000 ON"},
    {id::QualityHigh, &R::VideoQuality, 2, u"\u3000 High"},
    {id::QualityMiddle, &R::VideoQuality, 1, u"\u3000 Middle"},
    {id::QualityLow, &R::VideoQuality, 0, u"\u3000 Low"},
    {id::Battery12V, &R::CarBatVoltage, 0, u"\u3000 12V"},
    {id::Battery24V, &R::CarBatVoltage, 1, u"\u3000 24V"},
    {id::BatterySafeOff, &R::CarBatSafeEnable, 0, u"\u3000 OFF"},
    {id::BatterySafeOn, &R::CarBatSafeEnable, 1, u"\u3000 ON"},
    {id::SecurityLedOff, &R::SecurityLEDEnable, 0, u"\u3000 OFF"},
    {id::SecurityLedOn, &R::SecurityLEDEnable, 1, u"\u3000 ON"},
    {id::MotionLedOff, &R::SecurityLEDMDWarning, 0, u"\u3000 OFF"},
    {id::MotionLedOn, &R::SecurityLEDMDWarning, 1, u"\u3000 ON"},
    {id::FactoryResetOff, &R::FactoryReset, 0, u"\u3000 OFF"},
    {id::FactoryResetOn, &R::FactoryReset, 1, u"\u3000 ON"},
};

int offsetOf(const SetupRecord &record, const SliderRow &row)
{
    // The safe-voltage slider's base depends on the battery kind held in the record, so its
    // mapping changes when that kind changes.
    return row.id == id::BatterySafeVoltage ? safeVoltageBase(record.CarBatVoltage) : row.offset;
}

} // namespace

std::span<const SliderRow> sliderRows()
{
    // The span views the static table and stays valid for the program's lifetime.
    return kSliders;
}

const SliderRow *sliderRow(int sliderId)
{
    // Linear search; the result points into the static table, or is nullptr for an unknown id.
    for (const SliderRow &row : kSliders) {
        if (row.id == sliderId)
            return &row;
    }
    return nullptr;
}

int safeVoltageBase(int carBatVoltage)
{
    // Value 1 (the 24V option) gives base 218 and anything else 118, so position 5 means 123 on
    // 12V and 223 on 24V, shown as "12.3" and "22.3".
    return carBatVoltage == 1 ? 218 : 118;
}

int valueAtPosition(const SetupRecord &record, int sliderId, int position)
{
    const SliderRow *row = sliderRow(sliderId);
    if (!row)
        return 0;
    // An unknown slider gives 0.
    return row->scale * position + offsetOf(record, *row);
}

int positionOfValue(const SetupRecord &record, int sliderId)
{
    const SliderRow *row = sliderRow(sliderId);
    if (!row)
        return 0;
    // C division towards zero, as the steps are counted: a LED period of 105 is position 0, an
    // entry time of 12 minutes position 1.
    const int position = (record.*row->item - offsetOf(record, *row)) / row->scale;
    // A stored value below the offset gives a negative position, and one past the end a position
    // above the maximum; both are pulled into 0..maximum.
    return std::clamp(position, 0, row->maximum);
}

void takeSliderPosition(SetupRecord &record, int sliderId, int position)
{
    if (const SliderRow *row = sliderRow(sliderId))
        record.*row->item = valueAtPosition(record, sliderId, position);
}

QString formatValue(ValueFormat format, int value)
{
    switch (format) {
    case ValueFormat::SignedVolts:
        // Tenths with the sign written separately: -5 gives "-0.5", 12 gives "+1.2", and 0 gives
        // "+0.0".
        return QString::asprintf("%c%d.%d", value < 0 ? '-' : '+', std::abs(value) / 10,
                                 std::abs(value) % 10);
    case ValueFormat::Volts:
        // The recorder's volts are positive; a negative value would only come from a broken file.
        return QString::asprintf("%d.%d", value / 10, std::abs(value) % 10);
    case ValueFormat::PlusSigned:
        // The sign is always shown: 0 gives "+0" and -3 gives "-3".
        return QString::asprintf("%+d", value);
    case ValueFormat::Decimal:
        break;
    }
    return QString::number(value);
}

QString valueBoxText(const SetupRecord &record, int sliderId)
{
    const SliderRow *row = sliderRow(sliderId);
    // An unknown slider gives an empty text.
    return row ? formatValue(row->format, record.*row->item) : QString();
}

std::span<const OptionButton> optionButtons()
{
    return kOptions;
}

const OptionButton *optionButton(int buttonId)
{
    // Linear search; nullptr for an unknown id.
    for (const OptionButton &button : kOptions) {
        if (button.id == buttonId)
            return &button;
    }
    return nullptr;
}

QList<OptionButton> optionRow(int buttonId)
{
    QList<OptionButton> row;
    const OptionButton *button = optionButton(buttonId);
    if (!button)
        return row;
    // The row is every button that sets the same record member, in table order: QualityMiddle
    // gives High, Middle, Low. An unknown id gives an empty row.
    for (const OptionButton &other : kOptions) {
        if (other.item == button->item)
            row.append(other);
    }
    return row;
}

bool isMarked(const SetupRecord &record, const OptionButton &button)
{
    // A member holding a value that no button of its row lists leaves every button of that row
    // unmarked.
    return record.*button.item == button.value;
}

void chooseOption(SetupRecord &record, int buttonId, int safeSliderPosition)
{
    const OptionButton *button = optionButton(buttonId);
    if (!button)
        return;
    record.*button->item = button->value;
    // Switching the battery kind moves the safe voltage onto the new base so the slider keeps its
    // place: position 5 becomes 223 on 24V. The caller passes the slider's current position.
    if (button->item == &R::CarBatVoltage)
        record.CarBatSafeVoltage = safeSliderPosition + safeVoltageBase(button->value);
}

QStringList clockFieldTexts(const QDate &date, const QTime &time)
{
    // Year, month, day, hour, minute and second, zero-padded, in the order clockFromFields reads
    // them back.
    return {QString::asprintf("%04d", date.year()),   QString::asprintf("%02d", date.month()),
            QString::asprintf("%02d", date.day()),    QString::asprintf("%02d", time.hour()),
            QString::asprintf("%02d", time.minute()), QString::asprintf("%02d", time.second())};
}

std::optional<ClockSetting> clockFromFields(const QStringList &fields)
{
    // Anything other than exactly six fields is refused before any value is read.
    if (fields.size() != 6)
        return std::nullopt;
    const ClockSetting c{clockFieldValue(fields[0]), clockFieldValue(fields[1]), clockFieldValue(fields[2]),
                         clockFieldValue(fields[3]), clockFieldValue(fields[4]), clockFieldValue(fields[5])};
    // Fields that do not make a valid date and time give nullopt.
    if (!isValidClockSetting(c.year, c.month, c.day, c.hour, c.minute, c.second))
        return std::nullopt;
    return c;
}

bool isKeyTaken(int key, bool keypad)
{
    // The five editing and arrow keys are taken whatever `keypad` is; digits 0–9 only when
    // `keypad` is false.
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Delete:
        return true;
    default:
        return !keypad && key >= Qt::Key_0 && key <= Qt::Key_9;
    }
}

QString configFolderFromChoice(const QString &chosen)
{
    // An empty choice stays empty, so saveConfiguration reports NoFolder; otherwise a single '/'
    // is added when missing, e.g. "/media/sd" gives "/media/sd/".
    if (chosen.isEmpty() || chosen.endsWith(u'/'))
        return chosen;
    return chosen + u'/';
}

QString setupFilePath(const QString &configFolder)
{
    // The folder must already end in '/', as configFolderFromChoice makes sure.
    return configFolder + u"setup.xml"_qs;
}

QString timeFilePath(const QString &configFolder)
{
    return configFolder + u"Time.cfg"_qs;
}

SetupRecord loadSetup(const QString &configFolder)
{
    SetupRecord record;
    // Defaults come first so a file that lacks some items still leaves them set; a missing path,
    // or one that names a folder, gives the defaults alone. The result of readSetupFile is not
    // checked.
    applySetupDefaults(record);
    const QString path = setupFilePath(configFolder);
    if (QFileInfo(path).isFile())
        readSetupFile(record, path);
    return record;
}

QString versionText(const QByteArray &firmware, int lang)
{
    // The record keeps the file's bytes, one character each.
    const QString shown = firmware.isEmpty() ? u"-----"_qs : QString::fromLatin1(firmware);
    // Language 0 gets the Korean label; every other index gets the English one.
    const QString format = lang == 0 ? QString::fromUtf16(u"            \u25CF S/W \uBC84\uC804 : ")
                                     : QString::fromUtf16(u"            \u25CF S/W Ver. : ");
    return format + shown;
}

SaveOutcome saveConfiguration(const SetupRecord &record, const QString &configFolder,
                              const std::optional<QStringList> &armedClockFields,
                              const std::function<bool()> &confirmCreate)
{
    if (configFolder.isEmpty())
        return SaveOutcome::NoFolder;
    // The clock is checked and its file written before the setup file is even looked at, so
    // Time.cfg is written even when the user then declines to create setup.xml or its write fails.
    if (armedClockFields) {
        const std::optional<ClockSetting> c = clockFromFields(*armedClockFields);
        if (!c)
            return SaveOutcome::InvalidClock;
        // The recorder finds out itself whether it took the clock; nothing is reported here.
        writeTimeFile(timeFilePath(configFolder), c->year, c->month, c->day, c->hour, c->minute, c->second);
    }
    const QString path = setupFilePath(configFolder);
    // confirmCreate is called only when setup.xml is missing, and must then hold a callable;
    // declining gives NotCreated and writes nothing more.
    if (!QFileInfo::exists(path) && !confirmCreate())
        return SaveOutcome::NotCreated;
    return writeSetupFile(record, path) ? SaveOutcome::Saved : SaveOutcome::WriteFailed;
}

} // namespace vexa::config
