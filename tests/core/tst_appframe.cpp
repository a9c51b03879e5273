// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/AppPaths.h"
#include "core/IniFile.h"
#include "core/ProgramSettings.h"
#include "core/Registry.h"
#include "core/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace vexa;

namespace {

// A failed open records the failure through QVERIFY, which returns from this helper only; the test
// function goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// A missing or unreadable file gives an empty array, just as an empty file does.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstAppFrame : public QObject
{
    Q_OBJECT
private slots:
    void numberRule_data();
    void numberRule();
    void settingsDefaultsAndReading();
    void settingsSaveWritesOnlyItsKeys();
    void sourceFolderWrittenAlone();
    void pathsBesideWritableProgram();
    void pathsInUserFoldersWhenProgramFolderIsReadOnly();
    void installedProgramKeepsNothingBesideItself();
    void privateTempFolder();
    void whitelist_data();
    void whitelist();
    void decoderKeysUpdatedOnce();
    void unwritableRegistryIsPassedOver();
    void unwritableSettingsAreTold();
    void extractAndDeleteTempFiles();
};

void TstAppFrame::numberRule_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("expected");
    // An absent value and an empty one both keep the default given to parseNumber, here 50.
    QTest::newRow("absent keeps default") << QString() << false << 50;
    QTest::newRow("empty keeps default") << QString() << true << 50;
    QTest::newRow("digits") << u"37"_qs << true << 37;
    // Digits are read from the start and stop at the first non-digit, so "12abc" gives 12.
    QTest::newRow("leading digits") << u"12abc"_qs << true << 12;
    // A present value with no leading digit gives 0, not the default; "-5" is one such value.
    QTest::newRow("no digits") << u"abc"_qs << true << 0;
    QTest::newRow("minus is not a digit") << u"-5"_qs << true << 0;
    QTest::newRow("seven") << u"7"_qs << true << 7;
}

void TstAppFrame::numberRule()
{
    QFETCH(QString, text);
    QFETCH(bool, present);
    QFETCH(int, expected);
    // present false maps to std::nullopt, the absent key.
    const std::optional<QString> value = present ? std::optional<QString>(text) : std::nullopt;
    QCOMPARE(IniFile::parseNumber(value, 50), expected);
}

void TstAppFrame::settingsDefaultsAndReading()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"vexa-player.ini"_qs);

    // A settings file that does not exist gives every default.
    const ProgramSettings none = ProgramSettings::load(ini);
    QCOMPARE(none.volume, 50);
    QCOMPARE(none.brightness, 50);
    QCOMPARE(none.mapShown, 1);
    QVERIFY(!none.mirrorCam1);
    QVERIFY(none.lastSourceFolder.isEmpty());

    // VOLUME has an empty value and MIRROR_CAM1 a value other than 0 or 1, testing the number rule
    // on real keys.
    writeFile(ini, "[SYSTEM]\r\nDIR=/media/card/\r\nVOLUME=\r\nBRIGHT=80\r\nMAP=0\r\nMIRROR_CAM1=7\r\n"
                   "MIRROR_CAM2=0\r\nLANG=1\r\n");
    const ProgramSettings s = ProgramSettings::load(ini);
    QCOMPARE(s.lastSourceFolder, u"/media/card/"_qs);
    // The empty VOLUME keeps its default of 50.
    QCOMPARE(s.volume, 50);
    QCOMPARE(s.brightness, 80);
    QCOMPARE(s.mapShown, 0);
    // Any number other than 0 turns a mirror flag on.
    QVERIFY(s.mirrorCam1);
    QVERIFY(!s.mirrorCam2);
    QCOMPARE(s.language, 1);

    // MIRROR_CAM1=7 goes back as 1.
    s.save(ini);
    QCOMPARE(IniFile(ini).value(u"SYSTEM"_qs, u"MIRROR_CAM1"_qs), std::optional<QString>(u"1"_qs));
    // The defaulted volume is written back as an explicit 50.
    QCOMPARE(IniFile(ini).value(u"SYSTEM"_qs, u"VOLUME"_qs), std::optional<QString>(u"50"_qs));
}

