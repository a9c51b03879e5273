// SPDX-License-Identifier: GPL-3.0-or-later
// NowPlaying and the controllers behind the main window, driven without any window: a folder of
// two recordings is chosen, loaded, opened and played as the window would.
#include "app/MapsController.h"
#include "app/NowPlaying.h"
#include "app/OutputController.h"
#include "app/PlaybackController.h"
#include "app/SourceController.h"
#include "core/TextTable.h"
#include "export/TripJob.h"
#include "playback/StreamTime.h"
#include "playback/TestFrameSink.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>

using namespace vexa;

namespace {

// Length of each made-up recording. It is also the expected length, the end second, the largest
// valid jump target, and part of the end-of-playback timeout.
constexpr int kSeconds = 3;
// Both files are written into the INFINITE subfolder, and the second is renamed away for a moment
// in openingAMissingRecordingFailsAtOnce.
const char *const kNames[] = {"20151023_081500_NF.vexa", "20151023_081510_NF.vexa"};

} // namespace

class TstControllers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void nowPlayingSaysWhatChanged();
    void sourceListsAndWalksTheFolder();
    void openReturnsBeforeThePreroll();
    void openingAMissingRecordingFailsAtOnce();
    void positionReachesTheEndAndSaysSo();
    void jumpsMoveTheSecondAndTheMaps();
    void speedStepsAndSound();
    void soundOnlyWhereAsked_data();
    void soundOnlyWhereAsked();
    void fullScreenGraphFollowsTheMainOne();
    void mapJumpTargets_data();
    void mapJumpTargets();
    void reportOfTheCurrentSecond();
    void clipMarksAndTheirClip();

private:
    void openFirst();

    // Holds the telemetry and the two recordings, built once in initTestCase and shared by every
    // test.
    QTemporaryDir m_media;
    QTemporaryDir m_home;
    QString m_folder;
    AppPaths m_paths;
    ProgramSettings m_settings;
    // The controllers are rebuilt for each test in init, all over the same NowPlaying.
    std::unique_ptr<NowPlaying> m_now;
    std::unique_ptr<PlaybackController> m_playback;
    std::unique_ptr<SourceController> m_sources;
    std::unique_ptr<MapsController> m_maps;
    // Receive the frames of the front, rear, full-screen front and full-screen rear views.
    TestFrameSink m_front, m_rear, m_fullFront, m_fullRear;
};

void TstControllers::initTestCase()
{
    // Runs once: writes kSeconds of fixed telemetry, builds two recordings that carry it, and
    // derives the application paths under m_home.
    QVERIFY(registerStreamSource());
    const QString packets = m_media.filePath(u"packets.txt"_qs);
    QVERIFY(testsupport::writeFixedTelemetry(packets, kSeconds));
    m_folder = m_media.filePath(u"pc"_qs);
    QVERIFY(QDir().mkpath(m_folder + u"/INFINITE"_qs));
    for (const char *name : kNames)
        QVERIFY(testsupport::synth(m_folder + u"/INFINITE/"_qs + QString::fromLatin1(name), kSeconds, 2, u"aac"_qs,
                                   {u"--telemetry"_qs, packets}));
    PathEnvironment env{m_home.filePath(u"config"_qs), m_home.filePath(u"pics"_qs), m_home.path(), m_home.path()};
    m_paths = AppPaths::derive(m_home.filePath(u"vexa-player"_qs), env);
    m_paths.tempFolder = ensurePrivateFolder(m_paths.tempFolder);
}

void TstControllers::init()
{
    // Fresh settings and controllers per test, so speed, sound and mirror choices do not carry
    // over between tests.
    m_settings = ProgramSettings();
    m_now = std::make_unique<NowPlaying>();
    m_playback = std::make_unique<PlaybackController>(*m_now, m_settings);
    m_playback->attachViews(&m_front, &m_rear, &m_fullFront, &m_fullRear);
    m_sources = std::make_unique<SourceController>(*m_now, m_settings, m_paths, 1);
    m_maps = std::make_unique<MapsController>(*m_now);
    // An empty result from choose is what a usable folder gives. load must find both recordings
    // before the list is refreshed and the state set, in the order the window uses.
    QVERIFY(m_sources->choose(m_folder).isEmpty());
    QCOMPARE(m_sources->load(), 2);
    m_sources->refreshList();
    m_playback->enterState(TransportState::CatalogueLoaded);
}

