// SPDX-License-Identifier: GPL-3.0-or-later
// vexa-tool as a user meets it: damaged cards and notes say why, and the help is the manual.
#include "vexa/CardTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace cardtest;

namespace {

// Sizes the test card: 4 * kMiB is 4194304 bytes.
constexpr qint64 kMiB = 1024 * 1024;

// The result of one run of the tool; code stays -1 when the process does not finish in time or
// ends abnormally, so a later QCOMPARE on code fails instead of reading an exit code that was
// never set.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Runs the executable named by VEXA_TOOL with args, waits up to 120000 ms, then reads all standard
// output and standard error as UTF-8.
Run tool(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("VEXA_TOOL"), args);
    Run r;
    // A timeout or a crash returns r with code -1 and both outputs empty.
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

using Damage = std::function<void(Image &)>;

} // namespace

// Registers the lambda type, so the data table can carry a damage step as a column;
// QTest::addColumn<Damage> needs it.
Q_DECLARE_METATYPE(Damage)

class TstVexaTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void load_data();
    void load();
    void loadEmptyFolder();
    void loadFootage();
    void footageExports();
    void notesNameSQLiteErrors();
    void helpIsTheManual();

private:
    // One temporary directory for the whole object; each load row builds its card in its own
    // subfolder.
    QTemporaryDir m_dir;
};

// Stops every test early when the temporary directory could not be made or VEXA_TOOL does not name
// an executable.
void TstVexaTool::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(qEnvironmentVariable("VEXA_TOOL")).isExecutable());
}

// Each row names a damage step for a freshly built card, the exit code, the listed lines, a reason
// and the family line that load should print.
void TstVexaTool::load_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines"); // standard output in order, without the key column
    QTest::addColumn<QString>("why");       // on standard error
    QTest::addColumn<QString>("family");    // the first line on standard error

    // For example, recordingName(28801) is 8 h 0 m 1 s, so its name is 20151023_080001_NF.vexa and
    // its time column is 15.10.23-8h0m1s.
    const QStringList all = {u"normal\t15.10.23-8h0m1s\t20151023_080001_NF.vexa"_qs,
                             u"event\t15.10.23-8h0m2s\t20151023_080002_EF.vexa"_qs,
                             u"motion\t15.10.23-8h0m3s\t20151023_080003_MF.vexa"_qs};
    // The tag before the colon, "intact", becomes the source folder; an intact card exits 0 and
    // writes only the family line to standard error.
    QTest::newRow("intact: the kind in a column of its own") << Damage([](Image &) {}) << 0 << all << QString()
                                                            << u"family: vexa\n"_qs;
    // Flips one bit of superblock byte 300; load exits 1 and lists nothing, and family is empty,
    // so the startsWith check always passes.
    QTest::newRow("superblock") << Damage([](Image &i) { i.sb()[300] ^= 1; }) << 1 << QStringList()
                                << u"the Vexa partition cannot be read"_qs << QString(); // no card read, no family
    // Flips a bit in folder 1's slot 0 entry, which the tool reports as EVENT slot 0; the normal
    // and motion recordings are still listed, but the exit code is 1.
    QTest::newRow("directory entry") << Damage([](Image &i) { i.entry(1, 0)[50] ^= 1; }) << 1
                                     << QStringList{all[0], all[2]} << u"damage: EVENT slot 0"_qs
                                     << u"family: vexa\n"_qs;
}

// Builds a 4 MiB card with 8192-byte slots and one 100-byte recording in each of three folders.
// The row's damage is applied in memory and written back, and load then runs with English
// messages.
void TstVexaTool::load()
{
    QFETCH(Damage, damage);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    QFETCH(QString, why);
    QFETCH(QString, family);

    // The folder is the data tag up to its first colon, e.g. "directory entry", so every row reads
    // its own card.
    const QString source = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).section(u':', 0, 0));
    QVERIFY(QDir().mkpath(source));
    const QString path = source + u"/card.img"_qs;
    vexa::card::CardGeometry g;
    g.cardBytes = 4 * kMiB;
    g.slotBytes = 8192;
    QVERIFY(makeCard(path, g,
                     {{u"INFINITE"_qs, recordingName(28801), pattern(100, 1)},
                      {u"EVENT"_qs, recordingName(28802, 'E'), pattern(100, 2)},
                      {u"MOTION"_qs, recordingName(28803, 'M'), pattern(100, 3)}}));
    // Image finds the partition and superblock before any damage, so the offsets come from the
    // intact card.
    Image image(readWhole(path));
    damage(image);
    QVERIFY(writeWhole(path, image.bytes));

    const Run r = tool({u"load"_qs, source, u"--lang"_qs, u"en"_qs});
    QCOMPARE(r.code, code);
    QStringList listed;
    // SkipEmptyParts drops the empty piece after the final newline.
    for (const QString &line : r.out.split(u'\n', Qt::SkipEmptyParts)) {
        QStringList fields = line.split(u'\t');
        // Each line has five tab fields; the last must be empty, and field 2, the key, is dropped
        // before the comparison.
        QCOMPARE(fields.size(), 5);
        // A Vexa recording's cameras are known only once it is opened.
        QCOMPARE(fields.takeLast(), QString());
        fields.removeAt(2);
        listed << fields.join(u'\t');
    }
    QCOMPARE(listed, lines);
    // The family first, then one line a reason, naming the card.
    QVERIFY2(r.err.startsWith(family), qPrintable(r.err));
    // With no reason, standard error must be exactly the family line; otherwise the reason line
    // follows the family, names the card path and contains why.
    if (why.isEmpty()) {
        QCOMPARE(r.err, family);
    } else {
        QVERIFY2(r.err.mid(family.size()).startsWith(u"vexa-tool load: "_qs + path + u": "_qs) && r.err.contains(why),
                 qPrintable(r.err));
    }
}