void TstAppFrame::settingsSaveWritesOnlyItsKeys()
{
    QTemporaryDir dir;
    // The sub folder does not exist yet, so save must create it.
    const QString ini = dir.filePath(u"sub/vexa-player.ini"_qs);
    ProgramSettings s;
    s.volume = 37;
    s.mirrorCam2 = true;
    s.save(ini);
    const QByteArray bytes = readFile(ini);
    // A fresh save writes only the SYSTEM section with these five keys in this order, CRLF line
    // ends; DIR and LANG are not among them.
    QCOMPARE(bytes, QByteArray("[SYSTEM]\r\nVOLUME=37\r\nBRIGHT=50\r\nMAP=1\r\nMIRROR_CAM1=0\r\nMIRROR_CAM2=1\r\n"));

    // Other sections and keys survive a save.
    writeFile(ini, "[OTHER]\r\nA=1\r\n[SYSTEM]\r\nDIR=/x/\r\nCONFIG=/c/\r\nVOLUME=3\r\n");
    s.save(ini);
    const IniFile file(ini);
    QCOMPARE(file.value(u"OTHER"_qs, u"A"_qs), std::optional<QString>(u"1"_qs));
    QCOMPARE(file.value(u"SYSTEM"_qs, u"DIR"_qs), std::optional<QString>(u"/x/"_qs));
    QCOMPARE(file.value(u"SYSTEM"_qs, u"CONFIG"_qs), std::optional<QString>(u"/c/"_qs));
    // Section and key names are found whatever their case.
    QCOMPARE(file.value(u"system"_qs, u"volume"_qs), std::optional<QString>(u"37"_qs));
}

void TstAppFrame::sourceFolderWrittenAlone()
{
    QTemporaryDir dir;
    const QString ini = dir.filePath(u"vexa-player.ini"_qs);
    ProgramSettings::writeSourceFolder(ini, u"/home/u/Videos/"_qs);
    // writeSourceFolder writes the DIR key alone, not the other settings.
    QCOMPARE(readFile(ini), QByteArray("[SYSTEM]\r\nDIR=/home/u/Videos/\r\n"));
    QCOMPARE(ProgramSettings::load(ini).lastSourceFolder, u"/home/u/Videos/"_qs);
}

void TstAppFrame::pathsBesideWritableProgram()
{
    QTemporaryDir program;
    QTemporaryDir home;
    PathEnvironment env{home.filePath(u"config"_qs), home.filePath(u"Pictures"_qs), QString(), home.path()};
    const AppPaths p = AppPaths::derive(program.filePath(u"vexa-player"_qs), env);
    // Folder paths carry a trailing slash.
    QCOMPARE(p.programFolder, program.path() + u'/');
    QCOMPARE(p.baseName, u"vexa-player"_qs);
    QCOMPARE(p.settingsFile, program.path() + u"/vexa-player.ini"_qs);
    QCOMPARE(p.captureFolder, program.path() + u"/capture/"_qs);
    // The registry file goes under the config folder even when the program folder is writable.
    QCOMPARE(p.registryFile, home.path() + u"/config/vexa-player/registry.ini"_qs);
}

void TstAppFrame::pathsInUserFoldersWhenProgramFolderIsReadOnly()
{
    // /proc refuses new files even to root, unlike a folder with mode 0555.
    QTemporaryDir home;
    PathEnvironment env{home.filePath(u"config"_qs), home.filePath(u"Pictures"_qs), QString(), home.path()};
    // A path in /proc/self makes the program folder one that refuses new files.
    const AppPaths p = AppPaths::derive(u"/proc/self/Vexa_Player.exe"_qs, env);
    QCOMPARE(p.baseName, u"Vexa_Player"_qs);
    // The ".exe" suffix is dropped from the base name, but the folder under config is still
    // "vexa-player".
    QCOMPARE(p.settingsFile, home.path() + u"/config/vexa-player/Vexa_Player.ini"_qs);
    QCOMPARE(p.captureFolder, home.path() + u"/Pictures/Vexa Player/capture/"_qs);
}

void TstAppFrame::installedProgramKeepsNothingBesideItself()
{
    // A writable bin folder (root's /usr/bin, a user's ~/.local/bin) must not take settings.
    QTemporaryDir prefix;
    QTemporaryDir home;
    QVERIFY(QDir(prefix.path()).mkpath(u"bin"_qs));
    const QString program = prefix.filePath(u"bin/vexa-player"_qs);
    PathEnvironment env{home.filePath(u"config"_qs), home.filePath(u"Pictures"_qs), QString(), home.path()};

    // Until the data folder exists next to the bin folder, the program counts as portable and
    // keeps its settings and skin beside itself.
    const AppPaths portable = AppPaths::derive(program, env);
    QVERIFY(!portable.isInstalled());
    QCOMPARE(portable.settingsFile, prefix.path() + u"/bin/vexa-player.ini"_qs);
    QCOMPARE(portable.skinFolder(), prefix.path() + u"/bin/skin"_qs);

    // Creating the folder at installedDataFromProgram() below bin is what makes the next derive
    // see an installed program.
    QVERIFY(QDir(prefix.path()).mkpath(u"bin/"_qs + installedDataFromProgram()));
    const AppPaths installed = AppPaths::derive(program, env);
    QVERIFY(installed.isInstalled());
    // The data folder is the cleaned path with a trailing slash, and it must still lie inside the
    // prefix.
    QCOMPARE(installed.dataFolder, QDir::cleanPath(prefix.filePath(u"bin/"_qs + installedDataFromProgram())) + u'/');
    QVERIFY(installed.dataFolder.startsWith(prefix.path() + u'/'));
    // Installed, settings go to the config folder and captures to the pictures folder.
    QCOMPARE(installed.settingsFile, home.path() + u"/config/vexa-player/vexa-player.ini"_qs);
    QCOMPARE(installed.captureFolder, home.path() + u"/Pictures/Vexa Player/capture/"_qs);
    QCOMPARE(installed.skinFolder(), installed.dataFolder + u"skin"_qs);
}

