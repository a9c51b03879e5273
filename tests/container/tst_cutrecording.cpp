// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/CutRecording.h"
#include "container/RepairedCopies.h"
#include "support/MediaFixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace vexa;

// A recording cut off by a power cut (the first 60 % of its bytes: media data with no index, as
// recorders write mdat first and moov last) beside a healthy recording of the same camera,
// repaired by vexa-tool and read back by ffmpeg and ffprobe. Fixtures are encoded by ffmpeg.
class TstCutRecording : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void repairedCopyHoldsEveryWholePicture_data();
    void repairedCopyHoldsEveryWholePicture();
    void noHealthyReferenceIsReported_data();
    void noHealthyReferenceIsReported();
    void playbackCopyIsMadeOnce();

private:
    // Settings for one ffmpeg encoding run, shared by the reference, the original and the extra
    // files beside them.
    struct Encoding
    {
        QString codec; // ffmpeg's encoder
        QString container;
        // When false, encode adds neither the sine input nor the AAC arguments, so the file has
        // only a video track.
        bool sound = true;
        QStringList muxing; // how the muxer lays out the media data
    };
    // Ten seconds at 320x240, 25 pictures a second, a key picture every second, no B pictures (as
    // recorders encode) unless the muxing arguments say otherwise, with AAC sound unless said.
    static bool encode(const QString &path, const Encoding &e, const QString &picture, int tone);
    // Gives back the program's standard output; on a timeout or failed start it returns empty and
    // leaves *err untouched.
    static QByteArray run(const QString &program, const QStringList &args, QByteArray *err = nullptr);
    // One packet line from ffprobe: its codec type ("video" or "audio"), byte offset in the file
    // and size in bytes.
    struct Packet
    {
        QByteArray type;
        qint64 pos = 0;
        qint64 size = 0;
    };
    static QList<Packet> packets(const QString &file);
    static QMap<qint64, QByteArray> pictureHashes(const QString &file);
    static QString cutCopy(const QString &original, const QString &cut, double share, qint64 *cutAt);
    static bool rewriteMediaSize(const QString &cut, bool wide);

    // Holds every fixture and repaired copy; QTemporaryDir removes it with the test object.
    QTemporaryDir m_dir;
    // The share of the original's bytes kept in a cut file; 0.6 of 1,000,000 bytes keeps the first
    // 600,000.
    static constexpr double kCutShare = 0.6;
};

QByteArray TstCutRecording::run(const QString &program, const QStringList &args, QByteArray *err)
{
    QProcess p;
    p.start(program, args);
    // The wait is bounded by testsupport::kToolWaitMs, so a hung ffmpeg makes the call return
    // empty instead of blocking the test.
    if (!p.waitForFinished(testsupport::kToolWaitMs))
        return {};
    // Standard error is read only after the process finished, so callers can print ffmpeg's
    // reasons.
    if (err)
        *err = p.readAllStandardError();
    return p.readAllStandardOutput();
}

bool TstCutRecording::encode(const QString &path, const Encoding &e, const QString &picture, int tone)
{
    // Pictures come from a lavfi pattern source named by `picture`, so each fixture's look is
    // chosen by the caller.
    QStringList args{u"-v"_qs, u"error"_qs, u"-y"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                     picture + u"=size=320x240:rate=25"_qs};
    // The tone's frequency differs between fixtures, which makes their sound tracks tell apart.
    if (e.sound)
        args << u"-f"_qs << u"lavfi"_qs << u"-i"_qs << u"sine=frequency=%1:sample_rate=48000"_qs.arg(tone);
    // "-bf 0" comes before e.muxing, so a later "-bf" there replaces it on the same output.
    args << u"-t"_qs << u"10"_qs << u"-c:v"_qs << e.codec << u"-bf"_qs << u"0"_qs << u"-g"_qs << u"25"_qs
         << u"-pix_fmt"_qs << u"yuv420p"_qs;
    // HEVC tracks get the hvc1 tag, and x265's own console logging is held to errors.
    if (e.codec == u"libx265")
        args << u"-tag:v"_qs << u"hvc1"_qs << u"-x265-params"_qs << u"log-level=error"_qs;
    if (e.sound)
        args << u"-c:a"_qs << u"aac"_qs << u"-b:a"_qs << u"96k"_qs << u"-ac"_qs << u"2"_qs;
    // Muxing arguments go last, just ahead of the output path, so they apply to this output.
    args << e.muxing << path;
    QByteArray err;
    run(u"ffmpeg"_qs, args, &err);
    // Success is judged by the file being written, not by ffmpeg's exit code; stderr is printed
    // only on failure.
    if (!QFile::exists(path))
        qWarning("ffmpeg could not write %s: %s", qPrintable(path), err.constData());
    return QFile::exists(path);
}

