// SPDX-License-Identifier: GPL-3.0-or-later
// The access library through its public C API, as the catalogue, the copy and the stream
// source call it.
#include "CardTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace cardtest;
using vexa::card::CardGeometry;

using Mutation = std::function<void(Image &)>;
using Call = std::function<long long()>;
// Gives a descriptor for a refusal case (its owner closes it), or -1 for none.
using DescriptorMaker = std::function<int(const QString &dir, const QString &card)>;
Q_DECLARE_METATYPE(Mutation)
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(DescriptorMaker)

namespace {

constexpr qint64 kMiB = 1024 * 1024;

// An open device that closes itself.
struct Device
{
    // Opaque state the library fills on open. Its address is the handle passed to every later
    // call, so all calls on this device go through this one array. It starts zeroed, which the
    // failures rows show is refused with ZU_VEXA_ERR_NO_DEVICE.
    unsigned char block[ZU_VEXA_DEVICE_SIZE] = {};
    // Holds Zu_Vexa_Device_Open's return code: 0 means open, and a negative value is an error code
    // that tests compare against the expected one. It stays -1 only if the constructor never ran.
    int result = -1;
    // The path goes through QFile::encodeName, so names reach the C API in the local 8-bit
    // encoding. The device is always opened in read mode.
    explicit Device(const QString &path)
        : result(Zu_Vexa_Device_Open(QFile::encodeName(path).constData(), ZU_VEXA_MODE_READ, block))
    {
    }
    // The device is closed only if the open succeeded. Closing a block that was never opened
    // returns ZU_VEXA_ERR_NO_DEVICE, as descriptorRefusals checks.
    ~Device()
    {
        if (result == 0)
            Zu_Vexa_Device_Close(block);
    }
    void *handle() { return block; }
};

} // namespace

// QTest runs initTestCase first and cleanupTestCase last. Each private slot with a _data twin runs
// once per row that the twin adds. The two card images built at start are shared by the later
// slots.
class TstZuVexa : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void listing_data();
    void listing();
    void reads_data();
    void reads();
    void failures_data();
    void failures();
    void damaged_data();
    void damaged();
    void concurrentReads();
    void opensReadOnlyAndNeverWrites();
    void opensFromCallersDescriptor();
    void descriptorRefusals_data();
    void descriptorRefusals();

private:
    // Holds every image the tests write. It is removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // A 32 MiB card whose INFINITE folder holds the seven awkwardly sized files in m_readsFiles,
    // in that order.
    QString m_readsCard;
    // Index k holds the file with seed k, so reads_data can select a file by its position (5 is
    // the 1000000-byte file).
    QList<File> m_readsFiles;
    // A 4 MiB card with 4096-byte slots. Damaged reads it, mutates a copy and writes the copy
    // elsewhere, so the card itself stays intact.
    QString m_smallCard;
    // Lists three INFINITE files, then two EVENT files. Damaged's expected names follow this
    // order.
    QList<File> m_smallFiles;
    // The device opened by failures_data. It stays open through every failures row, because those
    // closures capture its handle, and it is released only in cleanupTestCase.
    std::unique_ptr<Device> m_open;
};

void TstZuVexa::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The library must be started before any device call. cleanupTestCase pairs this with
    // Zu_Vexa_Stop.
    QCOMPARE(Zu_Vexa_Start(), 0);

    // Files of awkward sizes around the 262144-byte read the copy uses.
    const qint64 sizes[] = {0, 1, 262143, 262144, 262145, 1000000, 70000};
    // Seed doubles as the list index and the name number. The comma on the next statement
    // increments it after each append, so sizes[k] lands at m_readsFiles[k] with recordingName(k).
    int seed = 0;
    for (qint64 size : sizes)
        m_readsFiles << File{u"INFINITE"_qs, recordingName(seed), pattern(size, seed)}, ++seed;
    CardGeometry g;
    // With 1 MiB slots, even the 1000000-byte file is smaller than one slot (1048576 bytes).
    g.cardBytes = 32 * kMiB;
    g.slotBytes = kMiB;
    m_readsCard = m_dir.filePath(u"reads.img"_qs);
    QVERIFY(makeCard(m_readsCard, g, m_readsFiles));

    // A small card to damage: three recordings in INFINITE, two in EVENT.
    for (int i = 0; i < 3; ++i)
        m_smallFiles << File{u"INFINITE"_qs, recordingName(i), pattern(3000 + i * 500, 100 + i)};
    // EVENT names use the 'E' form of recordingName, and each file is exactly 4096 bytes, the same
    // as the slot size below.
    for (int i = 0; i < 2; ++i)
        m_smallFiles << File{u"EVENT"_qs, recordingName(i, 'E'), pattern(4096, 200 + i)};
    CardGeometry small;
    small.cardBytes = 4 * kMiB;
    // The slot size equals the EVENT file size, so EVENT's first recording ends exactly at the end
    // of its slot. The truncation row 'after the last byte of EVENT's first' relies on this.
    small.slotBytes = 4096;
    m_smallCard = m_dir.filePath(u"small.img"_qs);
    QVERIFY(makeCard(m_smallCard, small, m_smallFiles));
}

void TstZuVexa::cleanupTestCase()
{
    // The shared device is closed before Zu_Vexa_Stop, so no device is still open when the library
    // stops.
    m_open.reset();
    QCOMPARE(Zu_Vexa_Stop(), 0);
}

// Files is how many recordings go into EVENT. Capacity is the value written into the list header.
// Results lists what each successive call must return. For example, 31 files with capacity 7 come
// back as 7+7+7+7+3 = 31, then 0.
void TstZuVexa::listing_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<QList<int>>("results");

    QTest::newRow("31 files take two calls") << 31 << 30 << QList<int>{30, 1, 0};
    QTest::newRow("30 files") << 30 << 30 << QList<int>{30, 0};
    QTest::newRow("empty folder") << 0 << 30 << QList<int>{0};
    QTest::newRow("smaller capacity honoured") << 31 << 7 << QList<int>{7, 7, 7, 7, 3, 0};
    QTest::newRow("capacity 1") << 3 << 1 << QList<int>{1, 1, 1, 0};
    // The rows with capacity 30 and 1000 expect the same 30 entries per call, so a header capacity
    // above ZU_VEXA_LIST_CAPACITY is clamped to the buffer's room.
    QTest::newRow("capacity above the buffer's room") << 31 << 1000 << QList<int>{30, 1, 0};
}

