// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/EvidenceManifest.h"
#include "export/EvidencePage.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

// An evidence package made by vexa-tool from a recording made here: it verifies, against the
// folder it was made from and against a card holding the same recording, a changed byte in the
// clip or in a source is named, and its summary says what the package is.
class TstEvidence : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void manifestNames_data();
    void manifestNames();
    void packageVerifies_data();
    void packageVerifies();
    void changedByteIsNamed_data();
    void changedByteIsNamed();
    void verifiesAgainstTheCard_data();
    void verifiesAgainstTheCard();
    void summaryTellsTheRange();
    void speedAxisHasHeadroom_data();
    void speedAxisHasHeadroom();

private:
    QTemporaryDir m_dir;
    // m_source is the folder holding the recording and m_package the package made in initTestCase;
    // every test reads them.
    QString m_source, m_package;
};

namespace {

// Flips the lowest bit of the byte at the middle of the file; false if the file cannot be opened
// or the byte cannot be written.
bool flipByte(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const qint64 at = f.size() / 2;
    f.seek(at);
    const char c = char(f.read(1).at(0) ^ 0x01);
    f.seek(at);
    return f.write(&c, 1) == 1;
}

// Copies only the plain files at the top level of from; false as soon as one copy fails.
bool copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    for (const QFileInfo &f : QDir(from).entryInfoList(QDir::Files)) {
        if (!QFile::copy(f.filePath(), to + u'/' + f.fileName()))
            return false;
    }
    return true;
}

} // namespace

void TstEvidence::initTestCase()
{
    m_source = m_dir.filePath(u"card"_qs);
    QVERIFY(QDir().mkpath(m_source));
    const QString telemetry = m_dir.filePath(u"fixes.txt"_qs);
    // Twelve seconds of fixed telemetry, which synth takes through --telemetry.
    QVERIFY(testsupport::writeFixedTelemetry(telemetry, 12));
    QVERIFY(testsupport::synth(m_source + u"/20151023_081500_NF.vexa"_qs, 12, 2, u"aac"_qs,
                               {u"--size"_qs, u"320x240,160x120"_qs, u"--square"_qs, u"1"_qs, u"--telemetry"_qs,
                                telemetry}));
    // A box on the square at 3 s, followed by the tool over the range.
    const QString blur = m_dir.filePath(u"blur.json"_qs);
    QFile f(blur);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // One box in camera 1's 320x240 picture, keyed at 3 s at 40,80 and 60x60.
    f.write(R"({"format": "vexa-blur", "version": 1, "recording": "20151023_081500_NF.vexa",
                "tracks": [{"id": 1, "camera": 1, "picture": [320, 240], "keys": [{"t": 3, "box": [40, 80, 60, 60]}]}]})");
    f.close();
    m_package = m_dir.filePath(u"package"_qs);
    QByteArray out, err;
    // --zip also writes package.zip beside the package folder, which the zip row of
    // packageVerifies reads.
    QCOMPARE(testsupport::runTool({u"evidence"_qs, m_source, u"20151023_081500_NF.vexa"_qs, u"--from"_qs, u"2"_qs,
                                   u"--to"_qs, u"8"_qs, u"--blur"_qs, blur, u"--lang"_qs, u"en"_qs, u"--zip"_qs,
                                   m_package},
                                  &out, &err),
             0);
    // Success is told on standard output; on failure the error stream is shown.
    QVERIFY2(out.startsWith("written to "), err.constData());
    // A second package into the same folder would mix two; it is refused.
    QCOMPARE(testsupport::runTool({u"evidence"_qs, m_source, u"20151023_081500_NF.vexa"_qs, u"--from"_qs, u"2"_qs,
                                   u"--to"_qs, u"8"_qs, m_package}),
             1);
}

void TstEvidence::manifestNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << u"clip.mp4"_qs << true;
    QTest::newRow("blanks and Hangul") << u"주행 기록 1.vexa"_qs << true;
    // Parent references, absolute paths and control characters are refused; blanks and Hangul
    // pass.
    QTest::newRow("up a folder") << u".."_qs << false;
    QTest::newRow("into a folder") << u"../../etc/passwd"_qs << false;
    QTest::newRow("absolute") << u"/etc/passwd"_qs << false;
    QTest::newRow("control character") << u"a\tb"_qs << false;
}

