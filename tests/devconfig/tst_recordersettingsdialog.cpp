// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration editor driven as a user would, on a scratch folder with a "setup.xml": what
// it shows, what it saves (read back with the setup file's reader), what it asks and refuses.
#include "core/ExtraTexts.h"
#include "core/IniFile.h"
#include "core/TextTable.h"
#include "devconfig/ConfigRules.h"
#include "devconfig/SetupFile.h"
#include "devconfig/window/RecorderSettingsDialog.h"
#include "skin/SkinMessageBox.h"
#include "skin/SkinSlider.h"
#include "skin/SkinEdit.h"
#include "skin/SkinLabel.h"
#include "skin/CaptionFit.h"
#include "skin/SkinButton.h"
#include "skin/SkinArt.h"
#include "skin/SkinStyle.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using namespace vexa;
namespace cid = vexa::config::id;

namespace {

// Language index handed to the dialog and to the text lookups; the caption test's rows number the
// languages 0 to 3, and 1 is English there too.
constexpr int kEnglish = 1;

// Wraps the given item lines in the same CRLF header and closing tag that the writer produces, as
// the expected bytes in newFileHasTheWritersBytes show, so a test can hand-make a setup file of
// just the items it needs.
QByteArray setupXml(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<setup>\r\n" + items + "</setup>\r\n";
}

// One tab-indented, self-closing item ending in CRLF; id and value are pasted in as given, with no
// escaping.
QByteArray itemLine(const QByteArray &id, const QByteArray &value)
{
    return "\t<item id=\"" + id + "\" value=\"" + value + "\" />\r\n";
}

// A file that cannot be opened reads as an empty array, so comparing a missing file with a missing
// or empty one passes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return from this helper, not from the calling test, so the test goes on
// after a failed write with the failure already recorded.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// An item's value as the setup file's reader gives it back from the saved file.
QByteArray savedValue(const QString &folder, const QByteArray &id)
{
    // The record starts from the defaults before the file is read into it, so this reads back
    // through the same path the dialog uses rather than comparing raw bytes.
    SetupRecord record;
    applySetupDefaults(record);
    // The marker strings can never equal an expected value, so a read failure shows up in
    // QCOMPARE's output instead of as a silent empty value.
    if (readSetupFile(record, config::setupFilePath(folder)) != SetupReadResult::Read)
        return "<not read>";
    // Linear search over the reader's id/value pairs; the first pair with the id wins.
    for (const auto &[itemId, value] : setupItemValues(record)) {
        if (itemId == id)
            return value;
    }
    return "<no such item>";
}

// Presses the thumb and drags it to the pixel of `position`.
void dragTo(SkinSlider *slider, int position)
{
    // The press lands on the middle of the thumb: its left pixel plus half its width, at half the
    // slider's height.
    const QPoint grip(slider->thumbPixel() + slider->thumbWidth() / 2, slider->height() / 2);
    // The ends are reached by dragging beyond them: a slider with more steps than pixels has
    // steps no pixel stands for.
    const int x = position >= slider->rangeMaximum() ? slider->width() + 40
                  : position <= 0                    ? -40
                                                     : slider->pixelOfPosition(position);
    // A single move between press and release, so the slider sees one jump straight to the target
    // pixel.
    QTest::mousePress(slider, Qt::LeftButton, {}, grip);
    QTest::mouseMove(slider, QPoint(x, grip.y()));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, grip.y()));
}

// One call to the dialog's ask hook, kept in the order the calls arrive: the message kind and the
// text shown.
struct Asked
{
    int kind;
    QString text;
};

} // namespace

// QTest runs the private slots in order, each *_data slot feeding the slot of the same name, with
// init before and cleanup after every row.
class TstConfigDlg : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void opensOnTheFileRecord();
    void savesWhatTheSliderShows_data();
    void savesWhatTheSliderShows();
    void newFileHasTheWritersBytes();
    void currentOptionCannotBeClicked();
    void clockArmsOnFocus();
    void clockCheck_data();
    void clockCheck();
    void noSetupFileAndNoKeepsTheClock();
    void folderChangeDiscardsEdits();
    void noFolderAsksForOne_data();
    void noFolderAsksForOne();
    void defaultAsksAndWritesNothing();
    void versionShowsTheFirmware();
    void writeFailureKeepsTheOldFile_data();
    void writeFailureKeepsTheOldFile();
    void keysOtherThanDigitsAreDropped();
    void dragsByFreeSpotTitleAndLabel_data();
    void dragsByFreeSpotTitleAndLabel();
    void captionsFitInEveryLanguage_data();
    void captionsFitInEveryLanguage();

private:
    // Builds a fresh dialog with the recording hooks installed; returns nullptr when start()
    // fails.
    RecorderSettingsDialog *open(const QString &folder, int lang = kEnglish);
    // The trailing slash matters: the tests compare configFolder() and the stored CONFIG value
    // against strings that end in '/'.
    QString folder() const { return m_dir.path() + u"/card/"_qs; }
    // Lives beside the card folder rather than in it; the tests read the chosen folder back from
    // its SYSTEM/CONFIG key.
    QString settingsFile() const { return m_dir.filePath(u"vexa-player.ini"_qs); }

    // One temporary folder for the whole run; init empties and rebuilds it before every test.
    QTemporaryDir m_dir;
    // Owns the current dialog; a second open() replaces it, which destroys the first one, and
    // cleanup destroys the last.
    std::unique_ptr<RecorderSettingsDialog> m_dlg;
    // Every question asked, whichever hook answer it got, so tests can count them and check kind
    // and text.
    QList<Asked> m_asked;
    QList<int> m_answers;      // given to the questions in turn; Yes when none is left
    QStringList m_folderPicks; // given to the folder picker in turn; cancel when none is left
};

