// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/FootageTimes.h"

#include "container/Mp4Boxes.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace vexa {
namespace {

// Converts between broken-down recorder clock times and milliseconds since 1970 read as UTC, finds
// such a time inside a file name, and falls back to the MP4 movie header or the file's
// modification time for files whose names hold none. Day counts go through Julian day numbers, so
// no time zone enters the arithmetic.
constexpr qint64 kMsPerDay = 86400000;
constexpr qint64 kJulianDayOf1970 = 2440588;

} // namespace

std::optional<qint64> clockMs(int year, int month, int day, int hour, int minute, int second)
{
    const QDate date(year, month, day);
    if (year < 1970 || year > 2099 || !date.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59)
        return std::nullopt;
    // One day and one second after the epoch gives 86 400 000 + 1000 = 86 401 000 ms. Seconds stop
    // at 59, so a leap second is refused.
    return (date.toJulianDay() - kJulianDayOf1970) * kMsPerDay + ((hour * 60 + minute) * 60 + second) * qint64(1000);
}

ClockFields clockFields(qint64 ms)
{
    // Days are rounded down for negative values: ms = -1 gives day -1 and second of day 86 399,
    // the last second before the epoch.
    const qint64 days = ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay;
    const QDate date = QDate::fromJulianDay(days + kJulianDayOf1970);
    const qint64 secondOfDay = (ms - days * kMsPerDay) / 1000;
    return {date.year(), date.month(), date.day(), int(secondOfDay / 3600), int(secondOfDay / 60 % 60),
            int(secondOfDay % 60)};
}

std::optional<NameTime> findTimeInName(const QString &name)
{
    // Years, months, days, hours, minutes, seconds as captures 1-6 of each form.
    static const QRegularExpression forms[] = {
        QRegularExpression(u"(?<!\\d)(\\d{4})(\\d{2})(\\d{2})[_-](\\d{2})(\\d{2})(\\d{2})(?!\\d)"_qs),
        QRegularExpression(u"(?<!\\d)(\\d{4})_(\\d{2})(\\d{2})_(\\d{2})(\\d{2})(\\d{2})(?!\\d)"_qs),
        QRegularExpression(u"(?<!\\d)(\\d{4})-(\\d{2})-(\\d{2})_(\\d{2})-(\\d{2})-(\\d{2})(?!\\d)"_qs),
        QRegularExpression(u"(?<!\\d)(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?!\\d)"_qs),
    };
    // Forms are tried in order, and each form's matches left to right. The lookarounds reject
    // digit runs longer than the form. A match that is not a valid time, such as month 13, is
    // skipped for the next match.
    for (const QRegularExpression &form : forms) {
        QRegularExpressionMatchIterator it = form.globalMatch(name);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            const auto field = [&m](int n) { return m.capturedView(n).toInt(); };
            if (const std::optional<qint64> ms = clockMs(field(1), field(2), field(3), field(4), field(5), field(6)))
                return NameTime{*ms, m.capturedStart(), m.capturedLength()};
        }
    }
    return std::nullopt;
}

std::optional<FileStart> startOfUnnamedFile(const QString &path)
{
    std::optional<mp4::MovieHeader> header;
    if (std::unique_ptr<mp4::ByteReader> file = mp4::openFile(path))
        header = mp4::readMovieHeader(*file);
    else
        return std::nullopt;
    // A creation time in the header wins. Otherwise the modification time is used, moved back by
    // the header's duration when a header was read.
    if (header && header->creationSeconds)
        return FileStart{*header->creationSeconds * 1000, StartSource::MovieHeader};
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return std::nullopt;
    // The PC's clock as the recorder's: the local time read as UTC.
    const QDateTime local = modified.toLocalTime();
    qint64 ms = QDateTime(local.date(), local.time(), Qt::UTC).toMSecsSinceEpoch();
    if (header)
        ms -= header->durationMs;
    return FileStart{ms, StartSource::FileTime};
}

} // namespace vexa
