// SPDX-License-Identifier: GPL-3.0-or-later
#include "devconfig/SetupFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace vexa;

namespace {

// Scans the pairs from setupItemValues in order and returns the first value whose id matches. An
// id the list lacks yields a marker text that no row expects, so a misspelt id fails the
// comparison instead of passing.
QByteArray valueOf(const SetupRecord &record, const QByteArray &id)
{
    for (const auto &[itemId, value] : setupItemValues(record)) {
        if (itemId == id)
            return value;
    }
    return "<no such item>";
}

// Wraps item lines in the same declaration, blank line and setup root, with CRLF endings, that
// kDefaultFile starts and ends with.
QByteArray setupXml(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<setup>\r\n" + items + "</setup>\r\n";
}

// Builds one item in the written file's own form: tab indent, double quotes, " />" and CRLF. The
// value goes in unescaped, so rows that test references pass entity text such as "&amp;"
// themselves.
QByteArray itemLine(const QByteArray &id, const QByteArray &value)
{
    return "\t<item id=\"" + id + "\" value=\"" + value + "\" />\r\n";
}

// The file written from the default record, as the recorder expects it.
const QByteArray kDefaultFile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                "\r\n"
                                "<setup>\r\n"
                                "\t<item id=\"Name\" value=\"\" />\r\n"
                                "\t<item id=\"FWVersion\" value=\"\" />\r\n"
                                "\t<item id=\"GSensorSensi\" value=\"5\" />\r\n"
                                "\t<item id=\"GMT\" value=\"+9\" />\r\n"
                                "\t<item id=\"AudioRecEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"SpeakerVol\" value=\"5\" />\r\n"
                                "\t<item id=\"VideoQuality\" value=\"MIDDLE\" /> <!-- LOW, MIDDLE, HIGH -->\r\n"
                                "\t<item id=\"AutoPmEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"AutoPmEnterTime\" value=\"10\" />\r\n"
                                "\t<item id=\"PmImpactSensi\" value=\"3\" />\r\n"
                                "\t<item id=\"PmMotionEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"PmMotionSensi\" value=\"1\" />\r\n"
                                "\t<item id=\"PmMotionSensi2\" value=\"1\" />\r\n"
                                "\t<item id=\"CarBatVoltage\" value=\"12V\" /> <!-- 12V, 24V -->\r\n"
                                "\t<item id=\"CarBatVoltCalib\" value=\"+3\" />\r\n"
                                "\t<item id=\"CarBatSafeEnable\" value=\"TRUE\" />\r\n"
                                "\t<item id=\"CarBatSafeVoltage\" value=\"118\" />\r\n"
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
                                "\t<item id=\"FactoryReset\" value=\"FALSE\" />\r\n"
                                "</setup>\r\n";

// Items the recorder reads but the written file no longer holds, with their defaults.
const QList<QByteArray> kDropped = {"GSensorMode", "AccXG", "AccYG", "AccZG", "MicVol", "VideoType",
                                    "EventMode", "FileSystemAlarmEnable", "PmRecMode", "PmMotionAlarmEnable",
                                    "PmStopCond", "PmHoldingTime", "CarBatPmEnable", "CarBatPmVoltage",
                                    "CarBatStartVoltage", "SummerTime"};

} // namespace

// One temporary folder serves every test function; each writes its files into it by name, and a
// later write to the same name replaces the earlier content.
class TstSetupFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void itemValues_data();
    void itemValues();
    void readResults_data();
    void readResults();
    void defaultsLeavePresenceFlags();
    void defaultFileByteForByte();
    void roundTrips_data();
    void roundTrips();
    void optionalAndDroppedItems_data();
    void optionalAndDroppedItems();
    void writeFailureLeavesOldFile();
    void clockSetting_data();
    void clockSetting();
    void timeFile();
    void toolShowsAndWrites_data();
    void toolShowsAndWrites();

private:
    QString write(const QByteArray &content, const QString &name = u"setup.xml"_qs);
    QTemporaryDir m_dir;
};

// Runs before each test function, so a folder that could not be created fails every test at its
// start rather than later in a file write.
void TstSetupFile::init()
{
    QVERIFY(m_dir.isValid());
}

// Writes the bytes under the given name and returns the full path, or an empty string when the
// file cannot be opened; the count returned by write is not checked.
QString TstSetupFile::write(const QByteArray &content, const QString &name)
{
    const QString path = m_dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(content);
    return path;
}