QList<TstCutRecording::Packet> TstCutRecording::packets(const QString &file)
{
    QList<Packet> list;
    // Compact output with keys gives one packet per line, e.g.
    // "codec_type=video|pos=48|size=1234".
    const QByteArray out = run(u"ffprobe"_qs, {u"-v"_qs, u"error"_qs, u"-show_entries"_qs,
                                               u"packet=codec_type,pos,size"_qs, u"-of"_qs, u"compact=p=0:nk=0"_qs, file});
    for (const QByteArray &line : out.split('\n')) {
        Packet p;
        for (const QByteArray &field : line.split('|')) {
            const qsizetype eq = field.indexOf('=');
            const QByteArray key = field.left(eq), value = field.mid(eq + 1);
            // Each field splits at its first '=', so a value holding '=' stays whole.
            if (key == "codec_type")
                p.type = value;
            else if (key == "pos")
                p.pos = value.toLongLong();
            else if (key == "size")
                p.size = value.toLongLong();
        }
        // Lines without a codec type, such as the empty one after the last newline, are dropped.
        if (!p.type.isEmpty())
            list.append(p);
    }
    return list;
}

// The pictures' hashes as ffmpeg decodes them, by the time each is shown.
QMap<qint64, QByteArray> TstCutRecording::pictureHashes(const QString &file)
{
    // framemd5 writes one decoded picture per line; passthrough keeps each picture with its own
    // timestamp instead of dropping or repeating any to fit a rate.
    const QByteArray out = run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, file, u"-map"_qs, u"0:v"_qs,
                                              u"-fps_mode"_qs, u"passthrough"_qs, u"-f"_qs, u"framemd5"_qs, u"-"_qs});
    QMap<qint64, QByteArray> hashes;
    for (const QByteArray &line : out.split('\n')) {
        const QList<QByteArray> fields = line.split(',');
        // Lines starting with '#' are the format's header; only six-field picture lines count,
        // keyed by the third field (the presentation time) with the sixth (the hash) as value.
        if (!line.startsWith('#') && fields.size() == 6)
            hashes.insert(fields[2].trimmed().toLongLong(), fields[5].trimmed());
    }
    return hashes;
}

QString TstCutRecording::cutCopy(const QString &original, const QString &cut, double share, qint64 *cutAt)
{
    QFile in(original), out(cut);
    // When either file cannot be opened the result is empty and *cutAt is not set.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
        return {};
    *cutAt = qint64(double(in.size()) * share);
    // Only the first *cutAt bytes are copied, leaving the media data without the index that would
    // follow it.
    out.write(in.read(*cutAt));
    // The QFile objects close, and so flush, when the function returns.
    return cut;
}

// The media data box's size as a recorder leaves it before its end: 0, or (in ffmpeg's way, over
// the 8-byte free box it writes ahead of it) 1 with a 64-bit size past the end.
bool TstCutRecording::rewriteMediaSize(const QString &cut, bool wide)
{
    QFile f(cut);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    QByteArray bytes = f.readAll();
    // A box starts with a 4-byte size before its 4-byte type, so the box begins 4 bytes ahead of
    // the first "mdat"; a missing "mdat" gives -5 and fails the next check.
    const qsizetype media = bytes.indexOf("mdat") - 4;
    // At least 8 bytes must precede the box, room for the free box the wide form overwrites.
    if (media < 8)
        return false;
    if (wide) {
        // The wide form needs the 8-byte free box to end right where the media box begins.
        if (bytes.mid(media - 4, 4) != "free")
            return false;
        // The 16 bytes covering the free box and the media box's header become one 16-byte header
        // of the wide kind described above, so no byte after them moves.
        bytes.replace(media - 8, 16, QByteArray::fromHex("000000016d64617400000000ffffffff"));
    } else {
        // The 4-byte size becomes 0 in place, leaving the file's length unchanged.
        bytes.replace(media, 4, QByteArray(4, '\0'));
    }
    // The buffer goes back whole from the start; its length never changes, so nothing needs
    // truncating.
    return f.seek(0) && f.write(bytes) == bytes.size();
}

