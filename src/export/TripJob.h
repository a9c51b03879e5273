// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "export/TripWriter.h"

#include <QObject>

#include <atomic>
#include <functional>

class QThread;

namespace vexa {

// A trip export on a worker thread of its own: progress and the result come back to the thread
// that started it by queued signals, and cancel() stops the export at its next chunk.
class TripJob : public QObject
{
    Q_OBJECT
public:
    using Work = std::function<TripResult(const TripProgress &progress, const std::atomic_bool *cancel)>;

    explicit TripJob(Work work, QObject *parent = nullptr);
    // Waits for the worker: the work may reference what its starter owns.
    ~TripJob() override;

    void start();
    void cancel() { m_cancel = true; }
    bool isFinished() const { return m_finished; }
    const TripResult &result() const { return m_result; }

signals:
    void progressed(qint64 done, qint64 total);
    void finished(const vexa::TripResult &result);

private:
    Work m_work;
    QThread *m_thread = nullptr;
    std::atomic_bool m_cancel{false};
    bool m_finished = false;
    TripResult m_result;
};

} // namespace vexa
