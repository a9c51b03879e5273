// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings as ordinary players see them once copied to a PC: ffprobe shows exactly the
// cameras and the sound, ffmpeg decodes without a word, GStreamer's avidemux plays and seeks
// them in pull mode and plays every frame in push mode. Written by the recorder simulator.

#include "MediaGraph.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <map>

using Branches = std::map<std::string, GstElement *>;

// pad-added handler for avidemux: links each new pad to the branch stored under the pad's name,
// such as video_0 or audio_0; pads with no entry stay unlinked.
static void linkByName(GstElement *, GstPad *pad, gpointer branches)
{
    auto &b = *static_cast<Branches *>(branches);
    const auto it = b.find(GST_PAD_NAME(pad));
    if (it != b.end())
        MediaGraph::linkPad(pad, it->second);
}

class TestRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void ordinaryPlayers_data();
    void ordinaryPlayers();
    void sameArgumentsSameBytes();
    void badArgumentsAreRefused_data();
    void badArgumentsAreRefused();
    void demoFolder();

private:
    // Runs a program to its end; exit code, stdout + stderr into output.
    static int run(const QString &program, const QStringList &args, QByteArray *output = nullptr);
    // Writes a recording named name in the temporary folder through the tool's record synth and
    // returns its path even when the tool fails, so the caller's own checks report it; the tool's
    // output goes to the warning log.
    QString synth(const QString &name, const QStringList &options);

    // Holds every file the tests write and is removed with the test object.
    QTemporaryDir m_dir;
    QString m_tool;
};

int TestRecording::run(const QString &program, const QStringList &args, QByteArray *output)
{
    QProcess p;
    // Merged channels let one readAll return stdout and stderr together.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A run still going after two minutes counts as failed and returns -1, as a crash does.
    if (!p.waitForFinished(120000))
        return -1;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

QString TestRecording::synth(const QString &name, const QStringList &options)
{
    const QString path = m_dir.filePath(name);
    QByteArray out;
    if (run(m_tool, QStringList{QStringLiteral("record"), QStringLiteral("synth"), path} + options, &out) !=
        0)
        qWarning() << out;
    return path;
}

void TestRecording::initTestCase()
{
    // GStreamer must be initialised before any MediaGraph is built.
    gst_init(nullptr, nullptr);
    QVERIFY(m_dir.isValid());
    // The tool's path comes from the environment; without it, or without ffprobe, every test would
    // fail on setup, so the whole case stops here.
    m_tool = qEnvironmentVariable("VEXA_TOOL");
    QVERIFY2(!m_tool.isEmpty(), "VEXA_TOOL names vexa-tool");
    QVERIFY2(run(QStringLiteral("ffprobe"), {QStringLiteral("-version")}) == 0,
             "ffprobe is missing (./dev installs ffmpeg)");
}

void TestRecording::ordinaryPlayers_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("streams"); // what ffprobe lists
    QTest::addColumn<int>("frames");         // per camera

    // Rows without --fps expect 15 frames a second per camera: 4 s gives 60 and 3 s gives 45,
    // while --fps 10 over 3 s gives 30.
    QTest::newRow("two cameras, AAC") << QStringList{"--seconds", "4", "--size", "160x120", "--audio", "aac"}
                                      << QByteArray("h264,video\nh264,video\naac,audio\n") << 60;
    QTest::newRow("two cameras of two sizes, PCM")
        << QStringList{"--seconds", "3", "--size", "192x108,160x120", "--fps", "10", "--audio", "pcm"}
        << QByteArray("h264,video\nh264,video\npcm_s16le,audio\n") << 30;
    QTest::newRow("one camera, no sound")
        << QStringList{"--seconds", "3", "--cameras", "1", "--size", "160x120", "--audio", "none"}
        << QByteArray("h264,video\n") << 45;
    QTest::newRow("parked, with an impact")
        << QStringList{"--seconds", "3", "--size", "160x120", "--event-at", "1", "--route", "parked"}
        << QByteArray("h264,video\nh264,video\naac,audio\n") << 45;
}

void TestRecording::ordinaryPlayers()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, streams);
    QFETCH(int, frames);
    const QString file = synth(QStringLiteral("copied.avi"), options);

    QByteArray out;
    QCOMPARE(run(QStringLiteral("ffprobe"),
                 {"-v", "error", "-show_entries", "stream=codec_name,codec_type", "-of", "csv=p=0", file},
                 &out),
             0);
    // ffprobe prints one codec_name,codec_type line per stream, so this checks both the streams
    // and their order.
    QCOMPARE(out, streams);
    QCOMPARE(run(QStringLiteral("ffmpeg"), {"-nostdin", "-v", "error", "-i", file, "-f", "null", "-"}, &out),
             0);
    // With -v error and a null output, ffmpeg prints nothing unless decoding hits an error, so any
    // output fails the test.
    QCOMPARE(out, QByteArray());

    // Cameras, sound and PCM are read back from ffprobe's list; in these rows only pcm_s16le
    // contains pcm.
    const int cameras = int(streams.count("video"));
    const bool sound = streams.contains("audio");
    const bool pcm = streams.contains("pcm");
    // Each file is played twice: first in pull mode for an accurate seek, then in push mode for a
    // full frame count.
    for (const bool push : {false, true}) {
        MediaGraph graph;
        GstElement *src = graph.add("filesrc");
        g_object_set(src, "location", file.toLocal8Bit().constData(), nullptr);
        // A queue in front of avidemux takes away its random access: push mode.
        GstElement *queue = push ? graph.add("queue") : nullptr;
        GstElement *demux = graph.add("avidemux");
        QVERIFY(push ? gst_element_link_many(src, queue, demux, nullptr) : gst_element_link(src, demux));
        Branches branches;
        for (int i = 0; i < cameras; ++i)
            branches["video_" + std::to_string(i)] = graph.videoBranch(true);
        if (sound)
            branches["audio_0"] = graph.audioBranch(pcm, true);
        // branches must stay alive while the pipeline runs, because the handler looks up each new
        // pad in it.
        g_signal_connect(demux, "pad-added", G_CALLBACK(linkByName), &branches);
        if (!push) {
            QVERIFY2(graph.pause(), qPrintable(graph.error()));
            QVERIFY2(graph.seek(2), qPrintable(graph.error()));
            for (double at : graph.prerollSeconds())
                QVERIFY2(at >= 2 && at < 2.11, qPrintable(QString::number(at)));
            // The pull pass ends here; the push checks below run on a fresh graph in the next
            // pass.
            continue;
        }
        QCOMPARE(graph.playToEnd(), GST_MESSAGE_EOS);
        const std::vector<int> counts = graph.counts();
        for (int i = 0; i < cameras; ++i)
            QCOMPARE(counts[size_t(i)], frames);
        if (sound)
            QVERIFY(counts.back() > 0);
    }
}