void TstControllers::cleanup()
{
    // Torn down in reverse order of building: the controllers were given *m_now by reference, so
    // NowPlaying goes last.
    m_maps.reset();
    m_sources.reset();
    m_playback.reset();
    m_now.reset();
}

void TstControllers::openFirst()
{
    // The spy is attached before open so that an early opened signal is not missed. The first
    // argument of opened is the success flag.
    QSignalSpy opened(m_playback.get(), &PlaybackController::opened);
    const int index = m_sources->recordingOfLine(0);
    QVERIFY(index >= 0);
    // The line is marked open before the recording is opened, as in the other tests.
    m_sources->markOpenLine(0, index);
    QVERIFY(m_playback->open(index));
    QVERIFY(opened.wait(20000));
    QVERIFY(opened.first().first().toBool());
}

void TstControllers::nowPlayingSaysWhatChanged()
{
    NowPlaying now;
    QSignalSpy opened(&now, &NowPlaying::recordingOpened);
    QSignalSpy closed(&now, &NowPlaying::recordingClosed);
    QSignalSpy moved(&now, &NowPlaying::positionChanged);
    // Closing with nothing open emits nothing.
    now.closeRecording(); // nothing open: nothing to say
    QCOMPARE(closed.count(), 0);
    now.openRecording(-1, 8);
    QCOMPARE(opened.count(), 1);
    QCOMPARE(now.length(), 8);
    now.setSecond(4);
    now.setSecond(4);
    // openRecording emits a position of 0, and the second setSecond(4) changes nothing, so 2 in
    // all.
    QCOMPARE(moved.count(), 2); // the opening's 0, then 4 once
    QCOMPARE(now.second(), 4);
    now.closeRecording();
    QCOMPARE(closed.count(), 1);
    // After closing, the length goes back to -1 and the second to 0.
    QCOMPARE(now.length(), -1);
    QCOMPARE(now.second(), 0);
}

void TstControllers::sourceListsAndWalksTheFolder()
{
    QCOMPARE(m_now->catalogue().count(), 2);
    QCOMPARE(m_now->sourcePath(), QDir(m_folder).absolutePath() + u'/');
    // With nothing open there is no neighbour, so the result is -1.
    QCOMPARE(m_sources->neighbourLine(true), -1); // nothing open yet
    m_sources->markOpenLine(0, m_sources->recordingOfLine(0));
    // recordingOfLine returns -1 for the line that is already open.
    QCOMPARE(m_sources->recordingOfLine(0), -1); // open already
    QCOMPARE(m_sources->neighbourLine(true), 1);
    QCOMPARE(m_sources->neighbourLine(false), -1);
    // The kind filter refuses to switch off the last kind that is on.
    QVERIFY(m_sources->pressKind(transport::KindButton::EventOn));
    QVERIFY(m_sources->pressKind(transport::KindButton::MotionOn));
    QVERIFY(!m_sources->pressKind(transport::KindButton::NormalOn));
    QCOMPARE(m_sources->refreshList().lines.size(), 2);
}