void TstConfigDlg::init()
{
    QVERIFY(m_dir.isValid());
    // removeRecursively deletes the temporary folder itself, along with any settings file from the
    // last test; mkpath then recreates it together with card/.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(folder()));
    m_asked.clear();
    m_answers.clear();
    m_folderPicks.clear();
    // The base file the tests lean on: GSensorSensi 7, AutoPmEnterTime 12 (between slider steps),
    // CarBatSafeVoltage 120 (shown as 12.0), FWVersion for the version box, and VideoOut and
    // MicVol, which the editor does not show.
    writeFile(config::setupFilePath(folder()),
              setupXml(itemLine("FWVersion", "V2.1.7") + itemLine("GSensorSensi", "7") +
                       itemLine("VideoQuality", "HIGH") + itemLine("AutoPmEnterTime", "12") +
                       itemLine("CarBatSafeVoltage", "120") + itemLine("VideoOut", "TV") +
                       itemLine("MicVol", "3")));
}

void TstConfigDlg::cleanup()
{
    // The dialog is destroyed here, before the next init removes the folder it was opened on.
    m_dlg.reset();
}

RecorderSettingsDialog *TstConfigDlg::open(const QString &configFolder, int lang)
{
    // No parent, so the unique_ptr alone owns the window.
    m_dlg = std::make_unique<RecorderSettingsDialog>(nullptr, lang, configFolder, settingsFile());
    // Records the question, then answers with the next queued answer, or Yes once the queue is
    // empty.
    m_dlg->setAsk([this](int kind, const QString &text) {
        m_asked.append({kind, text});
        return m_answers.isEmpty() ? int(SkinMessageBox::kIdYes) : m_answers.takeFirst();
    });
    // Both arguments are ignored; an empty string is what the dialog gets when no pick is queued.
    m_dlg->setChooseFolder([this](const QString &, const QString &) {
        return m_folderPicks.isEmpty() ? QString() : m_folderPicks.takeFirst();
    });
    // start() fails in noFolderAsksForOne when the picker is cancelled; m_dlg still holds the
    // dialog until cleanup.
    if (!m_dlg->start())
        return nullptr;
    // Shown so that the visibility, focus and geometry checks below mean something.
    m_dlg->show();
    return m_dlg.get();
}

void TstConfigDlg::opensOnTheFileRecord()
{
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    // The window has a fixed size.
    QCOMPARE(dlg->size(), QSize(752, 548));
    QCOMPARE(dlg->pathEdit()->editText(), config::setupFilePath(folder()));
    // Thumb and fill both sit at the file's GSensorSensi of 7.
    QCOMPARE(dlg->slider(cid::DriveGSensor)->thumbPosition(), 7);
    QCOMPARE(dlg->slider(cid::DriveGSensor)->fillPosition(), 7);
    QCOMPARE(dlg->valueBox(cid::DriveGSensor)->editText(), u"7"_qs);
    // 12 minutes lies between the steps 10 and 15: the slider stands at 10, the box says 12 ...
    QCOMPARE(dlg->slider(cid::ParkingEnterTime)->thumbPosition(), 1);
    QCOMPARE(dlg->valueBox(cid::ParkingEnterTime)->editText(), u"12"_qs);
    // The file's 120 is in tenths of a volt and shows as 12.0.
    QCOMPARE(dlg->valueBox(cid::BatterySafeVoltage)->editText(), u"12.0"_qs);
    // GMT, calibration and LED period are not in the base file, so these boxes show the values the
    // record starts with.
    QCOMPARE(dlg->valueBox(cid::Gmt)->editText(), u"+9"_qs);
    QCOMPARE(dlg->valueBox(cid::BatteryCalibration)->editText(), u"+0.3"_qs);
    QCOMPARE(dlg->valueBox(cid::LedPeriod)->editText(), u"500"_qs);
    // ... until the slider moves.
    dragTo(dlg->slider(cid::ParkingEnterTime), 2);
    QCOMPARE(dlg->valueBox(cid::ParkingEnterTime)->editText(), u"15"_qs);
    // The parking steps go 5, 10, 15, 20 at positions 0 to 3, so position 2 puts 15 in both the
    // box and the record.
    QCOMPARE(dlg->record().AutoPmEnterTime, 15);
    // The file's quality is marked: disabled, in the highlight colour; the others are not.
    QVERIFY(!dlg->button(cid::QualityHigh)->isEnabled());
    // The current option is disabled and drawn in 0xD1B112 through fromColorRef; the other options
    // keep the grey 145, 152, 162.
    QCOMPARE(dlg->button(cid::QualityHigh)->textColor(), fromColorRef(0xD1B112));
    QVERIFY(dlg->button(cid::QualityMiddle)->isEnabled());
    QCOMPARE(dlg->button(cid::QualityMiddle)->textColor(), QColor(145, 152, 162));
    // The 12V and voice-on options also stand as current, although the base file names neither
    // item.
    QVERIFY(!dlg->button(cid::Battery12V)->isEnabled());
    QVERIFY(!dlg->button(cid::VoiceOn)->isEnabled());
    // The time fields hold the local time of the opening; the clock is not armed.
    QCOMPARE(dlg->timeField(cid::YearField)->editText().size(), 4);
    QCOMPARE(dlg->timeField(cid::SecondField)->editText().size(), 2);
    QVERIFY(!dlg->isClockArmed());
    QVERIFY(dlg->button(cid::ClockNotSet)->isVisible());
    QVERIFY(!dlg->button(cid::ClockSet)->isVisible());
    // The two clock buttons share one rectangle, and only one of them is visible at a time.
    QCOMPARE(dlg->button(cid::ClockSet)->geometry(), dlg->button(cid::ClockNotSet)->geometry());
    // Opening an existing file asks nothing.
    QVERIFY(m_asked.isEmpty());
}