// An empty folder is not an error: exit 0, nothing listed, no family line, and one line on
// standard error saying there are no recordings.
void TstVexaTool::loadEmptyFolder()
{
    const QString source = m_dir.filePath(u"empty"_qs);
    QVERIFY(QDir().mkpath(source));
    const Run r = tool({u"load"_qs, source});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QString());
    QCOMPARE(r.err, u"vexa-tool load: "_qs + source + u": no recordings\n"_qs);
}

void TstVexaTool::loadFootage()
{
    // Names are all a listing reads.
    const QString source = m_dir.filePath(u"footage"_qs);
    // Six empty clips: the 12:00 recording has all four cameras, while the 12:01 one has only
    // front and back.
    const QString clips = source + u"/TeslaCam/RecentClips/"_qs;
    QVERIFY(QDir().mkpath(clips));
    for (const QString &name : {u"2023-05-01_12-00-00-front.mp4"_qs, u"2023-05-01_12-00-00-back.mp4"_qs,
                                u"2023-05-01_12-00-00-left_repeater.mp4"_qs, u"2023-05-01_12-00-00-right_repeater.mp4"_qs,
                                u"2023-05-01_12-01-00-front.mp4"_qs, u"2023-05-01_12-01-00-back.mp4"_qs})
        QVERIFY(writeWhole(clips + name, QByteArray()));
    const Run r = tool({u"load"_qs, source, u"--lang"_qs, u"en"_qs});
    // Exit 1 comes from the two missing-camera reports, but both recordings are still listed.
    QCOMPARE(r.code, 1);
    // The fields are kind, time, a key of the timestamp digits, the first file's name and the
    // cameras found, in order.
    QCOMPARE(r.out, u"normal\t23.5.1-12h0m0s\t20230501120000\t2023-05-01_12-00-00-front.mp4\t"
                    "front,back,left_repeater,right_repeater\n"
                    "normal\t23.5.1-12h1m0s\t20230501120100\t2023-05-01_12-01-00-front.mp4\tfront,back\n"_qs);
    // After the family line, one line for each missing camera names the clip relative to the
    // source folder.
    QCOMPARE(r.err, u"family: car-maker\n"_qs +
                        u"vexa-tool load: %1: TeslaCam/RecentClips/2023-05-01_12-01-00-front.mp4: no left_repeater camera file\n"
                        "vexa-tool load: %1: TeslaCam/RecentClips/2023-05-01_12-01-00-front.mp4: no right_repeater camera file\n"_qs
                            .arg(source));
}

