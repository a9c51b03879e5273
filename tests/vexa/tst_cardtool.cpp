// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's side: card images made by the writer and by `vexa-tool card`.
#include "CardTestSupport.h"

#include "card/CardCheck.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace cardtest;
using vexa::card::CardGeometry;
using vexa::card::CardWriter;

namespace {

// 4 * kMiB is 4194304 bytes.
constexpr qint64 kMiB = 1024 * 1024;

// code stays -1 when the process times out or ends abnormally, so no exit code is read from an
// unfinished run.
struct Run
{
    int code = -1;
    QString out;
    QString err;
};

// Prefixes the card subcommand, so every args list here is the card command's own, with the same
// 120000 ms limit.
Run tool(const QStringList &args)
{
    QProcess p;
    p.start(qEnvironmentVariable("VEXA_TOOL"), QStringList{u"card"_qs} + args);
    Run r;
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The SHA-256 of the whole file shows whether a refused command changed the card; a file that
// cannot be opened hashes as empty.
QByteArray digest(const QString &path)
{
    return QCryptographicHash::hash(readWhole(path), QCryptographicHash::Sha256);
}

} // namespace

class TstCardTool : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void defaultsHoldEnough_data();
    void defaultsHoldEnough();
    void manySmallSlots();
    void roundTrip();
    void refusalsLeaveTheCard_data();
    void refusalsLeaveTheCard();
    void checkFindsDamage();
    void usage();

private:
    // Shared by every test; each test names its own image, and refusalsLeaveTheCard removes its
    // image before rebuilding it.
    QTemporaryDir m_dir;
};

void TstCardTool::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(QFileInfo(qEnvironmentVariable("VEXA_TOOL")).isExecutable());
}

// Cards made with only --size must hold these loads under the default layout. For example, 4
// folders × 8 × 50000 bytes on 64 MiB, or 40 × 2 MiB = 80 MiB in INFINITE on 256 MiB.
void TstCardTool::defaultsHoldEnough_data()
{
    QTest::addColumn<int>("cardMiB");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("fileSize");

    const QStringList all = {u"INFINITE"_qs, u"EVENT"_qs, u"MOTION"_qs, u"SELECT"_qs};
    QTest::newRow("64 MiB: 8 small files in each folder") << 64 << all << 8 << qint64(50000);
    QTest::newRow("256 MiB: 40 files of 2 MiB in one folder")
        << 256 << QStringList{u"INFINITE"_qs} << 40 << 2 * kMiB;
}

// Creates the card with the tool and writes the recordings with CardWriter directly. checkCard
// must then find no damage and count every file.
void TstCardTool::defaultsHoldEnough()
{
    QFETCH(int, cardMiB);
    QFETCH(QStringList, folders);
    QFETCH(int, files);
    QFETCH(qint64, fileSize);

    const QString path = m_dir.filePath(QStringLiteral("defaults-%1.img").arg(cardMiB));
    const Run created = tool({u"create"_qs, path, u"--size"_qs, QString::number(cardMiB)});
    QCOMPARE(created.code, 0);
    QList<File> content;
    CardWriter writer;
    QVERIFY(writer.open(path));
    // n runs across all folders, so each file gets its own name and seed; n = 0 gives
    // 20151023_000000_NF.vexa.
    int n = 0;
    for (const QString &folder : folders) {
        for (int i = 0; i < files; ++i, ++n) {
            content << File{folder, recordingName(n), pattern(fileSize, n)};
            // addFile returns a file id of at least 1 on success.
            QVERIFY2(writer.addFile(folder, content.last().name, content.last().bytes) >= 1,
                     qPrintable(writer.errorString()));
        }
    }
    QVERIFY(writer.close());
    const vexa::card::CardCheckReport report = vexa::card::checkCard(path);
    QVERIFY(report.clean());
    QCOMPARE(report.recordings, content.size());
}