// Each row holds the item text inside the root, the id to look up after reading, and the value
// setupItemValues should then show; rows with an out-of-range value expect what reading leaves in
// its place.
void TstSetupFile::itemValues_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("expected");

    // row takes any item text, so it can hold several items, odd attributes or other elements; one
    // covers the common case of a single item whose id is also the one looked up.
    auto row = [](const char *name, const QByteArray &items, const QByteArray &id, const QByteArray &expected) {
        QTest::newRow(name) << items << id << expected;
    };
    auto one = [&](const char *name, const QByteArray &id, const QByteArray &value, const QByteArray &expected) {
        row(name, itemLine(id, value), id, expected);
    };
    // GSensorSensi keeps 0 to 9: 10 falls back to 5 while 9 stays. The base comes from the prefix,
    // so "0x7" is 7, "010" is octal 8, and "08" stops at the 8, giving 0. Leading blanks and a
    // plus sign are skipped, text without digits gives 0, and both -1 and a value past the int
    // range give 5.
    one("sensi 10 out of range", "GSensorSensi", "10", "5");
    one("sensi 9", "GSensorSensi", "9", "9");
    one("sensi hex", "GSensorSensi", "0x7", "7");
    one("sensi octal", "GSensorSensi", "010", "8");
    one("sensi octal stops at 8", "GSensorSensi", "08", "0");
    one("sensi minus wraps", "GSensorSensi", "-1", "5");
    one("sensi blanks and sign", "GSensorSensi", " \t+3", "3");
    one("sensi no digits", "GSensorSensi", "abc", "0");
    one("sensi overflow", "GSensorSensi", "99999999999", "5");
    // AccXG and AccZG keep 0 to 255, so 256 gives 0.
    one("acc 256", "AccXG", "256", "0");
    one("acc 255", "AccZG", "255", "255");
    // VideoType and FormatDays are shown as unsigned 32-bit: -1 shows as 4294967295, and
    // -4294967297, beyond the range, also gives all ones.
    one("unsigned kept as read", "VideoType", "-1", "4294967295");
    one("unsigned overflow all ones", "FormatDays", "-4294967297", "4294967295");
    // GMT is clamped to -12..13: +14 gives 13, -13 and -99999999999 give -12. Text before the
    // digits gives 0, while text after them is ignored, so " -3h" gives -3.
    one("gmt +14", "GMT", "+14", "13");
    one("gmt -13", "GMT", "-13", "-12");
    one("gmt no digits", "GMT", "x9", "0");
    one("gmt -3", "GMT", " -3h", "-3");
    one("gmt overflow", "GMT", "-99999999999", "-12");
    // A value just outside an item's range expects the bound on that side, as 21 gives 20 for
    // AutoPmEnterTime, except PmMotionSensi2, where -1 gives 3; AutoPmEnterTime 12 shows that a
    // value inside is kept.
    one("speaker 6", "SpeakerVol", "6", "5");
    one("mic 11", "MicVol", "11", "10");
    one("enter time 0", "AutoPmEnterTime", "0", "10");
    one("enter time 21", "AutoPmEnterTime", "21", "20");
    one("enter time 12", "AutoPmEnterTime", "12", "12");
    one("impact 0", "PmImpactSensi", "0", "1");
    one("motion 4", "PmMotionSensi", "4", "3");
    one("motion2 -1", "PmMotionSensi2", "-1", "3");
    one("calib -51", "CarBatVoltCalib", "-51", "-50");
    one("calib 51", "CarBatVoltCalib", "51", "50");
    one("temp safe 69", "TempSafeValue", "69", "70");
    one("temp safe 101", "TempSafeValue", "101", "100");
    one("temp stable 19", "TempStableValue", "19", "20");
    one("temp stable 61", "TempStableValue", "61", "60");
    one("led 100", "SecurityLEDPeriod", "100", "500");
    one("led 2001", "SecurityLEDPeriod", "2001", "2000");
    one("led operating 3", "SecurityLEDOperating", "3", "2");
    // Every LcdOffTime row lands on one of 0, 30, 60, 180 or 300: 1 gives 30, 45 gives 60, 61
    // gives 180, 181 and 300 give 300, and 0 stays 0.
    one("lcd 45", "LcdOffTime", "45", "60");
    one("lcd 181", "LcdOffTime", "181", "300");
    one("lcd 300", "LcdOffTime", "300", "300");
    one("lcd 0", "LcdOffTime", "0", "0");
    one("lcd 1", "LcdOffTime", "1", "30");
    one("lcd 61", "LcdOffTime", "61", "180");
    // The enable items are on unless the value is exactly "FALSE", so "true" and "False" read as
    // 1. FactoryReset, CarBatPmEnable and SummerTime are off unless it is exactly "TRUE", so
    // "true" and "TRUE " with a trailing blank read as 0.
    one("off only for FALSE: true", "AudioRecEnable", "true", "1");
    one("off only for FALSE: False", "PmMotionEnable", "False", "1");
    one("off only for FALSE: FALSE", "SecurityLEDEnable", "FALSE", "0");
    one("on only for TRUE: true", "FactoryReset", "true", "0");
    one("on only for TRUE: TRUE", "CarBatPmEnable", "TRUE", "1");
    one("on only for TRUE: TRUE ", "SummerTime", "TRUE ", "0");
    // Word-valued items match only the exact upper-case words and give 0 otherwise, except
    // VideoQuality, where an unknown word gives 1, the place of MIDDLE between LOW at 0 and HIGH
    // at 2.
    one("mode unknown", "GSensorMode", "expert", "0");
    one("mode EXPERT", "GSensorMode", "EXPERT", "1");
    one("quality unknown", "VideoQuality", "high", "1");
    one("quality LOW", "VideoQuality", "LOW", "0");
    one("quality HIGH", "VideoQuality", "HIGH", "2");
    one("event unknown", "EventMode", "D", "0");
    one("event C", "EventMode", "C", "2");
    one("pm rec unknown is EVT", "PmRecMode", "inf_evt", "0");
    one("pm rec INF_EVT", "PmRecMode", "INF_EVT", "1");
    one("voltage unknown", "CarBatVoltage", "24v", "0");
    one("video out unknown", "VideoOut", "tv", "0");
    one("video out TV", "VideoOut", "TV", "1");
    // Text items decode named and numeric references and keep other bytes as they are; a numeric
    // reference is stored as its UTF-8 bytes, a reference to zero ends the text there, and 2000
    // bytes are cut to kSetupTextMaxBytes.
    one("name entities", "Name", "a &amp; b &lt;&gt; &quot;&#x41;&#66;", "a & b <> \"AB");
    one("name bytes as they are", "Name", "\xb0\xa1 \xea\xb0\x80", "\xb0\xa1 \xea\xb0\x80");
    one("name reference to UTF-8", "FWVersion", "&#xAC00;", "\xea\xb0\x80");
    one("name ends at a zero", "Name", "ab&#0;cd", "ab");
    one("name cut", "Name", QByteArray(2000, 'n'), QByteArray(kSetupTextMaxBytes, 'n'));

    // The expected CarBatSafeVoltage depends on CarBatVoltage but not on which item comes first:
    // 124 gives 123 under 12V and 218 under 24V, and 221 gives 222 under 24V whether the voltage
    // item is before or after it.
    const QByteArray v24 = itemLine("CarBatVoltage", "24V");
    const QByteArray v12 = itemLine("CarBatVoltage", "12V");
    auto safe = [](const QByteArray &v) { return itemLine("CarBatSafeVoltage", v); };
    row("safe 124 12V", v12 + safe("124"), "CarBatSafeVoltage", "123");
    row("safe 124 24V", v24 + safe("124"), "CarBatSafeVoltage", "218");
    row("safe 221 24V", v24 + safe("221"), "CarBatSafeVoltage", "222");
    row("safe 221 before 24V", safe("221") + v24, "CarBatSafeVoltage", "222");
    row("safe 124 before 12V", safe("124") + v12, "CarBatSafeVoltage", "123");
    // With no voltage item the 12V expectations hold: 119 gives 120, 117 and the lowest int give
    // 118, 125 stays and 126 gives 125.
    row("safe 119", safe("119"), "CarBatSafeVoltage", "120");
    row("safe 117", safe("117"), "CarBatSafeVoltage", "118");
    row("safe 125", safe("125"), "CarBatSafeVoltage", "125");
    row("safe 126", safe("126"), "CarBatSafeVoltage", "125");
    // Under 24V, 224 gives 223 and the highest int gives 225; with no safe item at all the value
    // is 218 rather than the 12V default of 118.
    row("safe 224 24V", v24 + safe("224"), "CarBatSafeVoltage", "223");
    row("safe 2000000000 24V", v24 + safe("2147483647"), "CarBatSafeVoltage", "225");
    row("safe absent 24V", v24, "CarBatSafeVoltage", "218");
    row("safe min int", safe("-2147483648"), "CarBatSafeVoltage", "118");

    // When an id repeats, the later item wins.
    row("later wins", itemLine("GMT", "+3") + itemLine("GMT", "-4"), "GMT", "-4");
    // As these rows expect, element and attribute names do not matter: attribute values are taken
    // in order, a value that is no known id is passed over, and a known id takes the value after
    // it. So "zz" before "GMT" is skipped, a trailing "GMT" with nothing after it sets nothing,
    // and one element can carry two items. GMT's default of 9 marks rows where nothing was set.
    row("attribute names ignored", "<x a=\"GMT\" b=\"+3\" />", "GMT", "3");
    row("names swapped", "<item value=\"GMT\" id=\"+2\" />", "GMT", "2");
    row("id last is ignored", "<item x=\"1\" id=\"GMT\" />", "GMT", "9");
    row("value is not an id", "<item id=\"SpeakerVol\" value=\"GMT\" z=\"+1\" />", "GMT", "9");
    row("ids passed over", "<item a=\"zz\" id=\"GMT\" value=\"+5\" />", "GMT", "5");
    row("two items in one element", "<item a=\"GMT\" b=\"+5\" c=\"SpeakerVol\" d=\"2\" />", "SpeakerVol", "2");
    // Ids match case-sensitively, only direct children of the root are read, single quotes work
    // like double quotes, and text between elements is ignored.
    row("ids are case-sensitive", itemLine("gmt", "+3"), "GMT", "9");
    row("only the root's children", "<group>" + itemLine("GMT", "+1") + "</group>", "GMT", "9");
    row("single quotes", "<item id='GMT' value='+1' />", "GMT", "1");
    row("text content ignored", "GMT +1 " + itemLine("SpeakerVol", "1"), "GMT", "9");
}