// Each row: move a slider (and maybe press a button), save, read the file back, open again.
void TstConfigDlg::savesWhatTheSliderShows_data()
{
    // In several rows the box and the file differ: the row gives the box right after the drag,
    // then the saved item, then where the slider stands and what the box says on reopening.
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("position"); // 99: beyond the right end
    QTest::addColumn<int>("button");   // 0: none
    QTest::addColumn<QString>("box");
    QTest::addColumn<QByteArray>("item");
    QTest::addColumn<QByteArray>("saved");
    QTest::addColumn<int>("reopenedAt");
    QTest::addColumn<QString>("reopenedBox");
    // At the right end the box reads 10, yet the file gets 5 and the reopened slider stands at 5.
    QTest::newRow("drive g-sensor to the end")
        << int(cid::DriveGSensor) << 99 << 0 << u"10"_qs << QByteArray("GSensorSensi") << QByteArray("5") << 5
        << u"5"_qs;
    // Position 1 shows 11.9, yet the file gets 120, and the reopened slider sits at 2 showing
    // 12.0.
    QTest::newRow("safe voltage 11.9 V")
        << int(cid::BatterySafeVoltage) << 1 << 0 << u"11.9"_qs << QByteArray("CarBatSafeVoltage")
        << QByteArray("120") << 2 << u"12.0"_qs;
    // The 24V button is pressed after the drag: position 3 shows 22.1, the file gets 222 tenths,
    // and on reopening the slider sits at 4 showing 22.2.
    QTest::newRow("24V with the safe slider at 3")
        << int(cid::BatterySafeVoltage) << 3 << int(cid::Battery24V) << u"22.1"_qs
        << QByteArray("CarBatSafeVoltage") << QByteArray("222") << 4 << u"22.2"_qs;
    // Position 0 shows 100, yet the file gets 500, and on reopening the slider sits at 40 showing
    // 500.
    QTest::newRow("led period 100") << int(cid::LedPeriod) << 0 << 0 << u"100"_qs
                                    << QByteArray("SecurityLEDPeriod") << QByteArray("500") << 40
                                    << u"500"_qs;
    // Here the value survives the round trip: 20 at step 3 is saved as 20 and reopens at 3.
    QTest::newRow("parking entry 20") << int(cid::ParkingEnterTime) << 3 << 0 << u"20"_qs
                                      << QByteArray("AutoPmEnterTime") << QByteArray("20") << 3 << u"20"_qs;
    QTest::newRow("parking entry 5") << int(cid::ParkingEnterTime) << 0 << 0 << u"5"_qs
                                     << QByteArray("AutoPmEnterTime") << QByteArray("5") << 0 << u"5"_qs;
    QTest::newRow("gmt -12") << int(cid::Gmt) << 0 << 0 << u"-12"_qs << QByteArray("GMT") << QByteArray("-12")
                             << 0 << u"-12"_qs;
    // Calibration is saved in tenths: -5.0 becomes -50.
    QTest::newRow("calibration -5.0")
        << int(cid::BatteryCalibration) << 0 << 0 << u"-5.0"_qs << QByteArray("CarBatVoltCalib")
        << QByteArray("-50") << 0 << u"-5.0"_qs;
    // For this slider, position 2 shows and saves 3.
    QTest::newRow("rear sensor 3") << int(cid::RearSensor) << 2 << 0 << u"3"_qs
                                   << QByteArray("PmMotionSensi2") << QByteArray("3") << 2 << u"3"_qs;
    QTest::newRow("min temperature 20") << int(cid::MinTemperature) << 0 << 0 << u"20"_qs
                                        << QByteArray("TempStableValue") << QByteArray("20") << 0 << u"20"_qs;
}

