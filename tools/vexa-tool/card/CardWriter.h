// SPDX-License-Identifier: GPL-3.0-or-later
// The recorder's side of a Vexa card: formatting a card image and storing recordings in it
// the way the recorder does (docs/vexa-card-format.md). Writes regular image files only,
// never a disk.
#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <memory>

class QIODevice;

namespace vexa::card {

// Shape of a new card. Zero sizes are chosen from the card size.
struct CardGeometry
{
    qint64 cardBytes = 0; // whole image, a multiple of 1 MiB
    qint64 slotBytes = 0; // one recording's room, a multiple of 4096
    qint64 fatBytes = 0;  // the FAT partition (left unformatted), a multiple of 1 MiB
    // Share of the recording partition per folder: INFINITE, EVENT, MOTION, SELECT.
    // A folder with share 0 gets no slots.
    std::array<int, 4> sharePercent = {50, 20, 20, 10};
};

class CardWriter
{
public:
    // AtClose suits building many files at once; EachFile flushes the data before its
    // directory entry and the entry before returning, as the recorder does.
    enum class Sync
    {
        AtClose,
        EachFile
    };

    CardWriter();
    ~CardWriter();
    CardWriter(const CardWriter &) = delete;
    CardWriter &operator=(const CardWriter &) = delete;

    // Slot size for a card of that size when none is given: 1/128 of the card, a power of
    // two between 256 KiB and 64 MiB.
    static qint64 defaultSlotBytes(qint64 cardBytes);

    // Writes a new, empty card image. An existing file is replaced only with overwrite;
    // anything but a regular file is refused.
    static bool create(const QString &imagePath, const CardGeometry &geometry, QString *error,
                       bool overwrite = false);

    // Opens an existing card image for adding recordings.
    bool open(const QString &imagePath, Sync sync = Sync::AtClose);
    // Flushes and closes; false when the flush failed.
    bool close();
    bool isOpen() const;
    QString errorString() const;

    // Each stores one recording in the next free slot of folder ("INFINITE", "EVENT",
    // "MOTION" or "SELECT") and returns its new file id, or -1 with errorString() set.
    // Refused adds (no such folder, full folder, file larger than a slot, bad or duplicate
    // name) leave the card as it was. Names are 1 to 97 printable ASCII characters
    // without '/' or '\'.
    int addFile(const QString &folder, const QString &name, const QByteArray &bytes);
    int addFile(const QString &folder, const QString &name, QIODevice *source, qint64 size);
    int addFileFromPath(const QString &folder, const QString &name, const QString &path);

    // Facts about the open card's folders; -1 for an unknown folder or no open card.
    int slotCount(const QString &folder) const;
    int freeSlots(const QString &folder) const;
    qint64 slotBytes(const QString &folder) const;

private:
    struct State;
    int addFrom(const QString &folder, const QString &name, qint64 size,
                const std::function<qint64(char *, qint64)> &read);

    std::unique_ptr<State> m_state;
    QString m_error;
};

} // namespace vexa::card
