// SPDX-License-Identifier: GPL-3.0-or-later
#include "CopyTestSupport.h"

#include "core/ExtraTexts.h"
#include "catalogue/CopyRecording.h"
#include "catalogue/Footage.h"
#include "catalogue/VexaDevice.h"
#include "catalogue/window/CopyCommand.h"
#include "catalogue/window/CopyProgressDialog.h"
#include "skin/SkinButton.h"
#include "support/BoxAnswerer.h"
#include "vexa/zu_vexa.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using namespace vexa;
using namespace copytest;

namespace {

// Language index handed to extraText and to copyRecordingToPc. The chooser in copyCommand counts
// as asked only when it receives this same value back.
constexpr int kEnglish = 1;
// The one recording, placed both on the card image and in the pc/EVENT folder. Its stem gives the
// suggested name 20150723_143005_EF.avi that copyCommand expects.
const QString kName = QStringLiteral("20150723_143005_EF.vexa");
// Size of both copies of the recording. The card copy is bytes(kSize) and the pc copy bytes(kSize,
// 3), so the written file's contents show which source was read.
constexpr qint64 kSize = 300000;

// Builds a record from a recording name, which must parse (asserted). It then sets where the
// recording lives: a card file id, or -1 with a folder for a file on the PC, as the pc row does
// with EVENT.
RecordingRecord recordOf(const QString &name, int fileId, const QString &folder = QString())
{
    std::optional<RecordingEntry> d = parseRecordingName(name);
    Q_ASSERT(d);
    d->fileId = fileId;
    d->folder = folder;
    return RecordingRecord::fromDescriptor(*d);
}

} // namespace

// Each data row starts from init with a fresh owner window and an empty message log. It writes
// into the out folder that outFolder prepares.
class TestCopyCommand : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of the card image, built once in initTestCase and opened anew by each copyCommand row.
    QString m_image;
    // File ids that makeCard reports for the card's files; m_ids[0] is the id of kName.
    QList<int> m_ids;
    // Created and shown in init, deleted in cleanup. The chooser must receive it, and it must be
    // enabled again once a copy returns.
    QWidget *m_owner = nullptr;

    // The warning box is answered at once and its text noted.
    BoxAnswerer m_boxes;
    // Called at the start of each test that copies, so that entries(out) afterwards lists only
    // what that test wrote.
    QString outFolder() { return copytest::emptyFolder(m_dir.filePath(QStringLiteral("out"))); }

