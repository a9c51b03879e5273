// SPDX-License-Identifier: GPL-3.0-or-later
#include "container/Mp4Boxes.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vexa::mp4 {
namespace {

// Seconds from 1904, the format's epoch, to 1970.
constexpr int64_t kEpoch1904To1970 = 2082844800;

// Reads a regular file by position with pread, which leaves the descriptor's file offset alone.
// The object owns the descriptor and closes it when destroyed.
class FileReader final : public ByteReader
{
public:
    // The size is taken once, when the file is opened, and every read is clipped to it, so bytes
    // added to the file later are never seen.
    FileReader(int fd, int64_t size) : m_fd(fd), m_size(size) {}
    ~FileReader() override { ::close(m_fd); }
    int64_t size() const override { return m_size; }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override
    {
        // A negative offset, an empty request or a start at or past the end returns 0 without
        // touching the file.
        if (offset < 0 || length <= 0 || offset >= m_size)
            return 0;
        // Clipping example: with size 100, offset 90 and length 20, only 10 bytes are asked for.
        length = std::min(length, m_size - offset);
        int64_t done = 0;
        // pread may return fewer bytes than asked, so the loop goes on from where it stopped. A
        // signal interruption is retried; end of file or an error ends the loop and returns what
        // was read so far.
        while (done < length) {
            const ssize_t n = ::pread(m_fd, static_cast<char *>(buffer) + done, size_t(length - done), offset + done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += n;
        }
        // count gets the number of bytes actually read, not the number asked for.
        count(done);
        return done;
    }

private:
    int m_fd;
    int64_t m_size;
};

// Gives the same contract over bytes held in memory. Within range a read is one memcpy and is
// never short.
class MemoryReader final : public ByteReader
{
public:
    explicit MemoryReader(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    int64_t size() const override { return m_bytes.size(); }
    int64_t readAt(int64_t offset, void *buffer, int64_t length) override
    {
        if (offset < 0 || length <= 0 || offset >= m_bytes.size())
            return 0;
        length = std::min<int64_t>(length, m_bytes.size() - offset);
        std::memcpy(buffer, m_bytes.constData() + offset, size_t(length));
        count(length);
        return length;
    }

private:
    QByteArray m_bytes;
};

} // namespace

// Allocates only what the range can hold, then truncates to what readAt returned, so a short read
// gives a shorter array and no uninitialized tail. For example, read(96, 16) on 100 bytes gives 4
// bytes.
QByteArray ByteReader::read(int64_t offset, int64_t length)
{
    if (offset < 0 || length <= 0 || offset >= size())
        return {};
    QByteArray bytes(qsizetype(std::min(length, size() - offset)), Qt::Uninitialized);
    bytes.truncate(qsizetype(readAt(offset, bytes.data(), bytes.size())));
    return bytes;
}

// Accepts only regular files, so the fstat size is the readable length. On failure it sets the
// error text if a pointer was given, closes any opened descriptor and returns null.
std::unique_ptr<ByteReader> openFile(const QString &path, QString *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat st{};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error)
            *error = fd < 0 ? QString::fromLocal8Bit(std::strerror(errno)) : u"not a regular file"_qs;
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    return std::make_unique<FileReader>(fd, int64_t(st.st_size));
}

std::unique_ptr<ByteReader> memoryBytes(QByteArray bytes)
{
    return std::make_unique<MemoryReader>(std::move(bytes));
}

// Reads the most significant byte first. Any byte outside printable ASCII shows as '?'.
QString fourccText(uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xff);
        text += c >= 0x20 && c < 0x7f ? QChar::fromLatin1(c) : u'?';
    }
    return text;
}

// Like be32 and be64, returns 0 when the field does not fit in the bytes, so a zero can also mean
// the field is missing.
uint16_t be16(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 2 > bytes.size())
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + at);
    return uint16_t(p[0] << 8 | p[1]);
}

uint32_t be32(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 4 > bytes.size())
        return 0;
    const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + at);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint64_t be64(const QByteArray &bytes, qsizetype at)
{
    if (at < 0 || at + 8 > bytes.size())
        return 0;
    return uint64_t(be32(bytes, at)) << 32 | be32(bytes, at + 4);
}

