// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Catalogue.h"

#include "catalogue/Footage.h"
#include "core/TextTable.h"
#include "notes/NotesStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>

namespace vexa {
namespace {

// Keeps at most capacity - 1 characters. With kNameCapacity 256, a 300-character name keeps its
// first 255.
QString cut(const QString &text, int capacity)
{
    return text.left(capacity - 1);
}

RecordingPlace placeOfFileId(int fileId)
{
    // File id 0 counts as a card file; only negative ids mean a PC folder.
    return fileId >= 0 ? RecordingPlace::Card : RecordingPlace::PcFolder;
}

} // namespace

RecordingRecord RecordingRecord::fromDescriptor(const RecordingEntry &d)
{
    RecordingRecord r;
    // The card's fixed buffers bound Vexa names; a footage name cut short would name no file.
    const auto bounded = [&d](const QString &text, int capacity) { return d.footage ? text : cut(text, capacity); };
    const qsizetype dot = d.name.lastIndexOf(u'.');
    // Only a dot after the first character splits the name. "a.b.mp4" gives "a.b" and ".mp4",
    // while ".hidden" stays whole as baseName with an empty extension.
    if (dot > 0) {
        r.baseName = bounded(d.name.left(dot), kNameCapacity);
        r.extension = bounded(d.name.mid(dot), kNameCapacity);
    } else {
        r.baseName = bounded(d.name, kNameCapacity);
    }
    if (!d.folder.isEmpty())
        r.folder = bounded(d.folder + u'/', kFolderCapacity);
    r.kindClass = d.footage ? kindClassOfKindName(d.footage->kindName) : kindClassOf(d.kindLetter);
    // The nine values are laid out in the order time[] and its accessors expect: second first,
    // year sixth, then the three reserved values.
    const int block[9] = {d.second, d.minute, d.hour, d.day, d.month, d.year,
                          d.reserved[0], d.reserved[1], d.reserved[2]};
    std::copy(std::begin(block), std::end(block), r.time);
    // sort() orders records by this key.
    r.key = recordingKey(d);
    r.fileId = d.fileId;
    r.footage = d.footage;
    return r;
}

NotesPlace notesPlace(const RecordingRecord &record, const QString &sourcePath)
{
    if (!record.footage)
        return {sourcePath, NotesStore::formatKey(record.key)};
    // Two folders of one recorder may hold the same name (a car maker's recent and saved clips).
    return {footageNotesFolder(sourcePath), record.folder + record.fileName()};
}

QString footageNotesFolder(const QString &sourcePath)
{
    // The notes folder is named after the first 24 hex digits of the SHA-256 of the absolute
    // source path. A relative and an absolute path to the same folder therefore share one notes
    // folder.
    const QByteArray id = QCryptographicHash::hash(QDir(sourcePath).absolutePath().toUtf8(), QCryptographicHash::Sha256);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           u"/vexa-player/footage-notes/"_qs + QString::fromLatin1(id.toHex().left(24)) + u'/';
    // The folder is created if needed on every call; an existing one is left as it is.
    QDir().mkpath(folder);
    return folder;
}

RecordingPlace recordingPlace(const RecordingRecord &record)
{
    return placeOfFileId(record.fileId);
}

RecordingPlace recordingPlace(const RecordingEntry &descriptor)
{
    return placeOfFileId(descriptor.fileId);
}

QString pcFilePath(const RecordingRecord &record, const QString &sourcePath)
{
    // The pieces are joined as they stand, with no separator added, so sourcePath is expected to
    // end with '/'.
    return sourcePath + record.folder + record.fileName();
}

bool KindFilter::accepts(KindClass kind) const
{
    switch (kind) {
    case KindNormal:
        return normal;
    case KindEvent:
        return event;
    case KindMotion:
        return motion;
    }
    // Reached only for a value outside the three enumerators.
    return false;
}

void Catalogue::clear()
{
    // The positions are reset too, since they index records and the list that were just dropped.
    m_records.clear();
    m_indexList.clear();
    currentRecording = -1;
    currentListPosition = -1;
    selectedListPosition = -1;
}

void Catalogue::append(const RecordingEntry &descriptor)
{
    m_records.push_back(RecordingRecord::fromDescriptor(descriptor));
}

int Catalogue::indexOf(const RecordingRecord &record) const
{
    const RecordingPlace place = recordingPlace(record);
    for (size_t i = 0; i < m_records.size(); ++i) {
        const RecordingRecord &r = m_records[i];
        // Place, base name and extension must all match before the id or folder is compared.
        if (recordingPlace(r) != place || r.baseName != record.baseName || r.extension != record.extension)
            continue;
        // A card's file id names its file; a PC file's is only its place in one listing.
        if (place == RecordingPlace::Card ? r.fileId == record.fileId : r.folder == record.folder)
            return int(i);
    }
    return -1;
}

void Catalogue::sort()
{
    // Stable: recordings with the same start second keep their load order.
    std::stable_sort(m_records.begin(), m_records.end(),
                     [](const RecordingRecord &a, const RecordingRecord &b) { return a.key < b.key; });
}

QString Catalogue::listLine(const RecordingRecord &r, int language)
{
    // Fields are not zero-padded, and the year keeps only its last two digits, so a year ending in
    // 05 gives "5". The first character is the kind class number.
    return QString::number(int(r.kindClass)) + QString::number(r.year() % 100) + u'.' + QString::number(r.month()) +
           u'.' + QString::number(r.day()) + u'-' + QString::number(r.hour()) + text(Txt::Hour, language) +
           QString::number(r.minute()) + text(Txt::Minute, language) + QString::number(r.second()) +
           text(Txt::Second, language);
}

RecordingList Catalogue::refresh(const KindFilter &filter, bool ascending, int language)
{
    RecordingList list;
    m_indexList.clear();
    if (m_records.empty()) {
        currentListPosition = -1;
        return list;
    }
    // longList counts all records, not only those the filter lets through.
    list.longList = count() >= RecordingList::kLongListFrom;
    int current = -1;
    const int n = count();
    for (int k = 0; k < n; ++k) {
        // In descending order, k = 0 maps to the last index, n - 1.
        const int index = ascending ? k : n - 1 - k;
        const RecordingRecord &r = m_records[size_t(index)];
        if (!filter.accepts(r.kindClass))
            continue;
        // The current recording gets a list position only if the filter shows it; otherwise
        // currentListPosition ends up -1.
        if (index == currentRecording)
            current = int(list.lines.size());
        list.lines << listLine(r, language);
        list.itemData << 0;
        m_indexList << index;
    }
    currentListPosition = current;
    // A filter that hides everything still yields one empty line marked -1. m_indexList stays
    // empty, so recordOfListPosition(0) returns -1 for it.
    if (list.lines.isEmpty()) {
        list.lines << QString();
        list.itemData << -1;
    } else if (current >= 0) {
        list.itemData[current] = 1;
    }
    return list;
}

int Catalogue::recordOfListPosition(int position) const
{
    // Out-of-range positions, including the placeholder row, map to -1.
    if (position < 0 || position >= m_indexList.size())
        return -1;
    return m_indexList[position];
}

} // namespace vexa