void TstSetupFile::itemValues()
{
    QFETCH(QByteArray, items);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, expected);

    SetupRecord record;
    // Every row must come back as Read; the rows differ only in the value found. Each row's file
    // replaces the previous row's setup.xml.
    QCOMPARE(readSetupFile(record, write(setupXml(items))), SetupReadResult::Read);
    QCOMPARE(valueOf(record, id), expected);
}

// Each row gives the file bytes, the expected SetupReadResult and the GMT shown after; 9 is GMT's
// default, so it marks reads that left the record at defaults.
void TstSetupFile::readResults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("gmt");

    const int read = int(SetupReadResult::Read), error = int(SetupReadResult::Error);
    // Only a zero-byte file is Empty; a file of blanks is Read with nothing set.
    QTest::newRow("empty file") << QByteArray() << int(SetupReadResult::Empty) << QByteArray("9");
    QTest::newRow("empty root") << QByteArray("<setup/>") << read << QByteArray("9");
    QTest::newRow("root of any name") << QByteArray("<x>" + itemLine("GMT", "+1") + "</x>") << read
                                      << QByteArray("1");
    QTest::newRow("blanks only") << QByteArray(" \r\n") << read << QByteArray("9");
    // A UTF-8 byte order mark, a declaration and a comment before the root are passed over.
    QTest::newRow("bom, declaration, comment")
        << QByteArray("\xef\xbb\xbf<?xml version=\"1.0\"?><!-- x --><setup>" + itemLine("GMT", "-1") + "</setup>")
        << read << QByteArray("-1");
    // Only the first root is read: the items inside the second are not applied, yet the result is
    // still Read.
    QTest::newRow("second root ignored") << QByteArray("<a/><b>" + itemLine("GMT", "+1") + "</b>") << read
                                         << QByteArray("9");
    // A syntax fault gives Error and the record keeps its defaults, even for items parsed before
    // the fault, as the GMT of 9 in the next row shows.
    QTest::newRow("cut short") << setupXml(itemLine("GMT", "+1")).left(60) << error << QByteArray("9");
    QTest::newRow("items before the fault")
        << QByteArray("<setup>" + itemLine("GMT", "+1") + "<item id=\"x\" value=\"1 />\r\n</setup>") << error
        << QByteArray("9");
    QTest::newRow("not xml") << QByteArray("GMT=+1\r\n") << error << QByteArray("9");
    QTest::newRow("bad reference") << QByteArray("<s><i a=\"GMT\" b=\"&#99999999;\"/></s>") << error
                                   << QByteArray("9");
    // 3000 unclosed elements, and that text repeated 40 times for 120000 levels, must both come
    // back as Error.
    QByteArray nested;
    for (int i = 0; i < 3000; ++i)
        nested += "<a>";
    QTest::newRow("deep, unclosed") << nested << error << QByteArray("9");
    QTest::newRow("nesting past the stack") << nested.repeated(40) << error << QByteArray("9");
}

