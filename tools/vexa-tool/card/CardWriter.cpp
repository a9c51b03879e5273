// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardWriter.h"

#include "vexa/CardVolume.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::card {

namespace {

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kSlotAlign = 4096;
constexpr std::uint64_t kSuperblockArea = 4096;
// Marks a folder with no recording yet in lastSlot, and "nothing found" during the slot search in
// addFrom.
constexpr std::uint32_t kNoSlot = 0xFFFFFFFFu;
constexpr qint64 kCopyChunk = kMiB;

QString systemError(const QString &what)
{
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

// Repeats pwrite until all n bytes are written, moving both the pointer and the file offset by
// each partial write; it retries on EINTR and returns false on any other error or on a zero-byte
// write.
bool writeFully(int fd, const void *data, std::size_t n, std::uint64_t offset)
{
    const auto *p = static_cast<const char *>(data);
    while (n > 0) {
        const ssize_t put = pwrite(fd, p, n, off_t(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        p += put;
        n -= std::size_t(put);
        offset += std::uint64_t(put);
    }
    return true;
}

// Rounds up to a multiple of to, which must not be zero: roundUp(5000, 4096) is 8192 and
// roundUp(4096, 4096) stays 4096.
std::uint64_t roundUp(std::uint64_t v, std::uint64_t to)
{
    return (v + to - 1) / to * to;
}

// Most slots that fit a budget together with their directory entries.
std::uint32_t slotsFitting(std::uint64_t budget, std::uint64_t slot)
{
    // The first guess ignores the 4 KiB rounding of the directory and so can be slightly too high;
    // the loop removes one slot at a time until the rounded directory plus the slot data fits the
    // budget.
    std::uint64_t n = std::min<std::uint64_t>(budget / (slot + kEntrySize), kMaxSlotsPerFolder);
    while (n > 0 && roundUp(n * kEntrySize, kSlotAlign) + n * slot > budget)
        --n;
    return std::uint32_t(n);
}

} // namespace

// Holds the state of an open card; it exists only between a successful open() and close().
struct CardWriter::State
{
    int fd = -1;
    Sync sync = Sync::AtClose;
    Volume volume;
    // Names already used in each folder, for the duplicate-name check.
    std::array<std::unordered_set<std::string>, kFolderCount> names;
    std::array<std::uint32_t, kFolderCount> lastSlot{}; // slot of the newest recording
    // Free slots per folder that lie wholly inside the image; addFrom lowers the count as it fills
    // slots.
    std::array<int, kFolderCount> freeCount{};
    std::uint32_t nextId = 1;

    // Because the descriptor is closed here, the early returns in open() that drop a half-built
    // State do not leak it.
    ~State()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

CardWriter::CardWriter() = default;

CardWriter::~CardWriter()
{
    // A writer destroyed while still open is flushed here, and the result of that flush is
    // discarded.
    close();
}

// Starts at 256 KiB and doubles while the doubled size is at most 1/128 of the card and the size
// is still under 64 MiB. A 1 GiB card gets 8 MiB, a card of 8 GiB or more gets 64 MiB, and a 16
// MiB card keeps 256 KiB.
qint64 CardWriter::defaultSlotBytes(qint64 cardBytes)
{
    qint64 slot = 256 * 1024;
    while (slot < 64 * kMiB && slot * 2 <= cardBytes / 128)
        slot *= 2;
    return slot;
}

bool CardWriter::create(const QString &imagePath, const CardGeometry &geometry, QString *error,
                        bool overwrite)
{
    // Every refusal goes through this lambda, so error is filled only when the caller passed a
    // pointer.
    auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    const qint64 card = geometry.cardBytes;
    if (card < 2 * kMiB || card % kMiB != 0)
        return fail(QStringLiteral("card size must be a whole number of MiB, at least 2"));
    // By default the FAT partition is 1/16 of the card in whole MiB, clamped to between 1 and 32
    // MiB: 64 MiB gives 4 MiB, 8 GiB gives 32 MiB, and 8 MiB gives 1 MiB.
    const qint64 fat = geometry.fatBytes > 0 ? geometry.fatBytes
                                             : std::clamp(card / 16 / kMiB, qint64(1), qint64(32)) * kMiB;
    const qint64 slot = geometry.slotBytes > 0 ? geometry.slotBytes : defaultSlotBytes(card);
    if (fat % kMiB != 0)
        return fail(QStringLiteral("FAT partition size must be a whole number of MiB"));
    if (slot % kSlotAlign != 0 || std::uint64_t(slot) > kMaxSlotSize)
        return fail(QStringLiteral("slot size must be a multiple of 4 KiB"));
    int shareSum = 0;
    for (int share : geometry.sharePercent) {
        if (share < 0)
            return fail(QStringLiteral("folder shares must not be negative"));
        shareSum += share;
    }
    // Shares may add up to less than 100; the rest of the partition is left unused.
    if (shareSum <= 0 || shareSum > 100)
        return fail(QStringLiteral("folder shares must add up to between 1 and 100 percent"));

    // 1 MiB before the first partition, as desktop partitioners align.
    const std::uint64_t fatStart = kMiB;
    const std::uint64_t vexaStart = fatStart + std::uint64_t(fat);
    // The partition must hold the superblock area plus at least 1 MiB more.
    if (vexaStart + kSuperblockArea + kMiB >= std::uint64_t(card))
        return fail(QStringLiteral("card too small for its FAT partition"));
    const std::uint64_t vexaSize = std::uint64_t(card) - vexaStart;
    // MBR entries store sector counts in 32 bits, so the partition's sector count must fit in 32
    // bits.
    if (vexaSize / kSectorSize > 0xFFFFFFFFu)
        return fail(QStringLiteral("card too large for an MBR partition table (2 TiB)"));

    Superblock sb;
    sb.partitionSize = vexaSize;
    // The 64-bit serial comes from two 32-bit random draws; its low half also becomes the MBR disk
    // signature.
    sb.serial = (std::uint64_t(std::random_device{}()) << 32) | std::random_device{}();
    // Slots start on boundaries of their own size up to 1 MiB, like the partition: flash
    // erase blocks and the page cache's large folios both read aligned data faster.
    const std::uint64_t align = std::min<std::uint64_t>(std::uint64_t(slot & -slot), kMiB);
    // Every slot size is a multiple of the alignment, so only the first data region needs padding.
    const std::uint64_t available = vexaSize - kSuperblockArea - align;
    // Directories are placed first, one after another from the end of the superblock area, each
    // rounded up to 4 KiB. The alignment above is the lowest set bit of the slot size, capped at 1
    // MiB: a 384 KiB slot aligns to 128 KiB.
    std::uint64_t offset = kSuperblockArea;
    for (std::size_t f = 0; f < std::size_t(kFolderCount); ++f) {
        // Dividing by 100 before multiplying keeps the product from overflowing, at the cost of up
        // to 99 bytes per folder.
        const std::uint64_t budget = available / 100 * std::uint64_t(geometry.sharePercent[f]);
        FolderGeometry &g = sb.folders[f];
        g.slotCount = slotsFitting(budget, std::uint64_t(slot));
        // A folder with a positive share must get at least one slot, while a share of 0 quietly
        // gives none.
        if (geometry.sharePercent[f] > 0 && g.slotCount == 0) {
            return fail(QStringLiteral("%1 gets no slot of %2 KiB: make the card larger or the slots smaller")
                            .arg(QLatin1String(kFolderNames[f].data()))
                            .arg(slot / 1024));
        }
        g.slotSize = std::uint64_t(slot);
        g.directoryOffset = offset;
        offset += roundUp(std::uint64_t(g.slotCount) * kEntrySize, kSlotAlign);
    }
    // A second pass places the data regions after all directories, in folder order.
    for (FolderGeometry &g : sb.folders) {
        offset = roundUp(offset, align);
        g.dataOffset = offset;
        offset += std::uint64_t(g.slotCount) * g.slotSize;
    }

    const QByteArray path = QFile::encodeName(imagePath);
    struct stat st;
    // An existing path is refused unless it is a regular file, even with overwrite; a path that
    // does not exist goes on to open().
    if (::stat(path.constData(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail(
                QStringLiteral("%1 is not a regular file; only card images are written").arg(imagePath));
        if (!overwrite)
            return fail(QStringLiteral("%1 already exists").arg(imagePath));
    }
    // Without overwrite, O_EXCL makes the open fail if the file appeared after the stat check;
    // O_NOFOLLOW refuses a symbolic link as the last path part.
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (overwrite ? O_TRUNC : O_EXCL);
    const int fd = ::open(path.constData(), flags, 0644);
    if (fd < 0)
        return fail(systemError(imagePath));

    std::uint8_t sector[kSectorSize] = {};
    Mbr mbr;
    // Partition start and length are given in sector units; the FAT partition begins at 1 MiB.
    mbr[0] = {0, kPartitionTypeFat32, std::uint32_t(fatStart / kSectorSize),
              std::uint32_t(fat / kSectorSize)};
    mbr[1] = {0, kPartitionTypeVexa, std::uint32_t(vexaStart / kSectorSize),
              std::uint32_t(vexaSize / kSectorSize)};
    writeLe32(sector + 440, std::uint32_t(sb.serial)); // disk signature
    encodeMbr(mbr, sector);
    std::uint8_t superblock[kSuperblockSize];
    encodeSuperblock(sb, superblock);
    // The image stays sparse: empty directories and slots are holes that read as zeros.
    const bool ok = ftruncate(fd, off_t(card)) == 0 && writeFully(fd, sector, sizeof sector, 0) &&
                    writeFully(fd, superblock, sizeof superblock, vexaStart) && fsync(fd) == 0;
    // The error text is taken before close(), which could change errno.
    const QString why = ok ? QString() : systemError(imagePath);
    ::close(fd);
    if (!ok) {
        // A failed write leaves no partial image behind.
        QFile::remove(imagePath);
        return fail(why);
    }
    return true;
}

bool CardWriter::open(const QString &imagePath, Sync sync)
{
    // Any card already open is flushed and released first.
    close();
    const QByteArray path = QFile::encodeName(imagePath);
    const int fd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        m_error = systemError(imagePath);
        return false;
    }
    auto state = std::make_unique<State>();
    state->fd = fd;
    state->sync = sync;
    struct stat st;
    // Returning here drops state, whose destructor closes fd, so m_state stays null and isOpen()
    // reports false.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = QStringLiteral("%1 is not a regular file; only card images are written").arg(imagePath);
        return false;
    }
    std::string why;
    if (readVolume(fd, &state->volume, &why) != VolumeStatus::Ok) {
        m_error = QStringLiteral("%1: %2").arg(imagePath, QString::fromStdString(why));
        return false;
    }
    const Volume &v = state->volume;
    // New file ids continue after the highest one on the card.
    state->nextId = v.highestId + 1;
    for (std::size_t f = 0; f < std::size_t(kFolderCount); ++f) {
        const FolderGeometry &g = v.superblock.folders[f];
        state->lastSlot[f] = kNoSlot;
        for (const Recording &r : v.recordings[f]) {
            state->names[f].insert(r.entry.name);
            state->lastSlot[f] = r.entry.slot; // ascending ids: the last one is the newest
        }
        // A slot is usable only when free and wholly inside the image.
        for (std::uint32_t s = 0; s < g.slotCount; ++s) {
            // The end is an absolute device offset, so slots cut off by a short image are left out
            // of freeCount.
            const std::uint64_t end = v.partitionOffset + g.slotOffset(s) + g.slotSize;
            if (v.slotStates[f][s] == SlotState::Free && end <= v.deviceSize)
                ++state->freeCount[f];
        }
    }
    // The new state is installed only after every check has passed.
    m_state = std::move(state);
    m_error.clear();
    return true;
}

bool CardWriter::close()
{
    if (!m_state)
        return true;
    // The fsync runs with either Sync mode; the state is dropped even when it fails.
    const bool ok = fsync(m_state->fd) == 0;
    if (!ok)
        m_error = systemError(QStringLiteral("flushing the card"));
    m_state.reset();
    return ok;
}

bool CardWriter::isOpen() const
{
    return m_state != nullptr;
}

QString CardWriter::errorString() const
{
    return m_error;
}

namespace {

// Characters of 0x80 and above are refused before conversion, because toStdString() would turn
// them into multi-byte UTF-8. An empty result means the name is refused, so an empty name is
// refused as well.
std::string checkedName(const QString &name)
{
    for (QChar c : name) {
        if (c.unicode() >= 0x80)
            return {};
    }
    std::string ascii = name.toStdString();
    return isValidName(ascii) ? ascii : std::string();
}

} // namespace

int CardWriter::addFrom(const QString &folder, const QString &name, qint64 size,
                        const std::function<qint64(char *, qint64)> &read)
{
    if (!m_state) {
        m_error = QStringLiteral("no card open");
        return -1;
    }
    const int f = folderIndex(folder.toStdString());
    if (f < 0) {
        m_error = QStringLiteral("no folder %1 (INFINITE, EVENT, MOTION or SELECT)").arg(folder);
        return -1;
    }
    const std::string ascii = checkedName(name);
    if (ascii.empty()) {
        m_error =
            QStringLiteral("bad name \"%1\": 1 to 97 printable ASCII characters without / or \\").arg(name);
        return -1;
    }
    State &s = *m_state;
    Volume &v = s.volume;
    const std::size_t fi = std::size_t(f);
    const FolderGeometry &g = v.superblock.folders[fi];
    // A recording may be empty or exactly one slot long.
    if (size < 0 || std::uint64_t(size) > g.slotSize) {
        m_error = QStringLiteral("%1 bytes do not fit a slot of %2 (%3 bytes)")
                      .arg(size)
                      .arg(folder)
                      .arg(g.slotSize);
        return -1;
    }
    // Names need be unique only within a folder.
    if (s.names[fi].count(ascii)) {
        m_error = QStringLiteral("%1 already holds %2").arg(folder, name);
        return -1;
    }
    if (s.nextId > kMaxFileId) {
        m_error = QStringLiteral("the card has used up its file ids");
        return -1;
    }
    // The ring goes on after the newest recording; the tool never overwrites one.
    std::uint32_t slot = kNoSlot;
    // The search starts after the newest recording and wraps around: with 10 slots and the newest
    // in slot 9, it begins at 0. A folder without recordings starts at 0 without evaluating the
    // modulo, so a folder with no slots never divides by zero.
    const std::uint32_t start = s.lastSlot[fi] == kNoSlot ? 0 : (s.lastSlot[fi] + 1) % g.slotCount;
    // When freeCount is 0 the scan does not run and the folder reports full.
    for (std::uint32_t i = 0; i < g.slotCount && s.freeCount[fi] > 0; ++i) {
        const std::uint32_t candidate = (start + i) % g.slotCount;
        // This is the same end-of-image test as in open(), so the scan agrees with freeCount.
        if (v.slotStates[fi][candidate] == SlotState::Free &&
            v.partitionOffset + g.slotOffset(candidate) + g.slotSize <= v.deviceSize) {
            slot = candidate;
            break;
        }
    }
    if (slot == kNoSlot) {
        m_error = QStringLiteral("%1 is full (%2 slots)").arg(folder).arg(g.slotCount);
        return -1;
    }

    Entry entry;
    entry.fileId = s.nextId;
    entry.slot = slot;
    entry.size = std::uint64_t(size);
    entry.dataOffset = g.slotOffset(slot);
    entry.name = ascii;
    // The buffer holds at most 1 MiB; for an empty file the loop never runs and dataCrc stays 0.
    std::vector<char> buffer(std::size_t(std::min(size, kCopyChunk)));
    std::uint64_t at = v.partitionOffset + entry.dataOffset;
    std::uint32_t crc = 0;
    for (qint64 left = size; left > 0;) {
        // read may return fewer bytes than asked and the loop goes on. Zero or a negative value
        // stops the add, and bytes already written stay in the slot with no entry pointing at
        // them.
        const qint64 got = read(buffer.data(), std::min(left, kCopyChunk));
        if (got <= 0) {
            m_error = QStringLiteral("the file ended or failed before %1 bytes").arg(size);
            return -1;
        }
        crc = crc32(buffer.data(), std::size_t(got), crc);
        if (!writeFully(s.fd, buffer.data(), std::size_t(got), at)) {
            m_error = systemError(QStringLiteral("writing the card"));
            return -1;
        }
        at += std::uint64_t(got);
        left -= got;
    }
    entry.dataCrc = crc;
    // The entry goes last: until it is written the slot reads as free.
    std::uint8_t bytes[kEntrySize];
    encodeEntry(entry, bytes);
    const bool each = s.sync == Sync::EachFile;
    // With EachFile, the first fdatasync makes the data durable before the entry exists, and the
    // second makes the entry durable before returning.
    if ((each && fdatasync(s.fd) != 0) ||
        !writeFully(s.fd, bytes, sizeof bytes, v.partitionOffset + g.entryOffset(slot)) ||
        (each && fdatasync(s.fd) != 0)) {
        m_error = systemError(QStringLiteral("writing the card"));
        return -1;
    }
    // The in-memory bookkeeping changes only after the entry is written, so a failed add leaves
    // the slot counted as free.
    v.slotStates[fi][slot] = SlotState::Recording;
    s.names[fi].insert(ascii);
    s.lastSlot[fi] = slot;
    --s.freeCount[fi];
    // Returns the id just used, then moves on to the next.
    return int(s.nextId++);
}

int CardWriter::addFile(const QString &folder, const QString &name, QIODevice *source, qint64 size)
{
    // QIODevice::read returns 0 at end and -1 on error, and addFrom treats both as a short file.
    return addFrom(folder, name, size, [source](char *data, qint64 n) { return source->read(data, n); });
}

int CardWriter::addFile(const QString &folder, const QString &name, const QByteArray &bytes)
{
    qint64 at = 0;
    // at is captured by reference and advances with each call; addFrom never asks for more than
    // the bytes left, so the copy stays within bytes.
    return addFrom(folder, name, bytes.size(), [&](char *data, qint64 n) {
        std::memcpy(data, bytes.constData() + at, std::size_t(n));
        at += n;
        return n;
    });
}

int CardWriter::addFileFromPath(const QString &folder, const QString &name, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return -1;
    }
    // Sequential devices are refused because file.size() is passed on as the exact byte count.
    if (file.isSequential()) {
        m_error = QStringLiteral("%1: not a regular file").arg(path);
        return -1;
    }
    return addFile(folder, name, &file, file.size());
}

int CardWriter::slotCount(const QString &folder) const
{
    const int f = folderIndex(folder.toStdString());
    // Returns -1 for an unknown folder or when no card is open.
    return m_state && f >= 0 ? int(m_state->volume.superblock.folders[std::size_t(f)].slotCount) : -1;
}

int CardWriter::freeSlots(const QString &folder) const
{
    const int f = folderIndex(folder.toStdString());
    return m_state && f >= 0 ? m_state->freeCount[std::size_t(f)] : -1;
}

qint64 CardWriter::slotBytes(const QString &folder) const
{
    const int f = folderIndex(folder.toStdString());
    return m_state && f >= 0 ? qint64(m_state->volume.superblock.folders[std::size_t(f)].slotSize) : -1;
}

} // namespace vexa::card
