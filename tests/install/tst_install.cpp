// SPDX-License-Identifier: GPL-3.0-or-later
// An installation as a user gets it: installed into a temporary prefix, then moved, so that
// anything still found through the build tree or the install path would show.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The outcome of one child process run by run(): its exit code and both output streams, each read
// in full only after the process has ended.
struct Run
{
    // Stays -1 when the program does not start, outlives the timeout or ends by a crash, so every
    // caller's check for 0 fails in those cases too.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program with the given environment and optional working folder and blocks until it
// ends, for at most timeoutMs (300000 ms, five minutes, by default). Callers that pass no
// environment run with the test's own one, build-tree variables included; only those passing
// userEnvironment() get the stripped session.
Run run(const QString &program, const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
        const QString &workFolder = QString(), int timeoutMs = 300000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workFolder.isEmpty())
        p.setWorkingDirectory(workFolder);
    p.start(program, args);
    Run r;
    // A process that cannot start or overruns is killed and waited for, so none outlives the test;
    // the result then has empty output and an error text naming the program.
    if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = program.toUtf8() + " did not run to its end";
        return r;
    }
    // After a crash exitCode() carries no meaning, so a crash is folded into -1 like a failed
    // start.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The keys of a desktop entry's main group.
QMap<QString, QString> desktopEntry(const QString &path)
{
    // Unreadable or missing files give an empty map, so a caller's checks on values fail instead
    // of crashing.
    QMap<QString, QString> keys;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    // Each group header turns reading on only for the main group, so keys of any later group are
    // skipped. A key is split at the first '=' only: "Exec=vexa-player %f" gives "Exec" and
    // "vexa-player %f", and a later duplicate key replaces the earlier one.
    bool inEntry = false;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.startsWith(u'['))
            inEntry = line == u"[Desktop Entry]";
        else if (inEntry && line.contains(u'='))
            keys.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    }
    return keys;
}

} // namespace

// initTestCase installs once and builds a card; every other slot reads the moved prefix and that
// card, so they depend on it having run first, as QTest does.
class TstInstall : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void desktopEntryFindsProgramAndIcons();
    void validators_data();
    void validators();
    void licenceAndChangelog();
    void manualPages_data();
    void manualPages();
    void toolReadsTheCard();
    void playerLoadsTheCard();
    void playerToldSettingsAreNotKept();

private:
    QProcessEnvironment userEnvironment() const;
    // Only meaningful once initTestCase has set m_prefix to the moved tree.
    QString installed(const QString &relative) const { return m_prefix + u'/' + relative; }
    QString onlyFileIn(const QString &folder, const QString &pattern) const;

    // Holds the stage, the moved prefix, the card, and the home and runtime folders; all go when
    // the test object is destroyed.
    QTemporaryDir m_root;
    QString m_prefix;
    // Shared by the tool and player tests, which both expect exactly the two recordings added
    // here.
    QString m_source; // a card made by the installed tool
};