// The record starts with both presence flags set, so the check after reading proves readSetupFile
// clears them on every outcome.
void TstSetupFile::readResults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QByteArray, gmt);

    SetupRecord record;
    record.VideoOutPresent = record.TestModePresent = true;
    QCOMPARE(int(readSetupFile(record, write(content))), result);
    QCOMPARE(valueOf(record, "GMT"), gmt);
    QVERIFY(!record.VideoOutPresent && !record.TestModePresent);
    // After a failed read, or one that left GMT at 9, every item must equal a default record's, so
    // nothing from the earlier content survives.
    if (result != int(SetupReadResult::Read) || gmt == "9") {
        SetupRecord defaults;
        QCOMPARE(setupItemValues(record), setupItemValues(defaults));
    }
    // The same record is reused: a path with no file gives Missing, and a path that is a folder
    // gives Error.
    QCOMPARE(readSetupFile(record, m_dir.filePath(u"none.xml"_qs)), SetupReadResult::Missing);
    QCOMPARE(readSetupFile(record, m_dir.path()), SetupReadResult::Error);
}

// applySetupDefaults resets every value but keeps the presence flags: VideoOut read as TV goes
// back to 0 while VideoOutPresent stays set.
void TstSetupFile::defaultsLeavePresenceFlags()
{
    SetupRecord record;
    QCOMPARE(readSetupFile(record, write(setupXml(itemLine("VideoOut", "TV") + itemLine("Name", "n")))),
             SetupReadResult::Read);
    // GMT is changed by hand after reading to show defaults overwrite values set at any time, not
    // only those from the file.
    record.GMT = -5;
    applySetupDefaults(record);
    QVERIFY(record.VideoOutPresent);
    QCOMPARE(record.VideoOut, 0);
    QCOMPARE(record.GMT, 9);
    QVERIFY(record.Name.isEmpty());
    // setupItemValues lists 48 items, more than the 30 the file holds; the show tool's line count
    // below rests on the same 48.
    QCOMPARE(setupItemValues(record).size(), 48);
}