void TestRecording::sameArgumentsSameBytes()
{
    const QStringList options{"--seconds", "2", "--size", "160x120", "--event-at", "1"};
    const QString a = synth(QStringLiteral("20151023_081500_EF.vexa"), options);
    QDir(m_dir.path()).mkdir(QStringLiteral("again"));
    // The same file name in a second folder, so both runs get the same arguments and name apart
    // from the folder.
    const QString b = synth(QStringLiteral("again/20151023_081500_EF.vexa"), options);
    QFile fa(a), fb(b);
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    const QByteArray bytes = fa.readAll();
    QVERIFY(bytes.size() > 1000);
    QVERIFY(bytes == fb.readAll());

    // The built-in route: ten G-sensor samples and one GPS sentence a second.
    QByteArray out;
    QCOMPARE(run(m_tool, {"record", "info", a}, &out), 0);
    // 2 s of the built-in route gives 20 M packets and 2 G packets, 22 in all.
    QVERIFY2(out.contains("telemetry: 22 packets (20 M, 2 G, 0 other)"), out.constData());
    QVERIFY2(out.contains("duration: 2.000 s"), out.constData());
}

void TestRecording::badArgumentsAreRefused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no length") << QStringList{"record", "synth", "x.avi"};
    QTest::newRow("three cameras") << QStringList{"record", "synth",     "x.avi", "--seconds",
                                                  "1",      "--cameras", "3"};
    QTest::newRow("odd size") << QStringList{"record", "synth",  "x.avi",  "--seconds",
                                             "1",      "--size", "161x120"};
    QTest::newRow("unknown sound") << QStringList{"record", "synth",   "x.avi", "--seconds",
                                                  "1",      "--audio", "mp3"};
    QTest::newRow("unknown route") << QStringList{"record", "synth",   "x.avi", "--seconds",
                                                  "1",      "--route", "moon"};
    QTest::newRow("missing telemetry")
        << QStringList{"record", "synth", "x.avi", "--seconds", "1", "--telemetry", "/nonexistent"};
    QTest::newRow("info of a non-recording") << QStringList{"record", "info", "notes.txt"};
}

void TestRecording::badArgumentsAreRefused()
{
    QFETCH(QStringList, args);
    // notes.txt is rewritten for every row: text that starts like RIFF, which the info row must
    // refuse.
    QFile text(m_dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.write("RIFF, but not really\n");
    text.close();
    QProcess p;
    // The tool runs in the temporary folder, so a relative x.avi would land there if anything were
    // written.
    p.setWorkingDirectory(m_dir.path());
    p.start(m_tool, args);
    QVERIFY(p.waitForFinished(60000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());
    // A refused synth leaves no output file behind.
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("x.avi"))));
}

void TestRecording::demoFolder()
{
    const QString demo = m_dir.filePath(QStringLiteral("demo"));
    QByteArray out;
    QCOMPARE(run(m_tool, {"demo", demo}, &out), 0);
    QVERIFY(QFile::exists(demo + QStringLiteral("/config/setup.xml")));
    // The demo folder holds exactly card.img and config, hidden entries included.
    QCOMPARE(QDir(demo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList({"card.img", "config"}));

    QCOMPARE(run(m_tool, {"card", "ls", demo + QStringLiteral("/card.img")}, &out), 0);
    QMap<QString, QStringList> folders;
    // card ls prints one tab-separated line per file: the folder in the first field and the file
    // name in the fourth.
    for (const QByteArray &line : out.trimmed().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        QCOMPARE(f.size(), 4);
        folders[QString::fromLatin1(f[0])] << QString::fromLatin1(f[3]);
    }
    QCOMPARE(folders.value("INFINITE").size(), 8);
    QCOMPARE(folders.value("EVENT"), QStringList({"20151023_081742_EF.vexa", "20151023_082030_EF.vexa"}));
    QCOMPARE(folders.value("MOTION"), QStringList({"20151023_091205_MF.vexa", "20151023_093540_MF.vexa"}));
    // The first and last names also fix the listing order within INFINITE.
    QCOMPARE(folders.value("INFINITE").first(), QStringLiteral("20151023_081500_NF.vexa"));
    QCOMPARE(folders.value("INFINITE").last(), QStringLiteral("20151023_082200_NF.vexa"));

    // Never over an existing demo.
    QVERIFY(run(m_tool, {"demo", demo}, &out) != 0);
    // The refused second run leaves the earlier card image in place.
    QVERIFY(QFile::exists(demo + QStringLiteral("/card.img")));
}

QTEST_GUILESS_MAIN(TestRecording)
#include "tst_recording.moc"