void TstControllers::openReturnsBeforeThePreroll()
{
    QSignalSpy opened(m_playback.get(), &PlaybackController::opened);
    QSignalSpy details(m_now.get(), &NowPlaying::detailsLoaded);
    const int index = m_sources->recordingOfLine(0);
    m_sources->markOpenLine(0, index);
    // open returns true once the open has started, before any picture is ready. The state stays
    // CatalogueLoaded until opened arrives, and only then becomes Playing.
    QVERIFY(m_playback->open(index));
    // The user-interface thread did not wait: nothing is open yet.
    QCOMPARE(opened.count(), 0);
    QCOMPARE(m_playback->state(), TransportState::CatalogueLoaded);
    QVERIFY(opened.wait(20000));
    QVERIFY(opened.first().first().toBool());
    QCOMPARE(m_playback->state(), TransportState::Playing);
    QCOMPARE(m_now->recording(), index);
    QCOMPARE(m_now->length(), kSeconds);
    QCOMPARE(details.count(), 1);
    // 10 knots × 1.852 = 18.52 km/h, shown whole as 18.
    QCOMPARE(m_now->speedAt(1), 18); // ten knots
    QCOMPARE(m_playback->cameraCount(), 2);
}

void TstControllers::openingAMissingRecordingFailsAtOnce()
{
    const int index = m_sources->recordingOfLine(1);
    const QString path = m_folder + u"/INFINITE/"_qs + QString::fromLatin1(kNames[1]);
    // The file is renamed back before the results are checked, because a failing QVERIFY returns
    // at once and would otherwise leave the file missing for later tests.
    QVERIFY(QFile::rename(path, path + u".away"_qs));
    const bool started = m_playback->open(index);
    QVERIFY(QFile::rename(path + u".away"_qs, path));
    QVERIFY(!started);
    // A refused open leaves the transport where it was.
    QCOMPARE(m_playback->state(), TransportState::CatalogueLoaded);
}

void TstControllers::positionReachesTheEndAndSaysSo()
{
    openFirst();
    QSignalSpy ticked(m_playback.get(), &PlaybackController::positionTicked);
    QSignalSpy ended(m_playback.get(), &PlaybackController::reachedEnd);
    // Waits for the whole recording plus ten seconds of slack. At the end the shown second equals
    // the length itself, not the length minus one.
    QVERIFY(ended.wait(kSeconds * 1000 + 10000));
    QVERIFY(!ticked.isEmpty());
    QCOMPARE(m_now->second(), kSeconds);
}

void TstControllers::jumpsMoveTheSecondAndTheMaps()
{
    openFirst();
    m_playback->pause();
    QSignalSpy moved(m_now.get(), &NowPlaying::positionChanged);
    QSignalSpy mapMoves(m_maps.get(), &MapsController::moveTo);
    // A jump while paused moves the shown second once and asks the maps to move once. The first
    // argument of moveTo must match the fixture telemetry to within 1e-4.
    m_playback->jumpTo(2);
    QCOMPARE(m_now->second(), 2);
    QCOMPARE(moved.count(), 1);
    QCOMPARE(mapMoves.count(), 1);
    QVERIFY(qAbs(mapMoves.first().at(0).toDouble() - 37.55511) < 1e-4);
    // The frame arrives asynchronously, hence QTRY.
    QTRY_COMPARE(StreamTime(m_front.frame().position()).wholeSeconds(), 2);
    QCOMPARE(m_playback->graphSecond(), 2);
    // Here one step back from second 2 lands on second 0.
    m_playback->stepBack();
    QCOMPARE(m_now->second(), 0);
    // A frame step goes from the picture on screen: once the start is shown, it pauses there.
    QTRY_VERIFY(m_front.frame().position() >= 0 && m_front.frame().position() < StreamTime::kTicksPerSecond);
    m_playback->play();
    // A frame step while playing leaves the transport paused, still on second 0.
    m_playback->stepFrame(1);
    QCOMPARE(m_playback->state(), TransportState::Paused);
    QCOMPARE(m_now->second(), 0);
}