// Walks sibling box headers in [from, to). The walk stops after kMaxBoxes boxes, at a short
// header, or at a size smaller than its header. A box claiming more than the space left is clipped
// and marked truncated. For example, with to at 100, a box at 90 claiming 40 becomes size 10.
std::vector<Box> boxesIn(ByteReader &file, int64_t from, int64_t to)
{
    std::vector<Box> boxes;
    to = std::min(to, file.size());
    int64_t at = from;
    while (at + 8 <= to && int(boxes.size()) < kMaxBoxes) {
        // Sixteen bytes are read so that a 64-bit size header is available in the same read.
        const QByteArray head = file.read(at, 16);
        if (head.size() < 8)
            break;
        Box box;
        box.start = at;
        box.type = be32(head, 4);
        uint64_t size = be32(head, 0);
        // A size of 1 means a 64-bit size follows the type and the header is 16 bytes. A size of 0
        // means the box runs to the end of the range.
        if (size == 1) {
            if (head.size() < 16)
                break;
            size = be64(head, 8);
            box.headerSize = 16;
        } else if (size == 0) {
            size = uint64_t(to - at);
        }
        // Each kept box is at least its header long, so the position always moves forward.
        if (size < uint64_t(box.headerSize))
            break;
        if (size > uint64_t(to - at)) {
            size = uint64_t(to - at);
            box.truncated = true;
        }
        box.size = int64_t(size);
        boxes.push_back(box);
        at += box.size;
    }
    return boxes;
}

std::vector<Box> topLevelBoxes(ByteReader &file)
{
    return boxesIn(file, 0, file.size());
}

std::vector<Box> childBoxes(ByteReader &file, const Box &parent, int skip)
{
    return boxesIn(file, parent.payload() + skip, parent.end());
}

std::optional<Box> findChild(ByteReader &file, const Box &parent, uint32_t type, int skip)
{
    for (const Box &b : childBoxes(file, parent, skip)) {
        if (b.type == type)
            return b;
    }
    return std::nullopt;
}

// Follows the path from the top level, taking the first box of each type at each level. It returns
// nothing if any step is not found.
std::optional<Box> findBox(ByteReader &file, std::initializer_list<uint32_t> path)
{
    std::optional<Box> found;
    for (uint32_t type : path) {
        const std::vector<Box> level = found ? childBoxes(file, *found) : topLevelBoxes(file);
        const auto it = std::find_if(level.begin(), level.end(), [type](const Box &b) { return b.type == type; });
        if (it == level.end())
            return std::nullopt;
        found = *it;
    }
    return found;
}

std::optional<MovieHeader> readMovieHeader(ByteReader &file)
{
    const std::optional<Box> mvhd = findBox(file, {fourcc("moov"), fourcc("mvhd")});
    if (!mvhd)
        return std::nullopt;
    // Version 0 holds 32-bit creation time, time scale and duration at bytes 4, 12 and 16. Version
    // 1 holds a 64-bit creation time at 4, the scale at 20 and a 64-bit duration at 24.
    const QByteArray body = file.read(mvhd->payload(), std::min<int64_t>(mvhd->payloadSize(), 32));
    const int version = body.isEmpty() ? -1 : uint8_t(body[0]);
    uint64_t created = 0, duration = 0;
    uint32_t scale = 0;
    if (version == 0 && body.size() >= 20) {
        created = be32(body, 4);
        scale = be32(body, 12);
        duration = be32(body, 16);
    } else if (version == 1 && body.size() >= 32) {
        created = be64(body, 4);
        scale = be32(body, 20);
        duration = be64(body, 24);
    } else {
        return std::nullopt;
    }
    MovieHeader header;
    // The creation time is kept only if it falls after 1970 and below four times the epoch offset;
    // otherwise it is left at its default.
    if (created > uint64_t(kEpoch1904To1970) && created < uint64_t(kEpoch1904To1970) * 4)
        header.creationSeconds = int64_t(created) - kEpoch1904To1970;
    // The all-ones 32-bit duration and any duration of 2^50 or more are skipped, so duration*1000
    // cannot overflow. For example, 450000 at scale 90000 gives 5000 ms.
    if (scale > 0 && duration != 0xffffffffu && duration < (uint64_t(1) << 50))
        header.durationMs = int64_t(duration * 1000 / scale);
    return header;
}

} // namespace vexa::mp4
