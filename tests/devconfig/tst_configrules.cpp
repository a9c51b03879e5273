// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration editor's rules without its window: slider steps both ways, value texts,
// option values, the battery type's re-basing, the clock check, keys and the order of saving.
#include "devconfig/ConfigRules.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;
using namespace vexa::config;

// Tests the configuration rules as plain functions on a SetupRecord, with no dialog involved.
class TstConfigRules : public QObject
{
    Q_OBJECT
private slots:
    void sliderTable_data();
    void sliderTable();
    void everyPositionMapsBack();
    void recordShowsOnSlider_data();
    void recordShowsOnSlider();
    void optionRowsMarkOneButton();
    void batteryTypeRebases_data();
    void batteryTypeRebases();
    void clockFields_data();
    void clockFields();
    void keys_data();
    void keys();
    void foldersAndTexts();
    void saveOrder_data();
    void saveOrder();
};

// Each row gives a slider's setup item, its highest position, its width, the values at position 0
// and at the highest position, and the text shown for that last value.
void TstConfigRules::sliderTable_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QString>("lastText");
    // Drive g-sensor maps positions one to one: 11 positions, 0 to 10.
    QTest::newRow("drive g-sensor") << int(id::DriveGSensor) << QByteArray("GSensorSensi") << 10 << 170 << 0
                                    << 10 << u"10"_qs;
    QTest::newRow("parking g-sensor")
        << int(id::ParkingGSensor) << QByteArray("PmImpactSensi") << 2 << 170 << 1 << 3 << u"3"_qs;
    QTest::newRow("front sensor") << int(id::FrontSensor) << QByteArray("PmMotionSensi") << 2 << 60 << 1 << 3
                                  << u"3"_qs;
    QTest::newRow("rear sensor") << int(id::RearSensor) << QByteArray("PmMotionSensi2") << 2 << 60 << 1 << 3
                                 << u"3"_qs;
    QTest::newRow("speaker") << int(id::SpeakerVolume) << QByteArray("SpeakerVol") << 5 << 170 << 0 << 5
                             << u"5"_qs;
    // Parking entry has four positions (0 to 3) spanning 5 to 20; the data further down shows that
    // 12 lands on position 1 and 20 on position 3.
    QTest::newRow("parking entry") << int(id::ParkingEnterTime) << QByteArray("AutoPmEnterTime") << 3 << 170
                                   << 5 << 20 << u"20"_qs;
    // Calibration spans -50 to +50 over 100 steps and is shown in tenths with a sign, so 50 reads
    // "+5.0".
    QTest::newRow("calibration") << int(id::BatteryCalibration) << QByteArray("CarBatVoltCalib") << 100 << 165
                                 << -50 << 50 << u"+5.0"_qs;
    // With a 12V battery the safe voltage runs 118 to 125, one unit per step, shown in tenths as
    // 11.8 to 12.5.
    QTest::newRow("safe voltage 12V") << int(id::BatterySafeVoltage) << QByteArray("CarBatSafeVoltage") << 7
                                      << 165 << 118 << 125 << u"12.5"_qs;
    QTest::newRow("max temperature") << int(id::MaxTemperature) << QByteArray("TempSafeValue") << 30 << 165
                                     << 70 << 100 << u"100"_qs;
    QTest::newRow("min temperature") << int(id::MinTemperature) << QByteArray("TempStableValue") << 40 << 165
                                     << 20 << 60 << u"60"_qs;
    // LED period steps by ten: 100 + 10 × 190 = 2000.
    QTest::newRow("led period") << int(id::LedPeriod) << QByteArray("SecurityLEDPeriod") << 190 << 150 << 100
                                << 2000 << u"2000"_qs;
    // GMT runs -12 to +13 over 26 positions, so position p gives p - 12.
    QTest::newRow("gmt") << int(id::Gmt) << QByteArray("GMT") << 25 << 165 << -12 << 13 << u"+13"_qs;
}

