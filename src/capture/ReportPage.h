// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SpeedUnit.h"

#include <QByteArray>
#include <QString>
#include <array>

namespace vexa {

// The one-page report of the moment being watched: an HTML page in the temp folder beside the
// camera pictures, the map picture and the report images it refers to.
struct ReportValues
{
    int language = 0;          // 0 Korean; every other index gets the English labels
    QString recordingName;     // the file name as the main window shows it (yyyyMMdd_hhmmss...)
    int reportSeconds = 0;     // playback position in whole seconds
    int cameras = 0;
    bool gValuesPresent = false;
    std::array<int, 3> g{0, 0, 0};
    bool positionValid = false;
    double latitude = 0;
    double longitude = 0;
    int speed = 0;             // km/h
    SpeedUnit speedUnit = SpeedUnit::Kmh; // how the page shows it
    QString memo;              // as stored: line breaks are CR LF
};

namespace report {

// Files of one report, in the temp folder.
inline constexpr char16_t kPage[] = u"_report.html";
inline constexpr char16_t kFrontPicture[] = u"_screen_front.bmp";
inline constexpr char16_t kRearPicture[] = u"_screen_rear.bmp";
inline constexpr char16_t kMapPicture[] = u"_map.bmp";

// The heading line: recording start date and time and the report time (minutes:seconds), with
// its line feed.
QString heading(const ReportValues &values);
// The memo as page text: &, < and > as character references, CR LF as <br>, blanks as &nbsp;.
QString escapeMemo(const QString &memo);
// The whole page, line by line, each line ending with a line feed.
QString page(const ReportValues &values);
// The page as written: UTF-16 little-endian after its byte-order mark.
QByteArray pageBytes(const ReportValues &values);
// Writes the page; false when the file cannot be written.
bool writePage(const QString &path, const ReportValues &values);

} // namespace report
} // namespace vexa
