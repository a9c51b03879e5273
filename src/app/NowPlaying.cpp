// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/NowPlaying.h"

namespace vexa {

// Holds the playing state and announces its changes. setSource closes the open recording and the
// notes and empties the catalogue before storing the new choice. openRecording resets telemetry,
// events, seek bar and memo and puts the second at 0. setDetails fills them afterwards, so it
// belongs after the openRecording of the same recording. closeRecording returns everything to the
// no-recording values.
NowPlaying::NowPlaying(QObject *parent) : QObject(parent) {}

NowPlaying::~NowPlaying()
{
    m_notes.closeNotes();
    m_device.close();
}

void NowPlaying::setSource(const SourceChoice &source, int recorderClockMinutes)
{
    m_recorderClockMinutes = recorderClockMinutes;
    // The old recording closes while the old choice is still stored; sourceChanged goes out only
    // after the new one is in place.
    closeRecording();
    m_notes.closeNotes();
    m_catalogue.clear();
    m_catalogue.currentListPosition = -1;
    m_source = source;
    emit sourceChanged();
}

void NowPlaying::forgetSource()
{
    closeRecording();
    m_notes.closeNotes();
    m_catalogue.currentListPosition = -1;
    // Unlike setSource, the catalogue keeps its records; only its list position goes to -1, and
    // the device is closed.
    m_device.close();
}

Recording NowPlaying::recordingAt(int index) const
{
    // An out-of-range index gives a default Recording without touching the catalogue.
    return index >= 0 && index < m_catalogue.count() ? Recording(m_catalogue.record(index), access()) : Recording();
}

const RecordingRecord *NowPlaying::openRecord() const
{
    const int index = m_catalogue.currentRecording;
    return index >= 0 && index < m_catalogue.count() ? &m_catalogue.record(index) : nullptr;
}

void NowPlaying::openRecording(int index, int length)
{
    m_catalogue.currentRecording = index;
    m_length = length;
    m_second = 0;
    m_telemetry = TelemetryData();
    m_driveEvents.clear();
    m_seekBar = SeekBarTable();
    m_memo.clear();
    emit recordingOpened(index);
    emit positionChanged(0);
}

void NowPlaying::setDetails(TelemetryData telemetry, const QString &memo)
{
    m_telemetry = std::move(telemetry);
    m_memo = memo;
    // The seek bar is built from the length openRecording stored, and its own length then replaces
    // m_length, so length() can change here.
    m_seekBar = buildSeekBarTable(m_length);
    m_length = m_seekBar.length;
    emit detailsLoaded();
}

void NowPlaying::closeRecording()
{
    // A length of 0 or more also counts as open; a second close, or a close with nothing open,
    // emits nothing.
    const bool wasOpen = isOpen() || m_length >= 0;
    m_catalogue.currentRecording = -1;
    m_length = -1;
    m_second = 0;
    m_telemetry = TelemetryData();
    m_driveEvents.clear();
    m_seekBar = SeekBarTable();
    m_memo.clear();
    if (wasOpen)
        emit recordingClosed();
}

void NowPlaying::setMemo(const QString &memo)
{
    m_memo = memo;
    emit notesChanged();
}

void NowPlaying::setSecond(int second)
{
    // Setting the same second again emits nothing, so followers do not react twice.
    if (second == m_second)
        return;
    m_second = second;
    emit positionChanged(second);
}

const GeoPosition *NowPlaying::positionAt(int second) const
{
    // Null when nothing is open, the second has no valid telemetry, or the positions array does
    // not reach that second.
    if (!hasSpeedAt(second) || size_t(second) >= m_telemetry.positions.size())
        return nullptr;
    return &m_telemetry.positions[size_t(second)];
}

} // namespace vexa