void TstConfigDlg::savesWhatTheSliderShows()
{
    QFETCH(int, slider);
    QFETCH(int, position);
    QFETCH(int, button);
    QFETCH(QString, box);
    QFETCH(QByteArray, item);
    QFETCH(QByteArray, saved);
    QFETCH(int, reopenedAt);
    QFETCH(QString, reopenedBox);
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    dragTo(dlg->slider(slider), position);
    // The button is pressed after the drag, so the box check sees the combined effect.
    if (button)
        QTest::mouseClick(dlg->button(button), Qt::LeftButton);
    QCOMPARE(dlg->valueBox(slider)->editText(), box);
    // The filled part follows the thumb after a drag.
    QCOMPARE(dlg->slider(slider)->fillPosition(), dlg->slider(slider)->thumbPosition());

    // Ok on an existing file saves and closes with Accepted.
    QTest::mouseClick(dlg->button(cid::Ok), Qt::LeftButton);
    QVERIFY(m_asked.isEmpty()); // the file exists: no question
    QCOMPARE(dlg->result(), int(QDialog::Accepted));
    QVERIFY(!dlg->isVisible());
    // The clock was never armed, so no time file is written.
    QVERIFY(!QFile::exists(config::timeFilePath(folder())));
    // What the recorder will read from the saved file, and the items the editor does not show.
    QCOMPARE(savedValue(folder(), item), saved);
    QCOMPARE(savedValue(folder(), "FWVersion"), QByteArray("V2.1.7"));
    // The base file's HIGH and TV come back from the reader as 2 and 1, and FWVersion is kept
    // although no box shows it.
    QCOMPARE(savedValue(folder(), "VideoQuality"), QByteArray("2"));
    QCOMPARE(savedValue(folder(), "VideoOut"), QByteArray("1"));
    // MicVol from the base file is not written back.
    QVERIFY(!readAll(config::setupFilePath(folder())).contains("MicVol"));

    // Reopening replaces m_dlg, destroying the first dialog, and reads the saved file afresh.
    dlg = open(folder());
    QVERIFY(dlg);
    QCOMPARE(dlg->slider(slider)->thumbPosition(), reopenedAt);
    QCOMPARE(dlg->valueBox(slider)->editText(), reopenedBox);
}

void TstConfigDlg::newFileHasTheWritersBytes()
{
    // With no file, the path box still shows where the file will go, and Ok must ask before
    // creating it.
    QFile::remove(config::setupFilePath(folder()));
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    QCOMPARE(dlg->pathEdit()->editText(), config::setupFilePath(folder()));
    dragTo(dlg->slider(cid::DriveGSensor), 99);
    dragTo(dlg->slider(cid::Gmt), 0);
    // Calibration runs from -50 at position 0, one unit per step, so position 35 is written as
    // -15.
    dragTo(dlg->slider(cid::BatteryCalibration), 35);
    QTest::mouseClick(dlg->button(cid::QualityLow), Qt::LeftButton);
    QTest::mouseClick(dlg->button(cid::VoiceOff), Qt::LeftButton);
    QTest::mouseClick(dlg->button(cid::Battery24V), Qt::LeftButton);
    QTest::mouseClick(dlg->button(cid::FactoryResetOn), Qt::LeftButton);
    QTest::mouseClick(dlg->button(cid::Ok), Qt::LeftButton);
    // The single yes/no question is answered Yes by default, so the file is created and the window
    // closes.
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked[0].kind, SkinMessageBox::kKindYesNo);
    QCOMPARE(m_asked[0].text, text(Txt::CreateNewConfigurationFile, kEnglish));
    QVERIFY(!dlg->isVisible());
    // Every item the writer knows, in its fixed order, with CRLF ends and the trailing hint
    // comments; Name and FWVersion are empty and the untouched items take their start values.
    const QByteArray expected = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "\r\n"
                                "<setup>\r\n"
                                "\t<item id=\"Name\" value=\"\" />\r\n"
                                "\t<item id=\"FWVersion\" value=\"\" />\r\n"
                                "\t<item id=\"GSensorSensi\" value=\"10\" />\r\n"
                                "\t<item id=\"GMT\" value=\"-12\" />\r\n"
                                "\t<item id=\"AudioRecEnable\" value=\"FALSE\" />\r\n"
                                "\t<item id=\"SpeakerVol\" value=\"5\" />\r\n"
                                "\t<item id=\"VideoQuality\" value=\"LOW\" /> <!-- LOW, MIDDLE, HIGH -->\r\n"
                                "\t<item id=\"AutoPmEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"AutoPmEnterTime\" value=\"10\" />\r\n"
                                "\t<item id=\"PmImpactSensi\" value=\"3\" />\r\n"
                                "\t<item id=\"PmMotionEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"PmMotionSensi\" value=\"1\" />\r\n"
                                "\t<item id=\"PmMotionSensi2\" value=\"1\" />\r\n"
                                "\t<item id=\"CarBatVoltage\" value=\"24V\" /> <!-- 12V, 24V -->\r\n"
                                "\t<item id=\"CarBatVoltCalib\" value=\"-15\" />\r\n"
                                "\t<item id=\"CarBatSafeEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"CarBatSafeVoltage\" value=\"218\" />\r\n"
                                "\t<item id=\"TempSafeEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"TempSafeValue\" value=\"90\" />\r\n"
                                "\t<item id=\"TempStableValue\" value=\"60\" />\r\n"
                                "\t<item id=\"SecurityLEDEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"SecurityLEDPeriod\" value=\"500\" />\r\n"
                                "\t<item id=\"SecurityLEDMDWarning\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"SecurityLEDOperating\" value=\"2\" />\r\n"
                                "\t<item id=\"LcdOffTime\" value=\"0\" />\r\n"
                                "\t<item id=\"FormatDays\" value=\"0\" /> <!-- Do not revise it -->\r\n"
                                "\t<item id=\"LastPowerOnDays\" value=\"0\" /> <!-- Do not revise it -->\r\n"
                                "\t<item id=\"RealUsedDays\" value=\"0\" /> <!-- Do not revise it -->\r\n"
                                "\t<item id=\"FormatAlarmPeriod\" value=\"0\" />\r\n"
                                "\t<item id=\"FactoryReset\" value=\"TRUE\" />\r\n"
                                "</setup>\r\n";
    QCOMPARE(readAll(config::setupFilePath(folder())), expected);
    // After the 24V choice the safe voltage reads back as 218 tenths.
    QCOMPARE(savedValue(folder(), "CarBatSafeVoltage"), QByteArray("218"));
}