// Writing a defaulted record must give kDefaultFile exactly, CRLF endings and value comments
// included, and reading it back must restore the same values.
void TstSetupFile::defaultFileByteForByte()
{
    SetupRecord record;
    applySetupDefaults(record);
    const QString path = m_dir.filePath(u"setup.xml"_qs);
    QVERIFY(writeSetupFile(record, path));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), kDefaultFile);

    SetupRecord back;
    // Starting from GMT 0 makes the comparison prove the read took GMT from the file rather than
    // the record already holding 9.
    back.GMT = 0;
    QCOMPARE(readSetupFile(back, path), SetupReadResult::Read);
    QCOMPARE(setupItemValues(back), setupItemValues(record));
}

// Markup characters, raw bytes with control characters, and texts filled to kSetupTextMaxBytes
// must survive a write and a read unchanged.
void TstSetupFile::roundTrips_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("version");
    QTest::newRow("specials") << QByteArray("Tom & \"Jerry\" <car> 'x'") << QByteArray("&amp; stays");
    QTest::newRow("other bytes") << QByteArray("\xbf\xec\xb8\xae \xea\xb0\x80\t\r\n end") << QByteArray("v1.0");
    QTest::newRow("longest") << QByteArray(kSetupTextMaxBytes, '&') << QByteArray(kSetupTextMaxBytes, '"');
}

// The written items get in-range values, mostly other than kDefaultFile's, so a round trip that
// dropped or misread one would show in the comparison.
void TstSetupFile::roundTrips()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, version);

    SetupRecord record;
    record.Name = name;
    record.FWVersion = version;
    record.GSensorSensi = 0;
    record.GMT = -12;
    record.AudioRecEnable = 0;
    record.SpeakerVol = 0;
    record.VideoQuality = 2;
    record.AutoPmEnable = 0;
    record.AutoPmEnterTime = 20;
    record.PmImpactSensi = 1;
    record.PmMotionEnable = 0;
    record.PmMotionSensi = 3;
    record.PmMotionSensi2 = 2;
    record.CarBatVoltage = 1;
    record.CarBatVoltCalib = 0;
    record.CarBatSafeEnable = 0;
    record.CarBatSafeVoltage = 223;
    record.TempSafeEnable = 0;
    record.TempSafeValue = 100;
    record.TempStableValue = 20;
    record.SecurityLEDEnable = 0;
    record.SecurityLEDPeriod = 2000;
    record.SecurityLEDMDWarning = 0;
    record.SecurityLEDOperating = 0;
    record.LcdOffTime = 180;
    record.VideoOut = 1;
    record.VideoOutPresent = true;
    record.FormatDays = -1;
    record.LastPowerOnDays = 400;
    record.RealUsedDays = 365;
    record.FormatAlarmPeriod = 7;
    record.FactoryReset = 1;
    record.TestMode = 1;
    record.TestModePresent = true;

    // The second file, written from the read-back record, must match the first byte for byte, so
    // escaping and reading undo each other on these values.
    const QString path = m_dir.filePath(u"setup.xml"_qs);
    QVERIFY(writeSetupFile(record, path));
    SetupRecord back;
    QCOMPARE(readSetupFile(back, path), SetupReadResult::Read);
    QCOMPARE(setupItemValues(back), setupItemValues(record));
    // The presence flags come back from the file, since VideoOut and TestMode are written when
    // their flags are set.
    QVERIFY(back.VideoOutPresent && back.TestModePresent);
    QVERIFY(writeSetupFile(back, m_dir.filePath(u"again.xml"_qs)));
    QFile first(path), second(m_dir.filePath(u"again.xml"_qs));
    QVERIFY(first.open(QIODevice::ReadOnly) && second.open(QIODevice::ReadOnly));
    QCOMPARE(second.readAll(), first.readAll());
}

