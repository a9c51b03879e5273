// SPDX-License-Identifier: GPL-3.0-or-later
// Card images for the tests: built with the recorder-side writer, then read back and
// damaged byte by byte where a test needs it.
#pragma once

#include "card/CardWriter.h"
#include "vexa/CardFormat.h"
#include "vexa/zu_vexa.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QTest>

#include <cstring>

namespace cardtest {

struct File
{
    QString folder;
    QString name;
    QByteArray bytes;
};

// Bytes that differ from file to file and from position to position.
inline QByteArray pattern(qint64 size, int seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = 2463534242u + quint32(seed) * 7919u;
    for (qint64 i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x);
    }
    return b;
}

inline QString recordingName(int n, char kind = 'N')
{
    return QString::asprintf("20151023_%02d%02d%02d_%cF.vexa", n / 3600 % 24, n / 60 % 60, n % 60, kind);
}

// Creates a card and stores the files in order; fails the test on any refusal.
inline bool makeCard(const QString &path, const vexa::card::CardGeometry &geometry, const QList<File> &files)
{
    QString error;
    if (!vexa::card::CardWriter::create(path, geometry, &error)) {
        qWarning("create: %s", qPrintable(error));
        return false;
    }
    vexa::card::CardWriter writer;
    if (!writer.open(path)) {
        qWarning("open: %s", qPrintable(writer.errorString()));
        return false;
    }
    for (const File &f : files) {
        if (writer.addFile(f.folder, f.name, f.bytes) < 1) {
            qWarning("add %s: %s", qPrintable(f.name), qPrintable(writer.errorString()));
            return false;
        }
    }
    return writer.close();
}

inline QByteArray readWhole(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeWhole(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A card image in memory with the places of its structures, for damaging it on purpose.
struct Image
{
    QByteArray bytes;
    qint64 partition = 0;
    vexa::card::Superblock superblock;

    explicit Image(QByteArray b) : bytes(std::move(b))
    {
        const auto *p = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        partition = qint64(vexa::card::readLe32(p + 446 + 16 + 8)) * vexa::card::kSectorSize;
        vexa::card::decodeSuperblock(p + partition, &superblock, nullptr);
    }
    std::uint8_t *at(qint64 offset) { return reinterpret_cast<std::uint8_t *>(bytes.data()) + offset; }
    std::uint8_t *sb() { return at(partition); }
    std::uint8_t *folderRecord(int folder) { return sb() + 40 + 48 * folder; }
    std::uint8_t *entry(int folder, int slot)
    {
        return at(partition +
                  qint64(superblock.folders[std::size_t(folder)].entryOffset(std::uint32_t(slot))));
    }
    qint64 slotStart(int folder, int slot) const
    {
        return partition + qint64(superblock.folders[std::size_t(folder)].slotOffset(std::uint32_t(slot)));
    }
    void seal(std::uint8_t *block) { vexa::card::writeLe32(block + 508, vexa::card::crc32(block, 508)); }
};

// Lists a folder through the library exactly as the catalogue load does.
struct Listed
{
    QString name;
    int id = 0;
    qint64 size = 0;
};

inline QList<Listed> listFolder(void *device, const char *folder, int *calls = nullptr)
{
    QList<Listed> out;
    QByteArray list(ZU_VEXA_LIST_SIZE, '\0');
    const qint32 capacity = ZU_VEXA_LIST_CAPACITY;
    std::memcpy(list.data(), &capacity, 4);
    int cursor = 1;
    int n = 0;
    while ((n = Zu_Vexa_Get_FileList(device, folder, &cursor, list.data(), 0)) > 0) {
        if (calls)
            ++*calls;
        for (int i = 0; i < n; ++i) {
            const char *e = list.constData() + 4 + i * ZU_VEXA_ENTRY_SIZE;
            Listed l;
            l.name = QString::fromLatin1(e);
            std::memcpy(&l.id, e + ZU_VEXA_ENTRY_ID_OFFSET, 4);
            std::memcpy(&l.size, e + ZU_VEXA_ENTRY_FILE_SIZE_OFFSET, 8);
            out << l;
        }
    }
    return out;
}

// Reads a whole file with File_Read in chunks of `chunk`; empty optional-like flag on failure.
inline bool readFile(void *device, int fileId, int chunk, QByteArray *out)
{
    const int file = Zu_Vexa_File_Open(device, 0, "r", 0, 0, fileId);
    if (file < 1)
        return false;
    out->clear();
    QByteArray buffer(chunk, '\0');
    int n = 0;
    bool ok = true;
    while ((n = Zu_Vexa_File_Read(device, buffer.data(), chunk, file)) > 0) {
        ok = ok && n <= chunk;
        out->append(buffer.constData(), n);
    }
    return Zu_Vexa_File_Close(device, file) == 0 && ok && n == 0;
}

} // namespace cardtest