void TstConfigDlg::currentOptionCannotBeClicked()
{
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    SkinButton *on = dlg->button(cid::SecurityLedOn);
    SkinButton *off = dlg->button(cid::SecurityLedOff);
    // The file's current LED option is disabled, so the click below changes nothing.
    QVERIFY(!on->isEnabled());
    QTest::mouseClick(on, Qt::LeftButton);
    QCOMPARE(dlg->record().SecurityLEDEnable, 1);
    QTest::mouseClick(off, Qt::LeftButton);
    // Choosing off disables off and enables on, so only one option of the pair can be clicked at a
    // time.
    QCOMPARE(dlg->record().SecurityLEDEnable, 0);
    QVERIFY(!off->isEnabled());
    QVERIFY(on->isEnabled());
    QCOMPARE(off->textColor(), fromColorRef(0xD1B112));
    QCOMPARE(on->textColor(), QColor(145, 152, 162));
    // The clickable option turns white while hovered.
    QCOMPARE(on->hotTextColor(), QColor(Qt::white));
    // The disabled look is the disabled face.
    QCOMPARE(off->faces()[3].toImage(), SkinArt::bitmap(SkinBitmap::OptionDisabled).toImage());
    // A second click on the now-current option leaves the record alone.
    QTest::mouseClick(off, Qt::LeftButton);
    QCOMPARE(dlg->record().SecurityLEDEnable, 0);
}

void TstConfigDlg::clockArmsOnFocus()
{
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    // Without an active window, setFocus would not deliver focus events, and the clock would never
    // arm.
    QApplication::setActiveWindow(dlg);
    QVERIFY(!dlg->isClockArmed());
    dlg->timeField(cid::DayField)->innerEdit()->setFocus(Qt::MouseFocusReason);
    // Focus arrives through the event loop, hence QTRY.
    QTRY_VERIFY(dlg->isClockArmed());
    QVERIFY(dlg->button(cid::ClockSet)->isVisible());
    QVERIFY(!dlg->button(cid::ClockNotSet)->isVisible());
    // The toggle turns it off and on again; a value box taking the focus hands it to the window.
    QTest::mouseClick(dlg->button(cid::ClockSet), Qt::LeftButton);
    QVERIFY(!dlg->isClockArmed());
    QTest::mouseClick(dlg->button(cid::ClockNotSet), Qt::LeftButton);
    QVERIFY(dlg->isClockArmed());
    dlg->pathEdit()->innerEdit()->setFocus(Qt::MouseFocusReason);
    // Focus given to a value box ends on the dialog itself rather than in the box.
    QTRY_VERIFY(dlg->hasFocus());
}

void TstConfigDlg::clockCheck_data()
{
    QTest::addColumn<QString>("year");
    QTest::addColumn<bool>("accepted");
    // 2015 is not a leap year, so 29 February is refused; 2016 is.
    QTest::newRow("29 Feb 2015") << u"2015"_qs << false;
    QTest::newRow("29 Feb 2016") << u"2016"_qs << true;
}

void TstConfigDlg::clockCheck()
{
    QFETCH(QString, year);
    QFETCH(bool, accepted);
    const QByteArray before = readAll(config::setupFilePath(folder()));
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    QApplication::setActiveWindow(dlg);
    // Month and day go in unpadded; the accepted time file shows they are written zero-padded.
    const QStringList fields{year, u"2"_qs, u"29"_qs, u"13"_qs, u"05"_qs, u"09"_qs};
    const int ids[] = {cid::YearField, cid::MonthField,  cid::DayField,
                       cid::HourField, cid::MinuteField, cid::SecondField};
    for (int i = 0; i < 6; ++i)
        dlg->timeField(ids[i])->setEditText(fields[i]);
    // A click into the year field arms the clock.
    QTest::mouseClick(dlg->timeField(cid::YearField)->innerEdit(), Qt::LeftButton);
    QTRY_VERIFY(dlg->isClockArmed());
    // Focus is moved off the year field before Ok, so the refusal's return of focus to the year is
    // observable.
    dlg->timeField(cid::SecondField)->innerEdit()->setFocus();
    QTest::mouseClick(dlg->button(cid::Ok), Qt::LeftButton);
    if (accepted) {
        QVERIFY(m_asked.isEmpty());
        QCOMPARE(readAll(config::timeFilePath(folder())), QByteArray("2016 02 29 13 05 09"));
        QVERIFY(!dlg->isVisible());
        // An accepted date writes both files; the setup file keeps the base GSensorSensi.
        QCOMPARE(savedValue(folder(), "GSensorSensi"), QByteArray("7"));
    } else {
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_asked[0].kind, SkinMessageBox::kKindWarning);
        QCOMPARE(m_asked[0].text, text(Txt::InputValidDate, kEnglish));
        QVERIFY(dlg->isVisible());
        // On a refused date, the warning is shown, focus goes back to the year field, and neither
        // file is touched.
        QTRY_VERIFY(dlg->timeField(cid::YearField)->innerEdit()->hasFocus());
        QVERIFY(!QFile::exists(config::timeFilePath(folder())));
        QCOMPARE(readAll(config::setupFilePath(folder())), before);
    }
}