// present holds texts the rewritten bytes must contain; absent holds ids they must not hold.
void TstSetupFile::optionalAndDroppedItems_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QList<QByteArray>>("present");
    QTest::addColumn<QList<QByteArray>>("absent");

    QByteArray dropped;
    for (const QByteArray &id : kDropped)
        dropped += itemLine(id, "1");
    // Without the optional items neither VideoOut nor TestMode is written.
    QTest::newRow("without the optional two")
        << QByteArray(itemLine("GMT", "+1")) << QList<QByteArray>{}
        << QList<QByteArray>{"id=\"VideoOut\"", "id=\"TestMode\""};
    // With both, VideoOut is written with its own value comment just before FormatDays, and
    // TestMode comes last, after FactoryReset; "no" is written back as FALSE.
    QTest::newRow("with both") << QByteArray(itemLine("VideoOut", "TV") + itemLine("TestMode", "no"))
                               << QList<QByteArray>{"\t<item id=\"VideoOut\" value=\"TV\" /> <!-- TV, LCD -->\r\n"
                                                    "\t<item id=\"FormatDays\"",
                                                    "\t<item id=\"FactoryReset\" value=\"FALSE\" />\r\n"
                                                    "\t<item id=\"TestMode\" value=\"FALSE\" />\r\n</setup>"}
                               << QList<QByteArray>{};
    // The kDropped items are read from the file but none is written back.
    QTest::newRow("dropped items") << dropped << QList<QByteArray>{} << kDropped;
}

void TstSetupFile::optionalAndDroppedItems()
{
    QFETCH(QByteArray, items);
    QFETCH(QList<QByteArray>, present);
    QFETCH(QList<QByteArray>, absent);

    SetupRecord record;
    QCOMPARE(readSetupFile(record, write(setupXml(items))), SetupReadResult::Read);
    // setupFileBytes gives the bytes writeSetupFile puts on disk, so no file is needed to check
    // them.
    const QByteArray written = setupFileBytes(record);
    for (const QByteArray &text : present)
        QVERIFY2(written.contains(text), text.constData());
    // The quoted form catches a bare id such as GSensorMode; the trailing blank catches the
    // id="VideoOut" texts, which already carry their quotes.
    for (const QByteArray &text : absent)
        QVERIFY2(!written.contains("\"" + text + "\"") && !written.contains(text + " "), text.constData());
    // Everything but the optional two is in the file's fixed order.
    QCOMPARE(written.count("\t<item id="), 30 + int(record.VideoOutPresent) + int(record.TestModePresent));
}

void TstSetupFile::writeFailureLeavesOldFile()
{
    SetupRecord record;
    // A missing parent folder makes the write fail, and the folder is not created.
    QVERIFY(!writeSetupFile(record, m_dir.filePath(u"missing/setup.xml"_qs)));
    QVERIFY(!QFile::exists(m_dir.filePath(u"missing"_qs)));
    // writeTimeFile reports false in the same case.
    QVERIFY(!writeTimeFile(m_dir.filePath(u"missing/Time.cfg"_qs), 2015, 3, 7, 14, 5, 9));
    // A folder in place of the file: the write fails and the folder is left alone.
    QVERIFY(QDir(m_dir.path()).mkpath(u"taken.xml"_qs));
    QVERIFY(!writeSetupFile(record, m_dir.filePath(u"taken.xml"_qs)));
    QVERIFY(QFileInfo(m_dir.filePath(u"taken.xml"_qs)).isDir());

    // A card that fills up part way: only the first bytes get written. A file size limit does
    // that for root too. The old file stays whole and no cut copy is left beside it.
    QVERIFY(QDir(m_dir.path()).mkpath(u"full"_qs));
    // The first write succeeds with no limit in place, and its bytes are what must survive.
    const QString path = m_dir.filePath(u"full/setup.xml"_qs);
    QVERIFY(writeSetupFile(record, path));
    const QByteArray old = setupFileBytes(record);
    // Changing a value makes the new bytes differ from the old, so a completed write would show.
    record.GSensorSensi = 9;
    // Past RLIMIT_FSIZE the kernel sends SIGXFSZ, which would end the test process; with the
    // signal ignored, the write fails with an error instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
    rlimit small = limit;
    // 256 bytes is far shorter than the file's bytes, so the write is cut part way.
    small.rlim_cur = 256;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool written = writeSetupFile(record, path);
    // The limit is restored before any check, so a failing check cannot leave later writes in the
    // run under it.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QVERIFY(!written);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The old bytes are still on disk, and the folder holds only setup.xml, so no partial file
    // remains beside it.
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(m_dir.filePath(u"full"_qs)).entryList(QDir::Files), QStringList{u"setup.xml"_qs});
}

