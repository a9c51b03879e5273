// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CatalogueLoader.h"
#include "catalogue/CopyRecording.h"
#include "catalogue/VexaDevice.h"
#include "export/ClipExport.h"
#include "export/RecordingExport.h"
#include "streamsource/StreamDataSource.h"
#include "support/MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gst/gst.h>

#include <functional>

using namespace vexa;

namespace {

// Returns empty on failure, so a target that vanished no longer compares equal to its earlier
// bytes.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The card goes while a copy, a trip or a clip reads it (its image cut to nothing and removed
// after the first piece was read): the work stops, leaves nothing half-written, says that the
// card is gone, and the file that was at the target and the card's "info" are as they were.
class TstPulledCard : public QObject
{
    Q_OBJECT
private slots:
    // Makes one pristine card image with the three recordings on it. Each row works on its own
    // copy of it.
    void initTestCase();
    void workStopsAndLeavesNothing_data();
    void workStopsAndLeavesNothing();

private:
    QTemporaryDir m_dir;
    QString m_image;
};

void TstPulledCard::initTestCase()
{
    QVERIFY(registerStreamSource());
    m_image = m_dir.filePath(u"pristine.img"_qs);
    // The tool must exit with 0. Any other code means the image wasn't made, and the rows would
    // have nothing to read.
    QCOMPARE(testsupport::runTool({u"card"_qs, u"create"_qs, m_image, u"--size"_qs, u"64"_qs, u"--slot-mib"_qs, u"8"_qs,
                                   u"--split"_qs, u"100,0,0,0"_qs}),
             0);
    // One drive in three recordings that continue each other, so that they make a trip.
    for (const char *name : {"20151023_081500_NF.vexa", "20151023_081512_NF.vexa", "20151023_081524_NF.vexa"}) {
        const QString file = m_dir.filePath(QString::fromLatin1(name));
        QVERIFY(testsupport::synth(file, 12, 2, u"aac"_qs, {u"--size"_qs, u"640x360,320x240"_qs, u"--fps"_qs, u"15"_qs}));
        // Each file is more than two copy chunks long. The pull after the first piece therefore
        // always leaves reading still to do.
        QVERIFY(QFileInfo(file).size() > 2 * kCopyChunk);
        QCOMPARE(testsupport::runTool({u"card"_qs, u"add"_qs, m_image, u"INFINITE"_qs, file}), 0);
    }
}

void TstPulledCard::workStopsAndLeavesNothing_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("copy") << u"copy"_qs;
    QTest::newRow("trip") << u"trip"_qs;
    QTest::newRow("clip") << u"clip"_qs;
}

void TstPulledCard::workStopsAndLeavesNothing()
{
    QFETCH(QString, work);
    // The scratch folder is per row, so pulling one copy of the card can't spoil another row.
    QTemporaryDir scratch;
    const QString cardFolder = scratch.filePath(u"card"_qs);
    const QString outFolder = scratch.filePath(u"out"_qs);
    QVERIFY(QDir().mkpath(cardFolder) && QDir().mkpath(outFolder));
    const QString image = cardFolder + u"/card.img"_qs;
    // A copy of the pristine image, because the pull destroys it.
    QVERIFY(QFile::copy(m_image, image));
    // The info file sits beside the image and must survive unchanged even though the card is gone.
    const QString info = cardFolder + u"/info"_qs;
    {
        QFile f(info);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("the card's memos");
    }
    // A file of 5000 'e' bytes is already at the target. The work must neither replace it nor
    // leave anything beside it.
    const QString target = outFolder + u"/earlier"_qs;
    {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'e'));
    }
    const QByteArray earlier = readAll(target);

    VexaDevice device;
    const SourceChoice source = chooseSource(cardFolder);
    Catalogue catalogue;
    loadCatalogue(source, device, catalogue);
    QCOMPARE(catalogue.count(), 3);
    // The handle is shared before the device closes. The work then reaches the card only through
    // this handle.
    const CardHandle card = device.share();
    device.close(); // the work holds the card itself
    bool pulled = false;
    // This is the progress callback. Its first call empties the image and then removes it, and any
    // later call does nothing. Emptying first matters: removing a file alone doesn't stop an open
    // handle from still reading it, but cutting it to nothing does.
    const auto pullOnce = [&](qint64, qint64) {
        if (pulled)
            return;
        pulled = true;
        QFile::resize(image, 0);
        QFile::remove(image);
    };

    // Every branch overwrites ok, so the true here is never what gets checked.
    bool ok = true;
    bool sourceFailed = false;
    QString error;
    if (work == u"copy") {
        const std::unique_ptr<CopySource> from = Recording(catalogue.record(0), {source.sourcePath, card}).copySource();
        QVERIFY(from);
        const CopyResult r = copyRecording(*from, target, pullOnce);
        ok = r.ok();
        sourceFailed = r.status == CopyStatus::SourceFailed;
        error = r.error;
    } else if (work == u"trip") {
        // The trip from record 0 must gather all three recordings, since they continue each other.
        const std::vector<int> trip = catalogueTrip(catalogue, 0, {source.sourcePath, card});
        QCOMPARE(trip.size(), size_t(3));
        const TripResult r = exportTrip(catalogue, trip, {source.sourcePath, card}, target, {}, pullOnce);
        ok = r.ok();
        sourceFailed = r.status == TripStatus::SourceFailed;
        error = r.error;
    } else {
        ClipRequest request;
        request.range = {0, 0, 12000};
        request.target = target;
        const TripResult r = exportClip(catalogue, request, {source.sourcePath, card}, pullOnce);
        ok = r.ok();
        sourceFailed = r.status == TripStatus::SourceFailed;
        error = r.error;
    }
    // This proves the work got past its first piece, so the failure below comes from the pull.
    QVERIFY(pulled);
    QVERIFY2(!ok, qPrintable(error));
    // SourceFailed tells a lost card apart from a failed write.
    QVERIFY2(sourceFailed, qPrintable(error));
    // What the window then says: the card is gone, not that the recording is bad.
    QVERIFY(!isSourceStillPresent(source));
    QCOMPARE(readAll(target), earlier);
    // Hidden entries are listed too, so a dot-named temporary file would also fail this check.
    QCOMPARE(QDir(outFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"earlier"_qs});
    // Only the card image was touched; the memos beside it are byte for byte as they were.
    QCOMPARE(readAll(info), QByteArray("the card's memos"));
}

int main(int argc, char **argv)
{
    gst_init(&argc, &argv);
    QCoreApplication app(argc, argv);
    TstPulledCard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pulledcard.moc"
