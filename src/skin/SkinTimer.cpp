// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/SkinTimer.h"

namespace vexa {

SkinTimer::SkinTimer(QObject *parent) : QObject(parent)
{
    // Re-emits the inner QTimer's timeout as this object's own signal, so a subclass overriding
    // start() and stop() can emit timeout itself.
    connect(&m_timer, &QTimer::timeout, this, &SkinTimer::timeout);
}

void SkinTimer::start(int ms) { m_timer.start(ms); }

void SkinTimer::stop() { m_timer.stop(); }

bool SkinTimer::isActive() const { return m_timer.isActive(); }

int SkinTimer::interval() const { return m_timer.interval(); }

} // namespace vexa
