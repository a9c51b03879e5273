// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardFormat.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexa::card {

namespace {

// Compared byte for byte with the first eight bytes of the superblock; no terminating zero is
// stored.
constexpr char kSuperblockMagic[8] = {'V', 'E', 'X', 'A', 'C', 'A', 'R', 'D'};
constexpr char kEntryMagic[4] = {'V', 'X', 'D', 'E'};
// decodeEntry accepts no other state.
constexpr std::uint32_t kEntryStateRecording = 1;

// Superblock fields.
constexpr std::size_t kSbVersion = 8;
// Byte offsets inside the superblock sector. Folder records are kSbFolderRecord bytes each,
// starting at kSbFolders, with the name in the first kFolderNameBytes and the geometry at 16, 24,
// 32 and 40. Four records end at byte 232, before the checksum.
constexpr std::size_t kSbSectorSize = 12;
constexpr std::size_t kSbPartitionSize = 16;
constexpr std::size_t kSbSerial = 24;
constexpr std::size_t kSbEntrySize = 32;
constexpr std::size_t kSbFolderCount = 36;
constexpr std::size_t kSbFolders = 40;
constexpr std::size_t kSbFolderRecord = 48;
constexpr std::size_t kFolderNameBytes = 16;
// The CRC covers bytes 0 to 507 and sits in the last four bytes. Entries use the same position
// because they are also 512 bytes.
constexpr std::size_t kChecksumAt = 508;

// Entry fields.
constexpr std::size_t kEnState = 4;
constexpr std::size_t kEnFileId = 8;
constexpr std::size_t kEnSlot = 12;
constexpr std::size_t kEnSize = 16;
constexpr std::size_t kEnDataOffset = 24;
constexpr std::size_t kEnDataCrc = 32;
constexpr std::size_t kEnName = 40;
// One byte more than the longest name, so a 97-character name still has a terminating zero; the
// name field spans bytes 40 to 137.
constexpr std::size_t kEnNameBytes = kMaxNameLength + 1;

// Slicing-by-8 tables: the check and the writer run this over whole recordings.
struct CrcTables
{
    // t[0][i] is the CRC of the single byte i, and t[k][i] is that value carried through k more
    // zero bytes. With these tables crc32 folds eight bytes per step using eight lookups.
    std::uint32_t t[8][256];
    CrcTables()
    {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::uint32_t i = 0; i < 256; ++i) {
            for (int k = 1; k < 8; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
        }
    }
};

const CrcTables &crcTables()
{
    // A function-local static is built once, on first use, and C++11 makes that initialisation
    // thread-safe.
    static const CrcTables tables;
    return tables;
}

void setWhy(std::string *why, const char *text)
{
    // Callers pass null when they do not need a reason.
    if (why)
        *why = text;
}

// One comparison of the block with itself shifted by a byte: every byte equals the first. A
// card's directory is mostly free entries, each read whole on every open.
bool allZero(const std::uint8_t *p, std::size_t n)
{
    // The memcmp succeeds only when p[i] == p[i+1] for each i, so a zero first byte makes every
    // byte zero. For n = 3 it compares p[0],p[1] with p[1],p[2].
    return n == 0 || (p[0] == 0 && std::memcmp(p, p + 1, n - 1) == 0);
}

} // namespace

int folderIndex(std::string_view name)
{
    // A linear, exact and case-sensitive match.
    for (int i = 0; i < kFolderCount; ++i) {
        if (kFolderNames[std::size_t(i)] == name)
            return i;
    }
    return -1;
}

