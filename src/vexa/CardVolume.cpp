// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardVolume.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::card {

namespace {

// 256 entries of 512 bytes make each read 128 KiB.
constexpr std::uint32_t kEntriesPerRead = 256;

std::string folderSlot(int folder, std::uint32_t slot)
{
    // Label used in duplicate-id messages, such as "EVENT slot 3".
    return std::string(kFolderNames[std::size_t(folder)]) + " slot " + std::to_string(slot);
}

void readDirectory(int fd, Volume *v, int folder, std::vector<Recording> *candidates)
{
    const FolderGeometry &g = v->superblock.folders[std::size_t(folder)];
    std::vector<SlotState> &states = v->slotStates[std::size_t(folder)];
    // Every slot starts Free; only recordings and failures found below change it.
    states.assign(g.slotCount, SlotState::Free);
    // Sized for one chunk, smaller for folders with fewer than 256 slots. For a folder with no
    // slots it is empty and the loop below does not run.
    std::vector<std::uint8_t> chunk(std::size_t(std::min(kEntriesPerRead, g.slotCount)) * kEntrySize);
    for (std::uint32_t first = 0; first < g.slotCount; first += kEntriesPerRead) {
        // The last chunk may be short: 600 slots are read as 256, 256 and 88.
        const std::uint32_t n = std::min(kEntriesPerRead, g.slotCount - first);
        if (!readFully(fd, chunk.data(), std::size_t(n) * kEntrySize,
                       v->partitionOffset + g.entryOffset(first))) {
            // A bad sector costs the entries it holds, not the card.
            for (std::uint32_t i = 0; i < n; ++i) {
                states[first + i] = SlotState::Damaged;
                v->problems.push_back({folder, first + i, "directory entry unreadable"});
            }
            continue;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t slot = first + i;
            Recording r;
            std::string why;
            const EntryStatus status =
                decodeEntry(chunk.data() + std::size_t(i) * kEntrySize, &r.entry, &why);
            if (status == EntryStatus::Free)
                continue;
            if (status == EntryStatus::Recording) {
                // Any entry that decodes as a recording raises highestId, even one then rejected
                // for its placement or size.
                v->highestId = std::max(v->highestId, r.entry.fileId);
                if (checkEntryPlacement(r.entry, g, slot, &why)) {
                    r.folder = folder;
                    r.deviceOffset = v->partitionOffset + r.entry.dataOffset;
                    // Written as a subtraction so that offset plus size cannot overflow.
                    if (r.deviceOffset <= v->deviceSize && r.entry.size <= v->deviceSize - r.deviceOffset) {
                        states[slot] = SlotState::Recording;
                        candidates->push_back(std::move(r));
                        continue;
                    }
                    why = "data past the end of the device (truncated image)";
                }
            }
            // Reached for damaged entries, misplaced ones and data past the device end; why holds
            // the reason from whichever check failed.
            states[slot] = SlotState::Damaged;
            v->problems.push_back({folder, slot, why});
        }
    }
}

} // namespace

bool deviceSize(int fd, std::uint64_t *size)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    // Image files take their size from stat and block devices from BLKGETSIZE64; any other kind of
    // file fails.
    if (S_ISREG(st.st_mode)) {
        *size = std::uint64_t(st.st_size);
        return true;
    }
    if (S_ISBLK(st.st_mode))
        return ioctl(fd, BLKGETSIZE64, size) == 0;
    return false;
}

bool readFully(int fd, void *buffer, std::size_t n, std::uint64_t offset)
{
    auto *p = static_cast<char *>(buffer);
    while (n > 0) {
        const ssize_t got = pread(fd, p, n, off_t(offset));
        // Interrupted reads are retried, and short reads continue from where they stopped.
        if (got < 0 && errno == EINTR)
            continue;
        // End of file (0) counts as failure, so a truncated image gives false instead of a partly
        // filled buffer.
        if (got <= 0)
            return false;
        p += got;
        n -= std::size_t(got);
        offset += std::uint64_t(got);
    }
    return true;
}

