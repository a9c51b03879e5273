// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/TempFiles.h"

#include "core/WholeFile.h"

#include <QFile>
#include <QSaveFile>
#include <iterator>

namespace vexa {
namespace {

// Resource 200 marks the map page: extractMapFiles swaps it for 201 outside language 0. The same
// table drives deleteMapFiles and mapFile(i).
constexpr TempFile kMapFiles[] = {
    {u"_map.html", 200},         {u"_small_map.png", 209},  {u"_large_map.png", 202},
    {u"_map_daum.png", 203},     {u"_map_google.png", 204}, {u"_mode_normal.png", 205},
    {u"_mode_satellite.png", 206}, {u"_scroll_on.png", 208}, {u"_scroll_off.png", 207},
    {u"_zoom_in.png", 210},      {u"_zoom_out.png", 211},
    {u"_leaflet.js", 218},       {u"_map.js", 219},
};

// The drive map's page is written by its window; its scripts lie beside it.
constexpr TempFile kDriveMapScripts[] = {{u"_leaflet.js", 218}, {u"_drivemap.js", 220}};

constexpr TempFile kReportFiles[] = {
    {u"_blank.gif", 212},   {u"_dot.gif", 213},     {u"_footer.gif", 214},
    {u"_info_bg.gif", 215}, {u"_memo_bg.gif", 216}, {u"_top_bg.gif", 217},
};

// These entries all have resource 0, so they are only ever deleted, never extracted.
constexpr TempFile kCaptureFiles[] = {
    {u"_screen_front.bmp", 0}, {u"_screen_rear.bmp", 0}, {u"_map.bmp", 0},
    {u"_capture.html", 0},     {u"_report.html", 0},
};

template <std::size_t N>
void removeAll(const QString &folder, const TempFile (&files)[N])
{
    // QFile::remove() fails on a missing file; the result is not checked, so a missing file is
    // passed over.
    for (const TempFile &f : files)
        QFile::remove(folder + QString::fromUtf16(f.name));
}

} // namespace

bool extractResource(const QString &tempFolder, const QString &name, int resource)
{
    // The resource name is built from the number, e.g. 218 gives ":/file/218".
    QFile in(u":/file/"_qs + QString::number(resource));
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes under a temporary name and takes the real name only on commit, so a failed
    // extraction leaves any earlier file as it was.
    QSaveFile out(tempFolder + name);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(in.readAll());
    return commitWhole(out);
}

void extractMapFiles(const QString &tempFolder, int language,
                     const std::function<QByteArray(const QByteArray &)> &finishPage)
{
    for (const TempFile &f : kMapFiles) {
        // Every entry but the page, and the page too when no finishPage is given, goes through
        // extractResource; its result is ignored, so one missing resource does not stop the rest.
        if (f.resource != 200 || !finishPage) {
            const int resource = (f.resource == 200 && language != 0) ? 201 : f.resource;
            extractResource(tempFolder, QString::fromUtf16(f.name), resource);
            continue;
        }
        // The whole page is read, passed through finishPage and written; a resource that cannot be
        // opened is skipped without a file being written.
        QFile in(u":/file/"_qs + QString::number(language == 0 ? 200 : 201));
        if (!in.open(QIODevice::ReadOnly))
            continue;
        QSaveFile out(tempFolder + QString::fromUtf16(f.name));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(finishPage(in.readAll()));
            commitWhole(out);
        }
    }
}

bool extractDriveMapScripts(const QString &pageFolder)
{
    bool ok = true;
    for (const TempFile &f : kDriveMapScripts)
        ok = extractResource(pageFolder, QString::fromUtf16(f.name), f.resource) && ok;
    return ok;
}

void extractReportFiles(const QString &tempFolder)
{
    for (const TempFile &f : kReportFiles)
        extractResource(tempFolder, QString::fromUtf16(f.name), f.resource);
}

void deleteMapFiles(const QString &tempFolder) { removeAll(tempFolder, kMapFiles); }
void deleteReportFiles(const QString &tempFolder) { removeAll(tempFolder, kReportFiles); }
void deleteCaptureFiles(const QString &tempFolder) { removeAll(tempFolder, kCaptureFiles); }

int mapFileCount() { return int(std::size(kMapFiles)); }
// The index is not checked: it must lie in 0..mapFileCount()-1, and likewise for the report and
// capture accessors below.
TempFile mapFile(int i) { return kMapFiles[i]; }
int reportFileCount() { return int(std::size(kReportFiles)); }
TempFile reportFile(int i) { return kReportFiles[i]; }
int captureFileCount() { return int(std::size(kCaptureFiles)); }
TempFile captureFile(int i) { return kCaptureFiles[i]; }

} // namespace vexa
