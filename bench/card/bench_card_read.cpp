// SPDX-License-Identifier: GPL-3.0-or-later
// bench_card_read IMAGE FILE-ID PLAIN-FILE
// Reads the recording FILE-ID from the card IMAGE with File_Read in 262144-byte calls, as the
// copy does, and PLAIN-FILE (the same bytes) with cat; both write to /dev/null and both read
// from a warm page cache. Alternating rounds; the best round of each counts. Exit 1 when the
// ratio misses the goal. For reference it also times read(2) of the plain file in this process.
#include "vexa/zu_vexa.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr int kRounds = 7;
constexpr double kGoal = 0.9;

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point since)
{
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// Bytes read, or -1.
long long readThroughLibrary(void *device, int fileId, int sink, std::vector<char> &buffer,
                             std::vector<char> *copy = nullptr)
{
    const int file = Zu_Vexa_File_Open(device, 0, "r", 0, 0, fileId);
    if (file < 1)
        return -1;
    long long total = 0;
    int n = 0;
    while ((n = Zu_Vexa_File_Read(device, buffer.data(), ZU_VEXA_READ_CHUNK, file)) > 0) {
        if (write(sink, buffer.data(), std::size_t(n)) != n)
            return -1;
        if (copy)
            copy->insert(copy->end(), buffer.data(), buffer.data() + n);
        total += n;
    }
    Zu_Vexa_File_Close(device, file);
    return n == 0 ? total : -1;
}

// The same bytes with read(2) in this process: what the library costs over the bare system call.
long long readPlainFile(const char *path, int sink, std::vector<char> &buffer)
{
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    long long total = 0;
    ssize_t n = 0;
    while ((n = read(fd, buffer.data(), buffer.size())) > 0) {
        if (write(sink, buffer.data(), std::size_t(n)) != n)
            break;
        total += n;
    }
    close(fd);
    return n == 0 ? total : -1;
}

bool runCat(const char *path, int sink)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, sink, STDOUT_FILENO);
    char *const argv[] = {const_cast<char *>("cat"), const_cast<char *>(path), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "cat", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<char> readPlain(const char *path)
{
    std::vector<char> bytes;
    if (FILE *f = std::fopen(path, "rb")) {
        char chunk[65536];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_card_read IMAGE FILE-ID PLAIN-FILE\n");
        return 2;
    }
    const int fileId = std::atoi(argv[2]);
    const int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
    unsigned char device[ZU_VEXA_DEVICE_SIZE] = {};
    Zu_Vexa_Start();
    if (sink < 0 || Zu_Vexa_Device_Open(argv[1], ZU_VEXA_MODE_READ, device) != 0) {
        std::fprintf(stderr, "bench_card_read: cannot open %s\n", argv[1]);
        return 1;
    }
    std::vector<char> buffer(ZU_VEXA_READ_CHUNK);

    // Untimed: the bytes must match, and both sources end up in the page cache.
    std::vector<char> fromCard;
    const long long size = readThroughLibrary(device, fileId, sink, buffer, &fromCard);
    if (size <= 0 || fromCard != readPlain(argv[3])) {
        std::fprintf(stderr, "bench_card_read: the card's bytes differ from %s\n", argv[3]);
        return 1;
    }
    fromCard = {};
    runCat(argv[3], sink);

    double bestLibrary = 1e9;
    double bestCat = 1e9;
    double bestRead = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        auto start = Clock::now();
        if (readThroughLibrary(device, fileId, sink, buffer) != size)
            return 1;
        bestLibrary = std::min(bestLibrary, seconds(start));
        start = Clock::now();
        if (!runCat(argv[3], sink))
            return 1;
        bestCat = std::min(bestCat, seconds(start));
        start = Clock::now();
        if (readPlainFile(argv[3], sink, buffer) != size)
            return 1;
        bestRead = std::min(bestRead, seconds(start));
    }
    Zu_Vexa_Device_Close(device);
    Zu_Vexa_Stop();

    const double mib = double(size) / (1024.0 * 1024.0);
    const double ratio = (mib / bestLibrary) / (mib / bestCat);
    std::printf("file:        %.0f MiB, best of %d rounds each\n", mib, kRounds);
    std::printf("File_Read:   %.0f MiB/s\n", mib / bestLibrary);
    std::printf("cat:         %.0f MiB/s (a new process each round)\n", mib / bestCat);
    std::printf("read(2):     %.0f MiB/s (plain file, same buffer, this process; for reference)\n",
                mib / bestRead);
    std::printf("ratio:       %.2f (goal >= %.1f) %s\n", ratio, kGoal, ratio >= kGoal ? "met" : "MISSED");
    return ratio >= kGoal ? 0 : 1;
}