// Builds a card whose EVENT folder holds `files` recordings, where recording i is i bytes long. It
// pages through the folder with the cursor, checking every entry's name, id and size, that nothing
// is written past the capacity, and that each id opens its own file.
void TstZuVexa::listing()
{
    QFETCH(int, files);
    QFETCH(int, capacity);
    QFETCH(QList<int>, results);

    QList<File> content;
    for (int i = 0; i < files; ++i)
        content << File{u"EVENT"_qs, recordingName(i, 'E'), pattern(i, i)};
    content << File{u"INFINITE"_qs, recordingName(99), pattern(10, 99)}; // must not show in EVENT
    CardGeometry g;
    g.cardBytes = 4 * kMiB;
    g.slotBytes = 4096;
    // The name includes both row values, so each row writes its own image.
    const QString path = m_dir.filePath(QStringLiteral("list-%1-%2.img").arg(files).arg(capacity));
    QVERIFY(makeCard(path, g, content));
    Device device(path);
    QCOMPARE(device.result, 0);

    // Filled with a marker so that any byte written past the capacity shows.
    QByteArray list(ZU_VEXA_LIST_SIZE, '\xEE');
    // The first 4 bytes hold the capacity as a native int, and entries start at byte 4. The
    // capacity is written once and is never rewritten between calls, which the header check inside
    // the loop relies on.
    std::memcpy(list.data(), &capacity, 4);
    // The number of entries a call may fill. Every byte from 4 + room * ZU_VEXA_ENTRY_SIZE onward
    // must keep the 0xEE marker.
    const int room = std::min(capacity, ZU_VEXA_LIST_CAPACITY);
    // The cursor is 1-based and advances by the count returned, so after k entries it must be 1 +
    // k.
    int cursor = 1;
    int seen = 0;
    QList<int> ids;
    for (int expected : results) {
        const int n = Zu_Vexa_Get_FileList(device.handle(), "EVENT", &cursor, list.data(), 0);
        QCOMPARE(n, expected);
        // A negative error return must not lower the running count. The QCOMPARE on n has already
        // failed in that case.
        seen += std::max(n, 0);
        QCOMPARE(cursor, 1 + seen);
        for (int i = 0; i < n; ++i) {
            // Entry i starts at 4 + i * ZU_VEXA_ENTRY_SIZE.
            const char *e = list.constData() + 4 + i * ZU_VEXA_ENTRY_SIZE;
            // The name must be NUL-terminated before the id field, so the QString built from it on
            // the next line stops inside the entry.
            QVERIFY(std::memchr(e, 0, ZU_VEXA_ENTRY_ID_OFFSET));
            // The entry's index across all calls. For example, on the second call with capacity 7,
            // i = 2 gives 14 - 7 + 2 = 9.
            QCOMPARE(QString::fromLatin1(e), recordingName(seen - n + i, 'E'));
            qint32 id = 0;
            // The fields are copied out with memcpy because they sit at byte offsets that need not
            // be aligned.
            std::memcpy(&id, e + ZU_VEXA_ENTRY_ID_OFFSET, 4);
            ids << id;
            qint64 size = 0;
            std::memcpy(&size, e + ZU_VEXA_ENTRY_FILE_SIZE_OFFSET, 8);
            // The size must equal the index, because recording i was built from pattern(i, i).
            QCOMPARE(size, qint64(seen - n + i));
        }
        for (int b = 4 + room * ZU_VEXA_ENTRY_SIZE; b < ZU_VEXA_LIST_SIZE; ++b)
            QCOMPARE(list.at(b), '\xEE');
        // The call must leave the capacity header unchanged.
        QCOMPARE(list.mid(0, 4), QByteArray(reinterpret_cast<const char *>(&capacity), 4));
    }
    QCOMPARE(seen, files);
    // The end stays the end.
    QCOMPARE(Zu_Vexa_Get_FileList(device.handle(), "EVENT", &cursor, list.data(), 0), 0);
    QCOMPARE(cursor, 1 + files);

    // Ids are unique on the card and each opens the file of its name.
    const QList<Listed> other = listFolder(device.handle(), "INFINITE");
    QCOMPARE(other.size(), 1);
    ids << other[0].id;
    // The set is as large as the list only if no id repeats.
    QCOMPARE(QSet<int>(ids.begin(), ids.end()).size(), ids.size());
    for (int i = 0; i < files; ++i) {
        QByteArray bytes;
        // The EVENT ids were gathered in listing order, so ids[i] belongs to content[i].
        QVERIFY(readFile(device.handle(), ids[i], 4096, &bytes));
        QCOMPARE(bytes, content[i].bytes);
    }
}

// File is an index into m_readsFiles. Chunk is the byte count passed to each sequential read.
void TstZuVexa::reads_data()
{
    QTest::addColumn<int>("file");
    QTest::addColumn<int>("chunk");

    QTest::newRow("0 bytes") << 0 << ZU_VEXA_READ_CHUNK;
    QTest::newRow("1 byte") << 1 << ZU_VEXA_READ_CHUNK;
    QTest::newRow("262143 bytes") << 2 << ZU_VEXA_READ_CHUNK;
    QTest::newRow("exactly 262144 bytes") << 3 << ZU_VEXA_READ_CHUNK;
    QTest::newRow("262145 bytes") << 4 << ZU_VEXA_READ_CHUNK;
    QTest::newRow("1000000 bytes") << 5 << ZU_VEXA_READ_CHUNK;
    QTest::newRow("1000000 bytes, odd chunk") << 5 << 99991;
    QTest::newRow("1000000 bytes, chunk larger than the file") << 5 << 4 * 1024 * 1024;
    QTest::newRow("70000 bytes, 7 at a time") << 6 << 7;
    // This row makes 262144 one-byte reads, each followed by a positioned probe.
    QTest::newRow("262144 bytes, 1 at a time") << 3 << 1;
}

