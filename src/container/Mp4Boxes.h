// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

// The box structure of MP4/MOV files, read without touching the pictures: what the other
// recorders' footage is listed and its telemetry found by.
namespace vexa::mp4 {

// Bytes of a file at any offset, counted so that a reader's cost can be measured.
class ByteReader
{
public:
    virtual ~ByteReader() = default;
    virtual int64_t size() const = 0;
    // Up to `length` bytes at `offset`; fewer at the end, none past it or on a read error.
    virtual int64_t readAt(int64_t offset, void *buffer, int64_t length) = 0;

    // At most `length` bytes, never more than the file holds from there.
    QByteArray read(int64_t offset, int64_t length);
    int64_t bytesRead() const { return m_bytesRead; }

protected:
    void count(int64_t n) { m_bytesRead += n > 0 ? n : 0; }

private:
    int64_t m_bytesRead = 0;
};

// A file opened read-only; null with a reason when it cannot be opened.
std::unique_ptr<ByteReader> openFile(const QString &path, QString *error = nullptr);
// Bytes in memory (tests, fuzzing).
std::unique_ptr<ByteReader> memoryBytes(QByteArray bytes);

constexpr uint32_t fourcc(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}
QString fourccText(uint32_t code);

struct Box
{
    uint32_t type = 0;
    int64_t start = 0;    // the header's first byte
    int64_t size = 0;     // header included; cut to what the file holds
    int headerSize = 8;
    bool truncated = false; // the box says it is longer than what is there

    int64_t payload() const { return start + headerSize; }
    int64_t payloadSize() const { return size - headerSize; }
    int64_t end() const { return start + size; }
};

// The boxes one after another in [from, to): size 0 runs to `to`, size 1 has a 64-bit size. A box
// that runs past `to` is cut there (a file cut short); a size smaller than its header ends the
// list, as does a list longer than kMaxBoxes.
inline constexpr int kMaxBoxes = 1 << 16;
std::vector<Box> boxesIn(ByteReader &file, int64_t from, int64_t to);
std::vector<Box> topLevelBoxes(ByteReader &file);
std::vector<Box> childBoxes(ByteReader &file, const Box &parent, int skip = 0);

// The first box of each type along the path, from the top level (e.g. moov, trak).
std::optional<Box> findBox(ByteReader &file, std::initializer_list<uint32_t> path);
std::optional<Box> findChild(ByteReader &file, const Box &parent, uint32_t type, int skip = 0);

// Big-endian numbers out of a box's bytes; 0 past the end.
uint16_t be16(const QByteArray &bytes, qsizetype at);
uint32_t be32(const QByteArray &bytes, qsizetype at);
uint64_t be64(const QByteArray &bytes, qsizetype at);

// The movie header: when the movie was made (seconds since 1970 as the file says it, often the
// recorder's local clock; unset as 0 in the file) and how long it lasts.
struct MovieHeader
{
    std::optional<int64_t> creationSeconds;
    int64_t durationMs = 0;
};
// Null for a file without a readable moov/mvhd (not an MP4, or cut short before its index).
std::optional<MovieHeader> readMovieHeader(ByteReader &file);

} // namespace vexa::mp4