// Fields are year, month, day, hour, minute and second. 2016 and 2000 have a 29 February, 2015 and
// 1900 do not; year 0 and year 9999 are refused while 9998 is accepted.
void TstSetupFile::clockSetting_data()
{
    QTest::addColumn<QList<int>>("fields");
    QTest::addColumn<bool>("valid");
    QTest::newRow("7 March 2015") << QList<int>{2015, 3, 7, 14, 5, 9} << true;
    QTest::newRow("29 February 2015") << QList<int>{2015, 2, 29, 0, 0, 0} << false;
    QTest::newRow("29 February 2016") << QList<int>{2016, 2, 29, 0, 0, 0} << true;
    QTest::newRow("29 February 1900") << QList<int>{1900, 2, 29, 0, 0, 0} << false;
    QTest::newRow("29 February 2000") << QList<int>{2000, 2, 29, 0, 0, 0} << true;
    QTest::newRow("31 April") << QList<int>{2015, 4, 31, 0, 0, 0} << false;
    QTest::newRow("year 0") << QList<int>{0, 1, 1, 0, 0, 0} << false;
    QTest::newRow("year 9998") << QList<int>{9998, 12, 31, 23, 59, 59} << true;
    QTest::newRow("year 9999") << QList<int>{9999, 1, 1, 0, 0, 0} << false;
    QTest::newRow("month 13") << QList<int>{2015, 13, 1, 0, 0, 0} << false;
    QTest::newRow("day 0") << QList<int>{2015, 1, 0, 0, 0, 0} << false;
    QTest::newRow("hour 24") << QList<int>{2015, 1, 1, 24, 0, 0} << false;
    QTest::newRow("minute 60") << QList<int>{2015, 1, 1, 0, 60, 0} << false;
    QTest::newRow("second 60") << QList<int>{2015, 1, 1, 0, 0, 60} << false;
    QTest::newRow("second -1") << QList<int>{2015, 1, 1, 0, 0, -1} << false;
}

void TstSetupFile::clockSetting()
{
    QFETCH(QList<int>, fields);
    QFETCH(bool, valid);
    QCOMPARE(isValidClockSetting(fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]), valid);
}

// The second write replaces the first. The file holds the six fields separated by spaces, the year
// in four digits and the rest in two with leading zeros, with no line end.
void TstSetupFile::timeFile()
{
    const QString path = m_dir.filePath(u"Time.cfg"_qs);
    QVERIFY(writeTimeFile(path, 2016, 12, 31, 23, 59, 59));
    QVERIFY(writeTimeFile(path, 2015, 3, 7, 14, 5, 9));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("2015 03 07 14 05 09"));
    // clockFieldValue reads the leading digits: "07" gives 7, an empty string 0, and "2015x" stops
    // at the x, giving 2015.
    QCOMPARE(clockFieldValue(u"07"_qs), 7);
    QCOMPARE(clockFieldValue(u""_qs), 0);
    QCOMPARE(clockFieldValue(u"2015x"_qs), 2015);
}

// IN, OUT and MISSING are placeholders replaced with paths at run time; outputStart is what
// standard output must begin with. Exit codes: 0 for success, 2 when show meets a malformed file,
// 1 when writing fails or the date is invalid.
void TstSetupFile::toolShowsAndWrites_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("outputStart");

    // show prints read= with the outcome, then one id=value line per item, with entities in values
    // decoded.
    QTest::newRow("show read") << QStringList{u"show"_qs, u"IN"_qs}
                               << setupXml(itemLine("Name", "car &amp; me") + itemLine("VideoType", "-1") +
                                           itemLine("GMT", "-3") + itemLine("TestMode", "TRUE"))
                               << 0 << QByteArray("read=true\nName=car & me\nFWVersion=\nGSensorMode=0\n");
    QTest::newRow("show empty") << QStringList{u"show"_qs, u"IN"_qs} << QByteArray() << 0
                                << QByteArray("read=false\nName=\n");
    QTest::newRow("show missing") << QStringList{u"show"_qs, u"MISSING"_qs} << QByteArray() << 0
                                  << QByteArray("read=missing\nName=\n");
    QTest::newRow("show malformed") << QStringList{u"show"_qs, u"IN"_qs} << QByteArray("<setup>") << 2
                                    << QByteArray("read=error\nName=\n");
    QTest::newRow("defaults") << QStringList{u"defaults"_qs, u"OUT"_qs} << QByteArray() << 0 << QByteArray();
    // MicVol is read but not written, so rewrite produces the default file.
    QTest::newRow("rewrite") << QStringList{u"rewrite"_qs, u"IN"_qs, u"OUT"_qs}
                             << setupXml(itemLine("MicVol", "3")) << 0 << QByteArray();
    QTest::newRow("rewrite cannot create")
        << QStringList{u"rewrite"_qs, u"IN"_qs, u"MISSING/OUT"_qs} << QByteArray("<setup/>") << 1 << QByteArray();
    QTest::newRow("time") << QStringList{u"time"_qs, u"OUT"_qs, u"2016"_qs, u"2"_qs, u"29"_qs, u"1"_qs, u"2"_qs,
                                         u"3"_qs}
                          << QByteArray() << 0 << QByteArray();
    QTest::newRow("time invalid") << QStringList{u"time"_qs, u"OUT"_qs, u"2015"_qs, u"2"_qs, u"29"_qs, u"1"_qs,
                                                 u"2"_qs, u"3"_qs}
                                  << QByteArray() << 1 << QByteArray();
}