void TstAppFrame::privateTempFolder()
{
    QTemporaryDir runtime;
    PathEnvironment env{runtime.path(), runtime.path(), runtime.path(), runtime.path()};
    const AppPaths p = AppPaths::derive(runtime.filePath(u"vexa-player"_qs), env);
    // The temp folder is "vexa-player/" under the runtime folder.
    QCOMPARE(p.tempFolder, runtime.path() + u"/vexa-player/"_qs);

    const QString made = ensurePrivateFolder(p.tempFolder);
    QCOMPARE(made, p.tempFolder);
    struct stat st{};
    QCOMPARE(::stat(QFile::encodeName(made).constData(), &st), 0);
    // A new private folder has mode 0700.
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // A loosened existing folder is tightened again.
    ::chmod(QFile::encodeName(made).constData(), 0777);
    QCOMPARE(ensurePrivateFolder(made), made);
    QCOMPARE(::stat(QFile::encodeName(made).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0700);

    // A file squatting on the name is never used; a fresh folder is taken instead.
    const QString squatted = runtime.filePath(u"squat"_qs);
    writeFile(squatted, "x");
    // A regular file in the way makes ensurePrivateFolder return another, freshly made folder.
    const QString other = ensurePrivateFolder(squatted);
    QVERIFY(!other.isEmpty());
    QVERIFY(other != squatted + u'/');
    QVERIFY(QFileInfo(other).isDir());

    // Without a runtime folder the fallback carries the user id.
    env.runtimeDir.clear();
    const AppPaths q = AppPaths::derive(runtime.filePath(u"vexa-player"_qs), env);
    // With no runtime folder, the temp folder name starts "vexa-player-" under one of the other
    // folders given.
    QVERIFY(q.tempFolder.startsWith(runtime.path() + u"/vexa-player-"_qs));
}

void TstAppFrame::whitelist_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // An absent value gives just the program's entry with its semicolon.
    QTest::newRow("absent") << QString() << u"Vexa_Player.exe;"_qs;
    // Existing entries are kept and the program's entry goes after them.
    QTest::newRow("other entry kept") << u"mpc.exe;"_qs << u"mpc.exe;Vexa_Player.exe;"_qs;
    QTest::newRow("already first") << u"Vexa_Player.exe;a.exe;"_qs << u"Vexa_Player.exe;a.exe;"_qs;
    // An entry already present anywhere in the list leaves the value unchanged.
    QTest::newRow("already inside") << u"a.exe;Vexa_Player.exe;b.exe;"_qs << u"a.exe;Vexa_Player.exe;b.exe;"_qs;
    QTest::newRow("without semicolon") << u"Vexa_Player.exe"_qs << u"Vexa_Player.exeVexa_Player.exe;"_qs;
}

void TstAppFrame::whitelist()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QCOMPARE(withWhitelistEntry(before), after);
}

void TstAppFrame::decoderKeysUpdatedOnce()
{
    QTemporaryDir dir;
    Registry reg(dir.filePath(u"cfg/registry.ini"_qs));
    reg.setValue(QString::fromUtf16(registry::kFfdshowGnu), u"whitelist"_qs, u"mpc.exe;"_qs);
    updateDecoderWhitelists(reg);
    // A second call must not add the entry again.
    updateDecoderWhitelists(reg);
    // A key that held no whitelist gets one holding only the program's entry.
    QCOMPARE(reg.value(QString::fromUtf16(registry::kFfdshowZu), u"whitelist"_qs).toString(),
             u"Vexa_Player.exe;"_qs);
    QCOMPARE(reg.value(QString::fromUtf16(registry::kFfdshowGnu), u"whitelist"_qs).toString(),
             u"mpc.exe;Vexa_Player.exe;"_qs);

    markStreamSourceInUse(reg);
    // markStreamSourceInUse sets the usingDShow value to 1.
    QCOMPARE(reg.value(QString::fromUtf16(registry::kMirelle), u"usingDShow"_qs).toInt(), 1);
}