void TstCutRecording::initTestCase()
{
    // Only ffprobe is looked for; the whole test case is skipped when it is absent.
    if (QStandardPaths::findExecutable(u"ffprobe"_qs).isEmpty())
        QSKIP("ffmpeg is needed (./dev deps)");
    QVERIFY(m_dir.isValid());
    // Test mode sends QStandardPaths locations to Qt's test folders for everything run in this
    // process.
    QStandardPaths::setTestModeEnabled(true);
}

void TstCutRecording::repairedCopyHoldsEveryWholePicture_data()
{
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("container");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<QStringList>("muxing");
    QTest::addColumn<QString>("mediaSize"); // what the media data box says of its size
    // An empty mediaSize leaves the media box's size as ffmpeg wrote it.
    QTest::newRow("H.264 AAC MP4") << u"libx264"_qs << u"mp4"_qs << true << QStringList() << QString();
    // Recorders that write the size only at the end leave 0, or 1 with a 64-bit size to come.
    QTest::newRow("H.264 AAC MP4 size 0") << u"libx264"_qs << u"mp4"_qs << true << QStringList() << u"zero"_qs;
    QTest::newRow("H.264 AAC MP4 64-bit size") << u"libx264"_qs << u"mp4"_qs << true << QStringList() << u"wide"_qs;
    QTest::newRow("H.265 AAC MP4") << u"libx265"_qs << u"mp4"_qs << true << QStringList() << QString();
    QTest::newRow("H.264 AAC MOV") << u"libx264"_qs << u"mov"_qs << true << QStringList() << QString();
    QTest::newRow("H.264 mute MP4") << u"libx264"_qs << u"mp4"_qs << false << QStringList() << QString();
    // Here "-bf 3" in the muxing arguments replaces encode's "-bf 0", adding B pictures.
    QTest::newRow("H.264 AAC MP4 B pictures") << u"libx264"_qs << u"mp4"_qs << true << QStringList{u"-bf"_qs, u"3"_qs} << QString();
    QTest::newRow("H.265 AAC MP4 B pictures") << u"libx265"_qs << u"mp4"_qs << true << QStringList{u"-bf"_qs, u"4"_qs} << QString();
    // Recorders write a second of pictures, then a second of sound.
    QTest::newRow("H.264 AAC MP4 second chunks")
        << u"libx264"_qs << u"mp4"_qs << true
        << QStringList{u"-chunk_duration"_qs, u"1000000"_qs, u"-max_interleave_delta"_qs, u"0"_qs} << QString();
}