std::uint32_t crc32(const void *data, std::size_t size, std::uint32_t crc)
{
    const CrcTables &tb = crcTables();
    const auto *p = static_cast<const std::uint8_t *>(data);
    // With the inversion at entry and exit, passing an earlier result as crc continues one running
    // CRC across split buffers.
    crc = ~crc;
    while (size >= 8) {
        // Eight bytes are read as two little-endian words, and the current CRC is folded into the
        // first. The byte farthest from the end uses t[7].
        const std::uint32_t lo = readLe32(p) ^ crc;
        const std::uint32_t hi = readLe32(p + 4);
        crc = tb.t[7][lo & 0xFF] ^ tb.t[6][(lo >> 8) & 0xFF] ^ tb.t[5][(lo >> 16) & 0xFF] ^
              tb.t[4][lo >> 24] ^ tb.t[3][hi & 0xFF] ^ tb.t[2][(hi >> 8) & 0xFF] ^
              tb.t[1][(hi >> 16) & 0xFF] ^ tb.t[0][hi >> 24];
        p += 8;
        size -= 8;
    }
    // The 0 to 7 bytes left over are done one at a time: size 13 takes one eight-byte step, then
    // five single bytes.
    while (size--)
        crc = tb.t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

bool decodeMbr(const std::uint8_t *sector, Mbr *mbr)
{
    // Only the signature is checked; the four entries are taken as they are.
    if (sector[510] != 0x55 || sector[511] != 0xAA)
        return false;
    for (std::size_t i = 0; i < 4; ++i) {
        // Four 16-byte entries start at offset 446, with status at 0, type at 4, first LBA at 8
        // and sector count at 12.
        const std::uint8_t *e = sector + 446 + 16 * i;
        MbrPartition &p = (*mbr)[i];
        p.status = e[0];
        p.type = e[4];
        p.firstLba = readLe32(e + 8);
        p.sectorCount = readLe32(e + 12);
    }
    return true;
}

void encodeMbr(const Mbr &mbr, std::uint8_t *sector)
{
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint8_t *e = sector + 446 + 16 * i;
        const MbrPartition &p = mbr[i];
        // Entries with type 0 stay all zero.
        std::memset(e, 0, 16);
        if (p.type == 0)
            continue;
        e[0] = p.status;
        // CHS fields say "use LBA", as for any disk past 8 GiB.
        e[1] = 0xFE;
        e[2] = 0xFF;
        e[3] = 0xFF;
        e[4] = p.type;
        e[5] = 0xFE;
        e[6] = 0xFF;
        e[7] = 0xFF;
        writeLe32(e + 8, p.firstLba);
        writeLe32(e + 12, p.sectorCount);
    }
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

SuperblockStatus decodeSuperblock(const std::uint8_t *sector, Superblock *sb, std::string *why)
{
    if (std::memcmp(sector, kSuperblockMagic, sizeof kSuperblockMagic) != 0) {
        setWhy(why, "no Vexa superblock");
        return SuperblockStatus::BadMagic;
    }
    // The checksum is checked before any other field is trusted.
    if (crc32(sector, kChecksumAt) != readLe32(sector + kChecksumAt)) {
        setWhy(why, "superblock checksum mismatch");
        return SuperblockStatus::BadChecksum;
    }
    if (readLe32(sector + kSbVersion) != kFormatVersion) {
        setWhy(why, "unsupported format version");
        return SuperblockStatus::UnsupportedVersion;
    }
    // Sector size, entry size and folder count must match the compiled constants exactly.
    if (readLe32(sector + kSbSectorSize) != kSectorSize || readLe32(sector + kSbEntrySize) != kEntrySize ||
        readLe32(sector + kSbFolderCount) != std::uint32_t(kFolderCount)) {
        setWhy(why, "unsupported sector, entry or folder count");
        return SuperblockStatus::BadGeometry;
    }
    sb->partitionSize = readLe64(sector + kSbPartitionSize);
    sb->serial = readLe64(sector + kSbSerial);
    const std::uint64_t part = sb->partitionSize;
    // The partition must hold at least the superblock and be a whole number of sectors: 1000 bytes
    // is rejected, 1024 is accepted.
    if (part < kSuperblockSize || part % kSectorSize != 0) {
        setWhy(why, "bad partition size");
        return SuperblockStatus::BadGeometry;
    }

    struct Range
    {
        std::uint64_t begin, end;
    };
    std::vector<Range> ranges;
    for (std::size_t i = 0; i < std::size_t(kFolderCount); ++i) {
        const std::uint8_t *rec = sector + kSbFolders + i * kSbFolderRecord;
        char expected[kFolderNameBytes] = {};
        std::memcpy(expected, kFolderNames[i].data(), kFolderNames[i].size());
        // The name is compared with its zero padding to 16 bytes, so "EVENT" must be followed by
        // eleven zero bytes.
        if (std::memcmp(rec, expected, kFolderNameBytes) != 0) {
            setWhy(why, "unexpected folder name");
            return SuperblockStatus::BadGeometry;
        }
        FolderGeometry &f = sb->folders[i];
        f.slotCount = readLe32(rec + 16);
        f.slotSize = readLe64(rec + 24);
        f.directoryOffset = readLe64(rec + 32);
        f.dataOffset = readLe64(rec + 40);
        // Folders with no slots skip every check and add no ranges, so their offsets may hold
        // anything.
        if (f.slotCount == 0)
            continue;
        const bool aligned = f.slotSize % kSectorSize == 0 && f.directoryOffset % kSectorSize == 0 &&
                             f.dataOffset % kSectorSize == 0;
        // These upper bounds keep the products below within 64 bits.
        if (f.slotCount > kMaxSlotsPerFolder || f.slotSize == 0 || f.slotSize > kMaxSlotSize || !aligned) {
            setWhy(why, "bad folder geometry");
            return SuperblockStatus::BadGeometry;
        }
        // Sizes are bounded above, so these products cannot overflow.
        const std::uint64_t dirBytes = std::uint64_t(f.slotCount) * kEntrySize;
        const std::uint64_t dataBytes = std::uint64_t(f.slotCount) * f.slotSize;
        // Each offset is compared with part before it is subtracted, so part - offset cannot wrap.
        // Example: part 1 GiB and directory offset 512 with 1024 slots needs 512 KiB to fit in
        // part - 512.
        if (f.directoryOffset < kSuperblockSize || f.directoryOffset > part ||
            dirBytes > part - f.directoryOffset || f.dataOffset < kSuperblockSize || f.dataOffset > part ||
            dataBytes > part - f.dataOffset) {
            setWhy(why, "folder lies outside the partition");
            return SuperblockStatus::BadGeometry;
        }
        // Range ends are exclusive.
        ranges.push_back({f.directoryOffset, f.directoryOffset + dirBytes});
        ranges.push_back({f.dataOffset, f.dataOffset + dataBytes});
    }
    // Once the ranges are sorted by start, any overlap shows between neighbours. Each range must
    // begin at or after the previous end, so ranges that only touch (end == begin) pass.
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end) {
            setWhy(why, "folders overlap");
            return SuperblockStatus::BadGeometry;
        }
    }
    return SuperblockStatus::Ok;
}