void TstConfigDlg::noSetupFileAndNoKeepsTheClock()
{
    QFile::remove(config::setupFilePath(folder()));
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    // Arms the clock by the button rather than by focus.
    QTest::mouseClick(dlg->button(cid::ClockNotSet), Qt::LeftButton);
    QVERIFY(dlg->isClockArmed());
    // Declines creating the setup file.
    m_answers = {SkinMessageBox::kIdNo};
    QTest::mouseClick(dlg->button(cid::Ok), Qt::LeftButton);
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked[0].text, text(Txt::CreateNewConfigurationFile, kEnglish));
    // Declining keeps the window open and writes no setup file, yet the time file has already been
    // written.
    QVERIFY(dlg->isVisible());
    QVERIFY(!QFile::exists(config::setupFilePath(folder())));
    // The clock file holds the fields' moment.
    QStringList fields;
    for (int id :
         {cid::YearField, cid::MonthField, cid::DayField, cid::HourField, cid::MinuteField, cid::SecondField})
        fields << dlg->timeField(id)->editText();
    // The six fields as shown, joined by single spaces, read as Latin-1.
    QCOMPARE(QString::fromLatin1(readAll(config::timeFilePath(folder()))), fields.join(u' '));
}

void TstConfigDlg::folderChangeDiscardsEdits()
{
    // No trailing slash here; the dialog adds one, as the configFolder check shows.
    const QString other = m_dir.path() + u"/other"_qs;
    QVERIFY(QDir().mkpath(other));
    // The other folder's file has only GSensorSensi 2, so everything else comes from the record's
    // start values.
    writeFile(other + u"/setup.xml"_qs, setupXml(itemLine("GSensorSensi", "2")));
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    dragTo(dlg->slider(cid::Gmt), 0);
    QTest::mouseClick(dlg->button(cid::QualityLow), Qt::LeftButton);
    // Unsaved edits to the first folder, which the switch must drop.
    QCOMPARE(dlg->record().GMT, -12);

    m_folderPicks = {other};
    QTest::mouseClick(dlg->button(cid::ChooseFolder), Qt::LeftButton);
    QCOMPARE(dlg->configFolder(), other + u'/');
    QCOMPARE(dlg->pathEdit()->editText(), other + u"/setup.xml"_qs);
    // GMT is back to +9 rather than the edited -12, and the quality follows the new file: middle
    // is current and low is clickable again.
    QCOMPARE(dlg->record().GMT, 9);
    QCOMPARE(dlg->valueBox(cid::Gmt)->editText(), u"+9"_qs);
    QCOMPARE(dlg->slider(cid::DriveGSensor)->thumbPosition(), 2);
    QVERIFY(!dlg->button(cid::QualityMiddle)->isEnabled());
    QVERIFY(dlg->button(cid::QualityLow)->isEnabled());
    // The switch is stored in the settings file at once.
    QCOMPARE(IniFile(settingsFile()).value(u"SYSTEM"_qs, u"CONFIG"_qs).value_or(QString()), other + u'/');

    // A cancelled picker changes nothing.
    QTest::mouseClick(dlg->button(cid::ChooseFolder), Qt::LeftButton);
    QCOMPARE(dlg->configFolder(), other + u'/');
    QVERIFY(dlg->isVisible());
    // Exactly one GSensorSensi of 7 in the first file: the dropped edits were never saved there.
    QCOMPARE(readAll(config::setupFilePath(folder())).count("GSensorSensi\" value=\"7"), 1);
}

void TstConfigDlg::noFolderAsksForOne_data()
{
    QTest::addColumn<bool>("picked");
    QTest::newRow("folder picked") << true;
    QTest::newRow("picker cancelled") << false;
}

void TstConfigDlg::noFolderAsksForOne()
{
    QFETCH(bool, picked);
    if (picked)
        m_folderPicks = {QDir::cleanPath(folder())};
    // An empty folder makes start() warn and then open the picker before anything else.
    RecorderSettingsDialog *dlg = open(QString());
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked[0].kind, SkinMessageBox::kKindWarning);
    QCOMPARE(m_asked[0].text, text(Txt::SelectConfigurationPath, kEnglish));
    if (!picked) {
        QVERIFY(!dlg);
        // A cancelled pick leaves no settings file.
        QVERIFY(!QFile::exists(settingsFile()));
        return;
    }
    QVERIFY(dlg);
    QCOMPARE(dlg->configFolder(), folder());
    QCOMPARE(dlg->slider(cid::DriveGSensor)->thumbPosition(), 7);
    QCOMPARE(IniFile(settingsFile()).value(u"SYSTEM"_qs, u"CONFIG"_qs).value_or(QString()), folder());
}

