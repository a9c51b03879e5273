// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/Catalogue.h"
#include "catalogue/Recording.h"
#include "catalogue/SourceProbe.h"
#include "catalogue/VexaDevice.h"
#include "notes/NotesStore.h"
#include "telemetry/DriveEvents.h"
#include "telemetry/Telemetry.h"

#include <QObject>

namespace vexa {

// What is playing: the source and its catalogue, the open recording with its telemetry and
// notes, and the second on the screen. Everyone who needs "the current second" asks here; the
// controllers change it and everyone else follows its signals.
class NowPlaying : public QObject
{
    Q_OBJECT
public:
    explicit NowPlaying(QObject *parent = nullptr);
    ~NowPlaying() override;

    // The source: the choice, the card behind it and what was listed of it.
    const SourceChoice &source() const { return m_source; }
    const QString &sourcePath() const { return m_source.sourcePath; }
    VexaDevice &device() { return m_device; }
    void *deviceHandle() const { return m_device.handle(); }
    // The card for work that reads it on a worker: it stays open while that work holds it.
    CardHandle cardHandle() const { return m_device.share(); }
    Catalogue &catalogue() { return m_catalogue; }
    const Catalogue &catalogue() const { return m_catalogue; }
    // A new choice: whatever was open of the old one is closed first. Its recorders' clock runs
    // `recorderClockMinutes` ahead of UTC where their names do not say otherwise.
    void setSource(const SourceChoice &source, int recorderClockMinutes = 0);
    // How the source's recordings are read, and one of them opened for reading.
    SourceAccess access() const { return {m_source.sourcePath, cardHandle(), m_recorderClockMinutes}; }
    Recording recordingAt(int index) const;
    // The card has gone: nothing of it can be read any more. Its list stays, to be read again
    // when the card is back and chosen again.
    void forgetSource();

    // The open recording: its catalogue index (-1 when none), length in whole seconds (-1 when
    // none), telemetry, notes and the seek bar built for its length.
    int recording() const { return m_catalogue.currentRecording; }
    bool isOpen() const { return m_catalogue.currentRecording >= 0; }
    const RecordingRecord *openRecord() const;
    int length() const { return m_length; }
    const TelemetryData &telemetry() const { return m_telemetry; }
    NotesStore &notes() { return m_notes; }
    const NotesStore &notes() const { return m_notes; }
    const SeekBarTable &seekBar() const { return m_seekBar; }
    QString memo() const { return m_memo; }
    // Harsh moments of the open recording, set with its details.
    const std::vector<DriveEvent> &driveEvents() const { return m_driveEvents; }

    // A recording's graph has opened: its index and length; the second goes back to 0.
    void openRecording(int index, int length);
    // Its telemetry and notes have been read (the length may be corrected by the seek bar).
    void setDetails(TelemetryData telemetry, const QString &memo);
    void setDriveEvents(std::vector<DriveEvent> events) { m_driveEvents = std::move(events); }
    void closeRecording();
    // The memo was saved.
    void setMemo(const QString &memo);

    // The second on the screen.
    int second() const { return m_second; }
    void setSecond(int second);
    // Telemetry of a second, when the recording has it.
    bool hasSpeedAt(int second) const { return isOpen() && m_telemetry.isSecondValid(second); }
    int speedAt(int second) const { return hasSpeedAt(second) ? m_telemetry.speeds[size_t(second)] : 0; }
    const GeoPosition *positionAt(int second) const;

signals:
    void sourceChanged();
    void recordingOpened(int index);
    // Telemetry, notes and seek bar of the open recording are there.
    void detailsLoaded();
    void recordingClosed();
    void positionChanged(int second);
    void notesChanged();

private:
    VexaLibrary m_library;
    VexaDevice m_device; // closes before the library stops (member order)
    SourceChoice m_source;
    int m_recorderClockMinutes = 0;
    Catalogue m_catalogue;
    int m_length = -1;
    int m_second = 0;
    TelemetryData m_telemetry;
    std::vector<DriveEvent> m_driveEvents;
    SeekBarTable m_seekBar;
    NotesStore m_notes;
    QString m_memo;
};

} // namespace vexa