void encodeSuperblock(const Superblock &sb, std::uint8_t *sector)
{
    // Zeroing the whole sector makes name padding and unused bytes zero, so the checksum depends
    // only on the fields.
    std::memset(sector, 0, kSuperblockSize);
    std::memcpy(sector, kSuperblockMagic, sizeof kSuperblockMagic);
    writeLe32(sector + kSbVersion, kFormatVersion);
    writeLe32(sector + kSbSectorSize, kSectorSize);
    writeLe64(sector + kSbPartitionSize, sb.partitionSize);
    writeLe64(sector + kSbSerial, sb.serial);
    writeLe32(sector + kSbEntrySize, kEntrySize);
    writeLe32(sector + kSbFolderCount, std::uint32_t(kFolderCount));
    for (std::size_t i = 0; i < std::size_t(kFolderCount); ++i) {
        std::uint8_t *rec = sector + kSbFolders + i * kSbFolderRecord;
        std::memcpy(rec, kFolderNames[i].data(), kFolderNames[i].size());
        const FolderGeometry &f = sb.folders[i];
        writeLe32(rec + 16, f.slotCount);
        writeLe64(rec + 24, f.slotSize);
        writeLe64(rec + 32, f.directoryOffset);
        writeLe64(rec + 40, f.dataOffset);
    }
    // The checksum is written last, after every field is in place.
    writeLe32(sector + kChecksumAt, crc32(sector, kChecksumAt));
}