void TstControllers::speedStepsAndSound()
{
    openFirst();
    QSignalSpy speed(m_playback.get(), &PlaybackController::speedChanged);
    // One step slower than normal emits speedChanged once and sets the graph rate to speedRate of
    // that step. Going back to normal speed emits soundChanged(true) once.
    m_playback->slower();
    QCOMPARE(m_playback->speedStep(), transport::kNormalSpeedStep - 1);
    QCOMPARE(speed.count(), 1);
    QCOMPARE(m_playback->mainPlayer()->graph()->rate(), transport::speedRate(transport::kNormalSpeedStep - 1));
    QSignalSpy sound(m_playback.get(), &PlaybackController::soundChanged);
    m_playback->normalSpeed();
    QCOMPARE(m_playback->speedStep(), transport::kNormalSpeedStep);
    QCOMPARE(sound.count(), 1);
    QVERIFY(sound.first().first().toBool());
    m_playback->setSoundOn(false);
    QVERIFY(!m_playback->isSoundOn());
}

namespace {

// What reaches the sound renderer: the loudest sample since the last reset, how many buffers
// came, and the rate its segment asks it to play at (1.0 when the pitch was kept upstream).
struct SinkLevel
{
    // Atomic because the probe runs on a streaming thread while the test thread resets and reads
    // these values.
    std::atomic<int> buffers{0};
    std::atomic<double> peak{0};
    std::atomic<double> segmentRate{0};

    // On segment events it records the segment rate. For each buffer with known audio caps it maps
    // the data and raises peak to the largest absolute sample, with S16 divided by 32768 so both
    // formats range 0..1. Buffers in any other format are counted without changing peak. Buffers
    // without caps, or that fail to map, are not counted at all.
    static GstPadProbeReturn probe(GstPad *pad, GstPadProbeInfo *info, gpointer data)
    {
        auto *level = static_cast<SinkLevel *>(data);
        if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) {
            GstEvent *event = GST_PAD_PROBE_INFO_EVENT(info);
            if (GST_EVENT_TYPE(event) == GST_EVENT_SEGMENT) {
                const GstSegment *segment = nullptr;
                gst_event_parse_segment(event, &segment);
                level->segmentRate = segment->rate;
            }
            return GST_PAD_PROBE_OK;
        }
        // gst_pad_get_current_caps returns a reference that must be dropped, hence the unref.
        GstCaps *caps = gst_pad_get_current_caps(pad);
        GstAudioInfo audio;
        const bool known = caps && gst_audio_info_from_caps(&audio, caps);
        if (caps)
            gst_caps_unref(caps);
        GstMapInfo map;
        if (!known || !gst_buffer_map(GST_PAD_PROBE_INFO_BUFFER(info), &map, GST_MAP_READ))
            return GST_PAD_PROBE_OK;
        // Reads the atomic once, folds this buffer into the local copy and writes it back, so a
        // reset by the test between speed steps starts a new maximum.
        double peak = level->peak;
        if (GST_AUDIO_INFO_FORMAT(&audio) == GST_AUDIO_FORMAT_F32) {
            for (gsize i = 0; i + 4 <= map.size; i += 4)
                peak = std::max(peak, double(std::abs(*reinterpret_cast<const float *>(map.data + i))));
        } else if (GST_AUDIO_INFO_FORMAT(&audio) == GST_AUDIO_FORMAT_S16) {
            for (gsize i = 0; i + 2 <= map.size; i += 2)
                peak = std::max(peak, std::abs(*reinterpret_cast<const gint16 *>(map.data + i)) / 32768.0);
        }
        gst_buffer_unmap(GST_PAD_PROBE_INFO_BUFFER(info), &map);
        level->peak = peak;
        ++level->buffers;
        return GST_PAD_PROBE_OK;
    }
};

} // namespace

void TstControllers::soundOnlyWhereAsked_data()
{
    QTest::addColumn<bool>("halfToDouble");
    // Speed-step numbers at which speedStep must report audible sound.
    QTest::addColumn<QList<int>>("audible"); // the steps that play their sound
    QTest::newRow("by default only at 1x") << false << QList<int>{3};
    QTest::newRow("asked for: 1/2x to 2x") << true << QList<int>{2, 3, 4};
}