void TstCutRecording::repairedCopyHoldsEveryWholePicture()
{
    QFETCH(QString, codec);
    QFETCH(QString, container);
    QFETCH(bool, sound);
    QFETCH(QStringList, muxing);
    QFETCH(QString, mediaSize);
    const Encoding encoding{codec, container, sound, muxing};
    // Each row works in its own folder named after the data tag, spaces made dashes, e.g.
    // "H.264-AAC-MP4".
    const QDir folder(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
    QVERIFY(folder.mkpath(u"."_qs));
    // The reference shows other pictures and another tone: what the copy shows comes from the cut file.
    const QString reference = folder.filePath(u"20240517_142900_NF."_qs + container);
    // The whole original lies outside the row's folder, so only the reference and the cut file sit
    // side by side there.
    const QString original = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u"-whole."_qs + container);
    // The reference and the original differ in picture pattern and tone, so matching hashes later
    // can only come from the cut file.
    QVERIFY(encode(reference, encoding, u"testsrc"_qs, 440));
    QVERIFY(encode(original, encoding, u"testsrc2"_qs, 660));
    qint64 cutAt = 0;
    // The cut file is named one minute after the reference, in the same folder.
    const QString cut = cutCopy(original, folder.filePath(u"20240517_143000_NF."_qs + container), kCutShare, &cutAt);
    QVERIFY(!cut.isEmpty());
    if (!mediaSize.isEmpty())
        QVERIFY(rewriteMediaSize(cut, mediaSize == u"wide"));
    // The cut file must be reported as repairable while the reference has no problem at all.
    QCOMPARE(cutRecordingProblem(cut), u"cut off; can be repaired"_qs);
    QVERIFY(cutRecordingProblem(reference).isEmpty());
    // The cut file's hash before any tool runs, compared at the end to show repair left the cut
    // file untouched.
    const QByteArray cutHash = [&] {
        QFile f(cut);
        return f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256) : QByteArray();
    }();

    // Listed with its problem, as the last recording of a drive.
    QByteArray listed;
    // The folder's listing must name the cut file with its problem.
    testsupport::runTool({u"load"_qs, folder.path(), u"--lang"_qs, u"en"_qs}, nullptr, &listed);
    QVERIFY2(listed.contains("20240517_143000_NF." + container.toUtf8() + ": cut off; can be repaired"), listed.constData());

    // Without --reference: the nearest healthy recording of the camera before it.
    const QString copy = m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-') + u"-repaired."_qs + container);
    QByteArray out, err;
    // Exit code 0 is a successful repair, and the tool's error output must name the reference it
    // picked.
    QCOMPARE(testsupport::runTool({u"repair"_qs, cut, copy}, &out, &err), 0);
    QVERIFY2(err.contains(reference.toUtf8()), err.constData());

    QByteArray decodeErrors;
    // Decoding the whole copy into the null muxer must print no error at all.
    run(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-i"_qs, copy, u"-f"_qs, u"null"_qs, u"-"_qs}, &decodeErrors);
    QVERIFY2(decodeErrors.isEmpty(), decodeErrors.constData());

    qsizetype wholePictures = 0, wholeFrames = 0;
    // A packet counts only if it ends at or before the cut: with the cut at 600,000, one at
    // 599,000 of 2,000 bytes ends at 601,000 and is lost.
    for (const Packet &p : packets(original)) {
        if (p.pos + p.size <= cutAt)
            (p.type == "video" ? wholePictures : wholeFrames) += 1;
    }
    qsizetype pictures = 0, frames = 0;
    // Every packet of the copy is counted, so a picture the original lost must not appear in it.
    for (const Packet &p : packets(copy))
        (p.type == "video" ? pictures : frames) += 1;
    // Over 100 whole pictures guards against a cut that kept too little to test anything.
    QVERIFY(wholePictures > 100);
    QCOMPARE(pictures, wholePictures);
    if (sound)
        QVERIFY2(qAbs(frames - wholeFrames) <= 1, qPrintable(u"%1 sound frames, %2 whole before the cut"_qs.arg(frames).arg(wholeFrames)));
    else
        QCOMPARE(frames, 0);

    // Each picture is the original's shown at the same time (with B pictures, those shown between
    // pictures lost to the cut keep their places).
    const QMap<qint64, QByteArray> repaired = pictureHashes(copy);
    // Both maps are keyed by presentation time, so each picture is compared with the original's
    // picture shown at that moment.
    const QMap<qint64, QByteArray> originals = pictureHashes(original);
    // Every packet of the copy must decode to a picture.
    QCOMPARE(repaired.size(), pictures);
    for (auto it = repaired.begin(); it != repaired.end(); ++it)
        QVERIFY2(originals.value(it.key()) == it.value(), qPrintable(u"picture shown at %1 differs"_qs.arg(it.key())));

    QFile after(cut);
    QVERIFY(after.open(QIODevice::ReadOnly));
    // The repair must not have changed a byte of the cut file.
    QCOMPARE(QCryptographicHash::hash(after.readAll(), QCryptographicHash::Sha256), cutHash);
}

void TstCutRecording::noHealthyReferenceIsReported_data()
{
    // An entry "name=cut" puts a second cut file of that name beside it; any other value is the
    // encoder for a healthy file of that name.
    QTest::addColumn<QStringList>("beside"); // name=encoder, or name=cut for another cut file
    QTest::addColumn<QString>("reason");
    QTest::newRow("alone") << QStringList{} << u"no healthy recording of the same camera beside it"_qs;
    QTest::newRow("another camera") << QStringList{u"20240517_142900_NR.mp4=libx264"_qs}
                                    << u"no healthy recording of the same camera beside it"_qs;
    QTest::newRow("cut too") << QStringList{u"20240517_142900_NF.mp4=cut"_qs}
                             << u"no healthy recording of the same camera beside it"_qs;
    QTest::newRow("another codec") << QStringList{u"20240517_142900_NF.mp4=libx265"_qs}
                                   << u"no healthy recording of the same camera beside it has the same codec and picture size"_qs;
}

