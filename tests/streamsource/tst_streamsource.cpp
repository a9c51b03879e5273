// SPDX-License-Identifier: GPL-3.0-or-later
// The stream source element: pads, telemetry packets, pull-mode seeking, damaged files and a
// medium that disappears, from PC files and from a card image.

#include "MediaGraph.h"

#include "recorder/Synth.h"
#include "recorder/TelemetryText.h"
#include "streamsource/RecordingReader.h"
#include "streamsource/StreamDataSource.h"

#ifdef VEXA_TEST_CARD
#include "card/CardWriter.h"
#include "vexa/zu_vexa.h"
#endif

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using vexa::StreamDataSource;
using vexa::rec::TelemetryPacket;

namespace {

// Packets of every shape a recording may hold, including the longest one and one after the end.
const QByteArray kTelemetry = "0 M 1 2 3\n"
                              "0 G $GPRMC,231500.200,A,3733.3064,N,12658.2415,E,10.0,90.0,221015,,,A*00\n"
                              "100 M 255 0 128\n"
                              "999 X a kind the loader skips\n"
                              "1000 G short\n"
                              "2500 G " +
                              QByteArray(1022, 'x') +
                              "\n"
                              "2999 M 9 9 9\n"
                              "7000 M 1 1 1\n";

// Where a recording is read from: the default value (no device, id -1) means a file on the PC,
// read by its path; onCard fills it for a recording on a card image.
struct Source
{
    // Points at m_device once the card image is open; loadSource passes it with fileId to
    // SetVexaSource and, when it is set, loads by file name instead of by path.
    void *device = nullptr;
    // The id that addFileFromPath returned for the recording on the card, or -1 when it could not
    // be added.
    int fileId = -1;
    QString image; // the card image, for a recording on a card
};

} // namespace

// Each data-driven slot has a matching _data slot. The test data is built once in initTestCase:
// the temporary folder, the parsed packets and four synthesized recordings.
class TestStreamSource : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void padsAndNames_data();
    void padsAndNames();
    void readPacketDrainsEveryPacket_data();
    void readPacketDrainsEveryPacket();
    void seekLandsBothCamerasInPullMode();
    void damagedFilesFailCleanly_data();
    void damagedFilesFailCleanly();
    void removedMediumGivesAnError_data();
    void removedMediumGivesAnError();
    void loadRules();

private:
    // Synthesizes a recording of the given cameras, sound and length into the temporary folder and
    // returns its path even when synthesis fails, so the caller must check that the file exists.
    QString makeRecording(const QString &name, int cameras, vexa::recorder::SynthOptions::Audio audio,
                          double seconds, bool withTelemetry = false);
    // A source element loaded into graph under the graph's name for it; nullptr on failure.
    GstElement *loadSource(MediaGraph &graph, const QString &path, int flag, Source source = {});
    // Puts a copy of the file on a fresh card image and opens that image; returns an empty Source
    // when the build has no card support or when any step fails.
    Source onCard(const QString &path);

    // Holds every recording, card image and damaged copy the tests write.
    QTemporaryDir m_dir;
    QString m_twoAac;
    QString m_twoPcm;
    QString m_oneNone;
    QString m_oneAac;
    // Parsed from kTelemetry. The same packets go into the two-camera AAC recording and are what
    // ReadPacket must give back, so comparisons are made against the parsed form and not the raw
    // text.
    std::vector<TelemetryPacket> m_packets;
#ifdef VEXA_TEST_CARD
    // Storage the card library opens a device into. m_deviceOpen records whether it needs closing,
    // both before it is reused and at cleanup.
    unsigned char m_device[ZU_VEXA_DEVICE_SIZE] = {};
    bool m_deviceOpen = false;
#endif
};

QString TestStreamSource::makeRecording(const QString &name, int cameras,
                                        vexa::recorder::SynthOptions::Audio audio, double seconds,
                                        bool withTelemetry)
{
    vexa::recorder::SynthOptions o;
    o.cameras = cameras;
    o.sizes = {QSize(160, 120)};
    o.audio = audio;
    o.seconds = seconds;
    // Only the two-camera AAC recording is made with telemetry, so every packet test uses that
    // file.
    if (withTelemetry)
        o.telemetry = m_packets;
    const QString path = m_dir.filePath(name);
    QString error;
    // A failure is only logged here; initTestCase then fails on the missing file.
    if (!vexa::recorder::synthesizeRecording(path, o, &error))
        qWarning() << error;
    return path;
}