void TstConfigRules::sliderTable()
{
    QFETCH(int, slider);
    QFETCH(QByteArray, item);
    QFETCH(int, maximum);
    QFETCH(int, width);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QString, lastText);
    // Null for an unknown slider id.
    const SliderRow *row = sliderRow(slider);
    QVERIFY(row);
    QCOMPARE(row->maximum, maximum);
    QCOMPARE(row->width, width);
    SetupRecord record;
    // takeSliderPosition writes the slider's value into the record, and valueAtPosition reads it
    // back for that position.
    takeSliderPosition(record, slider, 0);
    QCOMPARE(valueAtPosition(record, slider, 0), first);
    takeSliderPosition(record, slider, maximum);
    QCOMPARE(valueAtPosition(record, slider, maximum), last);
    // The text reflects the record after the highest position was taken.
    QCOMPARE(valueBoxText(record, slider), lastText);
    // The slider writes the item the file's writer knows by that id.
    for (const auto &[itemId, value] : setupItemValues(record)) {
        if (itemId == item)
            QCOMPARE(value.toLongLong(), qint64(last));
    }
}

// Round trip for every slider, every position from 0 to its maximum, and both battery types: 0
// (12V) and 1 (24V), going by the row names of batteryTypeRebases.
void TstConfigRules::everyPositionMapsBack()
{
    // Showing a value the slider gave must put the slider back where it was, for both battery types.
    for (int battery : {0, 1}) {
        for (const SliderRow &row : sliderRows()) {
            for (int position = 0; position <= row.maximum; ++position) {
                SetupRecord record;
                record.CarBatVoltage = battery;
                takeSliderPosition(record, row.id, position);
                QVERIFY2(positionOfValue(record, row.id) == position,
                         qPrintable(QStringLiteral("slider %1 position %2 battery %3")
                                        .arg(row.id)
                                        .arg(position)
                                        .arg(battery)));
            }
        }
    }
}

// Starts from a value already in the record, as a file would supply it, and checks the slider
// position and the text it shows.
void TstConfigRules::recordShowsOnSlider_data()
{
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text");
    QTest::newRow("g-sensor 7") << int(id::DriveGSensor) << 0 << 7 << 7 << u"7"_qs;
    // A value between steps is placed on a step while its text still shows the stored value.
    QTest::newRow("entry 12 between steps") << int(id::ParkingEnterTime) << 0 << 12 << 1 << u"12"_qs;
    QTest::newRow("entry 3 below the steps") << int(id::ParkingEnterTime) << 0 << 3 << 0 << u"3"_qs;
    QTest::newRow("entry 20") << int(id::ParkingEnterTime) << 0 << 20 << 3 << u"20"_qs;
    QTest::newRow("led 500") << int(id::LedPeriod) << 0 << 500 << 40 << u"500"_qs;
    // 105 lies between the steps 100 and 110 and is placed on position 0.
    QTest::newRow("led 105") << int(id::LedPeriod) << 0 << 105 << 0 << u"105"_qs;
    QTest::newRow("safe 12.3 V") << int(id::BatterySafeVoltage) << 0 << 123 << 5 << u"12.3"_qs;
    // On 24V, 22.3 sits at position 5, so that range starts at 218.
    QTest::newRow("safe 22.3 V") << int(id::BatterySafeVoltage) << 1 << 223 << 5 << u"22.3"_qs;
    // A 12V value on a 24V battery is below the 24V range, so it sits at position 0 while its own
    // text, 11.8, is kept.
    QTest::newRow("safe 12V value on 24V") << int(id::BatterySafeVoltage) << 1 << 118 << 0 << u"11.8"_qs;
    // The offset is 50 positions: value 3 gives 3 + 50 = 53, and -15 gives 35.
    QTest::newRow("calibration +0.3") << int(id::BatteryCalibration) << 0 << 3 << 53 << u"+0.3"_qs;
    QTest::newRow("calibration -1.5") << int(id::BatteryCalibration) << 0 << -15 << 35 << u"-1.5"_qs;
    // Zero is shown with a plus sign.
    QTest::newRow("calibration 0") << int(id::BatteryCalibration) << 0 << 0 << 50 << u"+0.0"_qs;
    QTest::newRow("gmt +9") << int(id::Gmt) << 0 << 9 << 21 << u"+9"_qs;
    QTest::newRow("gmt -12") << int(id::Gmt) << 0 << -12 << 0 << u"-12"_qs;
    QTest::newRow("gmt +0") << int(id::Gmt) << 0 << 0 << 12 << u"+0"_qs;
    QTest::newRow("max temperature 90") << int(id::MaxTemperature) << 0 << 90 << 20 << u"90"_qs;
    QTest::newRow("parking g-sensor 3") << int(id::ParkingGSensor) << 0 << 3 << 2 << u"3"_qs;
}