// 4 KiB slots with split 100,0,0,0 give every slot to INFINITE, at least 2000 of them, and none to
// EVENT.
void TstCardTool::manySmallSlots()
{
    // The catalogue benchmark's shape, scaled down: many tiny recordings in one folder.
    const QString path = m_dir.filePath(u"many.img"_qs);
    const Run created = tool({u"create"_qs, path, u"--size"_qs, u"64"_qs, u"--slot-kib"_qs, u"4"_qs,
                              u"--split"_qs, u"100,0,0,0"_qs});
    QCOMPARE(created.code, 0);
    CardWriter writer;
    QVERIFY(writer.open(path));
    QVERIFY(writer.freeSlots(u"INFINITE"_qs) >= 2000);
    QCOMPARE(writer.slotCount(u"EVENT"_qs), 0);
    // Ids are given in order of adding, so the i-th file gets id i + 1.
    for (int i = 0; i < 2000; ++i)
        QCOMPARE(writer.addFile(u"INFINITE"_qs, recordingName(i), pattern(100, i)), i + 1);
    // EVENT has no slot, so adding to it returns -1.
    QCOMPARE(writer.addFile(u"EVENT"_qs, recordingName(0), QByteArray("x")), -1);
    QVERIFY(writer.close());

    // The library keeps its device state in this zeroed caller buffer; 0 from open and close means
    // success.
    unsigned char device[ZU_VEXA_DEVICE_SIZE] = {};
    QCOMPARE(Zu_Vexa_Device_Open(QFile::encodeName(path).constData(), ZU_VEXA_MODE_READ, device), 0);
    int calls = 0;
    const QList<Listed> listed = listFolder(device, "INFINITE", &calls);
    QCOMPARE(listed.size(), 2000);
    // calls counts only the list calls that returned entries, so these 2000 names took exactly 67
    // pages.
    QCOMPARE(calls, 67);
    // The listing keeps the order of adding: 1999 is 0 h 33 m 19 s, so the last name is
    // 20151023_003319_NF.vexa.
    QCOMPARE(listed.last().name, recordingName(1999));
    QCOMPARE(Zu_Vexa_Device_Close(device), 0);
}

// A 16 MiB card with 512 KiB slots gets a 300000-byte file, an empty one and a 4097-byte one
// through add, ls, get and check.
void TstCardTool::roundTrip()
{
    const QString path = m_dir.filePath(u"trip.img"_qs);
    QCOMPARE(tool({u"create"_qs, path, u"--size"_qs, u"16"_qs, u"--slot-kib"_qs, u"512"_qs}).code, 0);
    const QList<File> files = {{u"EVENT"_qs, u"20151023_081500_EF.vexa"_qs, pattern(300000, 1)},
                               {u"INFINITE"_qs, u"20151023_081600_NF.vexa"_qs, pattern(0, 2)},
                               {u"SELECT"_qs, u"given name.vexa"_qs, pattern(4097, 3)}};
    QString expected;
    int id = 0;
    for (const File &f : files) {
        // The name comes from the file's base name unless --name gives one.
        const bool given = f.name.startsWith(u"given");
        const QString source =
            given ? m_dir.filePath(QStringLiteral("src-%1").arg(id + 1)) : m_dir.filePath(f.name);
        QVERIFY(writeWhole(source, f.bytes));
        // The folder is passed in lowercase; add still prints it in uppercase.
        QStringList args = {u"add"_qs, path, f.folder.toLower(), source};
        if (given)
            args << u"--name"_qs << f.name;
        // Ids start at 1 in order of adding: EVENT 1, INFINITE 2, SELECT 3.
        ++id;
        const Run added = tool(args);
        QCOMPARE(added.code, 0);
        const QString line =
            QStringLiteral("%1\t%2\t%3\t%4\n").arg(f.folder).arg(id).arg(f.bytes.size()).arg(f.name);
        QCOMPARE(added.out, line);
    }
    const Run listed = tool({u"ls"_qs, path});
    QCOMPARE(listed.code, 0);
    // ls lists by folder, INFINITE, then EVENT, then SELECT, not by id.
    QCOMPARE(listed.out, QStringLiteral("INFINITE\t2\t0\t20151023_081600_NF.vexa\n"
                                        "EVENT\t1\t300000\t20151023_081500_EF.vexa\n"
                                        "SELECT\t3\t4097\tgiven name.vexa\n"));
    for (int i = 0; i < files.size(); ++i) {
        const QString out = m_dir.filePath(QStringLiteral("out-%1").arg(i));
        // files[i] was added i-th, so id i + 1 must give back its bytes exactly, including the
        // empty file.
        QCOMPARE(tool({u"get"_qs, path, QString::number(i + 1), out}).code, 0);
        QVERIFY(readWhole(out) == files[i].bytes);
    }
    const Run checked = tool({u"check"_qs, path});
    QCOMPARE(checked.code, 0);
    QVERIFY(checked.out.endsWith(u"ok: 3 recordings, no damage\n"_qs));
}