void TestStreamSource::initTestCase()
{
    // GStreamer must be initialised, and the element registered, before any
    // gst_element_factory_make with kStreamSourceFactory.
    gst_init(nullptr, nullptr);
    QVERIFY(vexa::registerStreamSource());
    QVERIFY(m_dir.isValid());
    QString error;
    // Parsing must come before makeRecording, because the two-camera AAC recording embeds
    // m_packets.
    QVERIFY2(vexa::recorder::parseTelemetryText(kTelemetry, m_packets, &error), qPrintable(error));
    using Audio = vexa::recorder::SynthOptions::Audio;
    // Six seconds, two cameras, AAC sound and telemetry: the recording most tests use.
    m_twoAac = makeRecording(QStringLiteral("20151023_081500_NF.vexa"), 2, Audio::Aac, 6, true);
    m_twoPcm = makeRecording(QStringLiteral("two-pcm.avi"), 2, Audio::Pcm, 3);
    m_oneNone = makeRecording(QStringLiteral("one-none.avi"), 1, Audio::None, 3);
    m_oneAac = makeRecording(QStringLiteral("one-aac.avi"), 1, Audio::Aac, 3);
    for (const QString &p : {m_twoAac, m_twoPcm, m_oneNone, m_oneAac})
        QVERIFY2(QFile::exists(p), qPrintable(p));
}

void TestStreamSource::cleanupTestCase()
{
#ifdef VEXA_TEST_CARD
    if (m_deviceOpen)
        Zu_Vexa_Device_Close(m_device);
#endif
}

Source TestStreamSource::onCard(const QString &path)
{
#ifdef VEXA_TEST_CARD
    // A fresh card per call, so that a test may damage it.
    static int cards = 0;
    // The counter gives card1.img, card2.img and so on. A name is never reused within a run, so a
    // card damaged by an earlier test is never opened again.
    const QString image = m_dir.filePath(QStringLiteral("card%1.img").arg(++cards));
    vexa::card::CardGeometry geometry;
    // A 64 MiB card (64 << 20 = 67108864 bytes) with 1 MiB slots.
    geometry.cardBytes = 64 << 20;
    geometry.slotBytes = 1 << 20;
    QString error;
    if (!vexa::card::CardWriter::create(image, geometry, &error)) {
        qWarning() << error;
        return {};
    }
    vexa::card::CardWriter writer;
    int id = -1;
    // id stays -1 if the image cannot be opened for writing.
    if (writer.open(image))
        id = writer.addFileFromPath(QStringLiteral("INFINITE"), QFileInfo(path).fileName(), path);
    writer.close();
    // The single device buffer is reused, so the previous card is closed first and at most one
    // card is open at a time.
    if (m_deviceOpen)
        Zu_Vexa_Device_Close(m_device);
    std::fill(std::begin(m_device), std::end(m_device), 0);
    // The open counts as successful only when it returns 0.
    m_deviceOpen = Zu_Vexa_Device_Open(image.toLocal8Bit().constData(), ZU_VEXA_MODE_READ, m_device) == 0;
    // A failure is only logged. Callers check source.device, so a device that opened while the
    // file failed to add still comes back with fileId -1.
    if (id < 0 || !m_deviceOpen)
        qWarning() << "cannot put" << path << "on a card:" << writer.errorString();
    // When the open fails the device is nullptr, which loadSource would treat as a PC path.
    return {m_deviceOpen ? m_device : nullptr, id, image};
#else
    Q_UNUSED(path);
    return {};
#endif
}