void TstConfigRules::recordShowsOnSlider()
{
    QFETCH(int, slider);
    QFETCH(int, battery);
    QFETCH(int, value);
    QFETCH(int, position);
    QFETCH(QString, text);
    SetupRecord record;
    record.CarBatVoltage = battery;
    // The value goes in through the slider's member pointer, so no field needs to be named per
    // slider.
    record.*(sliderRow(slider)->item) = value;
    QCOMPARE(positionOfValue(record, slider), position);
    QCOMPARE(valueBoxText(record, slider), text);
}

void TstConfigRules::optionRowsMarkOneButton()
{
    // 19 option buttons, each in a row of two or three alternatives sharing one record field.
    QCOMPARE(optionButtons().size(), size_t(19));
    for (const OptionButton &button : optionButtons()) {
        const QList<OptionButton> row = optionRow(button.id);
        QVERIFY(row.size() == 2 || row.size() == 3);
        // Each value of the row marks exactly its own button.
        for (const OptionButton &chosen : row) {
            SetupRecord record;
            // The third argument is the safe-voltage slider position, which batteryTypeRebases
            // passes; it is 0 here.
            chooseOption(record, chosen.id, 0);
            QCOMPARE(record.*chosen.item, chosen.value);
            for (const OptionButton &other : row)
                QCOMPARE(isMarked(record, other), other.id == chosen.id);
        }
    }
    // Quality values run from 0 for low to 2 for high; the middle caption starts with an
    // ideographic space.
    QCOMPARE(optionButton(id::QualityHigh)->value, 2);
    QCOMPARE(optionButton(id::QualityLow)->value, 0);
    QCOMPARE(QString::fromUtf16(optionButton(id::QualityMiddle)->caption),
             QString::fromUtf16(u"\u3000 Middle"));
    // Defaults: MIDDLE, 12V, every switch on but the factory reset.
    const SetupRecord defaults;
    QVERIFY(isMarked(defaults, *optionButton(id::QualityMiddle)));
    QVERIFY(isMarked(defaults, *optionButton(id::Battery12V)));
    QVERIFY(isMarked(defaults, *optionButton(id::VoiceOn)));
    QVERIFY(isMarked(defaults, *optionButton(id::FactoryResetOff)));
}

// Switching battery type keeps the safe-voltage slider position and moves the value into the new
// type's range. For example, position 3 on 12V is 121, and on 24V it becomes 218 + 3 = 221;
// choosing 24V while already on 24V at position 2 gives 220.
void TstConfigRules::batteryTypeRebases_data()
{
    QTest::addColumn<int>("battery");
    QTest::addColumn<int>("safePosition");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("safe");
    QTest::addColumn<QString>("text");
    QTest::newRow("12V to 24V at 3") << 0 << 3 << int(id::Battery24V) << 221 << u"22.1"_qs;
    QTest::newRow("24V to 12V at 0") << 1 << 0 << int(id::Battery12V) << 118 << u"11.8"_qs;
    QTest::newRow("12V to 24V at 7") << 0 << 7 << int(id::Battery24V) << 225 << u"22.5"_qs;
    QTest::newRow("24V again at 2") << 1 << 2 << int(id::Battery24V) << 220 << u"22.0"_qs;
}

void TstConfigRules::batteryTypeRebases()
{
    QFETCH(int, battery);
    QFETCH(int, safePosition);
    QFETCH(int, button);
    QFETCH(int, safe);
    QFETCH(QString, text);
    SetupRecord record;
    record.CarBatVoltage = battery;
    takeSliderPosition(record, id::BatterySafeVoltage, safePosition);
    // The current slider position is passed so the rule can rebase the safe voltage onto it.
    chooseOption(record, button, safePosition);
    QCOMPARE(record.CarBatVoltage, optionButton(button)->value);
    QCOMPARE(record.CarBatSafeVoltage, safe);
    QCOMPARE(valueBoxText(record, id::BatterySafeVoltage), text);
    // The position is unchanged after the switch.
    QCOMPARE(positionOfValue(record, id::BatterySafeVoltage), safePosition);
}