void TstInstall::initTestCase()
{
    QVERIFY(m_root.isValid());
    const QString staged = m_root.filePath(u"stage"_qs);
    // The cmake program and build folder come from the test's own environment, which
    // userEnvironment() later strips so the installed programs never see them.
    const Run install = run(qEnvironmentVariable("VEXA_CMAKE"),
                            {u"--install"_qs, qEnvironmentVariable("VEXA_BUILD_DIR"), u"--prefix"_qs, staged});
    QVERIFY2(install.exitCode == 0, install.err.constData());
    // A package's files can land under any prefix: nothing may depend on the one installed to.
    m_prefix = m_root.filePath(u"moved/usr"_qs);
    // rename() does not make missing parents, so "moved" is made first; after the rename the stage
    // path no longer exists.
    QVERIFY(QDir().mkpath(m_root.filePath(u"moved"_qs)));
    QVERIFY(QDir().rename(staged, m_prefix));

    const QString tool = installed(u"bin/vexa-tool"_qs);
    const QString recording = m_root.filePath(u"20151023_081500_NF.vexa"_qs);
    m_source = m_root.filePath(u"card"_qs);
    const QString image = m_source + u"/card.img"_qs;
    QVERIFY(QDir().mkpath(m_source));
    // A two-second synthetic recording with two 160x120 streams goes onto a new card image, once
    // under its own name and once under an event name, which is why later checks expect both names
    // and "listed 2 recordings".
    const QList<QStringList> steps = {
        {u"record"_qs, u"synth"_qs, recording, u"--seconds"_qs, u"2"_qs, u"--size"_qs, u"160x120,160x120"_qs},
        {u"card"_qs, u"create"_qs, image, u"--size"_qs, u"16"_qs, u"--slot-mib"_qs, u"1"_qs},
        {u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, recording},
        {u"card"_qs, u"add"_qs, image, u"EVENT"_qs, recording, u"--name"_qs, u"20151023_081530_EF.vexa"_qs},
    };
    for (const QStringList &args : steps) {
        const Run step = run(tool, args, userEnvironment(), m_root.path());
        // The first failing step stops the case, with its arguments and error output in the
        // message.
        QVERIFY2(step.exitCode == 0, qPrintable(args.join(u' ') + u": "_qs + QString::fromUtf8(step.err)));
    }
}

