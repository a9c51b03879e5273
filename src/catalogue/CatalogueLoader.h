// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/RecordingEntry.h"
#include "catalogue/Catalogue.h"
#include "catalogue/SourceProbe.h"

#include <QList>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace vexa {

class VexaDevice;

// The folders of a card in the order they are listed; a folder source looks for recordings in
// subfolders of the same names too.
inline constexpr const char *kRecordingFolders[] = {"INFINITE", "EVENT", "MOTION", "SELECT"};

// Told how many recordings a long load has found so far.
using LoadProgress = std::function<void(int found)>;

// Lists the recordings of a card's Vexa partition through the open device, folder by folder.
QList<RecordingEntry> listCardRecordings(void *device, const LoadProgress &progress = {});
// Lists the recording files of a PC folder and of its recording subfolders (negative ids).
QList<RecordingEntry> listFolderRecordings(const QString &sourcePath, const LoadProgress &progress = {});

// The load stamp: local time now, converted back to seconds since 1970 as the C library does.
std::int32_t currentLoadStamp();

struct LoadReport
{
    int listed = 0;        // recordings in the catalogue
    bool deviceOpen = false;
    // "vexa" for the card, its image and folders of its recordings; otherwise the family of
    // another recorder's footage ("car-maker", "chipset", ...); empty when none was recognised.
    QString family;
    QStringList problems;  // what could not be listed, each once
};

// One catalogue load: closes the previous device, opens the source, lists it, fills the
// catalogue (sorted), then stamps the notes of every listed recording and purges the notes of
// vanished ones. A folder without Vexa recordings, or a card without a Vexa partition, is
// listed as another recorder's footage; its notes are not kept in the footage folder, which is
// never written.
LoadReport loadCatalogue(const SourceChoice &source, VexaDevice &device, Catalogue &catalogue,
                         std::int32_t loadStamp = currentLoadStamp(), const LoadProgress &progress = {});

} // namespace vexa