// Opens one INFINITE recording by its listed id, reads it sequentially in chunks, and makes a
// positioned read after every chunk. It then checks what reads return at and past the end, and
// closes the file.
void TstZuVexa::reads()
{
    QFETCH(int, file);
    QFETCH(int, chunk);
    const QByteArray &expected = m_readsFiles[file].bytes;

    Device device(m_readsCard);
    QCOMPARE(device.result, 0);
    const QList<Listed> listed = listFolder(device.handle(), "INFINITE");
    QCOMPARE(listed.size(), m_readsFiles.size());
    QCOMPARE(listed[file].name, m_readsFiles[file].name);
    // A successful open returns a file number of at least 1. Negative returns are error codes, as
    // the failures rows show.
    const int number = Zu_Vexa_File_Open(device.handle(), 0, "r", 0, 0, listed[file].id);
    QVERIFY(number >= 1);
    QCOMPARE(Zu_Vexa_File_Size(device.handle(), number), expected.size());

    QByteArray got;
    QByteArray buffer(chunk, '\0');
    QByteArray probe(1000, '\0');
    for (;;) {
        const int n = Zu_Vexa_File_Read(device.handle(), buffer.data(), chunk, number);
        QVERIFY(n >= 0);
        if (n == 0)
            break;
        // Only the last read may come up short.
        QCOMPARE(n, int(std::min<qint64>(chunk, expected.size() - got.size())));
        got.append(buffer.constData(), n);
        // A positioned read in between must not move the sequential position.
        const qint64 at = got.size() / 2;
        const int p = Zu_Vexa_File_ReadAt(device.handle(), probe.data(), int(probe.size()), at, number);
        QCOMPARE(p, int(std::min<qint64>(probe.size(), expected.size() - at)));
        QCOMPARE(probe.left(p), expected.mid(at, p));
    }
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    // Once at the end, a sequential read keeps returning 0. A positioned read at or beyond the
    // size returns 0, not an error.
    QCOMPARE(Zu_Vexa_File_Read(device.handle(), buffer.data(), chunk, number), 0);
    QCOMPARE(Zu_Vexa_File_ReadAt(device.handle(), probe.data(), 10, expected.size(), number), 0);
    QCOMPARE(Zu_Vexa_File_ReadAt(device.handle(), probe.data(), 10, expected.size() + 12345, number), 0);
    QCOMPARE(Zu_Vexa_File_Close(device.handle(), number), 0);
}

