// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ExtraTexts.h"
#include "app/window/MainWindow.h"
#include "app/window/MainIds.h"
#include "capture/window/PrintPreview.h"
#include "e2e/MainWindowStart.h"
#include "notes/CppSQLite3DB.h"
#include "notes/CppSQLite3Query.h"
#include "notes/window/MemoEditor.h"
#include "playback/Player.h"
#include "skin/SkinEdit.h"
#include "streamsource/StreamDataSource.h"
#include "support/BoxAnswerer.h"
#include "support/MediaFixture.h"

#include <QApplication>
#include <QDir>
#include <QImageReader>
#include <QPrintPreviewDialog>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QtEndian>

#include <gst/gst.h>

using namespace vexa;

namespace {

constexpr int kSeconds = 8;
// Oldest first: list position 0 is the one-camera recording without a fix, 1 the two-camera
// drive through the city.
const QString kOneCamera = u"INFINITE/20150723_143005_NF.vexa"_qs;
const QString kTwoCameras = u"INFINITE/20150723_143105_NF.vexa"_qs;
const QSize kFrontSize(160, 120);
const QSize kRearSize(128, 96);

QString readUtf16(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("\xFF\xFE"))
        return {};
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

// Stands in for the capture map: remembers where it was sent and gives a plain picture.
class FakeReportMap : public ReportMap
{
public:
    void prepareForPrint(double latitude, double longitude) override
    {
        ++prepared;
        at = {latitude, longitude};
    }
    QImage picture() override
    {
        QImage image(300, 450, QImage::Format_RGB32);
        image.fill(qRgb(90, 160, 60));
        return image;
    }
    void hideMap() override { ++hidden; }

    int prepared = 0;
    int hidden = 0;
    GeoPosition at;
};

} // namespace

// The memo, capture and print commands of the real main window on recordings made by the
// recorder simulator.
class TstCaptureReport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void memoIsSavedAndShown();
    void oneCameraCapturesOnlyTheFront();
    void twoPressesTakeOneCaptureAndTheFolderIsReused();
    void unwritableFolderSaysSo();
    void printsTheReportOfAOneCameraSecondWithoutFix();
    void printsBothCamerasAndTheMap();
    void printsTheCaptureMapsPicture();

private:
    void start();
    void openRecording(int position);
    QString tempFile(const QString &name) const { return m_dlg->paths().tempFolder + name; }

    QTemporaryDir m_media;
    std::unique_ptr<QTemporaryDir> m_home;
    QString m_source;
    MainWindow::StartOptions m_options;
    std::unique_ptr<MainWindow> m_dlg;
};

// Runs once for the whole class: it makes both recordings under m_source/INFINITE, which every
// test then opens through a fresh main window.
void TstCaptureReport::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_source = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_source + u"/INFINITE"_qs));
    // G-sensor samples but no position: every second lacks a fix.
    QString telemetry;
    // Seconds 0 to 8 give nine lines, at 100, 1100, … 8100 ms, so every second of the recording
    // carries a g-sensor sample and none a position.
    for (int s = 0; s <= kSeconds; ++s)
        telemetry += u"%1 M 131 116 226\n"_qs.arg(s * 1000 + 100);
    const QString packets = m_media.filePath(u"packets.txt"_qs);
    QFile f(packets);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(telemetry.toUtf8());
    f.close();
    // The packets file is passed as telemetry to the one-camera recording only; the two-camera one
    // gets the simulator's city route instead, so its seconds have valid positions.
    QVERIFY(testsupport::synth(m_source + u'/' + kOneCamera, kSeconds, 1, u"aac"_qs, {u"--telemetry"_qs, packets}));
    QCOMPARE(testsupport::runTool({u"record"_qs, u"synth"_qs, m_source + u'/' + kTwoCameras, u"--seconds"_qs,
                                   QString::number(kSeconds), u"--cameras"_qs, u"2"_qs, u"--size"_qs,
                                   u"160x120,128x96"_qs, u"--route"_qs, u"city"_qs, u"--route-offset"_qs, u"30"_qs}),
             0);
}