// IMAGE, SMALL, LARGE and OUT are placeholders; the test replaces them with real paths.
void TstCardTool::refusalsLeaveTheCard_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // SELECT holds two slots of 256 KiB on this card and both are taken.
    QTest::newRow("full folder") << QStringList{u"add"_qs, u"IMAGE"_qs, u"SELECT"_qs, u"SMALL"_qs}
                                 << u"full"_qs;
    // LARGE is 256 * 1024 + 1 = 262145 bytes, one byte more than a slot.
    QTest::newRow("larger than a slot")
        << QStringList{u"add"_qs, u"IMAGE"_qs, u"EVENT"_qs, u"LARGE"_qs} << u"do not fit"_qs;
    QTest::newRow("unknown folder") << QStringList{u"add"_qs, u"IMAGE"_qs, u"PARKING"_qs, u"SMALL"_qs}
                                    << u"no folder"_qs;
    QTest::newRow("name too long") << QStringList{u"add"_qs,   u"IMAGE"_qs,  u"EVENT"_qs,
                                                  u"SMALL"_qs, u"--name"_qs, QString(98, u'a')}
                                   << u"bad name"_qs;
    QTest::newRow("name with a path")
        << QStringList{u"add"_qs, u"IMAGE"_qs, u"EVENT"_qs, u"SMALL"_qs, u"--name"_qs, u"../x.vexa"_qs}
        << u"bad name"_qs;
    QTest::newRow("name not ASCII") << QStringList{u"add"_qs,    u"IMAGE"_qs,
                                                   u"EVENT"_qs,  u"SMALL"_qs,
                                                   u"--name"_qs, QString::fromUtf16(u"녹화.vexa")}
                                    << u"bad name"_qs;
    // a.vexa was put into SELECT while the card was prepared.
    QTest::newRow("name already in the folder")
        << QStringList{u"add"_qs, u"IMAGE"_qs, u"SELECT"_qs, u"SMALL"_qs, u"--name"_qs, u"a.vexa"_qs}
        << u"already holds"_qs;
    // The message must name the missing path.
    QTest::newRow("missing file") << QStringList{u"add"_qs, u"IMAGE"_qs, u"EVENT"_qs, u"/nonexistent"_qs}
                                  << u"/nonexistent"_qs;
    // create refuses an existing image when --force is not given.
    QTest::newRow("create over it") << QStringList{u"create"_qs, u"IMAGE"_qs, u"--size"_qs, u"8"_qs}
                                    << u"already exists"_qs;
    // Even with --force, an 8 MiB card with 4 MiB slots is refused, and the digest check shows the
    // old image was not overwritten.
    QTest::newRow("create too small for its slots")
        << QStringList{u"create"_qs,     u"IMAGE"_qs, u"--size"_qs, u"8"_qs,
                       u"--slot-mib"_qs, u"4"_qs,     u"--force"_qs}
        << u"gets no slot"_qs;
    // get with an unknown id must not create the output file.
    QTest::newRow("get unknown id") << QStringList{u"get"_qs, u"IMAGE"_qs, u"99"_qs, u"OUT"_qs}
                                    << u"no file id 99"_qs;
}

