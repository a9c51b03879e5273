// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/CardIndexJob.h"

#include <QThread>

namespace vexa {

CardIndexJob::CardIndexJob(Input input, QObject *parent) : QObject(parent), m_input(std::move(input)) {}

CardIndexJob::~CardIndexJob()
{
    // Cancels and waits for the worker, so it never touches m_input, m_report or m_recordings
    // after the job is gone. The pass stops at the next recording.
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void CardIndexJob::start()
{
    // A second start() is ignored; the job runs only once.
    if (m_thread)
        return;
    m_thread = QThread::create([this] {
        // The index file is opened on the worker and used there only.
        CardIndex index(m_input.indexPath);
        index.setSourceCheck(m_input.sourcePresent);
        m_report = index.update(
            m_input.card, m_input.records, m_input.opener, &m_recordings, m_input.thresholds,
            [this](int done, int total) {
                // The worker only posts the progress. The signal is emitted on the job's own
                // thread.
                QMetaObject::invokeMethod(this, [this, done, total] { emit progressed(done, total); },
                                          Qt::QueuedConnection);
            },
            &m_cancel);
    });
    // The queued slot runs on the job's thread after the worker has ended. So m_report and
    // m_recordings are complete before finished() is emitted.
    connect(m_thread, &QThread::finished, this, [this] {
        m_finished = true;
        emit finished();
    }, Qt::QueuedConnection);
    m_thread->start();
}

} // namespace vexa