void TstEvidence::manifestNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    // The names as a manifest from elsewhere may hold them.
    const QByteArray text = "Vexa PC Player evidence package\n\nRange: 2.000 s - 8.000 s\n\n"
                            "Files (SHA-256, bytes, name):\n" +
                            QByteArray(64, 'a') + " 12 " + name.toUtf8() + '\n';
    EvidenceManifest m;
    QString error;
    QCOMPARE(parseManifest(text, &m, &error), accepted);
    if (accepted) {
        // The parsed entry holds the name, the byte count and the hash.
        QCOMPARE(m.files.at(0), (ManifestEntry{name, 12, QByteArray(64, 'a')}));
        // Written and read again, it stays the same.
        EvidenceManifest back;
        QVERIFY(parseManifest(manifestText(m), &back, &error));
        QCOMPARE(back, m);
    }
}

void TstEvidence::packageVerifies_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("folder") << u"package"_qs;
    QTest::newRow("zip") << u"package.zip"_qs;
}

void TstEvidence::packageVerifies()
{
    QFETCH(QString, package);
    QByteArray out, err;
    // The verifier exits 0 and prints only intact.
    QCOMPARE(testsupport::runTool({u"verify"_qs, m_dir.filePath(package), u"--sources"_qs, m_source}, &out, &err), 0);
    QCOMPARE(out, QByteArray("intact\n"));
    // The manifest is read from the package folder in both rows.
    const QString manifest = QString::fromUtf8([&] {
        QFile f(m_package + u"/MANIFEST.txt"_qs);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }());
    // The recorder clock runs from the recording's 08:15:00 plus 2 s to plus 8 s; each file name
    // is checked as a space, then the name, then the end of the line.
    for (const char16_t *line : {u"Range: 2.000 s - 8.000 s", u"Recorder clock: 2015-10-23 08:15:02 - 2015-10-23 08:15:08",
                                 u"Program: Vexa PC Player ", u"box 1: camera 1, drawn, keys 3.000 s at 40,80 60x60",
                                 u" clip.mp4\n", u" track.gpx\n", u" summary.pdf\n", u" 20151023_081500_NF.vexa\n"})
        QVERIFY2(manifest.contains(QString::fromUtf16(line)), qPrintable(manifest));
}

void TstEvidence::changedByteIsNamed_data()
{
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QString>("named");
    QTest::newRow("the clip") << u"package/clip.mp4"_qs << u"clip.mp4: differs"_qs;
    QTest::newRow("the summary") << u"package/summary.pdf"_qs << u"summary.pdf: differs"_qs;
    QTest::newRow("a source") << u"card/20151023_081500_NF.vexa"_qs << u"source 20151023_081500_NF.vexa: differs"_qs;
}

void TstEvidence::changedByteIsNamed()
{
    QFETCH(QString, changed);
    QFETCH(QString, named);
    // Each row gets a fresh copy, so a flipped byte never reaches m_package, m_source or the next
    // row.
    const QTemporaryDir place(m_dir.filePath(u"copy-XXXXXX"_qs));
    const QString copy = place.path();
    QVERIFY(copyFolder(m_package, copy + u"/package"_qs) && copyFolder(m_source, copy + u"/card"_qs));
    QVERIFY(flipByte(copy + u'/' + changed));
    QByteArray out;
    // Exit code 1, and a single line that starts with the changed file's name.
    QCOMPARE(testsupport::runTool({u"verify"_qs, copy + u"/package"_qs, u"--sources"_qs, copy + u"/card"_qs}, &out), 1);
    QVERIFY2(out.startsWith(named.toUtf8()) && out.count('\n') == 1, out.constData());
}

namespace {

// A card image in `folder` holding `recording` under the name the package gives its source.
bool makeCard(const QString &folder, const QString &recording)
{
    // Creates the card image, then adds the recording under the package's source name; false at
    // the first step that fails.
    const QString image = folder + u"/card.img"_qs;
    return QDir().mkpath(folder) &&
           testsupport::runTool(
               {u"card"_qs, u"create"_qs, image, u"--size"_qs, u"64"_qs, u"--slot-mib"_qs, u"4"_qs}) == 0 &&
           testsupport::runTool({u"card"_qs, u"add"_qs, image, u"INFINITE"_qs, recording, u"--name"_qs,
                                 u"20151023_081500_NF.vexa"_qs}) == 0;
}

} // namespace