void TstControllers::soundOnlyWhereAsked()
{
    QFETCH(bool, halfToDouble);
    QFETCH(QList<int>, audible);
    // Set before the recording opens, matching a setting read at start.
    m_playback->setSoundHalfToDouble(halfToDouble); // as the setting was at start
    openFirst();
    // The renderer is found by its element name in the main pipeline. The references returned for
    // the element and its pad are released at the end.
    GstElement *sink =
        gst_bin_get_by_name(GST_BIN(m_playback->mainPlayer()->graph()->pipeline()), "DirectSound Audio Renderer");
    QVERIFY(sink);
    GstPad *pad = gst_element_get_static_pad(sink, "sink");
    SinkLevel level;
    const gulong probe = gst_pad_add_probe(
        pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM), &SinkLevel::probe,
        &level, nullptr);

    // Down to 1/8x, then up to 8x, each step from the start of the recording.
    m_playback->normalSpeed();
    // kNormalSpeedStep presses slower from normal reach the slowest step, which the first loop
    // pass checks against kSlowestStep.
    for (int i = 0; i < transport::kNormalSpeedStep; ++i)
        m_playback->slower();
    for (int step = transport::kSlowestStep; step <= transport::kFastestStep; ++step) {
        if (step > transport::kSlowestStep)
            m_playback->faster();
        QCOMPARE(m_playback->speedStep(), step);
        // Each step restarts at second 0 with the counters cleared, waits for three buffers, and
        // counts as heard when the peak exceeds 0.01.
        m_playback->jumpTo(0);
        level.peak = 0;
        level.buffers = 0;
        QTRY_VERIFY2(level.buffers >= 3, qPrintable(speedLabel(step)));
        const bool heard = level.peak > 0.01;
        QVERIFY2(heard == audible.contains(step),
                 qPrintable(QStringLiteral("%1: peak %2").arg(speedLabel(step)).arg(double(level.peak))));
        if (heard) // the renderer plays the samples at their own speed: the pitch is kept
            QCOMPARE(double(level.segmentRate), 1.0);
    }
    gst_pad_remove_probe(pad, probe);
    gst_object_unref(pad);
    gst_object_unref(sink);
}

void TstControllers::fullScreenGraphFollowsTheMainOne()
{
    openFirst();
    Player *full = m_playback->fullScreenPlayer();
    QTRY_VERIFY(full->graph() && full->graph()->state() != GraphContext::NotBuilt);
    // While hidden, the full-screen graph is built but suspended.
    QVERIFY(full->graph()->isSuspended()); // nothing decoded twice while hidden
    m_playback->pause();
    m_playback->jumpTo(2);
    // Showing full screen resumes that graph at the main player's second, which is 2 here.
    m_playback->fullScreenShown();
    QVERIFY(m_playback->isFullScreen());
    QVERIFY(!full->graph()->isSuspended());
    QTRY_COMPARE(StreamTime(full->graph()->currentPosition()).wholeSeconds(), 2);
    // toggleMirror returns false while full screen is shown. Once it is hidden the toggle is taken
    // and recorded in the shared settings as mirrorCam1.
    QVERIFY(!m_playback->toggleMirror(1)); // not in full screen
    m_playback->fullScreenHidden();
    QVERIFY(full->graph()->isSuspended());
    QVERIFY(m_playback->toggleMirror(1));
    QVERIFY(m_settings.mirrorCam1);
}

void TstControllers::mapJumpTargets_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("second");
    QTest::newRow("inside") << u"2"_qs << 2;
    // Seconds 0 through kSeconds inclusive are valid targets. Anything past the end, negative or
    // not a number gives -1.
    QTest::newRow("the end") << QString::number(kSeconds) << kSeconds;
    QTest::newRow("past the end") << QString::number(kSeconds + 1) << -1;
    QTest::newRow("negative") << u"-1"_qs << -1;
    QTest::newRow("not a number") << u"x"_qs << -1;
}

void TstControllers::mapJumpTargets()
{
    QFETCH(QString, value);
    QFETCH(int, second);
    openFirst();
    MapRequest request;
    request.kind = MapRequest::JumpTo;
    request.first = value;
    QCOMPARE(m_maps->jumpTarget(request), second);
}

