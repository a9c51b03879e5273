// SPDX-License-Identifier: GPL-3.0-or-later
#include "export/TripJob.h"

#include <QThread>

namespace vexa {

TripJob::TripJob(Work work, QObject *parent) : QObject(parent), m_work(std::move(work)) {}

TripJob::~TripJob()
{
    if (m_thread) {
        m_cancel = true;
        m_thread->wait();
        delete m_thread;
    }
}

void TripJob::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] {
        // Only the worker writes the result; the starter reads it after finished().
        m_result = m_work(
            [this](qint64 done, qint64 total) {
                QMetaObject::invokeMethod(this, [this, done, total] { emit progressed(done, total); },
                                          Qt::QueuedConnection);
            },
            &m_cancel);
    });
    // QThread::finished comes from the worker's thread; ours follows on the starter's.
    connect(m_thread, &QThread::finished, this, [this] {
        m_finished = true;
        emit finished(m_result);
    }, Qt::QueuedConnection);
    m_thread->start();
}

} // namespace vexa
