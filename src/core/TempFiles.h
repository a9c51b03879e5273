// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace vexa {

// Files the map page and the report need on disk, extracted from the program's resources
// (":/file/<number>") into the private temp folder, and deleted again at exit.
struct TempFile
{
    const char16_t *name;
    int resource; // 0: written by capture and print, not extracted
};

// Writes the resource's bytes unchanged to folder + name; false when that cannot be done.
bool extractResource(const QString &tempFolder, const QString &name, int resource);

// "_map.html" comes from resource 200 for Korean and 201 for every other language, passed through
// `finishPage` (which fills in the installation's settings) when given.
void extractMapFiles(const QString &tempFolder, int language,
                     const std::function<QByteArray(const QByteArray &)> &finishPage = {});
// The drive map page's scripts, into the folder that holds that page.
bool extractDriveMapScripts(const QString &pageFolder);
void extractReportFiles(const QString &tempFolder);
// A file that is not there is passed over.
void deleteMapFiles(const QString &tempFolder);
void deleteReportFiles(const QString &tempFolder);
void deleteCaptureFiles(const QString &tempFolder);

int mapFileCount();
TempFile mapFile(int i);
int reportFileCount();
TempFile reportFile(int i);
int captureFileCount();
TempFile captureFile(int i);

} // namespace vexa
