// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CatalogueLoader.h"

#include "catalogue/Footage.h"
#include "catalogue/FootageLoader.h"
#include "catalogue/VexaDevice.h"
#include "notes/CppSQLite3DB.h"
#include "notes/NotesStore.h"
#include "vexa/zu_vexa.h"

#include <QDir>
#include <QtEndian>

#include <ctime>
#include <vector>

namespace vexa {
namespace {

// An entry's name: at most 97 bytes before its terminator. Names that could name another
// folder, or carry control bytes, are not recordings whatever they say.
std::optional<QString> entryName(const unsigned char *entry)
{
    // The name field ends where the entry's id begins.
    constexpr int kNameBytes = ZU_VEXA_ENTRY_ID_OFFSET;
    int n = 0;
    while (n < kNameBytes && entry[n] != 0)
        ++n;
    // A name that fills the whole field with no terminator is rejected, and so is an empty one.
    if (n == kNameBytes || n == 0)
        return std::nullopt;
    for (int i = 0; i < n; ++i) {
        if (entry[i] < 0x20 || entry[i] == '/' || entry[i] == '\\' || entry[i] == 0x7F)
            return std::nullopt;
    }
    // Latin-1 turns each byte into one character, so the name has exactly n characters.
    return QString::fromLatin1(reinterpret_cast<const char *>(entry), n);
}

constexpr int kProgressEvery = 500;

void report(const LoadProgress &progress, qsizetype found)
{
    // found is counted after the append, so progress is told at 500, 1000 and so on.
    if (progress && found % kProgressEvery == 0)
        progress(int(found));
}

} // namespace

QList<RecordingEntry> listCardRecordings(void *device, const LoadProgress &progress)
{
    QList<RecordingEntry> found;
    std::vector<unsigned char> list(ZU_VEXA_LIST_SIZE);
    for (const char *folder : kRecordingFolders) {
        // The buffer is cleared for each folder, and its first 4 bytes hold the capacity in
        // little-endian order. Entries start right after those 4 bytes.
        std::fill(list.begin(), list.end(), 0);
        qToLittleEndian<qint32>(ZU_VEXA_LIST_CAPACITY, list.data());
        // The cursor is passed by address, so the library can carry its position across calls for
        // one folder. The loop ends on a count of 0 or less.
        int cursor = 1;
        for (;;) {
            const int n = Zu_Vexa_Get_FileList(device, folder, &cursor, list.data(), 0);
            if (n <= 0)
                break;
            // At most ZU_VEXA_LIST_CAPACITY entries are read from one answer, whatever count the
            // call returns.
            for (int i = 0; i < std::min(n, ZU_VEXA_LIST_CAPACITY); ++i) {
                // Entry i starts at byte 4 + i * ZU_VEXA_ENTRY_SIZE.
                const unsigned char *entry = list.data() + 4 + i * ZU_VEXA_ENTRY_SIZE;
                const std::optional<QString> name = entryName(entry);
                if (!name)
                    continue;
                std::optional<RecordingEntry> d = parseRecordingName(*name);
                if (!d)
                    continue;
                // The id is read as a little-endian 32-bit value stored right after the name
                // field.
                d->fileId = qFromLittleEndian<qint32>(entry + ZU_VEXA_ENTRY_ID_OFFSET);
                found.append(*d);
                report(progress, found.size());
            }
        }
    }
    return found;
}

QList<RecordingEntry> listFolderRecordings(const QString &sourcePath, const LoadProgress &progress)
{
    QList<RecordingEntry> found;
    // Ids run -1, -2, ... across all folders, so each PC file gets a distinct negative id.
    int nextId = -1;
    // The empty folder comes first: it is the source folder itself.
    QStringList folders{QString()};
    for (const char *folder : kRecordingFolders)
        folders << QString::fromLatin1(folder);
    for (const QString &folder : folders) {
        const QDir dir(sourcePath + folder);
        if (!dir.exists())
            continue;
        // Only readable files are listed, sorted by name.
        for (const QString &name : dir.entryList(QDir::Files | QDir::Readable, QDir::Name)) {
            std::optional<RecordingEntry> d = parseRecordingName(name);
            if (!d)
                continue;
            d->folder = folder;
            d->fileId = nextId--;
            found.append(*d);
            report(progress, found.size());
        }
    }
    return found;
}

std::int32_t currentLoadStamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return std::int32_t(std::mktime(&local));
}

