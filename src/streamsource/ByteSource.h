// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexa::rec {

// Positioned, thread-safe reads from a recording: a PC file, a file on a Vexa card, memory.
// The size is taken once when the source is opened.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual int64_t size() const = 0;
    // Up to length bytes from offset: fewer only at the end of the source; less than 0 on
    // a read failure (a card pulled out, an I/O error).
    virtual int64_t readAt(int64_t offset, void *buffer, int64_t length) = 0;

    // Exactly length bytes, or false.
    bool readExact(int64_t offset, void *buffer, int64_t length);
};

class FileByteSource final : public ByteSource
{
public:
    static std::unique_ptr<FileByteSource> open(const std::string &path, std::string *error);
    ~FileByteSource() override;
    int64_t size() const override { return m_size; }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override;

private:
    FileByteSource(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    int m_fd;
    int64_t m_size;
};

class MemoryByteSource final : public ByteSource
{
public:
    MemoryByteSource(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    int64_t size() const override { return int64_t(m_size); }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override;

private:
    const uint8_t *m_data;
    size_t m_size;
};

} // namespace vexa::rec
