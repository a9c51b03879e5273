// SPDX-License-Identifier: GPL-3.0-or-later
// The card index over a card image of many one-minute two-camera recordings: indexing from
// nothing, then again with nothing changed; seconds and bytes read against the recordings'
// bytes. The image is made once (by the run script's recordings) and kept outside the tree.
#include "card/CardWriter.h"
#include "catalogue/CardIndex.h"
#include "catalogue/CatalogueLoader.h"
#include "catalogue/VexaDevice.h"
#include "streamsource/ByteSource.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

using namespace vexa;

namespace {

// Recordings in the image. The given recordings are reused in turn to fill them.
constexpr int kRecordings = 1000;

// Each day holds 600 minutes, 08:00 to 17:59: i = 600 gives day 2, 08:00. i % 25 == 0 marks 40
// event recordings.
QString nameOf(int i)
{
    // One-minute recordings, back to back over a few days; every 25th an event recording.
    const int day = 1 + i / 600, hour = 8 + i / 60 % 10, minute = i % 60;
    return QString::asprintf("201510%02d_%02d%02d00_%cF.vexa", day, hour, minute, i % 25 == 0 ? 'E' : 'N');
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    if (argc < 3) {
        out << "usage: bench_drive_index CARD-FOLDER RECORDING...\n"
               "makes CARD-FOLDER/card.img of 1,000 recordings (the given ones in turn) when missing\n";
        return 2;
    }
    const QString folder = QDir(QString::fromLocal8Bit(argv[1])).absolutePath() + u'/';
    const QString image = folder + u"card.img"_qs;
    QStringList recordings;
    for (int i = 2; i < argc; ++i)
        recordings << QString::fromLocal8Bit(argv[i]);

    // An existing image is reused as it is, whatever recordings are given now.
    if (!QFile::exists(image)) {
        qint64 largest = 0;
        for (const QString &r : recordings)
            largest = std::max(largest, QFileInfo(r).size());
        card::CardGeometry g;
        // The largest recording is rounded up to whole 4096-byte blocks: 10,000,000 bytes gives
        // 10,002,432.
        g.slotBytes = (largest + 4095) / 4096 * 4096;
        // Slots for 1040 recordings, scaled by 100/96 so the 96 % share holds them, in whole MiB
        // plus 64. With 10,002,432-byte slots: 10,402,529,280 × 100 / 96 = 10,836,009,666 bytes,
        // which is 10334 MiB, plus 64 gives 10398 MiB.
        g.cardBytes = ((g.slotBytes * (kRecordings + 40) * 100 / 96) / (1 << 20) + 64) << 20;
        g.sharePercent = {96, 4, 0, 0};
        QString error;
        QDir().mkpath(folder);
        if (!card::CardWriter::create(image, g, &error)) {
            out << "create: " << error << "\n";
            return 1;
        }
        card::CardWriter writer;
        writer.open(image);
        for (int i = 0; i < kRecordings; ++i) {
            const QString name = nameOf(i);
            const QString kindFolder = name.contains(u"_E"_qs) ? u"EVENT"_qs : u"INFINITE"_qs;
            // Recording i is filled from given recording i modulo their count.
            if (writer.addFileFromPath(kindFolder, name, recordings[i % recordings.size()]) < 1) {
                out << "add: " << writer.errorString() << "\n";
                return 1;
            }
        }
        writer.close();
    }

    VexaLibrary library;
    VexaDevice device;
    Catalogue catalogue;
    const SourceChoice source = chooseSource(folder);
    loadCatalogue(source, device, catalogue);
    long long recordingBytes = 0;
    const RecordingOpener opener = sourceOpener(source, device.handle());
    // Only recordings the opener returns bytes for add to the total.
    for (const RecordingRecord &r : catalogue.records()) {
        const OpenedRecording o = opener(r);
        if (o.bytes)
            recordingBytes += o.bytes->size();
    }
    out << "recordings: " << catalogue.count() << ", " << recordingBytes / (1 << 20) << " MiB\n";

    const QString indexPath = folder + u"bench-index.sqlite"_qs;
    // Removing the index makes the first update start from nothing.
    QFile::remove(indexPath);
    std::vector<IndexedRecording> index;
    QElapsedTimer timer;
    timer.start();
    IndexReport cold;
    {
        CardIndex cardIndex(indexPath);
        cold = cardIndex.update(cardIdentity(source), catalogue.records(), opener, &index);
    }
    const double coldSeconds = timer.nsecsElapsed() / 1e9;
    out << QString::asprintf("cold: %.3f s (goal <= 5 s), %d indexed, %d damaged, %lld bytes read = %.2f %% of the "
                             "recordings' bytes (goal <= 2 %%)\n",
                             coldSeconds, cold.indexed, cold.damaged, cold.bytesRead,
                             100.0 * double(cold.bytesRead) / double(std::max(1LL, recordingBytes)));
    timer.restart();
    IndexReport warm;
    {
        CardIndex cardIndex(indexPath);
        // The same catalogue over the index just written, so every recording should be reused.
        warm = cardIndex.update(cardIdentity(source), catalogue.records(), opener, &index);
    }
    const double warmSeconds = timer.nsecsElapsed() / 1e9;
    size_t events = 0, points = 0;
    // Routes, points and events are counted in the index the second update returned.
    for (const IndexedRecording &r : index) {
        events += r.events.size();
        for (const RoutePiece &p : r.route)
            points += p.size();
    }
    out << QString::asprintf("unchanged: %.3f s (goal <= 0.3 s), %d reused, %lld bytes read; %zu routes, %zu points, "
                             "%zu events; index file %lld KiB\n",
                             warmSeconds, warm.reused, warm.bytesRead, index.size(), points, events,
                             QFileInfo(indexPath).size() / 1024);
    return 0;
}