// Each test gets a new home folder and new start options, so capture folders, settings and temp
// files never leak from one test into the next.
void TstCaptureReport::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_options = e2eStartOptions(*m_home, m_source);
}

void TstCaptureReport::cleanup()
{
    // The window is destroyed before its home folder is removed with m_home.
    m_dlg.reset();
    m_home.reset();
}

void TstCaptureReport::start()
{
    m_dlg = std::make_unique<MainWindow>(m_options);
    QSignalSpy loaded(m_dlg.get(), &MainWindow::catalogueLoaded);
    m_dlg->show();
    QVERIFY(loaded.wait(30000));
    // Two recordings were made, so the catalogue must report 2 before any list position is opened.
    QCOMPARE(loaded.first().first().toInt(), 2);
}

void TstCaptureReport::openRecording(int position)
{
    QSignalSpy opened(m_dlg.get(), &MainWindow::recordingOpened);
    m_dlg->openListLine(position);
    // The signal can already have fired inside openListLine, so the count is checked before
    // waiting.
    QVERIFY(opened.count() > 0 || opened.wait(30000));
    QVERIFY(opened.first().first().toBool());
    // The cameras have shown a picture.
    QTRY_VERIFY_WITH_TIMEOUT(
        [this] {
            QImage picture;
            return m_dlg->playback().mainPlayer()->currentPicture(0, &picture) && !picture.isNull();
        }(),
        20000);
    // A second channel is only awaited when the player has one, which here means the two-camera
    // recording.
    if (m_dlg->playback().mainPlayer()->channelCount() > 1)
        QTRY_VERIFY_WITH_TIMEOUT(
            [this] {
                QImage picture;
                return m_dlg->playback().mainPlayer()->currentPicture(1, &picture) && !picture.isNull();
            }(),
            20000);
}

void TstCaptureReport::memoIsSavedAndShown()
{
    start();
    QList<bool> mapsEnabled;
    // Only the first hook is set; it logs each enable change of the map windows, so the expected
    // {false, true} means disabled while the editor is open, then enabled again.
    m_dlg->setMapWindowHooks({[&mapsEnabled](bool on) { mapsEnabled << on; }, {}, {}});
    openRecording(0);
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Playing);

    struct Seen
    {
        bool ownerEnabled = true;
        PlayerState player = PlayerState::NoGraph;
        QString start;
    } seen;
    // onCommand blocks in the editor's modal loop, so this zero-delay timer runs inside that loop,
    // records the state under the dialog and then saves.
    QTimer::singleShot(0, m_dlg.get(), [this, &seen] {
        auto *editor = qobject_cast<MemoEditor *>(QApplication::activeModalWidget());
        QVERIFY(editor);
        seen.ownerEnabled = m_dlg->isEnabled();
        seen.player = m_dlg->playback().playerState();
        seen.start = editor->edit()->editText();
        auto *edit = qobject_cast<QTextEdit *>(editor->edit()->innerEdit());
        edit->insertPlainText(u"rear hit\n뒤 차량 <2>"_qs);
        editor->saveButton()->click();
    });
    m_dlg->onCommand(mainid::Memo);

    // All of these values were captured while the editor was open.
    QVERIFY(!seen.ownerEnabled);
    QCOMPARE(seen.player, PlayerState::Paused);
    QCOMPARE(seen.start, QString());
    QCOMPARE(mapsEnabled, (QList<bool>{false, true}));
    QVERIFY(m_dlg->isEnabled());
    // Playback resumes once the editor closes, since it was playing before.
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Playing);
    QCOMPARE(m_dlg->memoText(), u"rear hit\n뒤 차량 <2>"_qs);
    // Kept with the card's line breaks.
    CppSQLite3DB db;
    db.open(m_source + u"/info"_qs);
    // RecId is the recording's date and time from its file name, with the separators removed.
    CppSQLite3Query q = db.execute(u"SELECT * FROM rovena_tbl_rec_memo WHERE RecId = '20150723143005'"_qs);
    QVERIFY(!q.atEnd());
    // The stored memo has CRLF line breaks where the editor text had a plain LF.
    QCOMPARE(q.fieldText(1), u"rear hit\r\n뒤 차량 <2>"_qs);
}