// Another recorder's track comes from its sidecar, put on UTC by the clock offset; a trip, a
// Vexa form, is refused with the reason; a clip of its 10 fps files ends (the sound once
// stopped the pictures the muxer waited for) and decodes clean.
void TstVexaTool::footageExports()
{
    // The footage command fills source with four seconds of sample recordings, including the
    // sidecar read below.
    const QString source = m_dir.filePath(u"track"_qs);
    QCOMPARE(tool({u"footage"_qs, u"time-kind-camera"_qs, source, u"--seconds"_qs, u"4"_qs}).code, 0);
    const QString gpx = m_dir.filePath(u"track.gpx"_qs);
    // The file name says 12:00:00, but the exported point must carry the sidecar's UTC time
    // 03:00:00.
    const Run exported = tool({u"export"_qs, source, u"20230501_120000_NF.mp4"_qs, u"--gpx"_qs, gpx,
                               u"--clock-offset"_qs, u"540"_qs});
    QVERIFY2(exported.code == 0, qPrintable(exported.err));
    QFile sidecar(source + u"/Record/20230501_120000_N.gps"_qs);
    QVERIFY(sidecar.open(QIODevice::ReadOnly));
    const QByteArray nmea = sidecar.readAll();
    QFile track(gpx);
    QVERIFY(track.open(QIODevice::ReadOnly));
    const QByteArray written = track.readAll();
    // The sidecar's first fix: 3734.5113 N 12658.6162 E at 03:00:00 UTC.
    QVERIFY(nmea.contains("$GPRMC,030000.00,A,3734.5113,N,12658.6162,E"));
    // NMEA gives degrees and minutes: 37 + 34.5113/60 = 37.5751883 and 126 + 58.6162/60 =
    // 126.9769367.
    QVERIFY2(written.contains("<trkpt lat=\"37.5751883\" lon=\"126.9769367\"><time>2023-05-01T03:00:00Z</time>"),
             written.left(1200).constData());

    // A trip is refused with exit 1 and a reason, and no output file may be left behind.
    const Run trip = tool({u"trip"_qs, source, u"20230501_120000_NF.mp4"_qs, m_dir.filePath(u"trip.avi"_qs)});
    QCOMPARE(trip.code, 1);
    QVERIFY2(trip.err.contains(u"not a Vexa recording"_qs), qPrintable(trip.err));
    QVERIFY(!QFile::exists(m_dir.filePath(u"trip.avi"_qs)));

    // Cuts seconds 0 to 3 with the overlay. ffmpeg at level error then decodes the whole clip into
    // the null muxer, so exit 0 with empty standard error means a clean decode.
    const QString clip = m_dir.filePath(u"clip.mp4"_qs);
    const Run clipped = tool({u"clip"_qs, source, u"20230501_120000_NF.mp4"_qs, u"--from"_qs, u"0"_qs, u"--to"_qs,
                              u"3"_qs, u"--overlay"_qs, clip});
    QVERIFY2(clipped.code == 0, qPrintable(clipped.err));
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, clip, u"-f"_qs, u"null"_qs, u"-"_qs});
    QVERIFY(ffmpeg.waitForFinished(60000));
    QCOMPARE(ffmpeg.exitCode(), 0);
    QCOMPARE(ffmpeg.readAllStandardError(), QByteArray());
}

// A 4096-byte file of 'x' stands where the notes database is read; the tool must pass on SQLite's
// error name and code.
void TstVexaTool::notesNameSQLiteErrors()
{
    const QString source = m_dir.filePath(u"notes"_qs);
    QVERIFY(QDir().mkpath(source));
    // A database whose header is gone: SQLite's code 26.
    QVERIFY(writeWhole(source + u"/info"_qs, QByteArray(4096, 'x')));
    const Run r = tool({u"notes"_qs, source});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(u"SQLITE_NOTADB[26]: file is not a database"_qs), qPrintable(r.err));
}

// Command names are taken from help lines that start with two spaces, a lowercase word and a
// space; at least nine must be found.
void TstVexaTool::helpIsTheManual()
{
    const Run list = tool({u"help"_qs});
    QCOMPARE(list.code, 0);
    static const QRegularExpression commandLine(u"^  ([a-z]+) "_qs, QRegularExpression::MultilineOption);
    QStringList commands;
    for (const QRegularExpressionMatch &m : commandLine.globalMatch(list.out))
        commands << m.captured(1);
    QVERIFY(commands.size() >= 9);

    static const QRegularExpression option(u"--[a-z-]+"_qs);
    for (const QString &command : commands) {
        const Run help = tool({u"help"_qs, command});
        QCOMPARE(help.code, 0);
        // Each command's page starts with "vexa-tool <command>" and includes an exit status
        // section.
        QVERIFY2(help.out.startsWith(u"vexa-tool "_qs + command), qPrintable(command + u": "_qs + help.out));
        QVERIFY2(help.out.contains(u"Exit status:"_qs), qPrintable(command));
        // Every option a command's usage names is in its page.
        const Run usage = tool({command, u"--no-such-option"_qs});
        for (const QRegularExpressionMatch &m : option.globalMatch(usage.err)) {
            if (m.captured() != u"--no-such-option")
                QVERIFY2(help.out.contains(m.captured()), qPrintable(command + u": "_qs + m.captured()));
        }
    }
    // An unknown help topic exits 2.
    QCOMPARE(tool({u"help"_qs, u"frobnicate"_qs}).code, 2);
}

QTEST_GUILESS_MAIN(TstVexaTool)
#include "tst_vexatool.moc"