void TstConfigDlg::defaultAsksAndWritesNothing()
{
    const QByteArray before = readAll(config::setupFilePath(folder()));
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    m_answers = {SkinMessageBox::kIdNo};
    // The first Default is answered No and changes nothing; the second takes the default Yes.
    QTest::mouseClick(dlg->button(cid::Default), Qt::LeftButton);
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked[0].text, text(Txt::SetToDefault, kEnglish));
    QCOMPARE(dlg->record().GSensorSensi, 7);

    QTest::mouseClick(dlg->button(cid::Default), Qt::LeftButton);
    // Defaults put GSensorSensi at 5, parking entry at 10 and quality at middle.
    QCOMPARE(dlg->record().GSensorSensi, 5);
    QCOMPARE(dlg->slider(cid::DriveGSensor)->thumbPosition(), 5);
    QCOMPARE(dlg->valueBox(cid::ParkingEnterTime)->editText(), u"10"_qs);
    QVERIFY(!dlg->button(cid::QualityMiddle)->isEnabled());
    QVERIFY(dlg->record().VideoOutPresent); // the file's optional items stay in the record
    // Default changes only the record; the file stays as it was until Ok.
    QCOMPARE(readAll(config::setupFilePath(folder())), before);

    QTest::mouseClick(dlg->button(cid::Ok), Qt::LeftButton);
    QCOMPARE(savedValue(folder(), "GSensorSensi"), QByteArray("5"));
    // After Default, the firmware version is saved empty, and VideoOut is written with the value
    // LCD.
    QCOMPARE(savedValue(folder(), "FWVersion"), QByteArray(""));
    QVERIFY(readAll(config::setupFilePath(folder())).contains("<item id=\"VideoOut\" value=\"LCD\" />"));
}

void TstConfigDlg::versionShowsTheFirmware()
{
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    QCOMPARE(dlg->button(cid::Version)->text(), u"Version"_qs);
    QTest::mouseClick(dlg->button(cid::Version), Qt::LeftButton);
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked[0].kind, SkinMessageBox::kKindInformation);
    // The message is the firmware item from the base file, after a fixed run of spaces and a
    // bullet.
    QCOMPARE(m_asked[0].text, QString::fromUtf16(u"            \u25CF S/W Ver. : V2.1.7"));
    QVERIFY(dlg->isVisible());
}

// A card that refuses the new "setup.xml": the user is told, the window stays open and an
// existing file keeps its old content (the new one goes to a file beside it first).
void TstConfigDlg::writeFailureKeepsTheOldFile_data()
{
    // Each row checks that the user is warned, the window stays, and the edit survives in the
    // record.
    QTest::addColumn<bool>("cardFull");
    // Root writes into any folder whatever its mode, so the refusals are real ones: a file
    // size limit (as a full card) and a folder whose parent is a file.
    QTest::newRow("card full, old file kept") << true;
    QTest::newRow("folder cannot hold files") << false;
}

void TstConfigDlg::writeFailureKeepsTheOldFile()
{
    QFETCH(bool, cardFull);
    const QByteArray before = readAll(config::setupFilePath(folder()));
    QString target = folder();
    if (!cardFull) {
        // A plain file named like a folder, so nothing can be created under plain-file/card/.
        writeFile(m_dir.filePath(u"plain-file"_qs), "x");
        target = m_dir.filePath(u"plain-file/card/"_qs);
    }
    RecorderSettingsDialog *dlg = open(target);
    QVERIFY(dlg);
    dragTo(dlg->slider(cid::DriveGSensor), 3);

    // Kept so the limit can be put back right after the click.
    rlimit old{};
    if (cardFull) {
        // Ignoring SIGXFSZ turns writing past the limit into a failed write instead of killing the
        // test process.
        std::signal(SIGXFSZ, SIG_IGN);
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        // 256 bytes is far below a full setup file such as the one in newFileHasTheWritersBytes,
        // so the write cannot complete.
        small.rlim_cur = 256;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    QTest::mouseClick(dlg->button(cid::Ok), Qt::LeftButton);
    // Restored before any check that could return early and leave the limit on for later tests.
    if (cardFull)
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);

    const QString failure = extraText(ExtraTxt::SetupWriteFailed, kEnglish);
    QVERIFY(!failure.isEmpty());
    // last(), because the folder without a file first gets the create-new question, answered Yes.
    QVERIFY(!m_asked.isEmpty());
    QCOMPARE(m_asked.last().kind, SkinMessageBox::kKindWarning);
    QCOMPARE(m_asked.last().text, failure);
    QVERIFY(dlg->isVisible());
    // The edit stays in the record, so the user can retry.
    QCOMPARE(dlg->record().GSensorSensi, 3);
    if (cardFull) {
        QCOMPARE(readAll(config::setupFilePath(folder())), before);
        // No half-written file is left beside it.
        QCOMPARE(QDir(folder()).entryList(QDir::Files), QStringList{u"setup.xml"_qs});
    } else {
        QVERIFY(!QFile::exists(config::setupFilePath(target)));
    }
}

