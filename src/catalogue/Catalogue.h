// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/RecordingEntry.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

namespace vexa {

// One recording of the catalogue, built from its descriptor.
struct RecordingRecord
{
    static constexpr int kFolderCapacity = 260;
    static constexpr int kNameCapacity = 256;

    QString folder;    // "<folder>/" for a PC recording, empty for one on the card
    QString baseName;  // name up to its last full stop
    QString extension; // from the last full stop on, full stop included
    KindClass kindClass = KindNormal;
    int time[9] = {};  // second, minute, hour, day, month, year, three reserved
    double key = 0;
    int fileId = 0;
    // Another recorder's recording (folder and name are then its first camera's file); null for
    // a Vexa recording.
    std::shared_ptr<const Footage> footage;

    int second() const { return time[0]; }
    int minute() const { return time[1]; }
    int hour() const { return time[2]; }
    int day() const { return time[3]; }
    int month() const { return time[4]; }
    int year() const { return time[5]; }
    QString fileName() const { return baseName + extension; }

    static RecordingRecord fromDescriptor(const RecordingEntry &d);
};

// Where a recording's bytes are. The card library's file ids are 0 or more; a recording file in
// a PC folder carries a negative one.
enum class RecordingPlace { Card, PcFolder };
RecordingPlace recordingPlace(const RecordingRecord &record);
RecordingPlace recordingPlace(const RecordingEntry &descriptor);

// The file of a recording in a PC folder: source path + folder + name.
QString pcFilePath(const RecordingRecord &record, const QString &sourcePath);

// Where a recording's memo and bookmarks are kept, and under what: a Vexa recording's in the
// source's "info" under its key, as ever; another recorder's in a file of the program's own for
// that folder (the footage folder is never written), under its path in the folder.
struct NotesPlace
{
    QString folder; // ends with '/'
    QString recId;
};
NotesPlace notesPlace(const RecordingRecord &record, const QString &sourcePath);
// The program's own notes folder for a folder of other recorders' footage, made when missing.
QString footageNotesFolder(const QString &sourcePath);

// Which kinds are switched on (at least one always is; the main window enforces it).
struct KindFilter
{
    bool normal = true;
    bool event = true;
    bool motion = true;
    bool accepts(KindClass kind) const;
};

// What the list window shows after a refresh.
struct RecordingList
{
    static constexpr int kLongListFrom = 15;
    bool longList = false;    // the scrolling list is used from 15 recordings on (all, not only shown)
    QStringList lines;        // first character: kind class; the placeholder line is empty
    QVector<int> itemData;    // 1 current recording, -1 placeholder, 0 otherwise
    bool empty() const { return lines.isEmpty(); }
};

// The recordings of the current source, in ascending key order (ties in load order), with the
// positions the main window tracks.
class Catalogue
{
public:
    void clear();
    // Appends in load order; call sort() once after the last one.
    void append(const RecordingEntry &descriptor);
    void sort();

    int count() const { return int(m_records.size()); }
    const RecordingRecord &record(int index) const { return m_records[size_t(index)]; }
    const std::vector<RecordingRecord> &records() const { return m_records; }
    // Where the same recording (its place and name) stands now; -1 when it is not listed.
    int indexOf(const RecordingRecord &record) const;

    // Rebuilds the index list and returns the lines; updates the current list position.
    RecordingList refresh(const KindFilter &filter, bool ascending, int language);

    // The "%d%d.%d.%d-%d%s%d%s%d%s" line of a record with the localised h/m/s.
    static QString listLine(const RecordingRecord &r, int language);

    // Hidden index list: list position -> array index.
    const QVector<int> &indexList() const { return m_indexList; }
    int recordOfListPosition(int position) const;

    int currentRecording = -1;
    int currentListPosition = -1;
    int selectedListPosition = -1;

private:
    std::vector<RecordingRecord> m_records;
    QVector<int> m_indexList;
};

} // namespace vexa