void TstControllers::reportOfTheCurrentSecond()
{
    openFirst();
    m_playback->pause();
    // The report must name second 1 as (00:01).
    m_playback->jumpTo(1);
    AppPaths paths = m_paths;
    OutputController output(*m_now, *m_playback, m_settings, paths, 1);
    QSignalSpy pictures(&output, &OutputController::reportPicturesTaken);
    QSignalSpy written(&output, &OutputController::reportWritten);
    output.startReport();
    QVERIFY(written.wait(5000));
    QCOMPARE(pictures.count(), 1);
    const QString page = written.first().first().toString();
    QFile f(page);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The first two bytes are the byte order mark. The rest is read as UTF-16, bytes.size() / 2
    // code units.
    const QByteArray bytes = f.readAll().mid(2); // UTF-16 after its byte order mark
    const QString html = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
    // The open recording's start and the second the report was asked at.
    QVERIFY(html.contains(u"15 / 10 / 23"));
    QVERIFY(html.contains(u"(00:01)"));
    // Taking the report also leaves one front and one rear screen picture in the temp folder.
    QVERIFY(QFile::exists(paths.tempFolder + u"_screen_front.bmp"_qs));
    QVERIFY(QFile::exists(paths.tempFolder + u"_screen_rear.bmp"_qs));
}

// Evidence clips: "[" and "]" at the current second, Esc inside the range, a drag of its ends,
// and the clip of the range made by the controller's job on its worker.
void TstControllers::clipMarksAndTheirClip()
{
    openFirst();
    m_playback->pause();
    AppPaths paths = m_paths;
    OutputController output(*m_now, *m_playback, m_settings, paths, 1);
    QSignalSpy changed(&output, &OutputController::clipRangeChanged);
    using Range = std::pair<int, int>;
    // (-1, -1) means no range is marked.
    QCOMPARE(output.shownClipRange(), Range(-1, -1));
    m_playback->jumpTo(2);
    // Ending at second 2 with no start gives (0, 2). Then starting at 1 gives (1, 2).
    output.markClipEnd(); // no start: from the recording's start
    QCOMPARE(output.shownClipRange(), Range(0, 2));
    m_playback->jumpTo(1);
    output.markClipStart();
    QCOMPARE(output.shownClipRange(), Range(1, 2));
    // clipRange is the same range in milliseconds: seconds 0..3 become 0..3000.
    output.moveClipRange(0, 3);
    QCOMPARE(output.shownClipRange(), Range(0, 3));
    QCOMPARE(output.clipRange().fromMs, 0);
    QCOMPARE(output.clipRange().toMs, 3000);
    // At least one change for each mark and one for the move.
    QVERIFY(changed.count() >= 3);

    ClipRequest request;
    request.range = output.clipRange();
    request.options.layout = ClipLayout::Front;
    request.target = m_home.filePath(u"marked.mp4"_qs);
    // The test owns the job. The spy is attached before start so that finished is not missed.
    std::unique_ptr<TripJob> job(output.makeClipJob(request));
    QSignalSpy finished(job.get(), &TripJob::finished);
    job->start();
    QVERIFY(finished.wait(60000));
    QVERIFY2(job->result().ok(), qPrintable(job->result().error));
    // The clip lasts exactly the 3000 ms range.
    QCOMPARE(job->result().durationMs, 3000);
    QVERIFY(QFileInfo(request.target).size() > 0);

    m_playback->jumpTo(1);
    m_playback->pause();
    // Clearing at second 1, inside the range, removes it. A second clear at the same second has
    // nothing left and returns false.
    QVERIFY(output.clearClipRangeHere());
    QCOMPARE(output.shownClipRange(), Range(-1, -1));
    QVERIFY(!output.clearClipRangeAt(1)); // nothing left to clear
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    // Only controllers and frame sinks are used, so QGuiApplication is enough.
    QGuiApplication app(argc, argv);
    TstControllers t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_controllers.moc"
