// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace vexa {
struct Footage;
}

// A recording as the load finds it, before it becomes a catalogue record.
class RecordingEntry
{
public:
    virtual ~RecordingEntry() = default;

    int kindLetter = 0;
    int second = 0;
    int minute = 0;
    int hour = 0;
    int day = 0;
    int month = 0;
    int year = 0;
    int reserved[3] = {0, 0, 0};
    QString folder; // PC recordings: folder relative to the source path; empty on the card
    QString name;   // whole file name as listed
    int fileId = 0; // card file id; negative for a PC file
    // Another recorder's recording: its cameras, sidecars and kind. Null for a Vexa recording.
    std::shared_ptr<const vexa::Footage> footage;
};

namespace vexa {

enum KindClass : unsigned char { KindNormal = 0, KindEvent = 1, KindMotion = 2 };

// The recorder's name pattern, e.g. 20150723_143005_EF.vexa; only the time fields and the kind
// letter are taken. Fields are not range-checked; the extension must be "vexa" in lower case.
std::optional<RecordingEntry> parseRecordingName(const QString &name);

KindClass kindClassOf(int kindLetter);

// The start time as the number YYYYMMDDhhmmss (computed in 64 bits, held as a double).
double recordingKey(int year, int month, int day, int hour, int minute, int second);
double recordingKey(const RecordingEntry &d);

} // namespace vexa
