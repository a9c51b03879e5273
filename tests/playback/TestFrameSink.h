// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "playback/FrameSink.h"

#include <QImage>
#include <QMetaObject>
#include <QMutex>
#include <QObject>

// A frame sink without widgets: keeps the newest frame and tells the test's thread about it.
class TestFrameSink : public QObject, public vexa::FrameSink
{
    Q_OBJECT
public:
    ~TestFrameSink() override { unhook(); }

    // Stores the frame under the mutex and queues take() onto this object's thread. Offers that
    // arrive before take() runs overwrite one another, so only the newest is shown.
    void offerFrame(const vexa::VideoFrame &frame) override
    {
        {
            QMutexLocker lock(&m_mutex);
            m_offered = frame;
        }
        QMetaObject::invokeMethod(this, &TestFrameSink::take, Qt::QueuedConnection);
    }
    const vexa::VideoFrame &frame() const { return m_frame; }
    QImage currentFrame() const { return m_frame.toImage(); }

signals:
    void frameShown();

private:
    void take()
    {
        {
            QMutexLocker lock(&m_mutex);
            m_frame = m_offered;
        }
        emit frameShown();
    }

    QMutex m_mutex;
    vexa::VideoFrame m_offered;
    // Read without the lock by frame() and currentFrame(). Only take(), on the object's own
    // thread, writes it.
    vexa::VideoFrame m_frame;
};
