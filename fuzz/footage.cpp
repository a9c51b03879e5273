// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as a folder's file names (one relative path a line) through every family's
// recogniser and the pairing, or, when they start with '{', as a car maker's event.json. The
// files do not exist: the families that would read a file find nothing and say so.
// Run: fuzz_footage -dict=fuzz/footage.dict CORPUS_DIR
#include "catalogue/FolderScan.h"
#include "catalogue/Footage.h"
#include "catalogue/FootageLoader.h"
#include "catalogue/FootagePairing.h"
#include "catalogue/families/FootageFamilies.h"

#include <QByteArray>
#include <QFile>
#include <QSet>

#include <cstdint>
#include <cstdlib>

using namespace vexa;

// Checks the footage recognisers against arbitrary bytes in one of two ways. Bytes starting with
// '{' go to the event parser, whose result must carry latitude and longitude together, with
// latitude within ±90. Any other input is split into lines, one file each under a root that does
// not exist, and a line is kept only when every path part passes isSafeName. Each family then
// recognises recordings in that scan and pairCameras groups them. Every recording must have 1 to
// kMaxCameras cameras, the first at offset 0, roles strictly rising, each path among the kept
// files, and a catalogue entry naming the first camera.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.startsWith('{')) {
        const std::optional<FootageEvent> event = parseFootageEvent(bytes);
        if (event && (event->latitude.has_value() != event->longitude.has_value() ||
                      (event->latitude && std::abs(*event->latitude) > 90)))
            std::abort();
        return 0;
    }

    FolderScan scan;
    scan.root = QStringLiteral("/nonexistent-footage-fuzz/");
    scan.rootWords = {QStringLiteral("TeslaCam")};
    QSet<QString> paths;
    for (const QByteArray &line : bytes.split('\n')) {
        // printableName must replace every byte below 0x20 and 0x7F, and this is checked on every
        // line, including lines dropped below.
        for (QChar c : printableName(line)) {
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                std::abort();
        }
        const QString path = QFile::decodeName(line);
        const qsizetype slash = path.lastIndexOf(u'/');
        // With no slash, lastIndexOf gives -1, so the folder is empty and mid(0) is the whole
        // line; "a/b/c.mp4" gives folder "a/b" and name "c.mp4".
        const ScannedFile file{slash < 0 ? QString() : path.left(slash), path.mid(slash + 1)};
        // An empty line or one ending in '/' has an empty name and is dropped.
        bool safe = !file.name.isEmpty();
        for (const QString &part : path.split(u'/'))
            safe = safe && isSafeName(part);
        if (safe) {
            scan.files.push_back(file);
            // paths holds the form ScannedFile::path() builds, the same form the camera paths are
            // compared against below.
            paths.insert(file.path());
        }
    }
    const SidecarIndex sidecars(scan);
    for (const families::Family &family : families::footageFamilies()) {
        ProblemList problems;
        std::vector<Footage> recordings =
            pairCameras(family.recognise(scan, problems), QString::fromLatin1(family.name), scan.root, sidecars, problems);
        // Ids count down from -1, so each recording of a family gets its own id.
        int id = -1;
        for (const Footage &footage : recordings) {
            if (footage.cameras.empty() || footage.cameras.size() > size_t(kMaxCameras) ||
                footage.cameras.front().offsetMs != 0)
                std::abort();
            for (size_t c = 0; c < footage.cameras.size(); ++c) {
                if (!paths.contains(footage.cameras[c].path) ||
                    (c > 0 && footage.cameras[c].role <= footage.cameras[c - 1].role))
                    std::abort();
            }
            const RecordingEntry entry = footageEntry(footage, id--);
            // The entry's folder and name joined by '/' (the name alone when the folder is empty)
            // must give back the first camera's path.
            if ((entry.folder.isEmpty() ? entry.name : entry.folder + u'/' + entry.name) != footage.cameras.front().path)
                std::abort();
        }
    }
    return 0;
}
