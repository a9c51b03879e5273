// SPDX-License-Identifier: GPL-3.0-or-later
#include "zu_vexa.h"

#include "CardVolume.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace vexa::card;

// The caller's block holds this magic, our state's address and that address scrambled, so a
// zeroed, foreign or overwritten block is refused before anything is dereferenced.
constexpr unsigned char kBlockMagic[8] = {'Z', 'U', 'V', 'X', 'D', 'E', 'V', '1'};
// Byte offset in the caller's block where the Device address is stored, right after the 8-byte
// magic.
constexpr std::size_t kBlockPointer = 8;
// Byte offset of the scrambled copy of that address; with 8-byte pointers it ends at byte 24,
// inside the 161-byte block.
constexpr std::size_t kBlockCheck = 16;
// A block is accepted only if the word at kBlockCheck equals the word at kBlockPointer XORed with
// this, so zeroed or stray bytes fail before any dereference.
constexpr std::uintptr_t kPointerScramble = std::uintptr_t(0x9E3779B97F4A7C15ull);
// Stamped into each live Device; the destructor sets it to 0.
constexpr std::uint64_t kDeviceMagic = 0x5A55564558414456ull;
static_assert(kBlockCheck + sizeof(std::uintptr_t) <= ZU_VEXA_DEVICE_SIZE);

// A leak guard, far above what a player (two graphs, a copy) keeps open.
constexpr std::size_t kMaxOpenFiles = 1024;

// One open recording: a byte range of the device plus a sequential read position. Held by
// shared_ptr, so a read in progress keeps it alive if File_Close erases it from the map meanwhile.
struct OpenFile
{
    std::uint64_t start = 0;
    std::uint64_t size = 0;
    // Serialises File_Read on this file so reading and advancing position happen as one step;
    // ReadAt does not take it.
    std::mutex positionMutex;
    std::uint64_t position = 0;
};

// Per-card state owned through the caller's block: created by openDevice, deleted by
// Zu_Vexa_Device_Close.
struct Device
{
    std::uint64_t magic = kDeviceMagic;
    int fd = -1;
    Volume volume;
    // File id to recording, used by File_Open; the pointers point into volume.recordings, which is
    // not changed after open.
    std::unordered_map<std::uint32_t, const Recording *> byId;
    // Guards files and nextNumber.
    std::mutex filesMutex;
    std::map<int, std::shared_ptr<OpenFile>> files;
    // Starts at 1 and only grows, so a closed number is never handed out again.
    int nextNumber = 1;

    ~Device()
    {
        magic = 0;
        if (fd >= 0)
            ::close(fd);
    }
};

// Checks in order: non-null block, magic bytes, nonzero pointer whose scrambled copy matches, then
// the Device's own magic. Only that last step dereferences the pointer.
Device *deviceOf(void *block)
{
    if (!block)
        return nullptr;
    const auto *b = static_cast<const unsigned char *>(block);
    if (std::memcmp(b, kBlockMagic, sizeof kBlockMagic) != 0)
        return nullptr;
    std::uintptr_t pointer = 0;
    std::uintptr_t check = 0;
    std::memcpy(&pointer, b + kBlockPointer, sizeof pointer);
    std::memcpy(&check, b + kBlockCheck, sizeof check);
    if (pointer == 0 || (pointer ^ kPointerScramble) != check)
        return nullptr;
    auto *device = reinterpret_cast<Device *>(pointer);
    return device->magic == kDeviceMagic ? device : nullptr;
}

// The copy of the shared_ptr outlives the lock, so the caller can use the OpenFile even if it is
// closed concurrently.
std::shared_ptr<OpenFile> fileOf(Device *device, int number) noexcept
{
    std::lock_guard lock(device->filesMutex);
    const auto it = device->files.find(number);
    return it == device->files.end() ? nullptr : it->second;
}

// Reads the volume of an open drive; the descriptor is returned on success and closed otherwise.
int readDrive(int fd, Volume *volume, bool withDirectories)
{
    std::string why;
    // Every failure closes the descriptor here, so callers close it only on success.
    switch (readVolume(fd, volume, &why, withDirectories)) {
    case VolumeStatus::Ok:
        return fd;
    case VolumeStatus::Io:
        ::close(fd);
        return ZU_VEXA_ERR_IO;
    case VolumeStatus::NoCard:
        ::close(fd);
        return ZU_VEXA_ERR_NO_CARD;
    // Damaged falls through to the close below, which also catches a status outside the enum.
    case VolumeStatus::Damaged:
        break;
    }
    ::close(fd);
    return ZU_VEXA_ERR_DAMAGED;
}