// Each row gets a fresh 8 MiB card with 256 KiB slots, with both SELECT slots filled. The command
// must exit 1, print the message on standard error, leave the card byte-identical and create no
// output file.
void TstCardTool::refusalsLeaveTheCard()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    const QString path = m_dir.filePath(u"refusals.img"_qs);
    // Without the removal, the create below would be refused as already existing.
    QFile::remove(path);
    QCOMPARE(tool({u"create"_qs, path, u"--size"_qs, u"8"_qs, u"--slot-kib"_qs, u"256"_qs}).code, 0);
    const QString small = m_dir.filePath(u"small"_qs);
    const QString large = m_dir.filePath(u"large"_qs);
    QVERIFY(writeWhole(small, pattern(1000, 1)));
    QVERIFY(writeWhole(large, pattern(256 * 1024 + 1, 2)));
    QCOMPARE(tool({u"add"_qs, path, u"SELECT"_qs, small, u"--name"_qs, u"a.vexa"_qs}).code, 0);
    QCOMPARE(tool({u"add"_qs, path, u"SELECT"_qs, small, u"--name"_qs, u"b.vexa"_qs}).code, 0);
    const QByteArray before = digest(path);

    args.replaceInStrings(u"IMAGE"_qs, path);
    args.replaceInStrings(u"SMALL"_qs, small);
    args.replaceInStrings(u"LARGE"_qs, large);
    args.replaceInStrings(u"OUT"_qs, m_dir.filePath(u"out"_qs));
    const Run r = tool(args);
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QCOMPARE(digest(path), before);
    QVERIFY(!QFile::exists(m_dir.filePath(u"out"_qs)));
}

// Three 5000-byte recordings on a 4 MiB card with 8192-byte slots. Then a bit flip in INFINITE
// slot 1's data and another in EVENT's slot 0 entry.
void TstCardTool::checkFindsDamage()
{
    const QString path = m_dir.filePath(u"check.img"_qs);
    CardGeometry g;
    g.cardBytes = 4 * kMiB;
    g.slotBytes = 8192;
    QVERIFY(makeCard(path, g,
                     {{u"INFINITE"_qs, recordingName(1), pattern(5000, 1)},
                      {u"INFINITE"_qs, recordingName(2), pattern(5000, 2)},
                      {u"EVENT"_qs, recordingName(3, 'E'), pattern(5000, 3)}}));
    Image image(readWhole(path));
    // 4999 is the last byte of the 5000-byte second recording, and 0x80 flips its top bit.
    image.at(image.slotStart(0, 1) + 4999)[0] ^= 0x80; // one bit of the second recording
    image.entry(1, 0)[50] ^= 1;                        // EVENT's entry
    QVERIFY(writeWhole(path, image.bytes));

    // A full check reports both faults on standard output with the file name and id, and exits 1.
    const Run full = tool({u"check"_qs, path});
    QCOMPARE(full.code, 1);
    QVERIFY2(
        full.out.contains(QStringLiteral("damage: INFINITE slot 1: %1 (file id 2): data checksum mismatch")
                              .arg(recordingName(2))),
        qPrintable(full.out));
    QVERIFY(full.out.contains(u"damage: EVENT slot 0: entry checksum mismatch"_qs));
    QVERIFY(full.out.contains(u"2 problems; 2 recordings readable"_qs));
    // The quick check reads no recording, so it sees only the entry.
    const Run quick = tool({u"check"_qs, path, u"--quick"_qs});
    QCOMPARE(quick.code, 1);
    // The quick check still exits 1 because of the entry, but it reports no data checksum.
    QVERIFY(!quick.out.contains(u"data checksum"_qs));

    // 4096 bytes of 'j' have no partition table: check exits 1 and explains on standard output,
    // and ls exits 1 too.
    const QString junk = m_dir.filePath(u"junk.img"_qs);
    QVERIFY(writeWhole(junk, QByteArray(4096, 'j')));
    const Run notCard = tool({u"check"_qs, junk});
    QCOMPARE(notCard.code, 1);
    QVERIFY(notCard.out.contains(u"not a usable Vexa card: no partition table"_qs));
    QCOMPARE(tool({u"ls"_qs, junk}).code, 1);
}

// Each malformed call exits 2 and prints the card usage: no subcommand, an unknown one, ls without
// an image, create without --size, and an unknown option.
void TstCardTool::usage()
{
    for (const QStringList &args :
         {QStringList{}, QStringList{u"frobnicate"_qs}, QStringList{u"ls"_qs},
          QStringList{u"create"_qs, u"x.img"_qs}, QStringList{u"check"_qs, u"--bogus"_qs}}) {
        const Run r = tool(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.err.contains(u"usage: vexa-tool card"_qs));
    }
}

QTEST_GUILESS_MAIN(TstCardTool)
#include "tst_cardtool.moc"
