// SPDX-License-Identifier: GPL-3.0-or-later
// Verifies a card: partition table, superblock, every directory entry and, unless asked
// not to, every recording's bytes against the checksum the recorder stored.
#pragma once

#include <QString>
#include <QStringList>

namespace vexa::card {

struct CardCheckReport
{
    bool readable = false; // partition table and superblock can be trusted
    QString fatal;         // why not, when not readable
    int recordings = 0;    // recordings a reader lists
    QStringList folders;   // one line per folder: slots, slot size, used
    QStringList damage;    // one line per problem found

    bool clean() const { return readable && damage.isEmpty(); }
};

CardCheckReport checkCard(const QString &imagePath, bool verifyData = true);

} // namespace vexa::card