void TstConfigDlg::keysOtherThanDigitsAreDropped()
{
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    QApplication::setActiveWindow(dlg);
    QWidget *minute = dlg->timeField(cid::MinuteField)->innerEdit();
    minute->setFocus();
    QTRY_VERIFY(minute->hasFocus());
    // Emptied so the typed keys alone make up the text.
    dlg->timeField(cid::MinuteField)->setEditText(QString());
    QTest::keyClicks(minute, u"4a7 -"_qs);
    QTest::keyClick(minute, Qt::Key_5, Qt::KeypadModifier);
    // Letters, space and minus are dropped, the keypad 5 adds nothing, and the box reads 47.
    QCOMPARE(dlg->timeField(cid::MinuteField)->editText(), u"47"_qs);
    QTest::keyClick(minute, Qt::Key_Backspace);
    QCOMPARE(dlg->timeField(cid::MinuteField)->editText(), u"4"_qs);
    // Tab does not move on, Enter does not save.
    QTest::keyClick(minute, Qt::Key_Tab);
    QVERIFY(minute->hasFocus());
    QTest::keyClick(minute, Qt::Key_Return);
    QVERIFY(dlg->isVisible());
    QVERIFY(!QFile::exists(config::timeFilePath(folder())));
    // Escape closes without writing.
    const QByteArray before = readAll(config::setupFilePath(folder()));
    // Escape rejects the dialog and writes nothing.
    QTest::keyClick(minute, Qt::Key_Escape);
    QVERIFY(!dlg->isVisible());
    QCOMPARE(dlg->result(), int(QDialog::Rejected));
    QCOMPARE(readAll(config::setupFilePath(folder())), before);
}

void TstConfigDlg::dragsByFreeSpotTitleAndLabel_data()
{
    QTest::addColumn<int>("where"); // 0 a free spot, 1 the title, 2 a row's label
    QTest::newRow("free spot") << 0;
    QTest::newRow("title") << 1;
    QTest::newRow("label") << 2;
}

void TstConfigDlg::dragsByFreeSpotTitleAndLabel()
{
    QFETCH(int, where);
    RecorderSettingsDialog *dlg = open(folder());
    QVERIFY(dlg);
    // The dialog itself, its title, or the sixth row label.
    QWidget *target = where == 0   ? static_cast<QWidget *>(dlg)
                      : where == 1 ? static_cast<QWidget *>(dlg->titleStatic())
                                   : static_cast<QWidget *>(dlg->labels().at(5));
    const QPoint at = where == 0 ? QPoint(360, 300) : QPoint(10, 10);
    // The press must land on the target itself, not on a child it holds.
    QCOMPARE(target->childAt(at), nullptr);
    const QPoint start = dlg->pos();
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseMove(target, at + QPoint(40, 25));
    QTest::mouseRelease(target, Qt::LeftButton, {}, at + QPoint(40, 25));
    // The window moves by the same offset as the mouse; QTRY allows the move to be applied later.
    QTRY_COMPARE(dlg->pos(), start + QPoint(40, 25));
}

void TstConfigDlg::captionsFitInEveryLanguage_data()
{
    QTest::addColumn<int>("lang");
    // The row values are the language indexes handed to the dialog and the text lookups.
    QTest::newRow("Korean") << 0;
    QTest::newRow("English") << 1;
    QTest::newRow("Japanese") << 2;
    QTest::newRow("Chinese") << 3;
}

void TstConfigDlg::captionsFitInEveryLanguage()
{
    QFETCH(int, lang);
    RecorderSettingsDialog *dlg = open(folder(), lang);
    QVERIFY(dlg);
    // The language must not change how many labels the dialog has.
    QCOMPARE(dlg->labels().size(), 22);
    QStringList misfits;
    for (SkinLabel *label : dlg->labels()) {
        // Labels are measured with their caption font against their full width; buttons with text
        // are measured against their caption rectangle, and buttons without text are skipped.
        if (captionWidth(label->text(), label->captionFont()) > label->width())
            misfits << label->text();
    }
    for (SkinButton *b : dlg->findChildren<SkinButton *>()) {
        if (!b->text().isEmpty() && captionWidth(b->text(), b->font()) > b->captionRect().width())
            misfits << b->text();
    }
    // The write failure's two lines fit the message box's texts (268 pixels, fonts 2 and 1).
    const QStringList failure = extraText(ExtraTxt::SetupWriteFailed, lang).split(u'\n');
    QCOMPARE(failure.size(), 2);
    if (captionWidth(failure[0], mainWindowFont(2, lang)) > 268)
        misfits << failure[0];
    if (captionWidth(failure[1], mainWindowFont(1, lang)) > 268)
        misfits << failure[1];
    QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(u" | ")));
    // Rows line up: a row's label, slider and value box share the label's middle.
    for (const config::SliderRow &row : config::sliderRows()) {
        const QRect slider = dlg->slider(row.id)->geometry();
        const QRect box = dlg->valueBox(row.id)->geometry();
        QCOMPARE(slider.center().y(), box.center().y());
        QVERIFY(box.left() > slider.right());
        QVERIFY(box.right() < dlg->width());
    }
    // Screenshots are saved only when the variable is set; the names match the language indexes 0
    // to 3.
    const QString dir = qEnvironmentVariable("VEXA_SCREENSHOT_DIR");
    if (!dir.isEmpty()) {
        const char *names[] = {"ko", "en", "ja", "zh"};
        dlg->grab().save(dir + u"/config-"_qs + QLatin1String(names[lang]) + u".png"_qs);
    }
}

// Creates the QApplication the widgets need and runs the slots.
QTEST_MAIN(TstConfigDlg)
#include "tst_recordersettingsdialog.moc"