// The tool calls gst_init, whose one-time glib allocations a leak checker reports at exit;
// they are not what these tests look at.
static QProcessEnvironment toolEnvironment()
{
    // Starts from the test's own environment so the tool runs with the same settings.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString asan = env.value(u"ASAN_OPTIONS"_qs);
    // Appends detect_leaks=0 after a colon, the separator ASAN_OPTIONS uses, so options already
    // set are kept.
    env.insert(u"ASAN_OPTIONS"_qs, (asan.isEmpty() ? QString() : asan + u':') + u"detect_leaks=0"_qs);
    return env;
}

// Each row runs the tool's setup subcommand in a fresh folder and checks the exit code, the start
// of the output, and what was written to out.
void TstSetupFile::toolShowsAndWrites()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, outputStart);

    // Without the tool path the row is skipped instead of failed.
    const QString tool = qEnvironmentVariable("VEXA_TOOL");
    if (tool.isEmpty())
        QSKIP("VEXA_TOOL is not set (run through ctest)");
    // The folder is emptied and made again so an out file left by an earlier row cannot be read as
    // this row's.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
    const QString in = write(input, u"in.xml"_qs);
    const QString out = m_dir.filePath(u"out"_qs);
    // MISSING is replaced first because it contains "IN"; replacing IN first would break it into
    // "MISS", the input path and "G". "MISSING/OUT" then becomes an out path under a folder that
    // does not exist.
    for (QString &a : args) {
        a.replace(u"MISSING"_qs, m_dir.filePath(u"missing"_qs));
        a.replace(u"IN"_qs, in);
        a.replace(u"OUT"_qs, out);
    }
    QProcess p;
    p.setProcessEnvironment(toolEnvironment());
    p.start(tool, QStringList{u"setup"_qs} + args);
    // waitForFinished uses its default limit of 30 seconds.
    QVERIFY(p.waitForFinished());
    const QByteArray output = p.readAllStandardOutput();
    QCOMPARE(p.exitCode(), exitCode);
    QVERIFY2(output.startsWith(outputStart), output.constData());

    QFile written(out);
    // When out cannot be opened the bytes are empty, which is what rows expecting no file compare
    // against.
    const bool wrote = written.open(QIODevice::ReadOnly);
    const QByteArray bytes = wrote ? written.readAll() : QByteArray();
    if (args.first() == u"show"_qs) {
        // One read= line, 48 item lines and the two presence flag lines.
        QCOMPARE(output.count('\n'), 1 + 48 + 2);
        if (QByteArray(QTest::currentDataTag()) == "show read") {
            // The absent EventMode shows 0, VideoType -1 shows as unsigned, and TestMode from the
            // file sets its flag while VideoOut's stays 0.
            QVERIFY(output.contains("\nVideoType=4294967295\nEventMode=0\n"));
            QVERIFY(output.contains("\nGMT=-3\n"));
            QVERIFY(output.endsWith("\nVideoOutPresent=0\nTestModePresent=1\n"));
        }
    } else if (args.first() == u"defaults"_qs) {
        QCOMPARE(bytes, kDefaultFile);
    } else if (args.first() == u"rewrite"_qs) {
        QCOMPARE(bytes, exitCode == 0 ? kDefaultFile : QByteArray()); // MicVol is not written back
    } else if (args.first() == u"time"_qs) {
        // The 2016 leap day is written zero-padded; 29 February 2015 is refused with a message on
        // standard error and no file.
        QCOMPARE(bytes, exitCode == 0 ? QByteArray("2016 02 29 01 02 03") : QByteArray());
        if (exitCode != 0)
            QVERIFY(p.readAllStandardError().contains("Input Valid Date"));
    }
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstSetupFile)
#include "tst_setupfile.moc"