// The element is added to the pipeline before Load, so the pads Load creates belong to the graph.
// On a failed Load it returns nullptr, but the element stays in the bin.
GstElement *TestStreamSource::loadSource(MediaGraph &graph, const QString &path, int flag, Source source)
{
    // padsAndNames checks that the element keeps this name.
    GstElement *element = gst_element_factory_make(vexa::kStreamSourceFactory, "ZuStreamParseFilter");
    if (!element)
        return nullptr;
    gst_bin_add(GST_BIN(graph.pipeline()), element);
    StreamDataSource data(element);
    data.SetInstanceFlag(flag);
    data.SetVexaSource(source.device, source.fileId);
    // On a card the recording was stored under its bare file name, so Load gets that name; on the
    // PC it gets the full path.
    if (!data.Load(QFile::encodeName(source.device ? QFileInfo(path).fileName() : path).constData())) {
        qWarning() << "Load:" << QString::fromStdString(data.lastError());
        return nullptr;
    }
    return element;
}

// Source pad names in the order of the element's srcpads list.
static QStringList padNames(GstElement *element)
{
    QStringList names;
    for (GList *l = element->srcpads; l; l = l->next)
        names << QString::fromUtf8(GST_PAD_NAME(l->data));
    return names;
}

// Flag 1 ("full-screen graph") rows expect no Audio pad, even for a recording that has sound.
void TestStreamSource::padsAndNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("flag");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QString>("sound"); // caps of the Audio pad, or empty for none
    QTest::addColumn<int>("seconds");

    // The seconds column is both the expected duration and the basis of the frame count.
    QTest::newRow("two cameras, AAC") << m_twoAac << 0 << 2 << "audio/mpeg" << 6;
    QTest::newRow("two cameras, AAC, full-screen graph") << m_twoAac << 1 << 2 << "" << 6;
    QTest::newRow("two cameras, PCM") << m_twoPcm << 0 << 2 << "audio/x-raw" << 3;
    QTest::newRow("two cameras, PCM, full-screen graph") << m_twoPcm << 1 << 2 << "" << 3;
    QTest::newRow("one camera, AAC") << m_oneAac << 0 << 1 << "audio/mpeg" << 3;
    QTest::newRow("one camera, no sound") << m_oneNone << 0 << 1 << "" << 3;
}

// Checks pad names, duration and caps right after Load, then plays every pad to the end and counts
// frames.
void TestStreamSource::padsAndNames()
{
    QFETCH(QString, file);
    QFETCH(int, flag);
    QFETCH(int, cameras);
    QFETCH(QString, sound);
    QFETCH(int, seconds);

    MediaGraph graph;
    GstElement *source = loadSource(graph, file, flag);
    QVERIFY(source);
    QCOMPARE(QString::fromUtf8(GST_ELEMENT_NAME(source)), QStringLiteral("ZuStreamParseFilter"));

    // Right after Load, in NULL: video pads in camera order, then at most one sound pad.
    QStringList expected;
    for (int i = 0; i < cameras; ++i)
        expected << QStringLiteral("Video_%1").arg(i);
    if (!sound.isEmpty())
        expected << QStringLiteral("Audio");
    QCOMPARE(padNames(source), expected);

    StreamDataSource data(source);
    QCOMPARE(data.videoPadCount(), cameras);
    // The duration is checked twice, from StreamDataSource and from a GStreamer TIME query, both
    // in nanoseconds: 6 s gives 6000000000.
    QCOMPARE(data.duration(), GstClockTime(seconds) * GST_SECOND);
    gint64 duration = 0;
    QVERIFY(gst_element_query_duration(source, GST_FORMAT_TIME, &duration));
    QCOMPARE(duration, gint64(seconds) * gint64(GST_SECOND));
    GstPad *audio = data.audioPad();
    QCOMPARE(audio != nullptr, !sound.isEmpty());
    if (audio) {
        // gst_pad_query_caps returns a reference, which is dropped right after the first
        // structure's name is read.
        GstCaps *caps = gst_pad_query_caps(audio, nullptr);
        QCOMPARE(QString::fromUtf8(gst_structure_get_name(gst_caps_get_structure(caps, 0))), sound);
        gst_caps_unref(caps);
        // audioIsPcm must be true exactly when the pad's caps are raw audio.
        QCOMPARE(data.audioIsPcm(), sound == QLatin1String("audio/x-raw"));
    }

    // The pads carry every frame and the sound.
    for (GList *l = source->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        // Each pad gets a decoder; the audio branch is told whether the sound is PCM.
        QVERIFY(pad == audio ? graph.decodeAudio(pad, data.audioIsPcm()) : graph.decodeVideo(pad));
    }
    // Playback must end with end-of-stream, not an error.
    QCOMPARE(graph.playToEnd(), GST_MESSAGE_EOS);
    const std::vector<int> counts = graph.counts();
    // At 15 frames a second, a 6 s recording gives 90 frames per camera. The sound's count is
    // taken as the last entry.
    for (int i = 0; i < cameras; ++i)
        QCOMPARE(counts[size_t(i)], seconds * 15);
    if (audio)
        QVERIFY(counts.back() > 0);
}