void TstCutRecording::noHealthyReferenceIsReported()
{
    QFETCH(QStringList, beside);
    QFETCH(QString, reason);
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-');
    // The whole original goes in m_dir, outside the folder, so it can never be found as a
    // reference.
    const QDir folder(m_dir.filePath(u"alone-"_qs + tag));
    QVERIFY(folder.mkpath(u"."_qs));
    const QString whole = m_dir.filePath(tag + u"-whole.mp4"_qs);
    QVERIFY(encode(whole, {u"libx264"_qs, u"mp4"_qs, true, {}}, u"testsrc2"_qs, 660));
    qint64 cutAt = 0;
    // cutAt is filled here and again for extra cut files, but this test does not read it.
    const QString cut = cutCopy(whole, folder.filePath(u"20240517_143000_NF.mp4"_qs), kCutShare, &cutAt);
    for (const QString &entry : beside) {
        const QString name = entry.section(u'=', 0, 0), how = entry.section(u'=', 1);
        if (how == u"cut")
            QVERIFY(!cutCopy(whole, folder.filePath(name), 0.5, &cutAt).isEmpty());
        else
            QVERIFY(encode(folder.filePath(name), {how, u"mp4"_qs, true, {}}, u"testsrc"_qs, 440));
    }

    // The problem text is the fixed prefix followed by the row's reason.
    QCOMPARE(cutRecordingProblem(cut), u"cut off; cannot be repaired: "_qs + reason);
    const QString copy = m_dir.filePath(tag + u"-repaired.mp4"_qs);
    QByteArray err;
    // Exit code 1 with the reason on the error output, and no copy left behind.
    QCOMPARE(testsupport::runTool({u"repair"_qs, cut, copy}, nullptr, &err), 1);
    QVERIFY2(err.contains(reason.toUtf8()), err.constData());
    QVERIFY(!QFile::exists(copy));
}

// The player's copy goes to the cache once; opening the recording again plays the same copy.
void TstCutRecording::playbackCopyIsMadeOnce()
{
    const QDir folder(m_dir.filePath(u"playback"_qs));
    QVERIFY(folder.mkpath(u"."_qs));
    const Encoding encoding{u"libx264"_qs, u"mp4"_qs, true, {}};
    QVERIFY(encode(folder.filePath(u"20240517_142900_NF.mp4"_qs), encoding, u"testsrc"_qs, 440));
    const QString whole = m_dir.filePath(u"playback-whole.mp4"_qs);
    QVERIFY(encode(whole, encoding, u"testsrc2"_qs, 660));
    qint64 cutAt = 0;
    const QString cut = cutCopy(whole, folder.filePath(u"20240517_143000_NF.mp4"_qs), kCutShare, &cutAt);
    // An earlier run's cached copy is removed so the first call below has to make it.
    QFile::remove(repairedCopyPath(cut));

    QString copy;
    qint64 lastProgress = 0;
    // The callback always returns true and keeps the last done value it was given.
    const RepairOutcome made = repairForPlayback(cut, &copy, [&](qint64 done, qint64 total) {
        lastProgress = done;
        Q_UNUSED(total);
        return true;
    });
    QVERIFY2(made.ok, qPrintable(made.error));
    QCOMPARE(copy, repairedCopyPath(cut));
    // The last reported progress must equal the bytes the repair kept.
    QCOMPARE(lastProgress, made.keptBytes);
    QVERIFY(made.pictures > 100);
    // The copy's modification time, used below to show the second call did not write it again.
    const QDateTime written = QFileInfo(copy).lastModified();

    QString again;
    // A second call without a callback must give the same path and leave the file's time
    // unchanged.
    QVERIFY(repairForPlayback(cut, &again).ok);
    QCOMPARE(again, copy);
    QCOMPARE(QFileInfo(again).lastModified(), written);
    // The cached copy is removed so later runs start without it.
    QVERIFY(QFile::remove(copy));
}

// No widgets are used, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TstCutRecording)
#include "tst_cutrecording.moc"
