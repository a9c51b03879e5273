// SPDX-License-Identifier: GPL-3.0-or-later
#include "streamsource/ByteSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::rec {

// A negative length is refused; a read that ends early at the end of the source and a read error
// both give false.
bool ByteSource::readExact(int64_t offset, void *buffer, int64_t length)
{
    return length >= 0 && readAt(offset, buffer, length) == length;
}

std::unique_ptr<FileByteSource> FileByteSource::open(const std::string &path, std::string *error)
{
    // O_CLOEXEC keeps the descriptor out of any child process started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    struct stat st
    {
    };
    // Directories, devices and pipes are refused. The size is taken from st_size once and never
    // refreshed, so later growth of the file is not seen.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = path + ": not a regular file";
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileByteSource>(new FileByteSource(fd, int64_t(st.st_size)));
}

FileByteSource::~FileByteSource()
{
    ::close(m_fd);
}

int64_t FileByteSource::readAt(int64_t offset, void *buffer, int64_t length)
{
    if (offset < 0 || length < 0)
        return -1;
    auto *out = static_cast<uint8_t *>(buffer);
    int64_t done = 0;
    while (done < length) {
        // pread takes its offset explicitly and leaves the descriptor's position alone, so
        // concurrent readers do not disturb each other; the loop covers short reads, and EINTR
        // simply retries.
        const ssize_t n = ::pread(m_fd, out + done, size_t(length - done), off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        // Zero means end of file: the bytes read so far are returned, fewer than length.
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

int64_t MemoryByteSource::readAt(int64_t offset, void *buffer, int64_t length)
{
    if (offset < 0 || length < 0)
        return -1;
    // An offset at or past the end reads nothing; this is not an error.
    if (uint64_t(offset) >= m_size)
        return 0;
    // Clamped to what remains: size 100, offset 90 and length 20 give 10 bytes.
    const size_t n = size_t(std::min<uint64_t>(uint64_t(length), m_size - uint64_t(offset)));
    // A zero-length read may come with the null data of an empty vector.
    if (n > 0)
        std::memcpy(buffer, m_data + offset, n);
    return int64_t(n);
}

} // namespace vexa::rec
