// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary card images to the access library: probe, open, list every folder, open and
// read every listed file sequentially and at random offsets, and checks that the answers
// agree with each other. Inputs either are a whole image or patch a small valid card, with
// or without resealing its checksums, so mutations reach past the checksum checks.
// The image lives in a memory file handed to the library by descriptor (the path calls only
// add open(2)); the time of a run belongs to the library, not to the harness: the memory
// file keeps its pages between runs and only the blocks a patch touched are resealed.
#include "vexa/CardFormat.h"
#include "vexa/zu_vexa.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace vexa::card;

namespace {

constexpr std::uint32_t kPartitionLba = 1;
constexpr std::uint32_t kSlots = 3;
constexpr std::uint64_t kSlotSize = 1024;

int g_fd = -1;
std::vector<std::uint8_t> g_template;
// The template with every checksum block (superblock, all entries, free ones too) resealed:
// where a patch touched no block, resealing it gives these bytes again.
std::vector<std::uint8_t> g_sealedTemplate;
Superblock g_superblock;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void buildTemplate()
{
    Superblock &sb = g_superblock;
    std::uint64_t offset = kSuperblockSize;
    for (FolderGeometry &g : sb.folders) {
        g.slotCount = kSlots;
        g.slotSize = kSlotSize;
        g.directoryOffset = offset;
        offset += kSlots * kEntrySize;
    }
    for (FolderGeometry &g : sb.folders) {
        g.dataOffset = offset;
        offset += kSlots * kSlotSize;
    }
    sb.partitionSize = offset;
    const std::uint64_t base = std::uint64_t(kPartitionLba) * kSectorSize;
    g_template.assign(base + offset, 0);
    Mbr mbr;
    mbr[1] = {0, kPartitionTypeVexa, kPartitionLba, std::uint32_t(offset / kSectorSize)};
    encodeMbr(mbr, g_template.data());
    encodeSuperblock(sb, g_template.data() + base);
    // Two folders with recordings, one slot left free, sizes 0, partial and full.
    const std::uint64_t sizes[] = {0, 700, kSlotSize, 1};
    std::uint32_t id = 1;
    for (int f = 0; f < 2; ++f) {
        const FolderGeometry &g = sb.folders[std::size_t(f)];
        for (std::uint32_t s = 0; s < 2; ++s, ++id) {
            Entry e;
            e.fileId = id;
            e.slot = s;
            e.size = sizes[id - 1];
            e.dataOffset = g.slotOffset(s);
            e.name = "20151023_08150" + std::to_string(id) + "_NF.vexa";
            for (std::uint64_t i = 0; i < e.size; ++i)
                g_template[base + e.dataOffset + i] = std::uint8_t(id * 31 + i);
            e.dataCrc = crc32(g_template.data() + base + e.dataOffset, e.size);
            encodeEntry(e, g_template.data() + base + g.entryOffset(s));
        }
    }
}

constexpr std::uint64_t kPartitionBase = std::uint64_t(kPartitionLba) * kSectorSize;

// Start of the checksummed block (superblock or directory entry) holding offset, or -1.
long long sealedBlockAt(std::uint64_t offset)
{
    if (offset < kPartitionBase)
        return -1;
    if (offset < kPartitionBase + kSuperblockSize)
        return (long long)kPartitionBase;
    for (const FolderGeometry &g : g_superblock.folders) {
        const std::uint64_t first = kPartitionBase + g.entryOffset(0);
        if (offset >= first && offset < first + std::uint64_t(g.slotCount) * kEntrySize)
            return (long long)(first + (offset - first) / kEntrySize * kEntrySize);
    }
    return -1;
}

void sealBlock(std::vector<std::uint8_t> &image, std::uint64_t at)
{
    if (at + kEntrySize <= image.size())
        writeLe32(image.data() + at + 508, crc32(image.data() + at, 508));
}

void reseal(std::vector<std::uint8_t> &image)
{
    sealBlock(image, kPartitionBase);
    for (const FolderGeometry &g : g_superblock.folders) {
        for (std::uint32_t s = 0; s < g.slotCount; ++s)
            sealBlock(image, kPartitionBase + g.entryOffset(s));
    }
}

// The image of an input, in a buffer kept from run to run.
const std::vector<std::uint8_t> &imageFrom(const std::uint8_t *data, std::size_t size)
{
    static std::vector<std::uint8_t> image;
    image.clear();
    if (size == 0)
        return image;
    const std::uint8_t mode = data[0] % 4;
    ++data;
    --size;
    if (mode == 0) {
        image.assign(data, data + size);
        return image;
    }
    image = mode == 2 ? g_sealedTemplate : g_template;
    if (mode == 3 && size >= 2) {
        image.resize(std::min<std::size_t>(image.size(), std::size_t(data[0] | data[1] << 8)));
        data += 2;
        size -= 2;
    }
    long long touched[64];
    std::size_t touchedCount = 0;
    bool touchedMany = false;
    for (; size >= 3 && !image.empty(); data += 3, size -= 3) {
        const std::size_t at = std::size_t(data[0] | data[1] << 8) % image.size();
        image[at] = data[2];
        if (mode != 2)
            continue;
        const long long block = sealedBlockAt(at);
        if (block < 0 || std::find(touched, touched + touchedCount, block) != touched + touchedCount)
            continue;
        if (touchedCount < std::size(touched))
            touched[touchedCount++] = block;
        else
            touchedMany = true;
    }
    if (touchedMany) {
        reseal(image);
    } else {
        for (std::size_t i = 0; i < touchedCount; ++i)
            sealBlock(image, std::uint64_t(touched[i]));
    }
    return image;
}

void readAll(void *device, int fileId, std::size_t chunk)
{
    const int file = Zu_Vexa_File_Open(device, 0, "r", 0, 0, fileId);
    check(file >= 1);
    const long long size = Zu_Vexa_File_Size(device, file);
    check(size >= 0);
    std::vector<std::uint8_t> whole;
    std::vector<std::uint8_t> buffer(chunk);
    int n = 0;
    while ((n = Zu_Vexa_File_Read(device, buffer.data(), int(chunk), file)) > 0) {
        check(std::size_t(n) <= chunk);
        whole.insert(whole.end(), buffer.begin(), buffer.begin() + n);
    }
    check(n == 0 && whole.size() == std::size_t(size));
    for (long long at : {0LL, size / 2, size - 1, size}) {
        if (at < 0)
            continue;
        n = Zu_Vexa_File_ReadAt(device, buffer.data(), int(chunk), at, file);
        check(n >= 0 && n <= size - at);
        check(n == 0 || std::memcmp(buffer.data(), whole.data() + at, std::size_t(n)) == 0);
    }
    check(Zu_Vexa_File_Read(device, buffer.data(), int(chunk), file) == 0);
    check(Zu_Vexa_File_Close(device, file) == 0);
    check(Zu_Vexa_File_Close(device, file) < 0);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_fd = memfd_create("card", MFD_CLOEXEC);
    check(g_fd >= 0);
    buildTemplate();
    g_sealedTemplate = g_template;
    reseal(g_sealedTemplate);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::uint8_t> &image = imageFrom(data, size);
    // Written over the last image and cut to size: truncating to nothing first would free the
    // file's pages and have the kernel find and clear them again on every run.
    check(image.empty() || pwrite(g_fd, image.data(), image.size(), 0) == ssize_t(image.size()));
    check(ftruncate(g_fd, off_t(image.size())) == 0);

    const int probe = Zu_Vexa_Check_Vexa_partition_fd(g_fd);
    unsigned char device[ZU_VEXA_DEVICE_SIZE] = {};
    const int opened = Zu_Vexa_Device_Open_fd(g_fd, ZU_VEXA_MODE_READ, device);
    check(probe == 0 || probe == 1);
    if (opened != 0) {
        check(Zu_Vexa_Get_FileList(device, "INFINITE", nullptr, nullptr, 0) < 0);
        return 0;
    }
    check(probe == 1);
    const std::size_t chunk = size > 1 ? 100 + data[size - 1] * 61u : 262144;
    const int capacity = size > 2 ? 1 + data[size - 2] % 30 : 30;
    std::vector<int> ids;
    for (const char *folder : {"INFINITE", "EVENT", "MOTION", "SELECT"}) {
        std::vector<std::uint8_t> list(ZU_VEXA_LIST_SIZE, 0xEE);
        std::memcpy(list.data(), &capacity, sizeof capacity);
        int cursor = 1;
        int n = 0;
        while ((n = Zu_Vexa_Get_FileList(device, folder, &cursor, list.data(), 0)) > 0) {
            check(n <= capacity);
            for (int i = 0; i < n; ++i) {
                const std::uint8_t *e = list.data() + 4 + i * ZU_VEXA_ENTRY_SIZE;
                const void *nul = std::memchr(e, 0, ZU_VEXA_ENTRY_ID_OFFSET);
                check(nul && nul != e);
                ids.push_back(int(readLe32(e + ZU_VEXA_ENTRY_ID_OFFSET)));
            }
        }
        check(n == 0);
    }
    long long unknown = 1;
    for (int id : ids) {
        readAll(device, id, chunk);
        unknown = std::max(unknown, id + 1LL);
    }
    std::sort(ids.begin(), ids.end());
    check(std::adjacent_find(ids.begin(), ids.end()) == ids.end());
    check(unknown > 0x7FFFFFFF || Zu_Vexa_File_Open(device, 0, "r", 0, 0, int(unknown)) < 0);
    check(Zu_Vexa_Device_Close(device) == 0);
    check(Zu_Vexa_Device_Close(device) < 0);
    return 0;
}