// The card row exists only in builds with card support.
void TestStreamSource::readPacketDrainsEveryPacket_data()
{
    QTest::addColumn<bool>("card");
    QTest::newRow("PC file") << false;
#ifdef VEXA_TEST_CARD
    QTest::newRow("card") << true;
#endif
}

void TestStreamSource::readPacketDrainsEveryPacket()
{
    QFETCH(bool, card);
    MediaGraph graph;
    const Source source = card ? onCard(m_twoAac) : Source{};
    // The card row stops here if onCard could not open the card.
    QVERIFY(!card || source.device);
    GstElement *element = loadSource(graph, m_twoAac, 0, source);
    QVERIFY(element);
    for (GList *l = element->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        // The sound is decoded as not PCM, because this recording has AAC sound.
        QVERIFY(QByteArray(GST_PAD_NAME(pad)).contains("Audio") ? graph.decodeAudio(pad, false)
                                                                : graph.decodeVideo(pad));
    }
    // Playback stands elsewhere: the packets still start at the first one.
    QVERIFY(graph.pause());
    QVERIFY(graph.seek(4));

    StreamDataSource data(element);
    std::vector<TelemetryPacket> read;
    int length = StreamDataSource::kBufferSize; // then carries the previous length, as the loader does
    // 100 calls is a bound well above the packet count, so the loop should end on kNoMorePackets;
    // a reader that never stops fails the count check below.
    for (int call = 0; call < 100; ++call) {
        unsigned char buffer[StreamDataSource::kBufferSize] = {};
        buffer[StreamDataSource::kBufferSize - 1] = 0xA5; // the terminator's room stays untouched
        unsigned timestamp = 0;
        const int result = data.ReadPacket(buffer, &length, &timestamp);
        QCOMPARE(buffer[StreamDataSource::kBufferSize - 1], 0xA5);
        if (result == StreamDataSource::kNoMorePackets)
            break;
        QCOMPARE(result, StreamDataSource::kPacketDelivered);
        // The length stays strictly below kBufferSize, leaving the last byte free.
        QVERIFY(length > 0 && length < StreamDataSource::kBufferSize);
        // Each packet keeps its timestamp and exactly length bytes, compared later with
        // TelemetryPacket equality.
        read.push_back({timestamp, std::vector<uint8_t>(buffer, buffer + length)});
    }
    QCOMPARE(read.size(), m_packets.size());
    for (size_t i = 0; i < read.size(); ++i)
        QVERIFY2(read[i] == m_packets[i], qPrintable(QStringLiteral("packet %1").arg(i)));
    unsigned char buffer[StreamDataSource::kBufferSize] = {};
    unsigned timestamp = 0;
    // Once the packets are used up, another call still reports no more packets.
    QCOMPARE(data.ReadPacket(buffer, &length, &timestamp), StreamDataSource::kNoMorePackets);
}