// Fields are year, month, day, hour, minute and second as typed. 29 February is accepted only in a
// leap year, an empty minute counts as 0 but an empty year is refused, and hour 24 is out of
// range.
void TstConfigRules::clockFields_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("valid");
    QTest::newRow("29 Feb 2015") << QStringList{u"2015"_qs, u"02"_qs, u"29"_qs, u"10"_qs, u"00"_qs, u"00"_qs}
                                 << false;
    QTest::newRow("29 Feb 2016") << QStringList{u"2016"_qs, u"02"_qs, u"29"_qs, u"10"_qs, u"00"_qs, u"00"_qs}
                                 << true;
    QTest::newRow("empty minute counts 0")
        << QStringList{u"2016"_qs, u"3"_qs, u"1"_qs, u"23"_qs, u""_qs, u"59"_qs} << true;
    QTest::newRow("empty year") << QStringList{u""_qs, u"3"_qs, u"1"_qs, u"23"_qs, u"0"_qs, u"59"_qs}
                                << false;
    QTest::newRow("hour 24") << QStringList{u"2016"_qs, u"3"_qs, u"1"_qs, u"24"_qs, u"0"_qs, u"0"_qs}
                             << false;
}

void TstConfigRules::clockFields()
{
    QFETCH(QStringList, fields);
    QFETCH(bool, valid);
    QCOMPARE(clockFromFields(fields).has_value(), valid);
    if (valid)
        QCOMPARE(clockFromFields(fields)->year, fields[0].toInt());
    // Output is zero-padded: month 3 becomes "03", and year 33 becomes "0033".
    QCOMPARE(clockFieldTexts(QDate(2015, 3, 7), QTime(4, 5, 9)),
             (QStringList{u"2015"_qs, u"03"_qs, u"07"_qs, u"04"_qs, u"05"_qs, u"09"_qs}));
    QCOMPARE(clockFieldTexts(QDate(33, 12, 31), QTime(23, 0, 0)).first(), u"0033"_qs);
}

// Main-keyboard digits and the editing and arrow keys listed are taken. A keypad digit, Tab,
// Return, keypad Enter, Up, Space, letters and minus are not.
void TstConfigRules::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("keypad");
    QTest::addColumn<bool>("taken");
    QTest::newRow("0") << int(Qt::Key_0) << false << true;
    QTest::newRow("9") << int(Qt::Key_9) << false << true;
    QTest::newRow("keypad 5") << int(Qt::Key_5) << true << false;
    QTest::newRow("backspace") << int(Qt::Key_Backspace) << false << true;
    QTest::newRow("escape") << int(Qt::Key_Escape) << false << true;
    QTest::newRow("left") << int(Qt::Key_Left) << false << true;
    QTest::newRow("right") << int(Qt::Key_Right) << false << true;
    QTest::newRow("delete") << int(Qt::Key_Delete) << false << true;
    QTest::newRow("tab") << int(Qt::Key_Tab) << false << false;
    QTest::newRow("return") << int(Qt::Key_Return) << false << false;
    QTest::newRow("enter") << int(Qt::Key_Enter) << true << false;
    QTest::newRow("up") << int(Qt::Key_Up) << false << false;
    QTest::newRow("space") << int(Qt::Key_Space) << false << false;
    QTest::newRow("a") << int(Qt::Key_A) << false << false;
    QTest::newRow("minus") << int(Qt::Key_Minus) << false << false;
}

void TstConfigRules::keys()
{
    QFETCH(int, key);
    QFETCH(bool, keypad);
    QFETCH(bool, taken);
    QCOMPARE(isKeyTaken(key, keypad), taken);
}

void TstConfigRules::foldersAndTexts()
{
    // A slash is appended only when it is missing, so "/" stays "/".
    QCOMPARE(configFolderFromChoice(u"/media/card"_qs), u"/media/card/"_qs);
    QCOMPARE(configFolderFromChoice(u"/media/card/"_qs), u"/media/card/"_qs);
    QCOMPARE(configFolderFromChoice(u"/"_qs), u"/"_qs);
    QCOMPARE(setupFilePath(u"/media/card/"_qs), u"/media/card/setup.xml"_qs);
    QCOMPARE(timeFilePath(u"/media/card/"_qs), u"/media/card/Time.cfg"_qs);
    // The version follows twelve spaces and a bullet; an empty version shows dashes, and column 0
    // uses its own label.
    QCOMPARE(versionText("V1.0.2", 1), QString::fromUtf16(u"            \u25CF S/W Ver. : V1.0.2"));
    QCOMPARE(versionText("", 1), QString::fromUtf16(u"            \u25CF S/W Ver. : -----"));
    QCOMPARE(versionText("V1", 0), QString::fromUtf16(u"            \u25CF S/W \uBC84\uC804 : V1"));
}

