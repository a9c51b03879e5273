// SPDX-License-Identifier: GPL-3.0-or-later
// A slow card reader for the benchmarks: preloaded, it delays every read of one file (the card
// image named by VEXA_SLOW_PATH) by VEXA_SLOW_MS milliseconds, as a slow reader would.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

static int isSlow(int fd)
{
    const char *wanted = getenv("VEXA_SLOW_PATH");
    if (!wanted || !*wanted)
        return 0;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    target[n] = 0;
    return strcmp(target, wanted) == 0;
}

static void delay(void)
{
    const char *ms = getenv("VEXA_SLOW_MS");
    const long wait = ms ? atol(ms) : 5;
    struct timespec t = {wait / 1000, (wait % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

ssize_t pread64(int fd, void *buf, size_t count, off_t offset)
{
    static ssize_t (*real)(int, void *, size_t, off_t);
    if (!real)
        real = (ssize_t(*)(int, void *, size_t, off_t))dlsym(RTLD_NEXT, "pread64");
    if (isSlow(fd))
        delay();
    return real(fd, buf, count, offset);
}

ssize_t pread(int fd, void *buf, size_t count, off_t offset)
{
    return pread64(fd, buf, count, offset);
}
