// SPDX-License-Identifier: GPL-3.0-or-later
// On-card structures of a Vexa card (docs/vexa-card-format.md): the partition table entry,
// the superblock and the directory entries, with their encoders and checks. Shared by the
// reading library and the card writer of vexa-tool so both sides agree byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vexa::card {

constexpr std::uint32_t kSectorSize = 512;
constexpr std::uint8_t kPartitionTypeFat32 = 0x0C;
// "Non-FS data": desktops leave such a partition alone.
constexpr std::uint8_t kPartitionTypeVexa = 0xDA;

constexpr std::uint32_t kFormatVersion = 1;
constexpr std::uint32_t kSuperblockSize = 512;
// One directory entry per sector, so a torn write never touches a neighbour.
constexpr std::uint32_t kEntrySize = 512;
constexpr int kFolderCount = 4;
constexpr std::array<std::string_view, kFolderCount> kFolderNames = {"INFINITE", "EVENT", "MOTION", "SELECT"};
constexpr std::size_t kMaxNameLength = 97;
constexpr std::uint32_t kMaxFileId = 0x7FFFFFFF;
// Bounds that keep a corrupt superblock from asking for absurd work.
constexpr std::uint32_t kMaxSlotsPerFolder = 1u << 22;
constexpr std::uint64_t kMaxSlotSize = std::uint64_t(1) << 40;

// Index of a folder name in kFolderNames, or -1.
int folderIndex(std::string_view name);

// CRC-32 as in zlib and PNG (reflected polynomial 0xEDB88320).
std::uint32_t crc32(const void *data, std::size_t size, std::uint32_t crc = 0);

inline std::uint32_t readLe32(const std::uint8_t *p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

inline std::uint64_t readLe64(const std::uint8_t *p)
{
    return std::uint64_t(readLe32(p)) | std::uint64_t(readLe32(p + 4)) << 32;
}

inline void writeLe32(std::uint8_t *p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

inline void writeLe64(std::uint8_t *p, std::uint64_t v)
{
    writeLe32(p, std::uint32_t(v));
    writeLe32(p + 4, std::uint32_t(v >> 32));
}

struct MbrPartition
{
    std::uint8_t status = 0;
    std::uint8_t type = 0;
    std::uint32_t firstLba = 0;
    std::uint32_t sectorCount = 0;
};

using Mbr = std::array<MbrPartition, 4>;

// False when the sector carries no MBR signature.
bool decodeMbr(const std::uint8_t *sector, Mbr *mbr);
// Writes the four entries and the signature into sector (bytes before 446 are left alone).
void encodeMbr(const Mbr &mbr, std::uint8_t *sector);

struct FolderGeometry
{
    std::uint32_t slotCount = 0;
    std::uint64_t slotSize = 0;
    std::uint64_t directoryOffset = 0; // from the partition's first byte
    std::uint64_t dataOffset = 0;

    std::uint64_t slotOffset(std::uint32_t slot) const { return dataOffset + std::uint64_t(slot) * slotSize; }
    std::uint64_t entryOffset(std::uint32_t slot) const
    {
        return directoryOffset + std::uint64_t(slot) * kEntrySize;
    }
};

struct Superblock
{
    std::uint64_t partitionSize = 0;
    std::uint64_t serial = 0;
    std::array<FolderGeometry, kFolderCount> folders;
};

enum class SuperblockStatus
{
    Ok,
    BadMagic,
    BadChecksum,
    UnsupportedVersion,
    BadGeometry
};

// Decodes and checks a superblock sector: magic, checksum, version and that every folder's
// directory and slots lie inside the partition without overlapping. why gets the reason.
SuperblockStatus decodeSuperblock(const std::uint8_t *sector, Superblock *superblock, std::string *why);
void encodeSuperblock(const Superblock &superblock, std::uint8_t *sector);

struct Entry
{
    std::uint32_t fileId = 0;
    std::uint32_t slot = 0;
    std::uint64_t size = 0;
    std::uint64_t dataOffset = 0; // from the partition's first byte
    std::uint32_t dataCrc = 0;
    std::string name;
};

enum class EntryStatus
{
    Free,
    Recording,
    Damaged
};

// Decodes one directory entry on its own: all zero is a free slot; a recording needs the
// magic, its checksum, an id in range and a valid name. Whether it fits its folder is the
// caller's check (checkEntryPlacement).
EntryStatus decodeEntry(const std::uint8_t *bytes, Entry *entry, std::string *why);
// Writes a whole entry of kEntrySize bytes, checksum included.
void encodeEntry(const Entry &entry, std::uint8_t *bytes);
// Whether a decoded entry belongs in slot `slot` of folder: slot index, data offset, size.
bool checkEntryPlacement(const Entry &entry, const FolderGeometry &folder, std::uint32_t slot,
                         std::string *why);

// 1 to 97 printable ASCII characters, no path separators, not "." or "..".
bool isValidName(std::string_view name);

} // namespace vexa::card