QProcessEnvironment TstInstall::userEnvironment() const
{
    // A user's session: no hint of the build tree, a home and runtime folder of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Build-tree hints and the XDG overrides go, so anything the installed programs still find
    // must come from the moved prefix or the test's home.
    for (const char *name : {"VEXA_TOOL", "VEXA_PLAYER", "VEXA_SOURCE_DIR", "VEXA_BUILD_DIR", "VEXA_CMAKE",
                             "LD_LIBRARY_PATH", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        env.remove(QLatin1String(name));
    const QString home = m_root.filePath(u"home"_qs);
    const QString runtime = m_root.filePath(u"runtime"_qs);
    QDir().mkpath(home);
    QDir().mkpath(runtime);
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    env.insert(u"HOME"_qs, home);
    env.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
    // The installed bin folder goes first, so programs called by name resolve to the moved copies.
    env.insert(u"PATH"_qs, installed(u"bin"_qs) + u':' + env.value(u"PATH"_qs));
    return env;
}

QString TstInstall::onlyFileIn(const QString &folder, const QString &pattern) const
{
    const QStringList found = QDir(installed(folder)).entryList({pattern}, QDir::Files);
    // Zero matches or more than one both give an empty string, which callers reject, so a stray
    // second file fails the test as surely as a missing one.
    return found.size() == 1 ? installed(folder) + u'/' + found.constFirst() : QString();
}

void TstInstall::desktopEntryFindsProgramAndIcons()
{
    const QString desktop = onlyFileIn(u"share/applications"_qs, u"*.desktop"_qs);
    QVERIFY(!desktop.isEmpty());
    const QMap<QString, QString> entry = desktopEntry(desktop);
    QCOMPARE(entry.value(u"Exec"_qs), u"vexa-player %f"_qs);
    QVERIFY(QFileInfo(installed(u"bin/vexa-player"_qs)).isExecutable());
    QVERIFY(!entry.value(u"Name"_qs).isEmpty());
    QVERIFY(!entry.value(u"Name[ko]"_qs).isEmpty());

    // The icon in every size its folder names, and the AppStream data naming this entry.
    const QString icon = entry.value(u"Icon"_qs);
    QVERIFY(!icon.isEmpty());
    int sizes = 0;
    const QRegularExpression sizeFolder(u"/hicolor/(\\d+)x(\\d+)/apps/"_qs);
    // Only PNG files named after the Icon key are counted; each must sit in an NxM folder whose
    // numbers match its real pixel size, so 48x48/apps/icon.png must read as 48 by 48.
    for (QDirIterator it(installed(u"share/icons/hicolor"_qs), {icon + u".png"_qs}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QRegularExpressionMatch m = sizeFolder.match(path);
        QVERIFY2(m.hasMatch(), qPrintable(path));
        QImageReader reader(path);
        QCOMPARE(reader.size(), QSize(m.captured(1).toInt(), m.captured(2).toInt()));
        ++sizes;
    }
    QVERIFY(sizes >= 4);
    const QString metainfo = onlyFileIn(u"share/metainfo"_qs, u"*.metainfo.xml"_qs);
    QVERIFY(!metainfo.isEmpty());
    QFile meta(metainfo);
    QVERIFY(meta.open(QIODevice::ReadOnly));
    const QByteArray xml = meta.readAll();
    // The metadata must name the desktop entry by its file name and the icon by the same name the
    // entry's Icon key gives.
    QVERIFY(xml.contains("<launchable type=\"desktop-id\">" + QFileInfo(desktop).fileName().toUtf8() + "</launchable>"));
    QVERIFY(xml.contains("<icon type=\"stock\">" + icon.toUtf8() + "</icon>"));
}

void TstInstall::validators_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args"); // "@desktop", "@metainfo" and "@prefix" stand for the files
    QTest::newRow("desktop entry") << u"desktop-file-validate"_qs << QStringList{u"@desktop"_qs};
    QTest::newRow("appstream") << u"appstreamcli"_qs << QStringList{u"validate"_qs, u"--no-net"_qs, u"@metainfo"_qs};
    // The installed tree as a software centre reads it: metadata, desktop entry and icon together.
    QTest::newRow("appstream tree") << u"appstreamcli"_qs
                                    << QStringList{u"validate-tree"_qs, u"--no-net"_qs, u"@prefix"_qs};
}

void TstInstall::validators()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    // Placeholders become real paths here; an empty result means a missing or doubled file and
    // fails before the validator runs.
    for (QString &a : args) {
        if (a == u"@desktop")
            a = onlyFileIn(u"share/applications"_qs, u"*.desktop"_qs);
        else if (a == u"@metainfo")
            a = onlyFileIn(u"share/metainfo"_qs, u"*.metainfo.xml"_qs);
        else if (a == u"@prefix")
            a = m_prefix;
        QVERIFY(!a.isEmpty());
    }
    // Validators run with the test's own environment, not the user session.
    const Run check = run(program, args);
    QVERIFY2(check.exitCode == 0, (check.out + check.err).constData());
    // desktop-file-validate passes an entry with warnings; we want none.
    QVERIFY2(!check.out.contains("warning:") && !check.err.contains("warning:"), (check.out + check.err).constData());
}

void TstInstall::licenceAndChangelog()
{
    // Debian's machine-readable copyright, with the notice of the Leaflet inside the program.
    QFile copyright(installed(u"share/doc/vexa-player/copyright"_qs));
    QVERIFY(copyright.open(QIODevice::ReadOnly));
    const QByteArray text = copyright.readAll();
    QVERIFY(text.startsWith("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
    QVERIFY(text.contains("\nLicense: GPL-3+\n"));
    // Beside the GPL-3+ stanza, the notice of the bundled map library's author and its
    // BSD-2-clause stanza must be present.
    QVERIFY(text.contains("Vladimir Agafonkin") && text.contains("\nLicense: BSD-2-clause\n"));

    // The changelog in Debian's format, compressed, its newest entry this version.
    const QString changelog = installed(u"share/doc/vexa-player/changelog.gz"_qs);
    const Run unpacked = run(u"gzip"_qs, {u"-dc"_qs, changelog});
    QCOMPARE(unpacked.exitCode, 0);
    const QList<QByteArray> lines = unpacked.out.split('\n');
    QVERIFY2(lines.value(0).startsWith("vexa-player (" VEXA_VERSION ") "), lines.value(0).constData());
    // A Debian entry trailer: " -- ", a name, an address in angle brackets, two spaces, then an
    // RFC 2822 date with its zone offset.
    const QRegularExpression trailer(u"^ -- .+ <.+>  \\w{3}, \\d{2} \\w{3} \\d{4} \\d{2}:\\d{2}:\\d{2} [+-]\\d{4}$"_qs);
    int trailers = 0;
    for (const QByteArray &line : lines) {
        // Every line, the trailers included, stays within 80 bytes.
        QVERIFY2(line.size() <= 80, line.constData());
        // The bool adds 1 per matching line, so a changelog without any trailer fails below.
        trailers += trailer.match(QString::fromUtf8(line)).hasMatch();
    }
    QVERIFY(trailers >= 1);
}

void TstInstall::manualPages_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("vexa-player") << u"vexa-player"_qs;
    QTest::newRow("vexa-tool") << u"vexa-tool"_qs;
}

void TstInstall::manualPages()
{
    QFETCH(QString, page);
    const QString path = installed(u"share/man/man1/"_qs + page + u".1.gz"_qs);
    QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MANWIDTH"_qs, u"80"_qs);
    // "-l" formats the given file rather than a page found by name; "--warnings" sends formatting
    // problems to stderr, which must stay empty; MANWIDTH fixes the layout at 80 columns.
    const Run man = run(u"man"_qs, {u"--warnings"_qs, u"-l"_qs, path}, env);
    QCOMPARE(man.exitCode, 0);
    QVERIFY2(man.err.isEmpty(), man.err.constData());
    QVERIFY(man.out.contains("EXAMPLES"));
    QVERIFY(man.out.contains("EXIT STATUS"));
}

void TstInstall::toolReadsTheCard()
{
    const Run load = run(installed(u"bin/vexa-tool"_qs), {u"load"_qs, m_source, u"--lang"_qs, u"en"_qs},
                         userEnvironment(), m_root.path());
    QVERIFY2(load.exitCode == 0, load.err.constData());
    // Both the normal recording and the event copy must be listed by name.
    QVERIFY2(load.out.contains("20151023_081500_NF.vexa") && load.out.contains("20151023_081530_EF.vexa"),
             load.out.constData());
}

void TstInstall::playerLoadsTheCard()
{
    QProcessEnvironment env = userEnvironment();
    env.insert(u"VEXA_EXIT_AFTER_LOAD"_qs, u"1"_qs);
    // The bin folder is listed before and after the run, so any file the player writes beside
    // itself shows up as a difference.
    const QStringList binBefore = QDir(installed(u"bin"_qs)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Run player = run(installed(u"bin/vexa-player"_qs), {u"--lang"_qs, u"en"_qs, m_source}, env, m_root.path());
    QVERIFY2(player.exitCode == 0, player.err.constData());
    QVERIFY2(player.out.contains("vexa-player: listed 2 recordings"), (player.out + player.err).constData());
    // Installed, it keeps its settings with the user, even where it could write beside itself.
    QVERIFY(QFileInfo::exists(m_root.filePath(u"home/.config/vexa-player/vexa-player.ini"_qs)));
    QCOMPARE(QDir(installed(u"bin"_qs)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), binBefore);
    // A quiet start: nothing on the terminal.
    QVERIFY2(player.err.isEmpty(), player.err.constData());
}

void TstInstall::playerToldSettingsAreNotKept()
{
    // The settings folder cannot be made (a file stands where it would be): the player runs on
    // and says so once.
    QProcessEnvironment env = userEnvironment();
    // Opening for writing makes an empty file, so a folder cannot be created at that path.
    const QString blocker = m_root.filePath(u"config-is-a-file"_qs);
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    env.insert(u"XDG_CONFIG_HOME"_qs, blocker);
    env.insert(u"VEXA_EXIT_AFTER_LOAD"_qs, u"1"_qs);
    const Run player = run(installed(u"bin/vexa-player"_qs), {u"--lang"_qs, u"en"_qs, m_source}, env, m_root.path());
    QVERIFY2(player.exitCode == 0, player.err.constData());
    QVERIFY(player.out.contains("vexa-player: listed 2 recordings"));
    // The message names the settings path under the blocking file, for example
    // root/config-is-a-file/vexa-player/vexa-player.ini, and it must be the only stderr output,
    // ending in one newline.
    QCOMPARE(player.err, "vexa-player: cannot write " + blocker.toUtf8() + "/vexa-player/vexa-player.ini: settings will not be kept\n");
}

QTEST_GUILESS_MAIN(TstInstall)
#include "tst_install.moc"