private slots:
    // Starts the library once, then builds a card image holding kName under EVENT. It also writes
    // a second, differently filled copy of that recording under pc/EVENT for the pc row.
    void initTestCase()
    {
        Zu_Vexa_Start();
        QVERIFY(m_dir.isValid());
        m_image = m_dir.filePath(QStringLiteral("card.img"));
        // makeCard fills m_ids with the ids of the files it adds.
        QVERIFY(makeCard(m_image, {{"EVENT", kName, bytes(kSize)}}, &m_ids));
        QDir().mkpath(m_dir.filePath(QStringLiteral("pc/EVENT")));
        QFile pc(m_dir.filePath(QStringLiteral("pc/EVENT/") + kName));
        QVERIFY(pc.open(QIODevice::WriteOnly));
        pc.write(bytes(kSize, 3));
    }
    // Pairs with the Zu_Vexa_Start call in initTestCase.
    void cleanupTestCase() { Zu_Vexa_Stop(); }
    void init()
    {
        // Clearing the log makes the message comparison in copyCommand see only the boxes of the
        // current row.
        m_boxes.clear();
        // A frameless owner at a fixed place, waited on until it is exposed, so the modal windows
        // that a copy opens have a visible parent.
        m_owner = new QWidget(nullptr, Qt::FramelessWindowHint);
        m_owner->setGeometry(100, 50, 1024, 700);
        m_owner->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_owner));
    }
    void cleanup() { delete m_owner; }

    void copyCommand_data()
    {
        QTest::addColumn<QString>("recording"); // card, pc, card-without-device, unknown-id
        QTest::addColumn<QString>("answer");    // file name chosen in the out folder; empty: cancelled
        QTest::addColumn<int>("outcome");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("written");
        // Every failure message begins with the CopyFailed line. Each failure row then appends its
        // reason, taken either from the system or from CopyReadFailed.
        const QString failed = extraText(ExtraTxt::CopyFailed, kEnglish) + u'\n';
        QTest::newRow("card recording") << "card"
                                        << "a.avi" << int(CopyOutcome::Copied) << true << "" << bytes(kSize);
        QTest::newRow("pc recording") << "pc"
                                      << "a.avi" << int(CopyOutcome::Copied) << true << "" << bytes(kSize, 3);
        // A name without an extension is kept as typed: the file checked is out/clip, with no .avi
        // added.
        QTest::newRow("name taken as typed")
            << "card"
            << "clip" << int(CopyOutcome::Copied) << true << "" << bytes(kSize);
        // An empty answer makes the chooser return an empty path, which must end as NotChosen with
        // nothing written.
        QTest::newRow("save dialog cancelled")
            << "card"
            << "" << int(CopyOutcome::NotChosen) << true << "" << QByteArray();
        // With a null device handle a card recording cannot be read. The chooser must never be
        // called and nothing is written.
        QTest::newRow("no open device")
            << "card-without-device"
            << "a.avi" << int(CopyOutcome::NothingToCopy) << false << "" << QByteArray();
        // The out folder has no subfolder named missing, so creating the file fails with ENOENT
        // and the message must carry that system text.
        QTest::newRow("unwritable place")
            << "card"
            << "missing/a.avi" << int(CopyOutcome::Failed) << true
            << failed + QString::fromLocal8Bit(std::strerror(ENOENT)) << QByteArray(); // the system's reason
        // Id 9999 is no file on the card. Reading fails after a place was chosen, and the out
        // folder must stay empty.
        QTest::newRow("unreadable recording")
            << "unknown-id"
            << "a.avi" << int(CopyOutcome::Failed) << true
            << failed + extraText(ExtraTxt::CopyReadFailed, kEnglish) << QByteArray();
    }
    void copyCommand()
    {
        QFETCH(QString, recording);
        QFETCH(QString, answer);
        QFETCH(int, outcome);
        QFETCH(bool, asked);
        QFETCH(QString, message);
        QFETCH(QByteArray, written);
        const QString out = outFolder();
        VexaDevice device;
        QVERIFY(device.open(m_image));
        // pc rows point at m_dir/pc/EVENT/kName through fileId -1 and folder EVENT. unknown-id
        // rows give an id that is not on the card, and all other rows use the real card id.
        const RecordingRecord record = recording == u"pc" ? recordOf(kName, -1, QStringLiteral("EVENT"))
                                       : recording == u"unknown-id" ? recordOf(kName, 9999)
                                                                    : recordOf(kName, m_ids[0]);
        // Only the card-without-device row withholds the device handle; the device itself is still
        // open.
        void *handle = recording == u"card-without-device" ? nullptr : device.handle();

        QString suggested;
        bool chooserAsked = false;
        // Replaces the save dialog. It records whether it was called with the owner and the
        // language and keeps the suggested path. It answers a path inside out, or an empty string
        // when the row cancels.
        const auto chooser = [&](QWidget *owner, int lang, const QString &path) {
            chooserAsked = owner == m_owner && lang == kEnglish;
            suggested = path;
            return answer.isEmpty() ? QString() : out + u'/' + answer;
        };
        // The PC root is given with a trailing slash, and the handle decides whether card
        // recordings can be read.
        const CopyOutcome result = copyRecordingToPc(
            m_owner, kEnglish, Recording(record, {m_dir.filePath(QStringLiteral("pc/")), handle}), chooser);

        QCOMPARE(int(result), outcome);
        QCOMPARE(chooserAsked, asked);
        if (asked)
            QCOMPARE(suggested, desktopFolder() + QStringLiteral("/20150723_143005_EF.avi"));
        // Successful rows expect no message box at all. Failure rows expect exactly the failed
        // line and its reason.
        QCOMPARE(m_boxes.log().trimmed(), message);
        // When nothing should be written, the out folder must hold no entry at all, so no partial
        // file is left behind. Otherwise the file at the answered name must hold exactly the
        // expected bytes.
        if (written.isEmpty() && outcome != int(CopyOutcome::Copied))
            QCOMPARE(entries(out), QStringList());
        else
            QCOMPARE(contents(out + u'/' + answer), written);
        // Every outcome must leave the owner enabled.
        QVERIFY(m_owner->isEnabled());
    }

    void progressWindowCancels_data()
    {
        // Milliseconds before the progress window is shown. A window shown at once and one shown
        // after a delay must both cancel the same way.
        QTest::addColumn<int>("showAfterMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("after a moment") << 30;
    }
    void progressWindowCancels()
    {
        QFETCH(int, showAfterMs);
        const QString out = outFolder();
        // Shared with gatedSource and with both timers; the copy cannot finish until one of them
        // releases it.
        auto gate = std::make_shared<QSemaphore>();
        bool sawProgress = false;
        // Looks for the window while the copy waits on the gate.
        QTimer finder;
        // The timers can only fire while runCopyWithProgress runs its event loop, so the window is
        // found by polling every 5 ms.
        finder.setInterval(5);
        connect(&finder, &QTimer::timeout, this, [&] {
            // Acts only once the modal widget is the progress window, is visible and already shows
            // progress text, so the click lands on a live window.
            auto *window = qobject_cast<CopyProgressDialog *>(QApplication::activeModalWidget());
            if (!window || !window->isVisible() || window->progressText().isEmpty())
                return;
            // Stopped before clicking so that later timeouts cannot click a second time.
            finder.stop();
            // The source is still held at the gate, so the first progress shown is expected to
            // begin at 0%.
            sawProgress = window->progressText().startsWith(u"0%");
            QTest::mouseClick(window->cancelButton(), Qt::LeftButton);
            // The cancel button must go disabled at once, before the copy has resumed.
            QVERIFY(!window->cancelButton()->isEnabled());
            // Releasing the gate lets the held copy continue and meet the cancel request.
            gate->release();
        });
        finder.start();
        // Should the window never be found, the copy still ends and the test fails.
        QTimer safety;
        safety.setSingleShot(true);
        connect(&safety, &QTimer::timeout, this, [gate] { gate->release(); });
        safety.start(20000);
        const CopyResult r = runCopyWithProgress(m_owner, kEnglish, gatedSource(bytes(kSize), gate),
                                                 out + QStringLiteral("/copy.avi"), showAfterMs);
        // A cancelled copy must leave no file in out, show no message box and restore the override
        // cursor.
        QCOMPARE(r.status, CopyStatus::Cancelled);
        QVERIFY(sawProgress);
        QCOMPARE(entries(out), QStringList());
        QVERIFY(m_boxes.texts().isEmpty());
        QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    }

    // Another recorder's recording: both cameras and the sidecars, camera 1 under the chosen
    // name, the rest beside it under their own; a failure partway takes back what it copied.
    void copyFootage_data()
    {
        // Whether the rear camera file is removed after the footage was described, so that the
        // copy meets a missing file partway.
        QTest::addColumn<bool>("rearMissing");
        QTest::newRow("every file") << false;
        QTest::newRow("a camera file gone") << true;
    }
    void copyFootage()
    {
        QFETCH(bool, rearMissing);
        const QString source = m_dir.filePath(QStringLiteral("footage/"));
        QDir().mkpath(source + u"Record"_qs);
        const QStringList names = {u"20230501_120000_NF.mp4"_qs, u"20230501_120000_NR.mp4"_qs,
                                   u"20230501_120000_N.gps"_qs, u"20230501_120000_N.3gf"_qs};
        // Each file gets 1000+i bytes filled with i, e.g. the .gps file gets 1002 bytes of value
        // 2, so every copy can be matched to its source.
        for (int i = 0; i < names.size(); ++i) {
            QFile file(source + u"Record/"_qs + names[i]);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes(1000 + i, i));
        }
        if (rearMissing)
            QFile::remove(source + u"Record/"_qs + names[1]);
        // The footage is assembled by hand rather than listed, so the copy is tested alone. It has
        // two cameras and two sidecars, all relative to source.
        auto footage = std::make_shared<Footage>();
        footage->family = QString::fromLatin1(kFamilyTimeKindCamera);
        footage->cameras = {{CameraRole::Front, u"front"_qs, u"Record/"_qs + names[0]},
                            {CameraRole::Rear, u"rear"_qs, u"Record/"_qs + names[1]}};
        footage->sidecars = {u"Record/"_qs + names[2], u"Record/"_qs + names[3]};
        // The record names the front camera file and has fileId -1, so it is read from the folder;
        // no device handle is given.
        RecordingRecord record;
        record.folder = u"Record/"_qs;
        record.baseName = u"20230501_120000_NF"_qs;
        record.extension = u".mp4"_qs;
        record.fileId = -1;
        record.footage = footage;

        const QString out = outFolder();
        QString suggested;
        // Always answers front.mp4 in out, a name other than the front file's own, to show that
        // only camera 1 takes the chosen name.
        const auto chooser = [&](QWidget *, int, const QString &path) {
            suggested = path;
            return out + u"/front.mp4"_qs;
        };
        const CopyOutcome result = copyRecordingToPc(m_owner, kEnglish, Recording(record, {source, nullptr}), chooser);
        // Footage is suggested under the front file's own name, extension included, not under an
        // .avi name.
        QCOMPARE(suggested, desktopFolder() + u'/' + names[0]);
        if (rearMissing) {
            QCOMPARE(int(result), int(CopyOutcome::Failed));
            QCOMPARE(entries(out), QStringList());
            return;
        }
        QCOMPARE(int(result), int(CopyOutcome::Copied));
        QCOMPARE(contents(out + u"/front.mp4"_qs), bytes(1000, 0));
        // The rear camera file and the sidecars keep their own names beside the chosen file.
        for (int i = 1; i < names.size(); ++i)
            QCOMPARE(contents(out + u'/' + names[i]), bytes(1000 + i, i));
    }
};

QTEST_MAIN(TestCopyCommand)
#include "tst_copycommand.moc"
