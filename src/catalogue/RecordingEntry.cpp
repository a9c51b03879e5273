// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/RecordingEntry.h"

#include <cwchar>
#include <string>

namespace vexa {

std::optional<RecordingEntry> parseRecordingName(const QString &name)
{
    // The C library's own scanner, so that blanks, signs and widths behave as the recorder's
    // software has always read these names.
    const std::wstring wide = name.toStdWString();
    RecordingEntry d;
    wchar_t kind = 0, second = 0, e[4] = {0, 0, 0, 0};
    // The C scanner reads each field by width, so "20150723_143005_EF.vexa" gives year 2015, month
    // 7, day 23, 14:30:05, kind 'E', a second letter 'F', and the four extension letters, which
    // makes 12 fields.
    const int fields = std::swscanf(wide.c_str(), L"%4d%2d%2d_%2d%2d%2d_%lc%lc.%lc%lc%lc%lc", &d.year, &d.month,
                                    &d.day, &d.hour, &d.minute, &d.second, &kind, &second, &e[0], &e[1], &e[2],
                                    &e[3]);
    // A name that stops matching early yields fewer than 12 fields. The second letter is read but
    // not kept.
    if (fields != 12 || e[0] != L'v' || e[1] != L'e' || e[2] != L'x' || e[3] != L'a')
        return std::nullopt;
    d.kindLetter = int(kind);
    d.name = name;
    return d;
}

KindClass kindClassOf(int kindLetter)
{
    // 'E' is an event, 'G', 'M' and 'P' are motion, and any other letter, including 0, counts as
    // normal.
    switch (kindLetter) {
    case 'E':
        return KindEvent;
    case 'G':
    case 'M':
    case 'P':
        return KindMotion;
    default:
        return KindNormal;
    }
}

double recordingKey(int year, int month, int day, int hour, int minute, int second)
{
    // Each field is shifted by its decimal place, so 2015-07-23 14:30:05 becomes 20150723143005.
    // This orders starts chronologically, and the value stays below 2^53 for four-digit years, so
    // the double holds it exactly.
    const qint64 key = qint64(year) * 10000000000LL + qint64(month) * 100000000LL + qint64(day) * 1000000LL +
                       qint64(hour) * 10000LL + qint64(minute) * 100LL + qint64(second);
    return double(key);
}

double recordingKey(const RecordingEntry &d)
{
    return recordingKey(d.year, d.month, d.day, d.hour, d.minute, d.second);
}

} // namespace vexa
