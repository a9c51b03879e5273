// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

namespace vexa {

// The program runs once per user: a lock named "KLOR_Vexa" in the private runtime folder.
// A lock left by a crashed process is taken over.
class SingleInstance
{
public:
    explicit SingleInstance(const QString &folder);
    // False when another running instance holds the lock.
    bool acquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace vexa