void TstCaptureReport::oneCameraCapturesOnlyTheFront()
{
    m_options.paths.captureFolder = m_home->filePath(u"pics/capture/"_qs);
    start();
    openRecording(0);
    // Every message box is answered with No, and its text is recorded.
    BoxAnswerer boxes(SkinMessageBox::kIdNo);
    m_dlg->onCommand(mainid::Capture);
    QCOMPARE(boxes.texts(), QStringList{u"Capture Complete."_qs});
    QVERIFY(m_dlg->isEnabled());
    // The busy flag is still held right after the capture; the next test waits up to 5 s for it to
    // drop.
    QVERIFY(m_dlg->isBusy());
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Playing);
    const QStringList files = QDir(m_options.paths.captureFolder).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY2(files.first().endsWith(u"_front.jpg"_qs), qPrintable(files.first()));
    QImageReader jpeg(m_options.paths.captureFolder + files.first());
    QCOMPARE(jpeg.format(), QByteArray("jpeg"));
    QCOMPARE(jpeg.read().size(), kFrontSize);
}

void TstCaptureReport::twoPressesTakeOneCaptureAndTheFolderIsReused()
{
    const QString folder = m_home->filePath(u"pics/capture/"_qs);
    m_options.paths.captureFolder = folder;
    start();
    openRecording(1);
    // The capture folder does not exist yet; the capture has to create it.
    QVERIFY(!QFileInfo::exists(folder));
    BoxAnswerer boxes(SkinMessageBox::kIdNo);
    m_dlg->onCommand(mainid::Capture);
    // The second press comes while the first capture holds the busy flag, so only one message and
    // one pair of files result.
    m_dlg->onCommand(mainid::Capture);
    QCOMPARE(boxes.texts(), QStringList{u"Capture Complete."_qs});
    QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    QCOMPARE(files.size(), 2);
    const QString front = files.filter(u"_front.jpg"_qs).value(0);
    const QString rear = files.filter(u"_rear.jpg"_qs).value(0);
    // Both files share their first 15 characters, the time part of the name.
    QCOMPARE(front.left(15), rear.left(15)); // one time for both
    QCOMPARE(QImageReader(folder + front).read().size(), kFrontSize);
    QCOMPARE(QImageReader(folder + rear).read().size(), kRearSize);

    // Printing is refused while a capture holds the busy flag.
    QSignalSpy written(m_dlg.get(), &MainWindow::reportWritten);
    m_dlg->onCommand(mainid::Print);
    // Still one message: Print showed nothing and, as written shows at the end, wrote no report.
    QCOMPARE(boxes.texts().size(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isBusy(), 5000);
    // An existing file in the folder checks that a later capture reuses the folder rather than
    // failing or emptying it.
    QFile mark(folder + u"mark"_qs);
    QVERIFY(mark.open(QIODevice::WriteOnly));
    mark.close();
    m_dlg->onCommand(mainid::Capture);
    QCOMPARE(boxes.texts().size(), 2);
    QVERIFY(QFileInfo::exists(folder + u"mark"_qs));
    // At least the marker plus the two earlier pictures remain, whatever names the new capture
    // uses.
    QVERIFY(QDir(folder).entryList(QDir::Files).size() >= 3);
    QCOMPARE(written.count(), 0);
}

void TstCaptureReport::unwritableFolderSaysSo()
{
    // Under a regular file no folder can be made, not even by root.
    QFile blocker(m_home->filePath(u"blocker"_qs));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The capture folder path goes through the regular file created above.
    m_options.paths.captureFolder = m_home->filePath(u"blocker/capture/"_qs);
    start();
    openRecording(1);
    BoxAnswerer boxes;
    m_dlg->onCommand(mainid::Capture);
    // The failure message is the only box, and the window stays usable.
    QCOMPARE(boxes.texts(), QStringList{extraText(ExtraTxt::CaptureFailed, 1)});
    QVERIFY(m_dlg->isEnabled());
}

void TstCaptureReport::printsTheReportOfAOneCameraSecondWithoutFix()
{
    start();
    FakeReportMap map;
    int hidden = 0;
    int restored = 0;
    m_dlg->setReportMap(&map);
    // The second and third hooks count how often the map windows are hidden and restored around
    // printing.
    m_dlg->setMapWindowHooks({{}, [&hidden] { ++hidden; }, [&restored] { ++restored; }});
    openRecording(0);

    BoxAnswerer boxes;
    QSignalSpy written(m_dlg.get(), &MainWindow::reportWritten);
    m_dlg->onCommand(mainid::Print);
    QCOMPARE(boxes.texts(), QStringList{u"Prepare printing..."_qs});
    // Playback is paused while the report is prepared.
    QCOMPARE(m_dlg->playback().playerState(), PlayerState::Paused);
    QVERIFY(written.count() == 1 || written.wait(5000));
    QVERIFY(m_dlg->isEnabled());
    QCOMPARE(hidden, 1);
    QCOMPARE(restored, 1);
    // Positions exist (all without a fix): the map is set up and photographed, but the page
    // says "No Map".
    QCOMPARE(map.prepared, 1);
    // Without a fix, the position handed to the map has latitude 0.0.
    QCOMPARE(map.at.latitude, 0.0);
    QCOMPARE(map.hidden, 1);

    // One camera gives only a front screenshot; no rear file is written.
    QVERIFY(QFileInfo::exists(tempFile(u"_screen_front.bmp"_qs)));
    QVERIFY(!QFileInfo::exists(tempFile(u"_screen_rear.bmp"_qs)));
    QCOMPARE(QImageReader(tempFile(u"_screen_front.bmp"_qs)).size(), kFrontSize);
    for (const char16_t *gif : {u"_blank.gif", u"_dot.gif", u"_footer.gif", u"_info_bg.gif", u"_memo_bg.gif",
                                u"_top_bg.gif"})
        QVERIFY(QFileInfo(tempFile(QString::fromUtf16(gif))).size() > 0);

    const QString page = readUtf16(written.first().first().toString());
    // The one-camera page has this caption of line breaks; the two-camera page has no caption.
    QVERIFY(page.contains(u"<caption><br><br><br></caption>\n"_qs));
    // A single front picture is 600 px wide; with two cameras the widths are 450 and 300.
    QVERIFY(page.contains(u"_screen_front.bmp\" style=\"width: 600px;\""_qs));
    QVERIFY(!page.contains(u"_screen_rear.bmp"_qs));
    // The date and time come from the recording's name, 14:30:05, followed by the playback second,
    // which in an 8-second recording is 00:00 to 00:08.
    QVERIFY(page.contains(QRegularExpression(
        u"\n<strong>&nbsp;2015 / 07 / 23&nbsp;-&nbsp;14h&nbsp;30m&nbsp;05s&nbsp;\\(00:0[0-8]\\)&nbsp;</strong>\n"_qs)));
    // Three cells say "No GPS Info" when the second has no fix.
    QCOMPARE(int(page.count(u"<td>No GPS Info</td>"_qs)), 3);
    QVERIFY(page.contains(u"\nNo Map\n"_qs));
    // The sample the page shows is the one at the current playback second, taken from the
    // synthesized telemetry.
    const std::array<int, 3> g = m_dlg->nowPlaying().telemetry().gsensor.at(size_t(m_dlg->nowPlaying().second()));
    QVERIFY(g != (std::array<int, 3>{0, 0, 0}));
    QVERIFY(page.contains(u" X (%1),&nbsp;&nbsp;Y (%2),&nbsp;&nbsp;Z (%3)</td>"_qs.arg(g[0]).arg(g[1]).arg(g[2])));

    // A second print within six seconds is ignored.
    m_dlg->onCommand(mainid::Print);
    QCOMPARE(boxes.texts().size(), 1);
    QVERIFY(m_dlg->isEnabled());

    // The preview comes up on its own and leaves the main window usable.
    PrintPreview *print = m_dlg->printWindow();
    QVERIFY(print);
    QTRY_VERIFY_WITH_TIMEOUT(print->preview() && print->preview()->isVisible(), 30000);
    QCOMPARE(print->document()->pageCount(), 1);
    QVERIFY(m_dlg->isEnabled());
    // The busy flag drops within 8 s, and the ignored second print has not written another report.
    QTRY_VERIFY_WITH_TIMEOUT(!m_dlg->isBusy(), 8000);
    QCOMPARE(written.count(), 1);
}

void TstCaptureReport::printsBothCamerasAndTheMap()
{
    start();
    FakeReportMap map;
    m_dlg->setReportMap(&map);
    openRecording(1);
    BoxAnswerer boxes;
    QSignalSpy written(m_dlg.get(), &MainWindow::reportWritten);
    m_dlg->onCommand(mainid::Print);
    QVERIFY(written.count() == 1 || written.wait(5000));
    const int second = m_dlg->nowPlaying().second();
    // The two-camera recording follows the city route, so the current second has a valid position,
    // and that position is what the map must receive.
    const GeoPosition expected = m_dlg->nowPlaying().telemetry().positions.at(size_t(second));
    QVERIFY(expected.isValid());
    QCOMPARE(map.prepared, 1);
    QCOMPARE(map.at.latitude, expected.latitude);
    QCOMPARE(map.at.longitude, expected.longitude);
    QCOMPARE(QImageReader(tempFile(u"_screen_rear.bmp"_qs)).size(), kRearSize);
    QFile bmp(tempFile(u"_map.bmp"_qs));
    QVERIFY(bmp.open(QIODevice::ReadOnly));
    // 54 header bytes plus 450 rows of 300 pixels at 3 bytes each: 900 bytes per row is a multiple
    // of 4, so there is no row padding, which makes 405 054 bytes.
    QCOMPARE(bmp.size(), 54 + 300 * 3 * 450);

    const QString page = readUtf16(written.first().first().toString());
    QVERIFY(!page.contains(u"<caption>"_qs));
    QVERIFY(page.contains(u"_screen_front.bmp\" style=\"width: 450px;\""_qs));
    QVERIFY(page.contains(u"_screen_rear.bmp\" style=\"width: 300px;\""_qs));
    // %f prints six decimals, the form the page uses for coordinates.
    QVERIFY(page.contains(QString::asprintf("<td>%f</td>", expected.latitude)));
    QVERIFY(page.contains(u"<img src=\"./_map.bmp\">"_qs));
    QVERIFY(!page.contains(u"No GPS Info"_qs));
    QTRY_VERIFY_WITH_TIMEOUT(m_dlg->printWindow()->preview() && m_dlg->printWindow()->preview()->isVisible(), 30000);
}

void TstCaptureReport::printsTheCaptureMapsPicture()
{
    // The main window's own capture map, not a stand-in.
    start();
    openRecording(1);
    BoxAnswerer boxes;
    QSignalSpy written(m_dlg.get(), &MainWindow::reportWritten);
    m_dlg->onCommand(mainid::Print);
    QVERIFY(written.count() == 1 || written.wait(5000));
    QFile bmp(tempFile(u"_map.bmp"_qs));
    QVERIFY(bmp.open(QIODevice::ReadOnly));
    const QByteArray header = bmp.read(54);
    QCOMPARE(header.left(2), QByteArray("BM"));
    // In the BMP header, the width is at byte 18 and the height at byte 22; they must match the
    // 300 × 450 picture.
    QCOMPARE(qFromLittleEndian<qint32>(header.constData() + 18), 300);
    QCOMPARE(qFromLittleEndian<qint32>(header.constData() + 22), 450);
    QCOMPARE(bmp.size(), 54 + 300 * 3 * 450);
    QVERIFY(readUtf16(written.first().first().toString()).contains(u"<img src=\"./_map.bmp\">"_qs));
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    // This attribute must be set before the QApplication is constructed.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstCaptureReport t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_capturereport.moc"
