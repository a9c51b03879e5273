// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/Mp4Stamp.h"

#include "core/WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <cstring>
#include <functional>

namespace vexa {
namespace {

// MP4 times count seconds from 1904 and Unix times from 1970; adding this turns one into the
// other.
constexpr qint64 kSecondsFrom1904To1970 = 2082844800;
// The media data is copied in 4 MiB reads, so memory stays bounded whatever the file's size.
constexpr qint64 kCopyBlock = 4 << 20;
// The language code QuickTime writes for a place.
constexpr quint16 kPlaceLanguage = 0x15C7;

// Packs four characters big-endian into the number a box header holds, e.g. "moov" gives
// 0x6D6F6F76.
quint32 fourcc(const char (&s)[5])
{
    return quint32(uchar(s[0])) << 24 | quint32(uchar(s[1])) << 16 | quint32(uchar(s[2])) << 8 | uchar(s[3]);
}

quint32 be32(const QByteArray &b, qint64 at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

// Calls visit(type, start, size) for each box in [begin, end) of b; false when a box does not fit.
bool eachBox(const QByteArray &b, qint64 begin, qint64 end, const std::function<bool(quint32, qint64, qint64)> &visit)
{
    // Each box starts with a 32-bit size that counts its own 8-byte header, then its type. A size
    // of 1 means a 64-bit size follows in bytes 8 to 16, read only when those bytes lie inside the
    // range; otherwise it stays 1 and fails the check below, as a size of 0 does here.
    qint64 at = begin;
    while (at + 8 <= end) {
        qint64 size = be32(b, at);
        if (size == 1 && at + 16 <= end)
            size = qint64(qFromBigEndian<quint64>(b.constData() + at + 8));
        if (size < 8 || at + size > end)
            return false;
        // A false from visit is passed up, so a failure found deep inside nested boxes ends the
        // walk at every level.
        if (!visit(be32(b, at + 4), at, size))
            return false;
        at += size;
    }
    return true;
}

// Only these boxes are walked into. mvhd, tkhd, mdhd, stco and co64 are reached through them, and
// anything else, such as udta, is left as it is.
bool isContainer(quint32 type)
{
    for (quint32 c : {fourcc("moov"), fourcc("trak"), fourcc("mdia"), fourcc("minf"), fourcc("stbl")}) {
        if (type == c)
            return true;
    }
    return false;
}

// Sets the times of mvhd, tkhd and mdhd (unless time1904 is 0) and moves stco/co64 chunk offsets
// on by `shift`.
bool patchBoxes(QByteArray &moov, qint64 begin, qint64 end, quint64 time1904, qint64 shift)
{
    return eachBox(moov, begin, end, [&](quint32 type, qint64 at, qint64 size) {
        if (isContainer(type))
            return patchBoxes(moov, at + 8, at + size, time1904, shift);
        char *p = moov.data() + at;
        // These are full boxes: a version byte at offset 8, then flags, then creation and
        // modification times from 12. Version 1 holds them as 64-bit values at 12 and 20, ending
        // at 28, hence the size check; version 0 holds the low 32 bits of time1904 at 12 and 16.
        if (time1904 && (type == fourcc("mvhd") || type == fourcc("tkhd") || type == fourcc("mdhd"))) {
            if (size < 28)
                return false;
            if (p[8] == 1) {
                qToBigEndian<quint64>(time1904, p + 12);
                qToBigEndian<quint64>(time1904, p + 20);
            } else {
                qToBigEndian<quint32>(quint32(time1904), p + 12);
                qToBigEndian<quint32>(quint32(time1904), p + 16);
            }
        } else if ((type == fourcc("stco") || type == fourcc("co64")) && shift != 0) {
            if (size < 16)
                return false;
            // After the 8-byte header and 4 bytes of version and flags comes the entry count, then
            // the entries: 4 bytes each in stco, 8 in co64. A count that would run past the box
            // fails before anything is written.
            const qint64 count = be32(moov, at + 12);
            const int width = type == fourcc("stco") ? 4 : 8;
            if (16 + count * width > size)
                return false;
            for (qint64 i = 0; i < count; ++i) {
                char *entry = p + 16 + i * width;
                if (width == 4) {
                    // A 32-bit offset moved past 0xFFFFFFFF cannot be stored in stco, so the stamp
                    // fails; e.g. 0xFFFFFF00 moved by 0x200 does.
                    const quint64 moved = qFromBigEndian<quint32>(entry) + quint64(shift);
                    if (moved > 0xFFFFFFFFull)
                        return false;
                    qToBigEndian<quint32>(quint32(moved), entry);
                } else {
                    qToBigEndian<quint64>(qFromBigEndian<quint64>(entry) + quint64(shift), entry);
                }
            }
        }
        return true;
    });
}

// The header holds a plain 32-bit size, so a 22-byte payload gives a 30-byte box.
QByteArray box(const char (&type)[5], const QByteArray &payload)
{
    QByteArray out(8, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), out.data());
    std::memcpy(out.data() + 4, type, 4);
    return out + payload;
}

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

// The sign is always written and the fields are zero-padded to 8 and 9 characters, so latitude
// -3.5 and longitude 7.25 give "-03.5000+007.2500/".
QByteArray iso6709(const GeoPosition &place)
{
    return QString::asprintf("%+08.4f%+09.4f/", place.latitude, place.longitude).toLatin1();
}

bool stampMp4(const QString &source, const QString &target, const QDateTime &creationUtc, const GeoPosition &place,
              QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(error, source + u": "_qs + in.errorString());
    // The top-level boxes: where the movie box is and where the media data lies.
    const qint64 fileSize = in.size();
    qint64 at = 0, moovAt = -1, moovSize = 0, firstMdat = -1, lastMdatEnd = -1;
    // Only top-level boxes are walked here, reading 16 bytes of each header and seeking past the
    // contents. A size of 0 means the box runs to the end of the file.
    while (at + 8 <= fileSize) {
        in.seek(at);
        const QByteArray head = in.read(16);
        if (head.size() < 8)
            break;
        qint64 size = be32(head, 0);
        if (size == 1 && head.size() == 16)
            size = qint64(qFromBigEndian<quint64>(head.constData() + 8));
        else if (size == 0)
            size = fileSize - at;
        if (size < 8 || at + size > fileSize)
            return fail(error, source + u": not an MP4 file"_qs);
        const quint32 type = be32(head, 4);
        if (type == fourcc("moov")) {
            moovAt = at;
            moovSize = size;
        } else if (type == fourcc("mdat")) {
            if (firstMdat < 0)
                firstMdat = at;
            lastMdatEnd = at + size;
        }
        at += size;
    }
    // The movie box is held whole in memory, so one above 64 MiB is refused as well as a missing
    // one.
    if (moovAt < 0 || moovSize > (64 << 20))
        return fail(error, source + u": no movie box"_qs);
    // Every chunk offset moves by one amount only when the media data lies on one side of it.
    if (firstMdat >= 0 && moovAt > firstMdat && moovAt < lastMdatEnd)
        return fail(error, source + u": the movie box lies inside the media data"_qs);
    in.seek(moovAt);
    QByteArray moov = in.read(moovSize);
    if (moov.size() != moovSize)
        return fail(error, source + u": "_qs + in.errorString());

    QByteArray added;
    if (place.isValid()) {
        const QByteArray text = iso6709(place);
        // The payload is a 16-bit text length, a 16-bit language code, then the text:
        // "+37.5164+126.9581/" is 18 bytes, so the payload is 22 and the box 30.
        QByteArray payload(4, '\0');
        qToBigEndian<quint16>(quint16(text.size()), payload.data());
        qToBigEndian<quint16>(kPlaceLanguage, payload.data() + 2);
        added = box("\xA9xyz", payload + text);
    }
    // The place goes into the movie's user data, which grows (or is made) by its size.
    if (!added.isEmpty()) {
        qint64 udtaAt = -1, udtaSize = 0;
        eachBox(moov, 8, moov.size(), [&](quint32 type, qint64 boxAt, qint64 size) {
            if (type == fourcc("udta")) {
                udtaAt = boxAt;
                udtaSize = size;
            }
            return true;
        });
        // The place joins an existing user data box only when its header holds the plain 32-bit
        // size; otherwise a new udta holding just the place is appended at the end of the movie
        // box.
        if (udtaAt >= 0 && be32(moov, udtaAt) == quint32(udtaSize)) {
            moov.insert(udtaAt + udtaSize, added);
            qToBigEndian<quint32>(quint32(udtaSize + added.size()), moov.data() + udtaAt);
        } else {
            added = box("udta", added);
            moov.append(added);
        }
        // Only the plain 32-bit size field is rewritten with the grown size, so a movie box whose
        // header holds anything else is refused.
        if (be32(moov, 0) != quint32(moovSize))
            return fail(error, source + u": movie box too large"_qs);
        qToBigEndian<quint32>(quint32(moov.size()), moov.data());
    }
    // The movie box goes before the media data, so that a player starts at once; the data moves
    // on by what stands before it now.
    const bool moveFirst = firstMdat >= 0 && moovAt > firstMdat;
    // When the movie box moves ahead of the data, every offset grows by the whole new movie box:
    // with a 32-byte ftyp, mdat at 32 and a movie box now 1030 bytes, data at 40 lands at 1070.
    // When it already stands before the data, the data moves on only by what was added; with no
    // media data nothing moves.
    const qint64 shift = moveFirst ? moov.size() : (firstMdat > moovAt ? added.size() : 0);
    // An invalid time gives 0, which leaves all times as the muxer wrote them; the Unix epoch,
    // say, becomes 2082844800.
    const quint64 time1904 = creationUtc.isValid() ? quint64(creationUtc.toSecsSinceEpoch() + kSecondsFrom1904To1970) : 0;
    // Patching runs over the final movie box, after the user data has grown, so the offsets found
    // are those of the bytes to be written.
    if (!patchBoxes(moov, 8, moov.size(), time1904, shift))
        return fail(error, source + u": the movie box cannot be read"_qs);

    // Each byte of the media data is written once here, and nowhere else after the muxer.
    QSaveFile out(target);
    // Without the fallback QSaveFile fails rather than writing the target directly, so the target
    // changes only on commit, which is what lets source and target be one file.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly))
        return fail(error, target + u": "_qs + out.errorString());
    bool readFailed = false;
    // Each call seeks afresh. An empty read sets readFailed so that the source's reason is
    // reported; a failed write leaves it false and the target's reason is used.
    auto copy = [&](qint64 from, qint64 length) {
        in.seek(from);
        while (length > 0) {
            const QByteArray block = in.read(std::min(length, kCopyBlock));
            if (block.isEmpty()) {
                readFailed = true;
                return false;
            }
            if (!writeWhole(out, block.constData(), block.size()))
                return false;
            length -= block.size();
        }
        return true;
    };
    const qint64 moovEnd = moovAt + moovSize;
    const auto writeMoov = [&] { return writeWhole(out, moov.constData(), moov.size()); };
    // Moving first writes what precedes the first media data, the patched movie box, everything
    // from the first media data up to the old movie box, then what followed it; otherwise the
    // movie box is only replaced where it stood.
    const bool ok = moveFirst ? copy(0, firstMdat) && writeMoov() && copy(firstMdat, moovAt - firstMdat) &&
                                    copy(moovEnd, fileSize - moovEnd)
                              : copy(0, moovAt) && writeMoov() && copy(moovEnd, fileSize - moovEnd);
    // The reason is the system's (a full disk, say), taken before the file is given up.
    QString why;
    if (ok && commitWhole(out, &why))
        return true;
    if (!ok)
        why = readFailed ? source + u": "_qs + in.errorString() : out.errorString();
    // Discards the temporary file, leaving the target, and in the in-place case the source, as it
    // was.
    out.cancelWriting();
    return fail(error, target + u": "_qs + why);
}

bool stampMp4(const QString &path, const QDateTime &creationUtc, const GeoPosition &place, QString *error)
{
    // Reading goes on from the original while QSaveFile writes the new file beside it and replaces
    // it on commit.
    return stampMp4(path, path, creationUtc, place, error);
}

} // namespace vexa
