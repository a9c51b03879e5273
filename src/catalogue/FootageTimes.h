// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

namespace vexa {

// Times on a recorder's clock are ms since 1970 read as UTC: the clock says no zone.
// Nothing for an impossible date or time, or a year outside 1970-2099.
std::optional<qint64> clockMs(int year, int month, int day, int hour, int minute, int second);

struct ClockFields
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};
ClockFields clockFields(qint64 clockMs);

// A start time written in a file name, and where it stands in the name.
struct NameTime
{
    qint64 clockMs = 0; // the recorder's clock, ms since 1970 read as UTC
    qsizetype at = 0;
    qsizetype length = 0;
};

// The first time in a name in one of the forms recorders write: YYYYMMDD_HHMMSS,
// YYYYMMDD-HHMMSS, YYYY_MMDD_HHMMSS, YYYY-MM-DD_HH-MM-SS or YYYYMMDDHHMMSS, standing apart from
// other digits, with a real date and time.
std::optional<NameTime> findTimeInName(const QString &name);

// Where a file's start came from when its name has no time.
enum class StartSource { MovieHeader, FileTime };

struct FileStart
{
    qint64 clockMs = 0;
    StartSource source = StartSource::FileTime;
};

// The start of a video file whose name holds no time: the movie header's creation time (the
// recorder's clock), else the file's modification time on the PC's clock less the movie's
// length (a recorder closes a file when it ends); nothing when the file cannot be read at all.
std::optional<FileStart> startOfUnnamedFile(const QString &path);

} // namespace vexa