LoadReport loadCatalogue(const SourceChoice &source, VexaDevice &device, Catalogue &catalogue, std::int32_t loadStamp,
                         const LoadProgress &progress)
{
    LoadReport report;
    catalogue.clear();
    // The previous device is closed first, so report.deviceOpen reflects only this load.
    device.close();

    QList<RecordingEntry> descriptors;
    bool footage = false;
    if (source.mode == SourceMode::Vexa) {
        // A descriptor granted by the disk service is used in place of opening the drive path.
        const bool open = source.grantedDisk.isValid()
                              ? device.openDescriptor(source.grantedDisk.fd(), source.physicalDrivePath)
                              : device.open(source.physicalDrivePath);
        if (open)
            descriptors = listCardRecordings(device.handle(), progress);
        report.family = QString::fromLatin1(kFamilyVexa);
    } else if (source.mode == SourceMode::Folder) {
        descriptors = listFolderRecordings(source.sourcePath, progress);
        // A folder gets the Vexa family only when Vexa recordings were found in it.
        if (!descriptors.isEmpty())
            report.family = QString::fromLatin1(kFamilyVexa);
    }
    // Another recorder's card or folder: a removable card without a Vexa partition is one too,
    // unless this user was refused the disk (the window says why instead).
    const bool otherRecorder = (source.mode == SourceMode::Folder && descriptors.isEmpty()) ||
                               (source.mode == SourceMode::NoVexa && source.refusal == DiskRefusal::None);
    if (otherRecorder) {
        FootageListing listing = listFootage(source.sourcePath, progress);
        descriptors = std::move(listing.recordings);
        report.family = listing.family;
        report.problems = listing.problems;
        footage = true;
    }
    report.deviceOpen = device.isOpen();
    if (descriptors.isEmpty())
        return report;
    // Progress is told the final total, which need not be a multiple of 500.
    if (progress)
        progress(int(descriptors.size()));

    QList<double> keys;
    keys.reserve(descriptors.size());
    for (const RecordingEntry &d : descriptors) {
        catalogue.append(d);
        // keys stays in the order descriptors were listed, not sorted order, so keys[i] matches
        // descriptors[i] in the loop below.
        keys.append(recordingKey(d));
    }
    catalogue.sort();
    report.listed = catalogue.count();
    CppSQLite3DB db;
    if (footage) {
        // Their notes live in the program's own file for this folder, under each one's path in it.
        QStringList recIds;
        for (const RecordingRecord &r : catalogue.records())
            recIds << notesPlace(r, source.sourcePath).recId;
        // Footage returns here, so nothing is stamped in the source folder itself.
        NotesStore::stampAndPurgeById(db, footageNotesFolder(source.sourcePath), recIds, loadStamp);
        return report;
    }

    NotesStore::stampAndPurge(db, source.sourcePath, keys, loadStamp);

    // PC recordings in a subfolder: that folder's own notes file keeps the notes of the
    // recordings listed from it and loses those of vanished ones, never the listed ones.
    for (qsizetype i = 0; i < descriptors.size();) {
        const QString folder = descriptors[i].folder;
        QList<double> folderKeys;
        for (; i < descriptors.size() && descriptors[i].folder == folder; ++i)
            folderKeys.append(keys[i]);
        // descriptors[i - 1] is the last of the run just gathered. Runs with an empty folder are
        // skipped because the stamp above already covered the source folder.
        if (!folder.isEmpty() && recordingPlace(descriptors[i - 1]) == RecordingPlace::PcFolder)
            NotesStore::stampAndPurge(db, source.sourcePath + folder + u'/', folderKeys, loadStamp);
    }
    return report;
}

} // namespace vexa
