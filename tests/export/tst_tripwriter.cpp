// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TripWriter.h"
#include "streamsource/AviWriter.h"
#include "streamsource/RecordingReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;
using recorder::AudioFormat;
using recorder::AviWriter;
using recorder::VideoFormat;

// Trips of tiny hand-made recordings (the pictures are access units in name only: nothing here
// decodes them): what the writer refuses, and how the sound and telemetry line up at a join.
class TstTripWriter : public QObject
{
    Q_OBJECT
private slots:
    void firstRecordingMustStartWithAKeyFrame();
    void pcmSoundIsFilledAtJoins();

private:
    // Ten frames at 10 fps, the first an IDR picture unless told; PCM sound of `soundSamples`;
    // one telemetry packet at 100 ms.
    QString recording(const QString &name, bool keyFirst, int soundSamples);
    std::vector<std::shared_ptr<rec::ByteSource>> open(const QStringList &paths);

    QTemporaryDir m_dir;
};

QString TstTripWriter::recording(const QString &name, bool keyFirst, int soundSamples)
{
    const QString path = m_dir.filePath(name);
    AviWriter writer;
    AudioFormat pcm;
    pcm.codec = AudioFormat::Codec::Pcm;
    pcm.sampleRate = 16000;
    if (!writer.open(path, {VideoFormat{16, 16, 10}}, pcm))
        return {};
    const QByteArray idr = QByteArray::fromHex("0000000167420000000000000168ce0000000165888000");
    const QByteArray other = QByteArray::fromHex("00000001419a0000");
    rec::TelemetryPacket packet{100, {'M', 0, 0, 0, 1, 2, 3}};
    writer.addTelemetry({packet});
    for (int i = 0; i < 10; ++i) {
        const bool key = i == 0 && keyFirst;
        writer.addVideoFrame(0, key ? idr : other, key);
    }
    writer.addAudio(QByteArray(soundSamples * 2, '\x01'));
    return writer.finish() ? path : QString();
}

std::vector<std::shared_ptr<rec::ByteSource>> TstTripWriter::open(const QStringList &paths)
{
    std::vector<std::shared_ptr<rec::ByteSource>> parts;
    for (const QString &path : paths) {
        std::string error;
        parts.push_back(rec::FileByteSource::open(QFile::encodeName(path).toStdString(), &error));
    }
    return parts;
}

void TstTripWriter::firstRecordingMustStartWithAKeyFrame()
{
    const QString cut = recording(u"cut.avi"_qs, false, 16000);
    const QString whole = recording(u"whole.avi"_qs, true, 16000);
    QVERIFY(!cut.isEmpty() && !whole.isEmpty());
    const QString target = m_dir.filePath(u"trip.avi"_qs);
    TripResult result = writeTrip(open({cut, whole}), target);
    QCOMPARE(result.status, TripStatus::SourceFailed);
    QVERIFY(!QFile::exists(target));
    // Later recordings join at any frame: their pictures follow the earlier ones.
    result = writeTrip(open({whole, cut}), target);
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(result.durationMs, 2000);
}

void TstTripWriter::pcmSoundIsFilledAtJoins()
{
    // 0.9 s of sound under 1 s of pictures, twice: silence fills the first join only.
    const QString a = recording(u"a.avi"_qs, true, 14400);
    const QString b = recording(u"b.avi"_qs, true, 14400);
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    const QString target = m_dir.filePath(u"pcm-trip.avi"_qs);
    const TripResult result = writeTrip(open({a, b}), target);
    QVERIFY2(result.ok(), qPrintable(result.error));

    const std::shared_ptr<rec::ByteSource> trip = open({target}).front();
    rec::RecordingInfo info;
    std::string error;
    QVERIFY(rec::readRecordingInfo(*trip, info, &error));
    QCOMPARE(info.audio()->length, uint32_t(16000 + 14400));
    QCOMPARE(info.video(0).length, uint32_t(20));
    // The second recording's packet moved on by the first one's length.
    rec::TelemetryReader reader(trip, info);
    std::vector<uint32_t> times;
    for (rec::TelemetryPacket p; reader.next(p);)
        times.push_back(p.timeMs);
    QCOMPARE(times, (std::vector<uint32_t>{100, 1100}));
}

QTEST_GUILESS_MAIN(TstTripWriter)
#include "tst_tripwriter.moc"