VolumeStatus readVolume(int fd, Volume *v, std::string *why, bool withDirectories)
{
    *v = Volume();
    if (!deviceSize(fd, &v->deviceSize)) {
        *why = "not a file or block device";
        return VolumeStatus::Io;
    }
    std::uint8_t sector[kSectorSize];
    if (v->deviceSize < kSectorSize) {
        *why = "too small to hold a partition table";
        return VolumeStatus::NoCard;
    }
    if (!readFully(fd, sector, kSectorSize, 0)) {
        *why = std::string("cannot read the partition table: ") + std::strerror(errno);
        return VolumeStatus::Io;
    }
    Mbr mbr;
    if (!decodeMbr(sector, &mbr)) {
        *why = "no partition table";
        return VolumeStatus::NoCard;
    }

    bool found = false;
    *why = "no Vexa partition";
    for (const MbrPartition &p : mbr) {
        if (p.type != kPartitionTypeVexa)
            continue;
        // Computed in 64 bits, so a 32-bit LBA times 512 cannot overflow.
        const std::uint64_t offset = std::uint64_t(p.firstLba) * kSectorSize;
        const std::uint64_t size = std::uint64_t(p.sectorCount) * kSectorSize;
        if (p.firstLba == 0 || p.sectorCount == 0) {
            *why = "Vexa partition with an empty or overlapping extent";
            continue;
        }
        // Checks that offset + 512 <= deviceSize without risking overflow.
        if (offset >= v->deviceSize || kSectorSize > v->deviceSize - offset) {
            *why = "Vexa partition starts past the end of the device (truncated image)";
            continue;
        }
        if (!readFully(fd, sector, kSectorSize, offset)) {
            *why = std::string("cannot read the superblock: ") + std::strerror(errno);
            return VolumeStatus::Io;
        }
        if (decodeSuperblock(sector, &v->superblock, why) != SuperblockStatus::Ok)
            continue;
        // sectorCount * 512 must equal the superblock's partition size exactly.
        if (v->superblock.partitionSize != size) {
            *why = "superblock does not match the partition table";
            continue;
        }
        v->partitionOffset = offset;
        found = true;
        break;
    }
    if (!found) {
        bool anyVexa = false;
        for (const MbrPartition &p : mbr)
            anyVexa = anyVexa || p.type == kPartitionTypeVexa;
        // Damaged when some entry had the Vexa type but none was usable, NoCard when there was
        // none.
        return anyVexa ? VolumeStatus::Damaged : VolumeStatus::NoCard;
    }

    const std::uint64_t partitionEnd = v->partitionOffset + v->superblock.partitionSize;
    // A partition that runs past the device end is recorded as a problem with folder and slot -1,
    // but it is not fatal. A directory past the end is fatal below.
    if (partitionEnd > v->deviceSize) {
        v->problems.push_back({-1, -1,
                               "partition ends " + std::to_string(partitionEnd - v->deviceSize) +
                                   " bytes past the end of the device (truncated image)"});
    }
    for (int f = 0; f < kFolderCount; ++f) {
        const FolderGeometry &g = v->superblock.folders[std::size_t(f)];
        if (g.slotCount == 0)
            continue;
        const std::uint64_t dirEnd =
            v->partitionOffset + g.directoryOffset + std::uint64_t(g.slotCount) * kEntrySize;
        if (dirEnd > v->deviceSize) {
            *why = "directory of " + std::string(kFolderNames[std::size_t(f)]) +
                   " lies past the end of the device (truncated image)";
            return VolumeStatus::Damaged;
        }
    }

    // Callers that want only the geometry skip reading the directories.
    if (!withDirectories)
        return VolumeStatus::Ok;

    std::vector<Recording> candidates;
    for (int f = 0; f < kFolderCount; ++f)
        readDirectory(fd, v, f, &candidates);

    // A file id shared by two entries cannot say which recording it means: drop them all.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Recording &a, const Recording &b) { return a.entry.fileId < b.entry.fileId; });
    // After the sort, equal ids sit next to each other and [i, j) is one group. The stable sort
    // keeps folder-then-slot order inside a group: id 7 in EVENT slot 3 and MOTION slot 0 gives
    // "file id 7 shared by EVENT slot 3, MOTION slot 0" on both.
    for (std::size_t i = 0; i < candidates.size();) {
        std::size_t j = i + 1;
        while (j < candidates.size() && candidates[j].entry.fileId == candidates[i].entry.fileId)
            ++j;
        if (j - i == 1) {
            // Each folder's recordings end up in ascending id order.
            v->recordings[std::size_t(candidates[i].folder)].push_back(std::move(candidates[i]));
        } else {
            std::string users;
            for (std::size_t k = i; k < j; ++k)
                users += (k > i ? ", " : "") + folderSlot(candidates[k].folder, candidates[k].entry.slot);
            for (std::size_t k = i; k < j; ++k) {
                const Recording &r = candidates[k];
                // The slot is marked damaged even though its entry decoded on its own.
                v->slotStates[std::size_t(r.folder)][r.entry.slot] = SlotState::Damaged;
                v->problems.push_back({r.folder, r.entry.slot,
                                       "file id " + std::to_string(r.entry.fileId) + " shared by " + users});
            }
        }
        i = j;
    }
    // Problems are ordered by folder, then slot, so the partition-level problem (-1) comes first;
    // the stable sort keeps insertion order for equal keys.
    std::stable_sort(v->problems.begin(), v->problems.end(), [](const Problem &a, const Problem &b) {
        return a.folder != b.folder ? a.folder < b.folder : a.slot < b.slot;
    });
    return VolumeStatus::Ok;
}

} // namespace vexa::card