// Each row is a closure that makes one library call and returns its result, which failures
// compares with the expected value. Every row runs against the device m_open opens here, which
// stays open until cleanupTestCase.
void TstZuVexa::failures_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<long long>("expected");

    m_open = std::make_unique<Device>(m_smallCard);
    QCOMPARE(m_open->result, 0);
    // These blocks are static so they outlive this function, because the closures built below keep
    // pointers to them.
    static unsigned char zeroed[ZU_VEXA_DEVICE_SIZE] = {};
    static unsigned char foreign[ZU_VEXA_DEVICE_SIZE] = {};
    std::memcpy(foreign, m_open->block, ZU_VEXA_DEVICE_SIZE);
    foreign[8] ^= 0x40; // our magic, someone else's pointer
    // Static, so the row closures can use it without capturing it.
    static char buffer[64];
    void *dev = m_open->handle();
    const QByteArray card = QFile::encodeName(m_smallCard);
    const QByteArray empty = QFile::encodeName(m_dir.filePath(u"empty.img"_qs));
    // Opening for writing creates an empty file, which the 'empty file' rows open and probe.
    QFile(QString::fromLocal8Bit(empty)).open(QIODevice::WriteOnly);
    const QByteArray dir = QFile::encodeName(m_dir.path());
    // The id of the first INFINITE recording on the small card. The valid file-open rows use it.
    const int id = listFolder(dev, "INFINITE").value(0).id;
    // Each run builds a fresh buffer with the given capacity and copies the cursor, so running a
    // row never changes another row's input.
    auto list = [dev](const char *folder, int cursor, qint32 capacity) -> Call {
        return [=]() -> long long {
            QByteArray l(ZU_VEXA_LIST_SIZE, '\0');
            std::memcpy(l.data(), &capacity, 4);
            int c = cursor;
            return Zu_Vexa_Get_FileList(dev, folder, &c, l.data(), 0);
        };
    };
    // A successful open is closed at once, so an accepted mode leaves no extra device open.
    auto openWith = [card](int mode) -> Call {
        return [=]() -> long long {
            unsigned char block[ZU_VEXA_DEVICE_SIZE] = {};
            const int r = Zu_Vexa_Device_Open(card.constData(), mode, block);
            if (r == 0)
                Zu_Vexa_Device_Close(block);
            return r;
        };
    };
    // A null QByteArray becomes a null pointer, which separates the 'null path' rows from the rows
    // with an empty or missing path.
    auto openPath = [](QByteArray path) -> Call {
        return [=]() -> long long {
            unsigned char block[ZU_VEXA_DEVICE_SIZE] = {};
            return Zu_Vexa_Device_Open(path.isNull() ? nullptr : path.constData(), ZU_VEXA_MODE_READ, block);
        };
    };
    // The rows expect 1 for a card and 0 for everything else, including a null path. The probe
    // never returns an error code.
    auto probe = [](QByteArray path) -> Call {
        return [=]() -> long long {
            return Zu_Vexa_Check_Vexa_partition(path.isNull() ? nullptr : path.constData());
        };
    };

    QTest::newRow("mode 130 opens") << openWith(130) << 0LL;
    QTest::newRow("mode 129 refused") << openWith(129) << (long long)ZU_VEXA_ERR_MODE;
    QTest::newRow("mode 0 refused") << openWith(0) << (long long)ZU_VEXA_ERR_MODE;
    QTest::newRow("open null path") << openPath(QByteArray()) << (long long)ZU_VEXA_ERR_ARGUMENT;
    // A path that cannot be read as a file is an I/O error. A readable file that is not a card is
    // ZU_VEXA_ERR_NO_CARD, as the empty file shows.
    QTest::newRow("open missing path") << openPath("/nonexistent/card.img") << (long long)ZU_VEXA_ERR_IO;
    QTest::newRow("open a folder") << openPath(dir) << (long long)ZU_VEXA_ERR_IO;
    QTest::newRow("open an empty file") << openPath(empty) << (long long)ZU_VEXA_ERR_NO_CARD;
    // The block at dev is already open, so opening into it must be refused as busy. Later rows
    // still use dev successfully, so the refusal must leave that device intact.
    QTest::newRow("open into a busy block")
        << Call([dev, card] { return Zu_Vexa_Device_Open(card.constData(), ZU_VEXA_MODE_READ, dev); })
        << (long long)ZU_VEXA_ERR_BUSY;
    QTest::newRow("open into no block")
        << Call([card] { return Zu_Vexa_Device_Open(card.constData(), ZU_VEXA_MODE_READ, nullptr); })
        << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("probe card") << probe(card) << 1LL;
    QTest::newRow("probe null") << probe(QByteArray()) << 0LL;
    QTest::newRow("probe missing") << probe("/nonexistent/card.img") << 0LL;
    QTest::newRow("probe folder") << probe(dir) << 0LL;
    QTest::newRow("probe empty file") << probe(empty) << 0LL;

    // Each of the three unusable handles is passed to all seven entry points below, and each call
    // must return ZU_VEXA_ERR_NO_DEVICE.
    for (void *block :
         {static_cast<void *>(zeroed), static_cast<void *>(foreign), static_cast<void *>(nullptr)}) {
        // The kind goes into the row names, so the three sets of rows stay distinct.
        const QByteArray kind = block == zeroed ? "zeroed" : block == foreign ? "foreign" : "null";
        QTest::newRow((kind + " block: list").constData()) << Call([block] {
            QByteArray l(ZU_VEXA_LIST_SIZE, '\0');
            int c = 1;
            return Zu_Vexa_Get_FileList(block, "INFINITE", &c, l.data(), 0);
        }) << (long long)ZU_VEXA_ERR_NO_DEVICE;
        QTest::newRow((kind + " block: file open").constData())
            << Call([block, id] { return Zu_Vexa_File_Open(block, 0, "r", 0, 0, id); })
            << (long long)ZU_VEXA_ERR_NO_DEVICE;
        QTest::newRow((kind + " block: read").constData())
            << Call([block] { return Zu_Vexa_File_Read(block, buffer, 64, 1); })
            << (long long)ZU_VEXA_ERR_NO_DEVICE;
        QTest::newRow((kind + " block: read at").constData())
            << Call([block] { return Zu_Vexa_File_ReadAt(block, buffer, 64, 0, 1); })
            << (long long)ZU_VEXA_ERR_NO_DEVICE;
        QTest::newRow((kind + " block: size").constData())
            << Call([block] { return Zu_Vexa_File_Size(block, 1); }) << (long long)ZU_VEXA_ERR_NO_DEVICE;
        QTest::newRow((kind + " block: file close").constData())
            << Call([block] { return Zu_Vexa_File_Close(block, 1); }) << (long long)ZU_VEXA_ERR_NO_DEVICE;
        QTest::newRow((kind + " block: close").constData())
            << Call([block] { return Zu_Vexa_Device_Close(block); }) << (long long)ZU_VEXA_ERR_NO_DEVICE;
    }

    // Folder names are matched exactly, so the lower-case name is not found.
    QTest::newRow("list lower-case folder") << list("infinite", 1, 30) << (long long)ZU_VEXA_ERR_NOT_FOUND;
    QTest::newRow("list unknown folder") << list("PARKING", 1, 30) << (long long)ZU_VEXA_ERR_NOT_FOUND;
    // The cursor is 1-based, so 0 is an argument error. INFINITE on the small card holds 3
    // recordings, so cursor 4 is the end and returns 0, and so does the largest int.
    QTest::newRow("list cursor 0") << list("INFINITE", 0, 30) << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("list capacity 0") << list("INFINITE", 1, 0) << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("list negative capacity") << list("INFINITE", 1, -30) << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("list past the end") << list("INFINITE", 4, 30) << 0LL;
    QTest::newRow("list far past the end") << list("INFINITE", 0x7FFFFFFF, 30) << 0LL;
    QTest::newRow("list into no buffer") << Call([dev] {
        int c = 1;
        return Zu_Vexa_Get_FileList(dev, "INFINITE", &c, nullptr, 0);
    }) << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("list without cursor") << Call([dev] {
        QByteArray l(ZU_VEXA_LIST_SIZE, '\0');
        return Zu_Vexa_Get_FileList(dev, "INFINITE", nullptr, l.data(), 0);
    }) << (long long)ZU_VEXA_ERR_ARGUMENT;

    // Maps any file number of at least 1 to 1 and closes it, so the expected value does not depend
    // on which number was handed out.
    auto fileOpen = [dev](const char *mode, int fileId) -> Call {
        return [=]() -> long long {
            const int n = Zu_Vexa_File_Open(dev, 0, mode, 0, 0, fileId);
            if (n >= 1)
                Zu_Vexa_File_Close(dev, n);
            return n >= 1 ? 1 : n;
        };
    };
    QTest::newRow("file open r") << fileOpen("r", id) << 1LL;
    QTest::newRow("file open rb") << fileOpen("rb", id) << 1LL;
    // Of the modes tried, only "r" and "rb" are accepted. Write, update and a null mode all give
    // ZU_VEXA_ERR_MODE.
    QTest::newRow("file open w") << fileOpen("w", id) << (long long)ZU_VEXA_ERR_MODE;
    QTest::newRow("file open r+") << fileOpen("r+", id) << (long long)ZU_VEXA_ERR_MODE;
    QTest::newRow("file open no mode") << fileOpen(nullptr, id) << (long long)ZU_VEXA_ERR_MODE;
    QTest::newRow("file open id 0") << fileOpen("r", 0) << (long long)ZU_VEXA_ERR_NOT_FOUND;
    QTest::newRow("file open negative id") << fileOpen("r", -1) << (long long)ZU_VEXA_ERR_NOT_FOUND;
    QTest::newRow("file open unknown id") << fileOpen("r", 999) << (long long)ZU_VEXA_ERR_NOT_FOUND;

    // File numbers start at 1, so 0 is never a valid number.
    QTest::newRow("read file number 0")
        << Call([dev] { return Zu_Vexa_File_Read(dev, buffer, 64, 0); }) << (long long)ZU_VEXA_ERR_BAD_FILE;
    QTest::newRow("read unopened number") << Call([dev] { return Zu_Vexa_File_Read(dev, buffer, 64, 4242); })
                                          << (long long)ZU_VEXA_ERR_BAD_FILE;
    QTest::newRow("size of unopened number")
        << Call([dev] { return Zu_Vexa_File_Size(dev, 4242); }) << (long long)ZU_VEXA_ERR_BAD_FILE;
    // Opens the first INFINITE recording, hands its number to the body, then closes it. When the
    // body has already closed the number, this second close returns ZU_VEXA_ERR_BAD_FILE, and that
    // result is ignored.
    auto withFile = [dev, id](std::function<long long(int)> body) -> Call {
        return [=]() -> long long {
            const int n = Zu_Vexa_File_Open(dev, 0, "r", 0, 0, id);
            const long long r = body(n);
            Zu_Vexa_File_Close(dev, n);
            return r;
        };
    };
    QTest::newRow("read negative size")
        << withFile([dev](int n) { return Zu_Vexa_File_Read(dev, buffer, -1, n); })
        << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("read into no buffer")
        << withFile([dev](int n) { return Zu_Vexa_File_Read(dev, nullptr, 64, n); })
        << (long long)ZU_VEXA_ERR_ARGUMENT;
    // A zero-byte read is not an error: it returns 0.
    QTest::newRow("read 0 bytes") << withFile([dev](int n) { return Zu_Vexa_File_Read(dev, buffer, 0, n); })
                                  << 0LL;
    QTest::newRow("read at negative offset")
        << withFile([dev](int n) { return Zu_Vexa_File_ReadAt(dev, buffer, 64, -1, n); })
        << (long long)ZU_VEXA_ERR_ARGUMENT;
    QTest::newRow("read after close") << withFile([dev](int n) {
        Zu_Vexa_File_Close(dev, n);
        return Zu_Vexa_File_Read(dev, buffer, 64, n);
    }) << (long long)ZU_VEXA_ERR_BAD_FILE;
    QTest::newRow("close twice") << withFile([dev](int n) {
        Zu_Vexa_File_Close(dev, n);
        return Zu_Vexa_File_Close(dev, n);
    }) << (long long)ZU_VEXA_ERR_BAD_FILE;
    // The row passes only if reopening the same file after a close yields a different number. A
    // number held from before the close then gets ZU_VEXA_ERR_BAD_FILE rather than reaching the
    // new file.
    QTest::newRow("numbers are not reused") << withFile([dev, id](int n) {
        Zu_Vexa_File_Close(dev, n);
        const int again = Zu_Vexa_File_Open(dev, 0, "r", 0, 0, id);
        Zu_Vexa_File_Close(dev, again);
        return again == n ? 0 : 1;
    }) << 1LL;
}

