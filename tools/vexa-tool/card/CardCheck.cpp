// SPDX-License-Identifier: GPL-3.0-or-later
#include "CardCheck.h"

#include "vexa/CardVolume.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vexa::card {

namespace {

// Builds the location prefix of a report line: "card" for a negative folder, the folder's name
// alone for a negative slot, or else the name followed by "slot" and the number.
QString where(int folder, std::int64_t slot)
{
    if (folder < 0)
        return QStringLiteral("card");
    const QString name = QLatin1String(kFolderNames[std::size_t(folder)].data());
    return slot < 0 ? name : QStringLiteral("%1 slot %2").arg(name).arg(slot);
}

// Empty when the bytes match the stored checksum, else what is wrong.
QString verifyRecording(int fd, const Recording &r)
{
    // The recording is read in pieces of at most 1 MiB, so one 1 MiB buffer serves recordings of
    // any size, and the running CRC is passed back in as the seed for the next piece.
    constexpr std::size_t kChunk = 1 << 20;
    std::vector<char> buffer(kChunk);
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < r.entry.size;) {
        // The last piece is shortened: a 2.5 MiB recording is read as 1 MiB, 1 MiB and 0.5 MiB.
        const std::size_t n = std::size_t(std::min<std::uint64_t>(kChunk, r.entry.size - done));
        // The message gives the byte offset within the recording where reading stopped.
        if (!readFully(fd, buffer.data(), n, r.deviceOffset + done))
            return QStringLiteral("data unreadable at byte %1: %2")
                .arg(done)
                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        crc = crc32(buffer.data(), n, crc);
        done += n;
    }
    // An empty string means the checksum over all entry.size bytes equals the stored dataCrc.
    return crc == r.entry.dataCrc ? QString() : QStringLiteral("data checksum mismatch");
}

} // namespace

CardCheckReport checkCard(const QString &imagePath, bool verifyData)
{
    CardCheckReport report;
    const int fd =
        ::open(QFile::encodeName(imagePath).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        report.fatal = QStringLiteral("%1: %2").arg(imagePath, QString::fromLocal8Bit(std::strerror(errno)));
        return report;
    }
    Volume v;
    std::string why;
    // On failure the descriptor is closed before returning and readable stays false, so clean()
    // reports false whatever damage holds.
    if (readVolume(fd, &v, &why) != VolumeStatus::Ok) {
        ::close(fd);
        report.fatal = QString::fromStdString(why);
        return report;
    }
    report.readable = true;
    // Problems that readVolume collected are listed first, each with its folder and slot prefix.
    for (const Problem &p : v.problems)
        report.damage << QStringLiteral("%1: %2").arg(where(p.folder, p.slot),
                                                      QString::fromStdString(p.text));
    for (int f = 0; f < kFolderCount; ++f) {
        const FolderGeometry &g = v.superblock.folders[std::size_t(f)];
        const auto &recordings = v.recordings[std::size_t(f)];
        // Recordings are counted and folder lines written even when verifyData is false.
        report.recordings += int(recordings.size());
        report.folders << QStringLiteral("%1: %2 slots of %3 KiB, %4 recordings")
                              .arg(where(f, -1))
                              .arg(g.slotCount)
                              .arg(g.slotSize / 1024)
                              .arg(recordings.size());
        // Without verifyData, only the problems readVolume found appear as damage.
        if (!verifyData)
            continue;
        for (const Recording &r : recordings) {
            const QString fault = verifyRecording(fd, r);
            // A data fault is reported with the slot, the recording's name and its file id, and
            // checking goes on with the next recording.
            if (!fault.isEmpty()) {
                report.damage << QStringLiteral("%1: %2 (file id %3): %4")
                                     .arg(where(f, r.entry.slot), QString::fromStdString(r.entry.name))
                                     .arg(r.entry.fileId)
                                     .arg(fault);
            }
        }
    }
    ::close(fd);
    return report;
}

} // namespace vexa::card