// Opens a drive or image read-only. O_NONBLOCK keeps a FIFO given as the path from hanging
// the caller; it is cleared again as soon as the path is known to be a file or device.
int openDrive(const char *path, Volume *volume, bool withDirectories)
{
    if (!path)
        return ZU_VEXA_ERR_ARGUMENT;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return ZU_VEXA_ERR_IO;
    std::uint64_t size = 0;
    const int flags = fcntl(fd, F_GETFL);
    // deviceSize refuses a FIFO or any other non-file, so such a path is closed with its
    // nonblocking flag still set and is never read.
    if (!deviceSize(fd, &size) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return ZU_VEXA_ERR_IO;
    }
    return readDrive(fd, volume, withDirectories);
}

// Takes our own duplicate of a caller's descriptor. Its flags belong to the caller (they are
// shared by every duplicate), so nothing is changed: a file or block device reads the same
// with or without O_NONBLOCK, and anything else is refused before a read.
int adoptDrive(int callerFd, Volume *volume, bool withDirectories)
{
    if (callerFd < 0)
        return ZU_VEXA_ERR_ARGUMENT;
    const int flags = fcntl(callerFd, F_GETFL);
    if (flags < 0)
        return ZU_VEXA_ERR_ARGUMENT;
    // O_RDONLY and O_RDWR are both accepted; write-only is refused before any duplicate is made.
    if ((flags & O_ACCMODE) == O_WRONLY)
        return ZU_VEXA_ERR_MODE;
    const int fd = fcntl(callerFd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return ZU_VEXA_ERR_IO;
    std::uint64_t size = 0;
    if (!deviceSize(fd, &size)) {
        ::close(fd);
        return ZU_VEXA_ERR_IO;
    }
    return readDrive(fd, volume, withDirectories);
}

// Reads up to n bytes of an open file at its offset `at`. Less than n only at the file's end;
// an error, or a device that ends before the file does, is a failure.
int readFile(Device *device, const OpenFile &file, void *buffer, int n, std::uint64_t at)
{
    // A null buffer with n == 0 is allowed and simply returns 0.
    if (n < 0 || (!buffer && n > 0))
        return ZU_VEXA_ERR_ARGUMENT;
    if (at >= file.size || n == 0)
        return 0;
    // Clip to the bytes left in the file: size 1000, at 900, n 262144 gives want 100.
    const std::size_t want = std::size_t(std::min<std::uint64_t>(std::uint64_t(n), file.size - at));
    auto *p = static_cast<char *>(buffer);
    std::size_t done = 0;
    while (done < want) {
        // pread leaves the descriptor's offset alone, so concurrent reads through the shared fd do
        // not disturb each other.
        const ssize_t got = pread(device->fd, p + done, want - done, off_t(file.start + at + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    // Only a read that got nothing is an error; if the device ends partway, the bytes already read
    // are returned.
    if (done == 0)
        return ZU_VEXA_ERR_IO;
    return int(done);
}

// Keeps C++ exceptions from crossing the extern "C" boundary: bad_alloc becomes
// ZU_VEXA_ERR_MEMORY, anything else ZU_VEXA_ERR_IO.
template <typename F> auto guarded(F &&body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (const std::bad_alloc &) {
        return ZU_VEXA_ERR_MEMORY;
    } catch (...) {
        return ZU_VEXA_ERR_IO;
    }
}

// Device_Open by path or by descriptor: `open` yields our descriptor with the volume read.
template <typename Open> int openDevice(int mode, void *device, Open &&open)
{
    return guarded([&]() -> int {
        if (!device)
            return ZU_VEXA_ERR_ARGUMENT;
        if (mode != ZU_VEXA_MODE_READ)
            return ZU_VEXA_ERR_MODE;
        // A block already holding an open device is refused rather than overwritten, so its Device
        // is not lost.
        if (deviceOf(device))
            return ZU_VEXA_ERR_BUSY;
        // Held by unique_ptr until the block is written, so an early return or exception frees it.
        auto state = std::make_unique<Device>();
        const int fd = open(&state->volume);
        if (fd < 0)
            return fd;
        state->fd = fd;
        // emplace keeps the first recording for a repeated id.
        for (const auto &folder : state->volume.recordings) {
            for (const Recording &r : folder)
                state->byId.emplace(r.entry.fileId, &r);
        }
        auto *b = static_cast<unsigned char *>(device);
        const auto pointer = reinterpret_cast<std::uintptr_t>(state.release());
        const std::uintptr_t check = pointer ^ kPointerScramble;
        // The whole block is zeroed, then filled; the magic goes in last, so the block looks valid
        // only once pointer and check are in place.
        std::memset(b, 0, ZU_VEXA_DEVICE_SIZE);
        std::memcpy(b + kBlockPointer, &pointer, sizeof pointer);
        std::memcpy(b + kBlockCheck, &check, sizeof check);
        std::memcpy(b, kBlockMagic, sizeof kBlockMagic);
        return 0;
    });
}

} // namespace

extern "C" {

// Returns 0 and does nothing, as does Stop.
int Zu_Vexa_Start(void)
{
    return 0;
}

int Zu_Vexa_Stop(void)
{
    return 0;
}

int Zu_Vexa_Check_Vexa_partition(const char *physicalDrivePath)
{
    return guarded([&]() -> int {
        Volume volume;
        // Probe without directories; any failure reads as 0, and on success our descriptor is
        // closed.
        const int fd = openDrive(physicalDrivePath, &volume, false);
        if (fd < 0)
            return 0;
        ::close(fd);
        return 1;
    });
}

int Zu_Vexa_Check_Vexa_partition_fd(int fd)
{
    return guarded([&]() -> int {
        Volume volume;
        const int own = adoptDrive(fd, &volume, false);
        if (own < 0)
            return 0;
        ::close(own);
        return 1;
    });
}

int Zu_Vexa_Device_Open(const char *physicalDrivePath, int mode, void *device)
{
    // Fails before openDevice looks at the mode or the block.
    if (!physicalDrivePath)
        return ZU_VEXA_ERR_ARGUMENT;
    return openDevice(mode, device, [&](Volume *volume) { return openDrive(physicalDrivePath, volume, true); });
}

int Zu_Vexa_Device_Open_fd(int fd, int mode, void *device)
{
    return openDevice(mode, device, [&](Volume *volume) { return adoptDrive(fd, volume, true); });
}

int Zu_Vexa_Device_Close(void *device)
{
    Device *state = deviceOf(device);
    if (!state)
        return ZU_VEXA_ERR_NO_DEVICE;
    // Zeroed before the Device is deleted, so a later call with the same block gets
    // ZU_VEXA_ERR_NO_DEVICE.
    std::memset(device, 0, ZU_VEXA_DEVICE_SIZE);
    delete state;
    return 0;
}

// The cursor is 1-based and advances by the entries written: with 45 recordings and capacity 30,
// cursor 1 writes 30 and becomes 31, the next call writes 15 and gives 46, then 0.
int Zu_Vexa_Get_FileList(void *device, const char *folder, int *cursor, void *list, int)
{
    Device *state = deviceOf(device);
    if (!state)
        return ZU_VEXA_ERR_NO_DEVICE;
    if (!folder || !cursor || !list)
        return ZU_VEXA_ERR_ARGUMENT;
    const int index = folderIndex(folder);
    if (index < 0)
        return ZU_VEXA_ERR_NOT_FOUND;
    auto *bytes = static_cast<unsigned char *>(list);
    std::int32_t capacity = 0;
    // Read by memcpy because the buffer may be unaligned; host byte order.
    std::memcpy(&capacity, bytes, sizeof capacity);
    if (capacity < 1 || *cursor < 1)
        return ZU_VEXA_ERR_ARGUMENT;
    // The buffer has room for 30 entries whatever a larger capacity claims.
    capacity = std::min<std::int32_t>(capacity, ZU_VEXA_LIST_CAPACITY);

    const std::vector<Recording> &recordings = state->volume.recordings[std::size_t(index)];
    const std::size_t first = std::size_t(*cursor) - 1;
    if (first >= recordings.size())
        return 0;
    const std::size_t n = std::min(std::size_t(capacity), recordings.size() - first);
    for (std::size_t i = 0; i < n; ++i) {
        const Entry &e = recordings[first + i].entry;
        // Entry i starts at 4 + 128 * i, so 30 entries end at byte 3844, within ZU_VEXA_LIST_SIZE.
        unsigned char *out = bytes + 4 + i * ZU_VEXA_ENTRY_SIZE;
        // Zeroed first, so bytes not filled by the name, id or size read as 0.
        std::memset(out, 0, ZU_VEXA_ENTRY_SIZE);
        std::memcpy(out, e.name.data(), e.name.size());
        writeLe32(out + ZU_VEXA_ENTRY_ID_OFFSET, e.fileId);
        writeLe64(out + ZU_VEXA_ENTRY_FILE_SIZE_OFFSET, e.size);
    }
    *cursor += int(n);
    return int(n);
}

int Zu_Vexa_File_Open(void *device, int, const char *mode, int, int, int fileId)
{
    return guarded([&]() -> int {
        Device *state = deviceOf(device);
        if (!state)
            return ZU_VEXA_ERR_NO_DEVICE;
        if (!mode || (std::strcmp(mode, "r") != 0 && std::strcmp(mode, "rb") != 0))
            return ZU_VEXA_ERR_MODE;
        // Ids below 1 never match; lookup uses the id as unsigned.
        if (fileId < 1)
            return ZU_VEXA_ERR_NOT_FOUND;
        const auto it = state->byId.find(std::uint32_t(fileId));
        if (it == state->byId.end())
            return ZU_VEXA_ERR_NOT_FOUND;
        // Built before the lock, so the allocation happens outside filesMutex.
        auto file = std::make_shared<OpenFile>();
        file->start = it->second->deviceOffset;
        file->size = it->second->entry.size;
        std::lock_guard lock(state->filesMutex);
        // Numbers are never reused, so a stale number cannot reach another file.
        if (state->files.size() >= kMaxOpenFiles || state->nextNumber == INT_MAX)
            return ZU_VEXA_ERR_LIMIT;
        const int number = state->nextNumber++;
        state->files.emplace(number, std::move(file));
        return number;
    });
}

int Zu_Vexa_File_Read(void *device, void *buffer, int size, int fileNumber)
{
    Device *state = deviceOf(device);
    if (!state)
        return ZU_VEXA_ERR_NO_DEVICE;
    const std::shared_ptr<OpenFile> file = fileOf(state, fileNumber);
    if (!file)
        return ZU_VEXA_ERR_BAD_FILE;
    // Held across the read, so two File_Read calls on one number get consecutive, non-overlapping
    // ranges.
    std::lock_guard lock(file->positionMutex);
    const int got = readFile(state, *file, buffer, size, file->position);
    // An error or the end of the file leaves the position unchanged.
    if (got > 0)
        file->position += std::uint64_t(got);
    return got;
}

int Zu_Vexa_File_Close(void *device, int fileNumber)
{
    Device *state = deviceOf(device);
    if (!state)
        return ZU_VEXA_ERR_NO_DEVICE;
    std::lock_guard lock(state->filesMutex);
    // Drops only the map's reference; a read still holding the shared_ptr finishes normally.
    return state->files.erase(fileNumber) == 1 ? 0 : ZU_VEXA_ERR_BAD_FILE;
}

long long Zu_Vexa_File_Size(void *device, int fileNumber)
{
    Device *state = deviceOf(device);
    if (!state)
        return ZU_VEXA_ERR_NO_DEVICE;
    const std::shared_ptr<OpenFile> file = fileOf(state, fileNumber);
    if (!file)
        return ZU_VEXA_ERR_BAD_FILE;
    // The size recorded in the entry, not a count of bytes the device can supply.
    return static_cast<long long>(file->size);
}

int Zu_Vexa_File_ReadAt(void *device, void *buffer, int size, long long offset, int fileNumber)
{
    Device *state = deviceOf(device);
    if (!state)
        return ZU_VEXA_ERR_NO_DEVICE;
    // Checked before the conversion to uint64, where a negative offset would become a huge one.
    if (offset < 0)
        return ZU_VEXA_ERR_ARGUMENT;
    const std::shared_ptr<OpenFile> file = fileOf(state, fileNumber);
    if (!file)
        return ZU_VEXA_ERR_BAD_FILE;
    // Uses the caller's offset and never touches position, so it takes no positionMutex.
    return readFile(state, *file, buffer, size, std::uint64_t(offset));
}

} // extern "C"
