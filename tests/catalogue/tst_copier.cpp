// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyTestSupport.h"

#include "catalogue/CopyRecording.h"
#include "catalogue/Recording.h"
#include "catalogue/RecordingCopier.h"
#include "catalogue/VexaDevice.h"
#include "vexa/zu_vexa.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace vexa;
using namespace copytest;

namespace {

// kRecording sits in EVENT on the card and also in pc/EVENT. kEmptyRecording has zero bytes.
// kNeighbour has different content on the card and in the PC folder, so a read shows which one was
// used.
const QString kRecording = QStringLiteral("20150723_143005_EF.vexa");
const QString kEmptyRecording = QStringLiteral("20150723_143105_NF.vexa");
const QString kNeighbour = QStringLiteral("20150723_143205_NF.vexa");
constexpr qint64 kRecordingSize = 600001; // three reads, the last one short

} // namespace

// Copies from a card image and a PC folder made once for all tests. m_ids keeps the card ids in
// the order given to makeCard: the event recording, the empty one, then the neighbour.
class TestCopier : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_image;
    QList<int> m_ids;

    // Each test writes into this folder, and the later entries checks count on it holding only
    // that test's output.
    QString outFolder() { return copytest::emptyFolder(m_dir.filePath(QStringLiteral("out"))); }