EntryStatus decodeEntry(const std::uint8_t *bytes, Entry *entry, std::string *why)
{
    // Checked first: a free entry carries neither magic nor checksum.
    if (allZero(bytes, kEntrySize))
        return EntryStatus::Free;
    if (std::memcmp(bytes, kEntryMagic, sizeof kEntryMagic) != 0) {
        setWhy(why, "not a directory entry");
        return EntryStatus::Damaged;
    }
    // The checksum is verified before state, id or name is read.
    if (crc32(bytes, kChecksumAt) != readLe32(bytes + kChecksumAt)) {
        setWhy(why, "entry checksum mismatch");
        return EntryStatus::Damaged;
    }
    if (readLe32(bytes + kEnState) != kEntryStateRecording) {
        setWhy(why, "unknown entry state");
        return EntryStatus::Damaged;
    }
    entry->fileId = readLe32(bytes + kEnFileId);
    // Id 0 and ids above kMaxFileId both count as damage.
    if (entry->fileId == 0 || entry->fileId > kMaxFileId) {
        setWhy(why, "file id out of range");
        return EntryStatus::Damaged;
    }
    const auto *name = reinterpret_cast<const char *>(bytes + kEnName);
    // The terminator must fall within the 98 name bytes.
    const void *nul = std::memchr(name, 0, kEnNameBytes);
    if (!nul) {
        setWhy(why, "name without terminator");
        return EntryStatus::Damaged;
    }
    const std::string_view nameView(name, std::size_t(static_cast<const char *>(nul) - name));
    if (!isValidName(nameView)) {
        setWhy(why, "invalid name");
        return EntryStatus::Damaged;
    }
    entry->name.assign(nameView);
    // Slot, size and offset are stored unchecked here; checkEntryPlacement judges them against the
    // folder.
    entry->slot = readLe32(bytes + kEnSlot);
    entry->size = readLe64(bytes + kEnSize);
    entry->dataOffset = readLe64(bytes + kEnDataOffset);
    entry->dataCrc = readLe32(bytes + kEnDataCrc);
    return EntryStatus::Recording;
}

void encodeEntry(const Entry &entry, std::uint8_t *bytes)
{
    // Zeroing first pads the name with zeros, so a terminator always follows it.
    std::memset(bytes, 0, kEntrySize);
    std::memcpy(bytes, kEntryMagic, sizeof kEntryMagic);
    writeLe32(bytes + kEnState, kEntryStateRecording);
    writeLe32(bytes + kEnFileId, entry.fileId);
    writeLe32(bytes + kEnSlot, entry.slot);
    writeLe64(bytes + kEnSize, entry.size);
    writeLe64(bytes + kEnDataOffset, entry.dataOffset);
    writeLe32(bytes + kEnDataCrc, entry.dataCrc);
    // Names longer than kMaxNameLength are cut to 97 bytes; validity is not checked here.
    std::memcpy(bytes + kEnName, entry.name.data(), std::min(entry.name.size(), kMaxNameLength));
    writeLe32(bytes + kChecksumAt, crc32(bytes, kChecksumAt));
}

bool checkEntryPlacement(const Entry &entry, const FolderGeometry &folder, std::uint32_t slot,
                         std::string *why)
{
    if (entry.slot != slot) {
        setWhy(why, "entry names another slot");
        return false;
    }
    // Data must begin exactly at its slot: with dataOffset 1 MiB and slotSize 64 MiB, slot 2
    // starts at 129 MiB.
    if (entry.dataOffset != folder.slotOffset(slot)) {
        setWhy(why, "data offset outside its slot");
        return false;
    }
    // Any size up to a full slot passes, including zero.
    if (entry.size > folder.slotSize) {
        setWhy(why, "size larger than its slot");
        return false;
    }
    return true;
}

bool isValidName(std::string_view name)
{
    // "." and ".." are printable, so they need their own test.
    if (name.empty() || name.size() > kMaxNameLength || name == "." || name == "..")
        return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '/' && c != '\\'; });
}

} // namespace vexa::card