// Checks that the inner avidemux pulls its data, and that seeks forward, back and to the middle
// preroll each camera within one frame of the target.
void TestStreamSource::seekLandsBothCamerasInPullMode()
{
    MediaGraph graph;
    GstElement *element = loadSource(graph, m_twoAac, 0);
    QVERIFY(element);
    StreamDataSource data(element);
    for (GList *l = element->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        QVERIFY(pad == data.audioPad() ? graph.decodeAudio(pad, false) : graph.decodeVideo(pad));
    }
    QVERIFY(graph.pause());

    GstElement *demux = nullptr;
    // The source element is a bin. Its children are searched for avidemux, and the last one found
    // is kept.
    for (GList *l = GST_BIN_CHILDREN(element); l; l = l->next) {
        GstElementFactory *f = gst_element_get_factory(GST_ELEMENT(l->data));
        if (f && QByteArray(GST_OBJECT_NAME(f)) == "avidemux")
            demux = GST_ELEMENT(l->data);
    }
    QVERIFY(demux);
    GstPad *sink = gst_element_get_static_pad(demux, "sink");
    // After pausing, the demuxer's sink pad must be in pull mode.
    QCOMPARE(GST_PAD_MODE(sink), GST_PAD_MODE_PULL);
    gst_object_unref(sink);

    for (double target : {5.0, 1.0, 3.0}) {
        QVERIFY2(graph.seek(target), qPrintable(graph.error()));
        const std::vector<double> at = graph.prerollSeconds();
        // One preroll position per camera.
        QCOMPARE(at.size(), size_t(2));
        for (double seconds : at)
            QVERIFY2(seconds >= target && seconds < target + 1.0 / 15,
                     qPrintable(QStringLiteral("asked %1 s, shows %2 s").arg(target).arg(seconds)));
    }
}

// What a damaged file must give: a failed Load, every packet, or a proper non-empty prefix of the
// packets.
enum class Outcome
{
    LoadFails,
    AllPackets,
    SomePackets
};
Q_DECLARE_METATYPE(Outcome)
using Damage = std::function<void(QByteArray &, const vexa::rec::RecordingInfo &)>;
// The metatype declarations let QTest columns hold Outcome and Damage values.
Q_DECLARE_METATYPE(Damage)

void TestStreamSource::damagedFilesFailCleanly_data()
{
    // Each damage receives the file bytes and the layout read from the undamaged copy.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<Outcome>("outcome");

    // Overwrites size bytes starting at from with NULs, keeping the file's length.
    const auto zero = [](QByteArray &b, qsizetype from, qsizetype size) {
        b.replace(from, size, QByteArray(size, '\0'));
    };
    QTest::newRow("empty file") << Damage([](QByteArray &b, auto &) { b.clear(); }) << Outcome::LoadFails;
    QTest::newRow("wrong magic") << Damage([](QByteArray &b, auto &) { b.replace(0, 4, "RIFX"); })
                                 << Outcome::LoadFails;
    // Bytes 8 to 11 hold the RIFF form type.
    QTest::newRow("not an AVI") << Damage([](QByteArray &b, auto &) { b.replace(8, 4, "WAVE"); })
                                << Outcome::LoadFails;
    QTest::newRow("header cut off") << Damage([](QByteArray &b, auto &) { b.truncate(200); })
                                    << Outcome::LoadFails;
    QTest::newRow("zeroed header") << Damage([zero](QByteArray &b, const vexa::rec::RecordingInfo &i) {
        // Zeroes from byte 20 up to 20 bytes before moviData: 20 + (moviData - 40) = moviData -
        // 20. For moviData 2048, bytes 20 through 2027 are zeroed.
        zero(b, 20, qsizetype(i.moviData) - 40);
    }) << Outcome::LoadFails;
    // Every byte is replaced by a value worked out from its offset; the file keeps its length.
    QTest::newRow("garbage") << Damage([](QByteArray &b, auto &) {
        for (qsizetype i = 0; i < b.size(); ++i)
            b[i] = char((i * 7919) >> 3);
    }) << Outcome::LoadFails;
    // indexOf finds the first "strf"; the first 8 bytes skip that chunk's tag and size.
    QTest::newRow("picture height of -2^31") << Damage([](QByteArray &b, auto &) {
        // The first stream format is the first camera's picture header; its height is at 8.
        b.replace(b.indexOf("strf") + 8 + 8, 4, QByteArray("\x00\x00\x00\x80", 4));
    }) << Outcome::LoadFails;
    // Keeps the first 60 percent of the file, so some packets remain but not all.
    QTest::newRow("truncated in the pictures")
        << Damage([](QByteArray &b, auto &) { b.truncate(b.size() * 6 / 10); }) << Outcome::SomePackets;
    QTest::newRow("zeroed index") << Damage([zero](QByteArray &b, const vexa::rec::RecordingInfo &i) {
        // Zeroes the index body and keeps 8 bytes at each end. All packets must still be readable
        // without it.
        zero(b, qsizetype(i.indexOffset) + 8, qsizetype(i.trailerOffset - i.indexOffset) - 16);
    }) << Outcome::AllPackets;
    QTest::newRow("index and trailer zeroed")
        << Damage([zero](QByteArray &b, const vexa::rec::RecordingInfo &i) {
               // Zeroes everything from the index to the end of the file.
               zero(b, qsizetype(i.indexOffset), b.size() - qsizetype(i.indexOffset));
           })
        << Outcome::AllPackets;
    QTest::newRow("trailer damaged") << Damage([](QByteArray &b, const vexa::rec::RecordingInfo &i) {
        // Flips bits of the byte 40 bytes into the trailer.
        b[qsizetype(i.trailerOffset) + 40] = char(b[qsizetype(i.trailerOffset) + 40] ^ 0x55);
    }) << Outcome::AllPackets;
}

