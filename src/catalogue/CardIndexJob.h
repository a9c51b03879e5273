// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "catalogue/CardIndex.h"

#include <QObject>

#include <atomic>

class QThread;

namespace vexa {

// Brings the card index up to date on a worker thread: progress and the result come back to
// the starter's thread by queued signals; cancel() stops between two recordings.
class CardIndexJob : public QObject
{
    Q_OBJECT
public:
    struct Input
    {
        QString indexPath;
        QString card;
        std::vector<RecordingRecord> records;
        RecordingOpener opener;
        DriveEventThresholds thresholds;
        // Whether the source is still there after a recording failed to open or read.
        std::function<bool()> sourcePresent;
    };

    explicit CardIndexJob(Input input, QObject *parent = nullptr);
    // Waits for the worker: the opener may read through a device its starter owns (one it
    // shares the job holds itself).
    ~CardIndexJob() override;

    void start();
    void cancel() { m_cancel = true; }
    bool isFinished() const { return m_finished; }
    const IndexReport &report() const { return m_report; }
    // The recordings indexed, in catalogue order; taken once finished.
    std::vector<IndexedRecording> takeRecordings() { return std::move(m_recordings); }

signals:
    void progressed(qint64 done, qint64 total);
    void finished();

private:
    Input m_input;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    bool m_finished = false;
    IndexReport m_report;
    std::vector<IndexedRecording> m_recordings;
};

} // namespace vexa