void TstZuVexa::failures()
{
    QFETCH(Call, call);
    QFETCH(long long, expected);
    QCOMPARE(call(), expected);
}

// Each row mutates a copy of the small card image. Probe is the expected
// Zu_Vexa_Check_Vexa_partition result, open is the expected Zu_Vexa_Device_Open result, and listed
// is the names expected, in the order damaged collects them.
void TstZuVexa::damaged_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<int>("probe");
    QTest::addColumn<int>("open");
    QTest::addColumn<QStringList>("listed");

    using vexa::card::writeLe32;
    using vexa::card::writeLe64;
    // This is the order damaged collects names: INFINITE 0 to 2, then EVENT 0 and 1. Without
    // refers to these by index.
    const QStringList all = {recordingName(0), recordingName(1), recordingName(2), recordingName(0, 'E'),
                             recordingName(1, 'E')};
    // Drops the given indices. For example, without({1}) keeps INFINITE 0 and 2 and both EVENT
    // recordings.
    auto without = [all](QList<int> gone) {
        QStringList out;
        for (int i = 0; i < all.size(); ++i) {
            if (!gone.contains(i))
                out << all[i];
        }
        return out;
    };
    const QStringList none;

    QTest::newRow("intact") << Mutation([](Image &) {}) << 1 << 0 << all;
    QTest::newRow("empty file") << Mutation([](Image &i) { i.bytes.clear(); }) << 0 << ZU_VEXA_ERR_NO_CARD
                                << none;
    QTest::newRow("not a card") << Mutation([](Image &i) { i.bytes = QByteArray(100000, 'x'); }) << 0
                                << ZU_VEXA_ERR_NO_CARD << none;
    // Offsets 510 and 511 hold the MBR boot signature. Without it, the image is not taken as a
    // card at all.
    QTest::newRow("no partition table signature")
        << Mutation([](Image &i) { i.bytes[510] = 0; }) << 0 << ZU_VEXA_ERR_NO_CARD << none;
    // In the MBR layout, the partition table starts at 446 with 16-byte entries, so this changes
    // the type byte of the second entry.
    QTest::newRow("no Vexa partition")
        << Mutation([](Image &i) { i.bytes[446 + 16 + 4] = char(0x83); }) << 0 << ZU_VEXA_ERR_NO_CARD << none;
    // Damage to the superblock fails the whole card: probe 0 and ZU_VEXA_ERR_DAMAGED, with nothing
    // listed.
    QTest::newRow("superblock magic")
        << Mutation([](Image &i) { i.sb()[0] = 'X'; }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // Flipping a bit without resealing leaves a stale checksum.
    QTest::newRow("superblock checksum")
        << Mutation([](Image &i) { i.sb()[300] ^= 1; }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // Seal recomputes the checksum after the edit. This row and the sealed rows after it are
    // therefore rejected by their field check, not by the checksum.
    QTest::newRow("newer version") << Mutation([](Image &i) {
        writeLe32(i.sb() + 8, 2);
        i.seal(i.sb());
    }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    QTest::newRow("folder reaches past the partition") << Mutation([](Image &i) {
        writeLe32(i.folderRecord(0) + 16, 4000000);
        i.seal(i.sb());
    }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // 4000 is not a multiple of the 512-byte sector (4000 / 512 = 7.8).
    QTest::newRow("slot size not whole sectors") << Mutation([](Image &i) {
        writeLe64(i.folderRecord(0) + 24, 4000);
        i.seal(i.sb());
    }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // Moves folder 1's data to start one slot into folder 0's data.
    QTest::newRow("folders overlap") << Mutation([](Image &i) {
        writeLe64(i.folderRecord(1) + 40, i.superblock.folders[0].dataOffset + 4096);
        i.seal(i.sb());
    }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // In an MBR entry, offset 12 is the sector count. It is reduced by 8 here while the superblock
    // keeps its own figure, so the two disagree.
    QTest::newRow("partition table disagrees with superblock") << Mutation([](Image &i) {
        writeLe32(i.at(446 + 16 + 12), vexa::card::readLe32(i.at(446 + 16 + 12)) - 8);
    }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // The partition table still holds, so the result is ZU_VEXA_ERR_DAMAGED rather than
    // ZU_VEXA_ERR_NO_CARD.
    QTest::newRow("truncated before the superblock")
        << Mutation([](Image &i) { i.bytes.truncate(i.partition + 100); }) << 0 << ZU_VEXA_ERR_DAMAGED
        << none;
    // A cut inside a folder's directory fails the whole card, not just that folder.
    QTest::newRow("truncated in a directory") << Mutation([](Image &i) {
        i.bytes.truncate(i.partition + qint64(i.superblock.folders[2].directoryOffset) + 10);
    }) << 0 << ZU_VEXA_ERR_DAMAGED << none;
    // The cut falls 10 bytes into INFINITE's second slot. The row expects only recording 0 to
    // survive: every recording whose data runs past the cut is dropped, including both EVENT
    // recordings.
    QTest::newRow("truncated in the second recording")
        << Mutation([](Image &i) { i.bytes.truncate(i.slotStart(0, 1) + 10); }) << 1 << 0
        << without({1, 2, 3, 4});
    // The cut falls right after the 4096 bytes of EVENT's first recording, so that recording is
    // complete and kept. Only EVENT's second recording is dropped.
    QTest::newRow("truncated after the last byte of EVENT's first")
        << Mutation([](Image &i) { i.bytes.truncate(i.slotStart(1, 0) + 4096); }) << 1 << 0 << without({4});
    // Damage limited to one entry keeps the card usable (probe 1, open 0) and drops only that
    // recording.
    QTest::newRow("entry checksum") << Mutation([](Image &i) { i.entry(0, 1)[45] ^= 1; }) << 1 << 0
                                    << without({1});
    // Overwrites the whole 512-byte entry.
    QTest::newRow("entry garbage") << Mutation([](Image &i) { std::memset(i.entry(1, 0), 0x5A, 512); }) << 1
                                   << 0 << without({3});
    // Fills 98 bytes from entry offset 40 with 'A' and reseals, so the missing terminator alone
    // must reject the name.
    QTest::newRow("name without terminator") << Mutation([](Image &i) {
        std::memset(i.entry(0, 0) + 40, 'A', 98);
        i.seal(i.entry(0, 0));
    }) << 1 << 0 << without({0});
    QTest::newRow("name with a path") << Mutation([](Image &i) {
        std::memcpy(i.entry(0, 2) + 40, "../x", 5);
        i.seal(i.entry(0, 2));
    }) << 1 << 0 << without({2});
    QTest::newRow("name with a control character") << Mutation([](Image &i) {
        i.entry(0, 2)[42] = '\n';
        i.seal(i.entry(0, 2));
    }) << 1 << 0 << without({2});
    // 4097 is one byte more than the 4096-byte slot.
    QTest::newRow("size larger than the slot") << Mutation([](Image &i) {
        writeLe64(i.entry(0, 0) + 16, 4097);
        i.seal(i.entry(0, 0));
    }) << 1 << 0 << without({0});
    // The largest 64-bit value. The row expects it to be rejected just like 4097.
    QTest::newRow("huge size") << Mutation([](Image &i) {
        writeLe64(i.entry(0, 0) + 16, ~std::uint64_t(0));
        i.seal(i.entry(0, 0));
    }) << 1 << 0 << without({0});
    QTest::newRow("data offset outside the partition") << Mutation([](Image &i) {
        writeLe64(i.entry(0, 1) + 24, i.superblock.partitionSize + 4096);
        i.seal(i.entry(0, 1));
    }) << 1 << 0 << without({1});
    // Points entry 1's data at entry 2's slot. Only entry 1 is dropped, and entry 2 still lists
    // and reads correctly.
    QTest::newRow("data offset in a neighbour's slot") << Mutation([](Image &i) {
        writeLe64(i.entry(0, 1) + 24, i.superblock.folders[0].slotOffset(2));
        i.seal(i.entry(0, 1));
    }) << 1 << 0 << without({1});
    QTest::newRow("entry claims another slot") << Mutation([](Image &i) {
        writeLe32(i.entry(0, 1) + 12, 0);
        i.seal(i.entry(0, 1));
    }) << 1 << 0 << without({1});
    // An id of 0 drops EVENT's second recording. File open also refuses id 0 as not found.
    QTest::newRow("file id 0") << Mutation([](Image &i) {
        writeLe32(i.entry(1, 1) + 8, 0);
        i.seal(i.entry(1, 1));
    }) << 1 << 0 << without({4});
    // Gives EVENT's first recording the id of INFINITE's first. Both are dropped (indices 0 and
    // 3), so neither copy wins.
    QTest::newRow("duplicate file ids") << Mutation([](Image &i) {
        writeLe32(i.entry(1, 0) + 8, vexa::card::readLe32(i.entry(0, 0) + 8));
        i.seal(i.entry(1, 0));
    }) << 1 << 0 << without({0, 3});
}

// Writes the mutated image to damaged.img, which every row overwrites. It checks the probe and
// open results, and if the card opens, checks that exactly the expected recordings are listed and
// that each reads back byte for byte.
void TstZuVexa::damaged()
{
    QFETCH(Mutation, mutate);
    QFETCH(int, probe);
    QFETCH(int, open);
    QFETCH(QStringList, listed);

    Image image(readWhole(m_smallCard));
    mutate(image);
    const QString path = m_dir.filePath(u"damaged.img"_qs);
    QVERIFY(writeWhole(path, image.bytes));
    QCOMPARE(Zu_Vexa_Check_Vexa_partition(QFile::encodeName(path).constData()), probe);
    Device device(path);
    QCOMPARE(device.result, open);
    // A card that fails to open has nothing to list.
    if (open != 0)
        return;

    // What is still listed reads back exactly as it was stored.
    QStringList names;
    // MOTION and SELECT got no files on this card, so any name they listed would fail the lookup
    // below.
    for (const char *folder : {"INFINITE", "EVENT", "MOTION", "SELECT"}) {
        for (const Listed &l : listFolder(device.handle(), folder)) {
            names << l.name;
            // Matches on both name and folder, because the same recording number appears in
            // INFINITE and EVENT under different name forms.
            const auto it = std::find_if(m_smallFiles.begin(), m_smallFiles.end(), [&](const File &f) {
                return f.name == l.name && f.folder == QLatin1String(folder);
            });
            QVERIFY(it != m_smallFiles.end());
            QByteArray bytes;
            QVERIFY(readFile(device.handle(), l.id, ZU_VEXA_READ_CHUNK, &bytes));
            QVERIFY(bytes == it->bytes);
        }
    }
    // The comparison is ordered, so the listing order must match the order in `all`.
    QCOMPARE(names, listed);
}

// Four threads share one open device, and each runs 20 rounds of open, full read and close. The
// checks inside the threads only count into mismatches, and the single QCOMPARE after all threads
// join reports them.
void TstZuVexa::concurrentReads()
{
    Device device(m_readsCard);
    QCOMPARE(device.result, 0);
    const QList<Listed> listed = listFolder(device.handle(), "INFINITE");
    QCOMPARE(listed.size(), m_readsFiles.size());

    // Four readers on one device: two share a file, each has its own file number, and half of
    // them interleave positioned reads as the stream source does.
    const int files[] = {5, 5, 3, 4};
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            const QByteArray &expected = m_readsFiles[files[t]].bytes;
            for (int round = 0; round < 20; ++round) {
                const int number = Zu_Vexa_File_Open(device.handle(), 0, "r", 0, 0, listed[files[t]].id);
                // A failed open counts as a mismatch and ends that thread's rounds.
                if (number < 1) {
                    ++mismatches;
                    return;
                }
                QByteArray got;
                // Each thread uses a different buffer size (65536, 66536, 67536, 68536), so the
                // threads' read boundaries differ.
                QByteArray buffer(65536 + t * 1000, '\0');
                int n = 0;
                while ((n = Zu_Vexa_File_Read(device.handle(), buffer.data(), int(buffer.size()), number)) >
                       0) {
                    got.append(buffer.constData(), n);
                    if (t % 2 == 1) {
                        // Spreads probes over the file. For thread 1, after its first read got =
                        // 66536, so at = 66536 * 7919 % 1000000 = 898584.
                        const qint64 at = (got.size() * 7919) % expected.size();
                        // The buffer can be reused because its contents were already appended to
                        // got.
                        const int p = Zu_Vexa_File_ReadAt(device.handle(), buffer.data(), 4096, at, number);
                        if (p < 0 || buffer.left(p) != expected.mid(at, p))
                            ++mismatches;
                    }
                }
                // The loop stops at the first result of 0 or less. Only 0 marks a clean end, and a
                // negative result counts as a failure.
                if (n != 0 || got != expected)
                    ++mismatches;
                Zu_Vexa_File_Close(device.handle(), number);
                // Listing while other threads read must still see all seven recordings.
                if (listFolder(device.handle(), "INFINITE").size() != listed.size())
                    ++mismatches;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    QCOMPARE(mismatches.load(), 0);
}

// Hashes the image and records its modification time before opening it. It then checks through
// /proc that the library's descriptor is read-only and close-on-exec, reads every file, and
// confirms after closing that the image's bytes and time are unchanged.
void TstZuVexa::opensReadOnlyAndNeverWrites()
{
    const QByteArray before = QCryptographicHash::hash(readWhole(m_readsCard), QCryptographicHash::Sha256);
    const QDateTime modified = QFileInfo(m_readsCard).lastModified();
    {
        Device device(m_readsCard);
        QCOMPARE(device.result, 0);
        // Find our descriptor of the image and read its open flags.
        const QString target = QFileInfo(m_readsCard).canonicalFilePath();
        int flags = -1;
        const QStringList fds =
            QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QVERIFY(!fds.isEmpty());
        for (const QString &fd : fds) {
            if (QFile::symLinkTarget(u"/proc/self/fd/"_qs + fd) != target)
                continue;
            const QByteArray info = readWhole(u"/proc/self/fdinfo/"_qs + fd);
            for (const QByteArray &line : info.split('\n')) {
                if (line.startsWith("flags:"))
                    flags = line.mid(6).trimmed().toInt(nullptr, 8);
            }
        }
        QVERIFY(flags >= 0);
        QCOMPARE(flags & O_ACCMODE, O_RDONLY);
        QVERIFY(flags & O_CLOEXEC);
        // Reading every file makes the no-writes check cover the read path as well as the open.
        for (const Listed &l : listFolder(device.handle(), "INFINITE")) {
            QByteArray bytes;
            QVERIFY(readFile(device.handle(), l.id, ZU_VEXA_READ_CHUNK, &bytes));
        }
    }
    QCOMPARE(QCryptographicHash::hash(readWhole(m_readsCard), QCryptographicHash::Sha256), before);
    QCOMPARE(QFileInfo(m_readsCard).lastModified(), modified);
}

namespace {

// Counts the entries in /proc/self/fd. Tests compare counts taken before and after to catch
// descriptors left open.
int openDescriptorCount()
{
    return int(QDir(u"/proc/self/fd"_qs).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

} // namespace

// Moves the caller's descriptor to offset 12345, then probes and opens through it. The test checks
// that the offset is unchanged, closes the descriptor, and then requires the device to list and
// read every file and release everything on close.
void TstZuVexa::opensFromCallersDescriptor()
{
    // As the disk service hands it out: the caller's descriptor, closed by the caller at once.
    const int descriptorsBefore = openDescriptorCount();
    const int fd = ::open(QFile::encodeName(m_readsCard).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::lseek(fd, 12345, SEEK_SET), off_t(12345));
    QCOMPARE(Zu_Vexa_Check_Vexa_partition_fd(fd), 1);
    unsigned char block[ZU_VEXA_DEVICE_SIZE] = {};
    QCOMPARE(Zu_Vexa_Device_Open_fd(fd, ZU_VEXA_MODE_READ, block), 0);
    // Neither the probe nor the open may move the caller's file position.
    QCOMPARE(::lseek(fd, 0, SEEK_CUR), off_t(12345));
    ::close(fd);

    // The caller's descriptor is already closed, so listing and reading must work without it.
    const QList<Listed> listed = listFolder(block, "INFINITE");
    QCOMPARE(listed.size(), m_readsFiles.size());
    for (int i = 0; i < listed.size(); ++i) {
        QByteArray bytes;
        QVERIFY(readFile(block, listed[i].id, ZU_VEXA_READ_CHUNK, &bytes));
        QCOMPARE(bytes, m_readsFiles[i].bytes);
    }
    // The descriptor number is closed by now, yet the expected result is ZU_VEXA_ERR_BUSY: a block
    // in use is refused before the descriptor is looked at.
    QCOMPARE(Zu_Vexa_Device_Open_fd(fd, ZU_VEXA_MODE_READ, block), ZU_VEXA_ERR_BUSY);
    QCOMPARE(Zu_Vexa_Device_Close(block), 0);
    // After the device closes, the descriptor count is back to where it started, so the device
    // keeps no descriptor of its own open.
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
}

// Each row makes a descriptor that Zu_Vexa_Device_Open_fd must refuse with the expected code when
// opened in the given mode.
void TstZuVexa::descriptorRefusals_data()
{
    QTest::addColumn<DescriptorMaker>("make");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("expected");
    // Opens the small card with the given flags.
    const auto openCard = [](int flags) {
        return [flags](const QString &, const QString &card) { return ::open(QFile::encodeName(card).constData(), flags); };
    };
    QTest::newRow("no descriptor") << DescriptorMaker([](const QString &, const QString &) { return -1; })
                                   << ZU_VEXA_MODE_READ << ZU_VEXA_ERR_ARGUMENT;
    // Returns a number that was valid but has already been closed.
    QTest::newRow("closed descriptor") << DescriptorMaker([](const QString &, const QString &card) {
        const int fd = ::open(QFile::encodeName(card).constData(), O_RDONLY);
        ::close(fd);
        return fd;
    }) << ZU_VEXA_MODE_READ << ZU_VEXA_ERR_ARGUMENT;
    // The descriptor's access mode is checked: a write-only descriptor gets ZU_VEXA_ERR_MODE even
    // though the file is a card.
    QTest::newRow("write-only") << DescriptorMaker(openCard(O_WRONLY)) << ZU_VEXA_MODE_READ << ZU_VEXA_ERR_MODE;
    // A readable card descriptor with an unsupported mode value is still refused as a mode error.
    QTest::newRow("other mode") << DescriptorMaker(openCard(O_RDONLY)) << ZU_VEXA_MODE_READ + 1 << ZU_VEXA_ERR_MODE;
    // The read end of a pipe whose write end is closed. It cannot be read as a card and gives
    // ZU_VEXA_ERR_IO.
    QTest::newRow("pipe") << DescriptorMaker([](const QString &, const QString &) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return -1;
        ::close(ends[1]);
        return ends[0];
    }) << ZU_VEXA_MODE_READ << ZU_VEXA_ERR_IO;
    // 64 KiB of zeros lacks the partition table signature, so the file is not a card.
    QTest::newRow("not a card") << DescriptorMaker([](const QString &dir, const QString &) {
        const QString plain = dir + u"/plain.bin"_qs;
        writeWhole(plain, QByteArray(64 * 1024, '\0'));
        return ::open(QFile::encodeName(plain).constData(), O_RDONLY);
    }) << ZU_VEXA_MODE_READ << ZU_VEXA_ERR_NO_CARD;
}

// Makes the row's descriptor, checks that the open is refused with the expected code, and checks
// that the block was not claimed and no descriptor was added.
void TstZuVexa::descriptorRefusals()
{
    QFETCH(DescriptorMaker, make);
    QFETCH(int, mode);
    QFETCH(int, expected);
    const int descriptorsBefore = openDescriptorCount();
    const int fd = make(m_dir.path(), m_smallCard);
    unsigned char block[ZU_VEXA_DEVICE_SIZE] = {};
    QCOMPARE(Zu_Vexa_Device_Open_fd(fd, mode, block), expected);
    // The probe is skipped in the mode row, because that descriptor is a readable card and the
    // probe would return 1.
    if (mode == ZU_VEXA_MODE_READ)
        QCOMPARE(Zu_Vexa_Check_Vexa_partition_fd(fd), 0);
    // Nothing claimed, nothing leaked.
    QCOMPARE(Zu_Vexa_Device_Close(block), ZU_VEXA_ERR_NO_DEVICE);
    // The 'no descriptor' row returns -1, and there is nothing to close for it.
    if (fd >= 0)
        ::close(fd);
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
}

// Builds a main that runs the tests under a QCoreApplication. The moc include supplies the
// meta-object code for a Q_OBJECT class declared in this source file.
QTEST_GUILESS_MAIN(TstZuVexa)
#include "tst_zuvexa.moc"