// What saving writes and asks, from a folder with or without "setup.xml".
void TstConfigRules::saveOrder_data()
{
    QTest::addColumn<bool>("folderGiven");
    QTest::addColumn<bool>("setupExists");
    QTest::addColumn<QStringList>("clock"); // empty: not armed
    QTest::addColumn<bool>("createAnswer");
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("timeWritten");
    QTest::addColumn<bool>("setupWritten");
    const QStringList valid{u"2016"_qs, u"02"_qs, u"29"_qs, u"08"_qs, u"15"_qs, u"00"_qs};
    const QStringList invalid{u"2015"_qs, u"02"_qs, u"29"_qs, u"08"_qs, u"15"_qs, u"00"_qs};
    // No folder stops everything, and an invalid clock stops before any write. An empty clock
    // skips Time.cfg. A missing setup.xml triggers the question, and a refusal gives NotCreated
    // even though Time.cfg was already written.
    QTest::newRow("no folder") << false << true << valid << true << int(SaveOutcome::NoFolder) << false
                               << false << false;
    QTest::newRow("invalid clock") << true << true << invalid << true << int(SaveOutcome::InvalidClock)
                                   << false << false << false;
    QTest::newRow("existing file replaced")
        << true << true << QStringList() << false << int(SaveOutcome::Saved) << false << false << true;
    QTest::newRow("clock and existing file")
        << true << true << valid << false << int(SaveOutcome::Saved) << false << true << true;
    QTest::newRow("new file refused")
        << true << false << valid << false << int(SaveOutcome::NotCreated) << true << true << false;
    QTest::newRow("new file agreed") << true << false << QStringList() << true << int(SaveOutcome::Saved)
                                     << true << false << true;
}

void TstConfigRules::saveOrder()
{
    QFETCH(bool, folderGiven);
    QFETCH(bool, setupExists);
    QFETCH(QStringList, clock);
    QFETCH(bool, createAnswer);
    QFETCH(int, outcome);
    QFETCH(bool, asked);
    QFETCH(bool, timeWritten);
    QFETCH(bool, setupWritten);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    // The old value 2 differs from both the saved 8 and the record default, so a replaced, kept or
    // absent file can each be told apart.
    const QByteArray old = "<setup><item id=\"GSensorSensi\" value=\"2\" /></setup>";
    if (setupExists) {
        QFile f(setupFilePath(folder));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    SetupRecord record;
    record.GSensorSensi = 8;
    bool wasAsked = false;
    // An empty folder string stands for no folder chosen, and an empty clock list for a clock that
    // is not armed.
    const SaveOutcome result = saveConfiguration(record, folderGiven ? folder : QString(),
                                                 clock.isEmpty() ? std::nullopt : std::optional(clock), [&] {
                                                     // "Time.cfg" is already written when the question comes.
                                                     wasAsked = true;
                                                     return createAnswer;
                                                 });
    QCOMPARE(int(result), outcome);
    QCOMPARE(wasAsked, asked);
    QCOMPARE(QFile::exists(timeFilePath(folder)), timeWritten);
    if (timeWritten) {
        QFile f(timeFilePath(folder));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Time.cfg holds the six fields joined by single spaces.
        QCOMPARE(f.readAll(), QByteArray("2016 02 29 08 15 00"));
    }
    SetupRecord back;
    // Reading succeeds only when a setup file exists afterwards. When it fails, back keeps its
    // default GSensorSensi, which is 5.
    QCOMPARE(readSetupFile(back, setupFilePath(folder)) == SetupReadResult::Read,
             setupExists || setupWritten);
    QCOMPARE(back.GSensorSensi, setupWritten ? 8 : setupExists ? 2 : 5);
}

QTEST_GUILESS_MAIN(TstConfigRules)
#include "tst_configrules.moc"