private slots:
    // Zu_Vexa_Start is paired with Zu_Vexa_Stop in cleanupTestCase. The PC neighbour is 4000 bytes
    // of 11, while the card's is 5000 bytes of 99, so the rows below can tell the two sources
    // apart.
    void initTestCase()
    {
        Zu_Vexa_Start();
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("card.img"));
        QVERIFY(makeCard(m_image,
                         {{"EVENT", kRecording, bytes(kRecordingSize)},
                          {"INFINITE", kEmptyRecording, QByteArray()},
                          {"INFINITE", kNeighbour, bytes(5000, 99)}},
                         &m_ids));
        QDir().mkpath(m_dir.filePath(QStringLiteral("pc/EVENT")));
        QFile pc(m_dir.filePath(QStringLiteral("pc/EVENT/") + kRecording));
        QVERIFY(pc.open(QIODevice::WriteOnly));
        pc.write(bytes(kRecordingSize));
        QFile top(m_dir.filePath(QStringLiteral("pc/") + kNeighbour));
        QVERIFY(top.open(QIODevice::WriteOnly));
        top.write(bytes(4000, 11));
    }
    void cleanupTestCase() { Zu_Vexa_Stop(); }

    void suggestedNameOnTheDesktop()
    {
        std::optional<RecordingEntry> d = parseRecordingName(kRecording);
        QVERIFY(d);
        QCOMPARE(Recording(RecordingRecord::fromDescriptor(*d), {}).suggestedCopyName(),
                 QStringLiteral("20150723_143005_EF.avi"));
    }

    void sourceOfARecord_data()
    {
        // The record names the neighbour, or the recording in a subfolder; -100 stands for the id
        // the card gave the neighbour.
        QTest::addColumn<int>("fileId");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("withDevice");
        QTest::addColumn<QByteArray>("read"); // "<none>": no source; "<fails>": it does not open
        QTest::newRow("card") << -100 << QString() << true << bytes(5000, 99);
        QTest::newRow("card without an open device") << -100 << QString() << false << QByteArray("<none>");
        QTest::newRow("pc file in a subfolder") << -1 << u"EVENT"_qs << true << bytes(kRecordingSize);
        QTest::newRow("pc file without a device") << -2 << QString() << false << bytes(4000, 11);
        // Id 0 is asked of the card, which has none; the PC file of that name is not read.
        QTest::newRow("id 0 is the card's") << 0 << QString() << true << QByteArray("<fails>");
    }
    // The record names kNeighbour when there is no folder and kRecording otherwise. The buffer is
    // one byte larger than the claimed size, so a source that yields too much shows as a mismatch.
    // Reading goes on until read returns zero or less.
    void sourceOfARecord()
    {
        QFETCH(int, fileId);
        QFETCH(QString, folder);
        QFETCH(bool, withDevice);
        QFETCH(QByteArray, read);
        std::optional<RecordingEntry> d = parseRecordingName(folder.isEmpty() ? kNeighbour : kRecording);
        QVERIFY(d);
        d->fileId = fileId == -100 ? m_ids[2] : fileId;
        d->folder = folder;
        VexaDevice device;
        QVERIFY(device.open(m_image));
        const SourceAccess access{m_dir.filePath(QStringLiteral("pc/")), withDevice ? device.handle() : nullptr};
        std::unique_ptr<CopySource> source = Recording(RecordingRecord::fromDescriptor(*d), access).copySource();
        if (read == "<none>") {
            QVERIFY(!source);
            return;
        }
        QVERIFY(source);
        if (read == "<fails>") {
            QVERIFY(!source->open());
            return;
        }
        QVERIFY2(source->open(), qPrintable(source->errorString()));
        QByteArray got(source->size() + 1, '\0');
        qint64 at = 0;
        for (qint64 n; (n = source->read(got.data() + at, got.size() - at)) > 0;)
            at += n;
        got.truncate(at);
        QCOMPARE(got, read);
    }

    // Each row feeds the same data through a different pattern of read sizes, and the copy must
    // match byte for byte.
    void copiesExactlyWhateverTheReadSizes_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<qint64>>("reads");
        QTest::newRow("byte by byte") << qint64(3000) << QList<qint64>{1};
        QTest::newRow("whole chunks") << 3 * kCopyChunk + 5 << QList<qint64>{kCopyChunk};
        QTest::newRow("uneven") << qint64(700001) << QList<qint64>{7, kCopyChunk, 1000, 1, 100000};
        QTest::newRow("empty recording") << qint64(0) << QList<qint64>{kCopyChunk};
    }
    // The callback keeps only the last (done, total) pair, which must end at (size, size). A
    // zero-size copy is not required to report progress.
    void copiesExactlyWhateverTheReadSizes()
    {
        QFETCH(qint64, size);
        QFETCH(QList<qint64>, reads);
        const QString out = outFolder();
        const QByteArray data = bytes(size);
        FakeSource source(data, reads);
        QList<qint64> seen;
        const CopyResult r =
            copyRecording(source, out + QStringLiteral("/copy.avi"), [&](qint64 done, qint64 total) {
                seen = {done, total};
            });
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(r.bytes, size);
        QCOMPARE(contents(out + QStringLiteral("/copy.avi")), data);
        QCOMPARE(entries(out), QStringList{"copy.avi"});
        if (size > 0)
            QCOMPARE(seen, (QList<qint64>{size, size}));
    }

    // card:N picks m_ids[N], so card:1 is the zero-byte card recording.
    void copiesCardAndPcRecordings_data()
    {
        QTest::addColumn<QString>("from"); // card:<index of the card file> or pc
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("card") << "card:0" << bytes(kRecordingSize);
        QTest::newRow("empty card recording") << "card:1" << QByteArray();
        QTest::newRow("pc folder") << "pc" << bytes(kRecordingSize);
    }
    void copiesCardAndPcRecordings()
    {
        QFETCH(QString, from);
        QFETCH(QByteArray, expected);
        VexaDevice device;
        QVERIFY(device.open(m_image));
        std::unique_ptr<CopySource> source =
            from == u"pc" ? makeFileSource(m_dir.filePath(QStringLiteral("pc/EVENT/") + kRecording))
                          : makeCardSource(device.handle(), m_ids[from.section(u':', 1).toInt()]);
        const QString out = outFolder();
        const CopyResult r = copyRecording(*source, out + QStringLiteral("/copy.avi"));
        QVERIFY2(r.ok(), qPrintable(r.error));
        QCOMPARE(contents(out + QStringLiteral("/copy.avi")), expected);
        QCOMPARE(entries(out), QStringList{"copy.avi"});
    }

    void failuresLeaveNothingBehind_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("status");
        const int source = int(CopyStatus::SourceFailed), target = int(CopyStatus::TargetFailed);
        QTest::newRow("target folder missing") << "missing-folder" << target;
        QTest::newRow("target under a file") << "under-file" << target;
        QTest::newRow("target is a folder") << "is-folder" << target;
        QTest::newRow("read error") << "read-error" << source;
        QTest::newRow("read error keeps the old file") << "read-error-old-file" << source;
        QTest::newRow("source ends early") << "ends-early" << source;
        QTest::newRow("card pulled during the copy") << "card-pulled" << source;
        QTest::newRow("card file unknown") << "unknown-id" << source;
        QTest::newRow("pc file missing") << "pc-missing" << source;
    }
    // left holds what must remain in the folder. Only things the test made itself may stay, never
    // a partial copy.
    void failuresLeaveNothingBehind()
    {
        QFETCH(QString, fault);
        QFETCH(int, status);
        const QString out = outFolder();
        QString target = out + QStringLiteral("/copy.avi");
        QStringList left; // what the folder holds afterwards
        // The pulled card is a copy of the image, cut short while the device reads it.
        QTemporaryDir cardDir;
        QString image = m_image;
        if (fault == u"card-pulled") {
            image = cardDir.filePath(QStringLiteral("card.img"));
            QVERIFY(QFile::copy(m_image, image));
        }
        VexaDevice device;
        QVERIFY(device.open(image));
        std::unique_ptr<CopySource> source = std::make_unique<FakeSource>(bytes(kRecordingSize));
        CopyProgress progress;

        if (fault == u"missing-folder") {
            target = out + QStringLiteral("/none/copy.avi");
        } else if (fault == u"under-file") {
            QFile file(out + QStringLiteral("/file"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            target = file.fileName() + QStringLiteral("/copy.avi");
            left << "file";
        } else if (fault == u"is-folder") {
            QVERIFY(QDir(out).mkdir(QStringLiteral("copy.avi")));
            left << "copy.avi";
        } else if (fault.startsWith(u"read-error")) {
            // A read failure with an existing target must leave that old file with its old
            // contents, not an empty or partial one.
            static_cast<FakeSource *>(source.get())->failAtRead = 1;
            if (fault.endsWith(u"old-file")) {
                QFile old(target);
                QVERIFY(old.open(QIODevice::WriteOnly));
                old.write("old");
                left << "copy.avi";
            }
        } else if (fault == u"ends-early") {
            // The source claims one byte more than it holds, so it runs dry before the promised
            // size.
            static_cast<FakeSource *>(source.get())->claimedSize = kRecordingSize + 1;
        } else if (fault == u"card-pulled") {
            // The card source reads from a copy of the image. The first progress report cuts that
            // copy to 1 << 20 bytes, so the later reads fail.
            source = makeCardSource(device.handle(), m_ids[0]);
            progress = [image](qint64, qint64) { QFile::resize(image, 1 << 20); };
        } else if (fault == u"unknown-id") {
            source = makeCardSource(device.handle(), 9999);
        } else if (fault == u"pc-missing") {
            // Only pc/EVENT holds kRecording, so this path at the top of pc does not exist.
            source = makeFileSource(m_dir.filePath(QStringLiteral("pc/") + kRecording));
        }

        const CopyResult r = copyRecording(*source, target, progress);
        QCOMPARE(int(r.status), status);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(entries(out), left);
        if (fault == u"read-error-old-file")
            QCOMPARE(contents(target), QByteArray("old"));
    }

    // The file-size limit makes writes past 100000 bytes fail, well short of 600001. SIGXFSZ is
    // ignored so that exceeding the limit gives a write error instead of ending the process. The
    // old limit is restored before any check, so a failed check cannot leave it on for later
    // tests.
    void failedWriteIsAFailure()
    {
        // A disk that fills up: writes beyond the limit fail (root included).
        const QString out = outFolder();
        FakeSource source(bytes(kRecordingSize));
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit small = old;
        small.rlim_cur = 100000;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        const CopyResult r = copyRecording(source, out + QStringLiteral("/copy.avi"));
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(r.status, CopyStatus::TargetFailed);
        QCOMPARE(entries(out), QStringList());
    }

    // The cancel flag is raised from inside the read hook. A result of 4000 bytes means four
    // 1000-byte reads were taken before the copy saw the flag, and the partial file is removed.
    void cancelledCopyLeavesNothing()
    {
        const QString out = outFolder();
        std::atomic_bool cancel{false};
        FakeSource source(bytes(kRecordingSize), {1000});
        source.beforeRead = [&cancel](int n) {
            if (n == 3)
                cancel = true;
        };
        const CopyResult r = copyRecording(source, out + QStringLiteral("/copy.avi"), {}, &cancel);
        QCOMPARE(r.status, CopyStatus::Cancelled);
        QCOMPARE(r.bytes, qint64(4000));
        QCOMPARE(entries(out), QStringList());
    }

    // The read hook records the thread it runs on, which must differ from the test's. Three chunks
    // give three progress signals, the last being the full size twice.
    void copierRunsOnAWorkerThread()
    {
        const QString out = outFolder();
        const QByteArray data = bytes(3 * kCopyChunk);
        auto source = std::make_unique<FakeSource>(data);
        Qt::HANDLE readOn = nullptr;
        source->beforeRead = [&readOn](int) { readOn = QThread::currentThreadId(); };
        RecordingCopier copier(std::move(source), out + QStringLiteral("/copy.avi"));
        QSignalSpy progressed(&copier, &RecordingCopier::progressed);
        QSignalSpy finished(&copier, &RecordingCopier::finished);
        copier.start();
        QVERIFY(finished.wait());
        QVERIFY(copier.result().ok());
        QVERIFY(readOn && readOn != QThread::currentThreadId());
        QCOMPARE(progressed.count(), 3);
        QCOMPARE(progressed.last(), (QVariantList{data.size(), data.size()}));
        QCOMPARE(contents(out + QStringLiteral("/copy.avi")), data);
    }

    // The gated source holds the worker until the semaphore is released. The test waits for the
    // first progress, cancels while the worker is still running, then lets it go so it can notice
    // the cancel.
    void copierCancelsMidway()
    {
        const QString out = outFolder();
        auto gate = std::make_shared<QSemaphore>();
        RecordingCopier copier(gatedSource(bytes(kRecordingSize), gate), out + QStringLiteral("/copy.avi"));
        QSignalSpy progressed(&copier, &RecordingCopier::progressed);
        QSignalSpy finished(&copier, &RecordingCopier::finished);
        copier.start();
        // Whatever fails below, the worker must not stay at the gate, or ending the test hangs.
        const auto open = qScopeGuard([gate] { gate->release(); });
        // The spy hears the worker at once: the first chunk may be counted before any wait.
        QTRY_VERIFY_WITH_TIMEOUT(progressed.count() > 0, 30000); // the sanitizer builds are slow
        QVERIFY(copier.isRunning());
        copier.cancel();
        gate->release();
        QVERIFY(finished.wait());
        QCOMPARE(copier.result().status, CopyStatus::Cancelled);
        QCOMPARE(entries(out), QStringList());
    }
};

// Runs the tests with a core application only, no GUI.
QTEST_GUILESS_MAIN(TestCopier)
#include "tst_copier.moc"
