// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/SingleInstance.h"

namespace vexa {

SingleInstance::SingleInstance(const QString &folder)
    : m_lock(std::make_unique<QLockFile>(folder + u"KLOR_Vexa.lock"_qs))
{
}

bool SingleInstance::acquire()
{
    m_lock->setStaleLockTime(0); // only a dead owner makes the lock stale
    return m_lock->tryLock(0);
}

} // namespace vexa