void TstEvidence::verifiesAgainstTheCard_data()
{
    QTest::addColumn<QString>("sources"); // under the test's folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("said"); // the start of the output, or what the error stream says
    QTest::newRow("card folder") << u"image"_qs << 0 << QByteArray("intact\n");
    QTest::newRow("card image") << u"image/card.img"_qs << 0 << QByteArray("intact\n");
    // Another recording under the same name: the card is looked into, not only named.
    QTest::newRow("another card") << u"other"_qs << 1
                                  << QByteArray("source 20151023_081500_NF.vexa: differs: ");
    QTest::newRow("no such card") << u"nowhere"_qs << 1 << QByteArray("no such folder");
    QTest::newRow("not a card image") << u"other.vexa"_qs << 1 << QByteArray("not a card image");
}

void TstEvidence::verifiesAgainstTheCard()
{
    QFETCH(QString, sources);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, said);
    // The recordings sit inside the image, not beside it.
    if (!QFileInfo::exists(m_dir.filePath(u"image/card.img"_qs))) {
        QVERIFY(makeCard(m_dir.filePath(u"image"_qs), m_source + u"/20151023_081500_NF.vexa"_qs));
        const QString other = m_dir.filePath(u"other.vexa"_qs);
        // A different recording, synthesized without telemetry, goes onto the other card under the
        // same name.
        QVERIFY(testsupport::synth(other, 12, 2, u"aac"_qs, {u"--size"_qs, u"320x240,160x120"_qs}));
        QVERIFY(makeCard(m_dir.filePath(u"other"_qs), other));
    }
    QByteArray out, err;
    QCOMPARE(testsupport::runTool({u"verify"_qs, m_package, u"--sources"_qs, m_dir.filePath(sources)}, &out, &err),
             exitCode);
    // What is wrong with the source itself is said on the error stream.
    const bool sourceRefused = said == "no such folder" || said == "not a card image";
    QVERIFY2(sourceRefused ? out.isEmpty() && err.contains(said) : out.startsWith(said) && out.count('\n') <= 1,
             (out + err).constData());
}

void TstEvidence::summaryTellsTheRange()
{
    if (QStandardPaths::findExecutable(u"pdftotext"_qs).isEmpty())
        QSKIP("pdftotext is needed (poppler-utils)");
    QProcess p;
    p.start(u"pdftotext"_qs, {m_package + u"/summary.pdf"_qs, u"-"_qs});
    // Waits up to 60 s for pdftotext to finish.
    QVERIFY(p.waitForFinished(60000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QFile f(m_package + u"/MANIFEST.txt"_qs);
    QVERIFY(f.open(QIODevice::ReadOnly));
    EvidenceManifest m;
    QString error;
    QVERIFY2(parseManifest(f.readAll(), &m, &error), qPrintable(error));
    // The range, the recorder's start, and the first 16 characters of the PC clock.
    QStringList wanted{m.range, u"2015-10-23 08:15:02"_qs, m.pcClock.left(16)};
    // The first 16 hex digits of each file's hash, except summary.pdf's own.
    for (const ManifestEntry &e : m.files) {
        if (e.name != u"summary.pdf")
            wanted << QString::fromLatin1(e.sha256.left(16));
    }
    // The source recording's hash prefix is looked for too.
    wanted << QString::fromLatin1(m.sources.at(0).sha256.left(16));
    for (const QString &w : wanted)
        QVERIFY2(text.contains(w), qPrintable(w + u" not in:\n"_qs + text));
}

void TstEvidence::speedAxisHasHeadroom_data()
{
    QTest::addColumn<int>("highest");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("step");
    QTest::newRow("standing") << 0 << 10 << 5;
    // 80 km/h gives a top of 100 in five steps of 20; 99 gives 125 in steps of 25; 130 gives 150
    // in three steps of 50.
    QTest::newRow("80 km/h all along") << 80 << 100 << 20;
    QTest::newRow("just under a step") << 99 << 125 << 25;
    QTest::newRow("motorway") << 130 << 150 << 50;
    QTest::newRow("a wrong fix") << 900 << 1000 << 200;
}

void TstEvidence::speedAxisHasHeadroom()
{
    QFETCH(int, highest);
    QFETCH(int, top);
    QFETCH(int, step);
    // A constant speed must not run along the frame: the top stands clear of the highest speed,
    // in a few round steps.
    const SpeedAxis axis = speedAxis(highest);
    QCOMPARE(axis.top, top);
    QCOMPARE(axis.step, step);
    // At least 5 % of headroom: for 99, 99 * 1.05 = 103.95, below 125.
    QVERIFY(axis.top > highest * 1.05);
    // The top is a whole number of steps, and there are at most five of them.
    QVERIFY(axis.top % axis.step == 0 && axis.top / axis.step <= 5);
}

QTEST_GUILESS_MAIN(TstEvidence)
#include "tst_evidence.moc"
