// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/Trips.h"

#include <algorithm>

namespace vexa {

QDateTime recordingStartClock(const RecordingRecord &record)
{
    // An impossible field, such as month 13, gives an invalid date and so an invalid result. UTC
    // is used so that differences have no daylight-saving jumps.
    const QDate date(record.year(), record.month(), record.day());
    const QTime time(record.hour(), record.minute(), record.second());
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

std::vector<int> tripAround(const Catalogue &catalogue, int index, const RecordingDuration &durationMs)
{
    if (index < 0 || index >= catalogue.count())
        return {};
    const KindClass kind = catalogue.record(index).kindClass;
    // The recordings of the kind in time order (the catalogue is sorted by start).
    std::vector<int> sameKind;
    for (int i = 0; i < catalogue.count(); ++i) {
        if (catalogue.record(i).kindClass == kind)
            sameKind.push_back(i);
    }
    // The record at index has its own kind, so it is always found in sameKind.
    const auto at = std::find(sameKind.begin(), sameKind.end(), index);
    const size_t here = size_t(at - sameKind.begin());

    // -2 marks a duration not yet asked for. Each duration is fetched lazily, at most once, as the
    // walk reaches it.
    std::vector<qint64> durations(sameKind.size(), -2);
    auto durationOf = [&](size_t k) {
        if (durations[k] == -2)
            durations[k] = durationMs(sameKind[k]);
        return durations[k];
    };
    auto joins = [&](size_t previous, size_t next) {
        const QDateTime start = recordingStartClock(catalogue.record(sameKind[previous]));
        const QDateTime nextStart = recordingStartClock(catalogue.record(sameKind[next]));
        const qint64 duration = durationOf(previous);
        // Both durations must be readable, so a recording of unknown length ends the trip on both
        // of its sides.
        if (!start.isValid() || !nextStart.isValid() || duration < 0 || durationOf(next) < 0)
            return false;
        // Take a start at 10:00:00 lasting 60 000 ms. A next start at 10:01:01 gives a gap of 1000
        // and joins, while 10:01:03 gives 3000 and does not.
        const qint64 gap = start.msecsTo(nextStart) - duration;
        return gap >= -kTripJoinMs && gap <= kTripJoinMs;
    };

    // The walk goes outward from the record and stops at the first pair on each side that does not
    // join.
    size_t first = here;
    while (first > 0 && joins(first - 1, first))
        --first;
    size_t last = here;
    while (last + 1 < sameKind.size() && joins(last, last + 1))
        ++last;
    return std::vector<int>(sameKind.begin() + qsizetype(first), sameKind.begin() + qsizetype(last) + 1);
}

} // namespace vexa