void TstAppFrame::unwritableRegistryIsPassedOver()
{
    // The store's folder cannot be made: a file stands where it would go (root or not).
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u"cfg"_qs);
    writeFile(blocker, "not a folder");
    const QString file = blocker + u"/registry.ini"_qs;
    // The Registry is created over a path whose folder is blocked by a file.
    Registry broken(file);

    // setValue reports failure by returning false.
    QVERIFY(!broken.setValue(QString::fromUtf16(registry::kMirelle), QString::fromUtf16(registry::kUsingDShow), 1));
    // Both updates must run through without creating anything.
    updateDecoderWhitelists(broken);
    markStreamSourceInUse(broken);

    // Nothing but the blocking file may exist in the temporary folder afterwards.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"cfg"});
    QCOMPARE(readFile(blocker), QByteArray("not a folder"));
    // A later Registry on the same path finds no value, so no failed write lingers in memory.
    QVERIFY(!QFileInfo::exists(file));
    // Nothing is kept for the store, not even in memory.
    QVERIFY(!Registry(file).value(QString::fromUtf16(registry::kFfdshowZu), QString::fromUtf16(registry::kWhitelist))
                 .isValid());
}

void TstAppFrame::unwritableSettingsAreTold()
{
    QTemporaryDir dir;
    const QString blocker = dir.filePath(u"cfg"_qs);
    writeFile(blocker, "not a folder");
    QStringList told;
    // The handler collects each path whose write failed.
    IniFile::setWriteFailureHandler([&told](const QString &path, const QString &) { told << path; });

    const IniFile broken(blocker + u"/vexa-player.ini"_qs);
    // canWrite must already see that the file's folder cannot be made.
    QVERIFY(!broken.canWrite());
    ProgramSettings::writeSourceFolder(broken.path(), u"/media/card/"_qs);
    // One failed write is reported once, by the file's path.
    QCOMPARE(told, QStringList{broken.path()});
    QCOMPARE(readFile(blocker), QByteArray("not a folder"));

    // A writable place: the probe leaves no file behind, and a write is not reported.
    told.clear();
    // The ok folder does not exist yet.
    IniFile fine(dir.filePath(u"ok/vexa-player.ini"_qs));
    QVERIFY(fine.canWrite());
    // canWrite must leave the folder empty after probing.
    QCOMPARE(QDir(dir.filePath(u"ok"_qs)).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{});
    QVERIFY(fine.setValue(u"DIR"_qs, u"PATH"_qs, u"/x/"_qs));
    QVERIFY(told.isEmpty());
    // Clearing the handler keeps it from reaching later tests.
    IniFile::setWriteFailureHandler({});
}

void TstAppFrame::extractAndDeleteTempFiles()
{
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';

    // The second argument picks the map page: 0 extracts resource 200 as _map.html, 1 resource
    // 201.
    extractMapFiles(folder, 0);
    // The page, its ten pictures and its two scripts (Leaflet and the page's own).
    QCOMPARE(mapFileCount(), 13);
    for (int i = 0; i < mapFileCount(); ++i) {
        const TempFile f = mapFile(i);
        const QString name = QString::fromUtf16(f.name);
        // Each map file must equal the resource with its number under ":/file/", and none may be
        // empty.
        QCOMPARE(readFile(folder + name), readFile(u":/file/"_qs + QString::number(f.resource)));
        QVERIFY2(!readFile(folder + name).isEmpty(), qPrintable(name));
    }
    QCOMPARE(readFile(folder + u"_map.html"_qs), readFile(u":/file/200"_qs));
    extractMapFiles(folder, 1);
    QCOMPARE(readFile(folder + u"_map.html"_qs), readFile(u":/file/201"_qs));

    extractReportFiles(folder);
    // The report set holds six files.
    QCOMPARE(reportFileCount(), 6);
    QVERIFY(QFile::exists(folder + u"_top_bg.gif"_qs));
    // A report page written by hand, which deleteReportFiles must remove too.
    writeFile(folder + u"_report.html"_qs, "r");

    // A file that is already gone is no error; everything of the three sets goes.
    QFile::remove(folder + u"_zoom_in.png"_qs);
    deleteMapFiles(folder);
    deleteReportFiles(folder);
    deleteCaptureFiles(folder);
    // After the three delete calls no file of any kind, hidden ones included, is left in the
    // folder.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());

    // The drive map's scripts go beside its own page.
    QVERIFY(extractDriveMapScripts(folder));
    QCOMPARE(readFile(folder + u"_leaflet.js"_qs), readFile(u":/file/218"_qs));
    QVERIFY(readFile(folder + u"_drivemap.js"_qs).contains("function showDrive"));
    QFile::remove(folder + u"_leaflet.js"_qs);
    QFile::remove(folder + u"_drivemap.js"_qs);

    // Extraction fails when the target folder does not exist.
    QVERIFY(!extractResource(folder + u"missing/"_qs, u"x"_qs, 200));
    // Extraction also fails when no resource has the given number.
    QVERIFY(!extractResource(folder, u"x"_qs, 999));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstAppFrame)
#include "tst_appframe.moc"