// Damages an in-memory copy of the AAC recording, loads it, and checks the outcome, the packets
// and that playback ends.
void TestStreamSource::damagedFilesFailCleanly()
{
    QFETCH(Damage, damage);
    QFETCH(Outcome, outcome);

    QFile original(m_twoAac);
    QVERIFY(original.open(QIODevice::ReadOnly));
    // The layout is read from the intact bytes before any damage, so every offset the damage uses
    // refers to the original file.
    QByteArray bytes = original.readAll();
    vexa::rec::MemoryByteSource memory(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                       size_t(bytes.size()));
    vexa::rec::RecordingInfo info;
    QVERIFY(vexa::rec::readRecordingInfo(memory, info, nullptr));
    // The index and trailer rows need both sections to be present and in this order.
    QVERIFY(info.indexOffset > 0 && info.trailerOffset > info.indexOffset);
    damage(bytes, info);
    // Every row writes to the same path; Truncate drops the previous row's copy.
    const QString path = m_dir.filePath(QStringLiteral("damaged.avi"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();

    MediaGraph graph;
    GstElement *element = gst_element_factory_make(vexa::kStreamSourceFactory, "ZuStreamParseFilter");
    gst_bin_add(GST_BIN(graph.pipeline()), element);
    StreamDataSource data(element);
    const bool loaded = data.Load(QFile::encodeName(path).constData());
    // Load must succeed exactly when the row does not expect LoadFails.
    QCOMPARE(loaded, outcome != Outcome::LoadFails);
    if (!loaded) {
        QVERIFY(!data.lastError().empty());
        // A failed Load leaves the element with no source pads.
        QCOMPARE(element->numsrcpads, 0);
        return;
    }

    std::vector<TelemetryPacket> read;
    unsigned char buffer[StreamDataSource::kBufferSize];
    int length = StreamDataSource::kBufferSize;
    unsigned timestamp = 0;
    // Reading stops one packet past the expected count, so a reader that repeats itself cannot
    // loop forever and the next check catches the extra packet.
    while (read.size() <= m_packets.size()) {
        std::fill(std::begin(buffer), std::end(buffer), 0);
        // Any result other than a delivered packet ends reading.
        if (data.ReadPacket(buffer, &length, &timestamp) != StreamDataSource::kPacketDelivered)
            break;
        read.push_back({timestamp, std::vector<uint8_t>(buffer, buffer + length)});
    }
    QVERIFY(read.size() <= m_packets.size());
    // Whatever was read must match the start of m_packets, packet for packet.
    QVERIFY(std::equal(read.begin(), read.end(), m_packets.begin()));
    // AllPackets needs the full count; SomePackets needs a non-empty, shorter prefix.
    if (outcome == Outcome::AllPackets)
        QCOMPARE(read.size(), m_packets.size());
    else
        QVERIFY(!read.empty() && read.size() < m_packets.size());

    // Playing what is left ends, one way or the other, and never hangs.
    for (GList *l = element->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        QVERIFY(pad == data.audioPad() ? graph.decodeAudio(pad, false) : graph.decodeVideo(pad));
    }
    // Either end-of-stream or an error is accepted.
    const GstMessageType end = graph.playToEnd();
    QVERIFY2(end == GST_MESSAGE_EOS || end == GST_MESSAGE_ERROR, "playback neither ended nor failed");
}

// The same PC and card rows as the packet test.
void TestStreamSource::removedMediumGivesAnError_data()
{
    QTest::addColumn<bool>("card");
    QTest::newRow("PC file") << false;
#ifdef VEXA_TEST_CARD
    QTest::newRow("card") << true;
#endif
}

void TestStreamSource::removedMediumGivesAnError()
{
    QFETCH(bool, card);
    // A copy, since it is cut short under the element's feet.
    const QString path = m_dir.filePath(QStringLiteral("20151023_090000_NF.vexa"));
    // QFile::copy does not overwrite an existing file, so a leftover copy is removed first.
    QFile::remove(path);
    QVERIFY(QFile::copy(m_twoAac, path));
    // The card row puts this copy on a fresh card image, and that image is what gets cut short
    // below.
    const Source source = card ? onCard(path) : Source{};
    QVERIFY(!card || source.device);

    MediaGraph graph;
    GstElement *element = loadSource(graph, path, 0, source);
    QVERIFY(element);
    StreamDataSource data(element);
    for (GList *l = element->srcpads; l; l = l->next) {
        GstPad *pad = GST_PAD(l->data);
        QVERIFY(pad == data.audioPad() ? graph.decodeAudio(pad, false) : graph.decodeVideo(pad));
    }
    // Pausing starts the element reading before the medium is cut to zero bytes.
    QVERIFY(graph.pause());
    // Pulling the card: every read from here on fails.
    QVERIFY(QFile::resize(card ? source.image : path, 0));
    // Playback must end with an error, not end-of-stream.
    QCOMPARE(graph.playToEnd(), GST_MESSAGE_ERROR);
    QVERIFY(!graph.error().isEmpty());
}

// Checks what the element and StreamDataSource do with nothing loaded, with bad paths, with a
// second Load and with null arguments.
void TestStreamSource::loadRules()
{
    MediaGraph graph;
    // With no name given, GStreamer generates one.
    GstElement *element = gst_element_factory_make(vexa::kStreamSourceFactory, nullptr);
    gst_bin_add(GST_BIN(graph.pipeline()), element);
    StreamDataSource data(element);
    // A StreamDataSource is true for an element of the stream source factory; identity and nullptr
    // give false below.
    QVERIFY(data);

    unsigned char buffer[StreamDataSource::kBufferSize] = {};
    int length = StreamDataSource::kBufferSize;
    unsigned timestamp = 0;
    // Before any Load, ReadPacket reports no more packets.
    QCOMPARE(data.ReadPacket(buffer, &length, &timestamp), StreamDataSource::kNoMorePackets);
    // Nothing loaded: the graph cannot start.
    QCOMPARE(gst_element_set_state(graph.pipeline(), GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    gst_element_set_state(graph.pipeline(), GST_STATE_NULL);

    // A missing file, a null path and a directory all fail without spoiling the later good Load.
    QVERIFY(!data.Load(QFile::encodeName(m_dir.filePath(QStringLiteral("missing.avi"))).constData()));
    QVERIFY(!data.Load(nullptr));
    QVERIFY(!data.Load(QFile::encodeName(m_dir.path()).constData()));
    QVERIFY(data.Load(QFile::encodeName(m_oneNone).constData()));
    // A second Load on a loaded element fails, and the pad count stays at one (one camera, no
    // sound).
    QVERIFY(!data.Load(QFile::encodeName(m_oneNone).constData()));
    QCOMPARE(element->numsrcpads, 1);
    // A null buffer or a null length pointer gives no more packets rather than a packet.
    QCOMPARE(data.ReadPacket(nullptr, &length, &timestamp), StreamDataSource::kNoMorePackets);
    QCOMPARE(data.ReadPacket(buffer, nullptr, &timestamp), StreamDataSource::kNoMorePackets);

    GstElement *other = gst_element_factory_make("identity", nullptr);
    QVERIFY(!StreamDataSource(other));
    // The element was never added to a bin, so its floating reference is sunk and then dropped.
    gst_object_unref(gst_object_ref_sink(other));
    QVERIFY(!StreamDataSource(nullptr));
}

// The test runs without a GUI application object.
QTEST_GUILESS_MAIN(TestStreamSource)
#include "tst_streamsource.moc"
